// Recording of the platform calls a road makes, and their replay straight against the host platform
// without the library: the replay is the floor a road's cost is measured against.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "chi/chitypes.h"

namespace host
{

/// The calls a recording holds, in order, with their arguments. Opaque; made by StopCallRecording.
/// It names the objects that existed before recording (TBMs, frame metadata, streams, the library
/// wrapper) by their addresses, so it is replayable in the same process while those still exist.
class CallRecording;

/// From here, every host platform call made on the calling thread (outside an UncountedScope) is
/// recorded with its kind and arguments, and the handles and objects calls hand out are followed so
/// that later calls naming them can be replayed against the replay's own. Recording again discards
/// what was recorded so far. Not reentrant. Only the outermost host call is recorded: the calls a
/// host call makes inside itself (a vendor-tag helper reading a tag, the scoring library's own calls
/// from inside a forwarded entry) are part of its cost and replayed by replaying it. Calls of other
/// threads are never recorded and never touch the recording. Start and stop on the same thread;
/// ResetPlatform stops recording and forgets it.
VOID StartCallRecording();

/// Stops recording and hands over what was recorded (never null; empty when nothing was recording).
std::shared_ptr<const CallRecording> StopCallRecording();

/// Number of calls in `recording`.
size_t CallCount(const CallRecording& recording);

/// Calls per kind ("TbmFetch", "MetadataGetTagByName", ...), kinds in first-call order, for reports.
std::vector<std::pair<std::string, size_t>> CallKindCounts(const CallRecording& recording);

/// One line per call: kind, object and arguments as recorded. For tests and for reading a road.
/// Form: `Kind(arg, ...) -> answer [sequence ids] #slot...`. An argument is a decimal value, a hex
/// pointer that no recorded call handed out ("0x..."), `#n` (or `#n+offset`) for what the call that
/// made slot n handed out, `null`, a quoted copied text, or `<n bytes>` of a copied payload. The
/// answer is the result code or integer answer (1/0 for a pointer answer); `#n` are the slots of the
/// pointers the call handed out (`null` for a null one).
std::vector<std::string> DescribeCalls(const CallRecording& recording);

/// While on, the host's symbol lookup answers a forwarding entry for each entry point of the
/// frame-selection library; the entry forwards to the library's own and, while recording, records
/// the call with a copy of its inputs, so that the replay scores exactly what the road scored. Must
/// be set before the holder resolves the library; off after ResetPlatform. The forwarders go to the
/// entries last looked up: one frame-selection library at a time.
VOID InterposeScoringLibrary(bool on);

/// Issues the calls of one recording against the host platform, in the recorded order and with the
/// recorded arguments; a handle or object a recorded call handed out is replaced by the one the
/// same call hands out in the replay. Built once, run many times: Run allocates nothing of its own,
/// so a benchmark loop measures the platform calls only. The platform must be in the state it was
/// in when recording started (a road and its replay leave it as they found it).
class CallReplayer
{
public:
    explicit CallReplayer(std::shared_ptr<const CallRecording> recording);
    ~CallReplayer();

    /// One replay, on the calling thread (counted by the fault switch like the road's calls). False
    /// when a call answered differently from the recording (its result code or integer answer, a null
    /// where the road got an object or the reverse, the sequence ids of a GetAllSequenceId; clock
    /// readings are not compared): the run stops there and first gives back everything it still holds.
    /// After a good run, handles, CPU mappings and sensor connections and data blocks that the road
    /// left held stay held, for the caller to give back as after the road (the ledger lists them);
    /// what nobody but the replay can reach and the road's library keeps for later (heap and zeroed
    /// blocks, mutexes, metadata copies, camera buffers, a scoring instance made in the road) is given
    /// back at the end of the run, and files and libraries it opened are closed, so that a loop of
    /// runs does not grow.
    bool Run();

    /// The first difference of the last failed Run, one line naming the call's place and kind
    /// ("call 4 MetadataGetTagById answered 0, the road's 1"); empty after a good one.
    const std::string& Mismatch() const;

    CallReplayer(const CallReplayer&)            = delete;
    CallReplayer& operator=(const CallReplayer&) = delete;

    struct State;

private:
    std::unique_ptr<State> m_pState;
};

} // namespace host
