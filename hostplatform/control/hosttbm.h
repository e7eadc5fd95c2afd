// Test control of the host target buffer manager: build queues, produce and complete frames,
// inject faults, and count what the library asked for.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "chi/chimetadata.h"
#include "chi/chistream.h"
#include "chi/chitargetbuffermanager.h"

namespace host
{

struct TbmOptions
{
    std::string name = "tbm";
    /// Frames kept in the consumer list before the oldest unpinned one is recycled.
    UINT32 capacity = 8;
    /// Image TBM: every frame carries a stream buffer of this stream (target key = the pointer; the
    /// null key answers it too), with real memory of the size its format, width and height need.
    ChiStream* pStream = nullptr;
    /// Metadata TBM when pStream is null: every frame carries a ChiMetadata under this target id.
    UINT32 metadataTargetId = 0;
    /// Sequence id of the first frame.
    UINT32 firstSequenceId = 0;
    /// Image TBM: pPrivate of every stream buffer it hands out (what the stack attaches to a buffer).
    VOID* pBufferPrivate = nullptr;
    /// Image TBM: bufferInfo.bufferType of its stream buffers.
    UINT32 bufferType = ChiGralloc;
};

/// Bytes of the buffer of one frame of `stream`: RAW16 w*h*2, RAW12 (roundup(w, 64)*h*3)/2,
/// YUV 420 w*h*3/2, RAW10 and every other format (w*h*5)/4; at least 1.
SIZE_T FrameBufferSize(const ChiStream& stream);

/// A real queue: frames enter the producer list, are completed into the consumer list in the order
/// they complete, and leave when the consumer list is over capacity and no handle pins them.
/// Fetching a frame still being produced blocks until it completes or the time-out passes.
/// Owned by the host platform; alive (even after Destroy) until host::ResetPlatform, which must not
/// run while any thread still uses a TBM.
///
/// Thread safe: one mutex per TBM guards its frames, with a condition variable for waiting fetches.
/// Lock order: a TBM's lock, then the process-wide handle registry, then the buffer registry, then
/// the ledger.
///
/// Handles: every fetched handle is its own host record (a fetch of N buffers gives N distinct handles,
/// each pinning the frame), recorded in the ledger with its mode until given back. Records are never
/// reused before ResetPlatform, so a handle given back still names its TBM and sequence id (as a
/// stale handle does on the device) and a second release reaches the TBM and is recorded. Misuse
/// (wrong release form, double release, a handle of another TBM or of none, a null handle, use of a
/// destroyed TBM) is recorded in the ledger as a violation and answered with a failure code.
///
/// Targets: the metadata of a recycled frame stays alive until ResetPlatform (callers read metadata
/// after giving the handle back); the stream buffers of recycled frames are reused by later frames,
/// as on the device, with their bytes left as they were.
class HostTbm : public CHITargetBufferManager
{
public:
    /// What BeginFrame answers on a destroyed TBM, and GetSequenceId for a handle no TBM issued.
    static constexpr UINT32 InvalidSequenceId = 0xFFFFFFFF;
    /// Most handles one GetTargetBuffers call hands out; more is answered CDKResultEInvalidArg.
    static constexpr UINT32 MaxBuffersPerFetch = 16;
    /// The status word GetTargetStreamBufferStatus writes, with CDKResultSuccess, for a frame whose
    /// status was never set: the frame is intact, as a device delivers an ordinary frame.
    static constexpr UINT32 IntactStreamBufferStatus = 1;

    /// A new TBM, owned by the host platform.
    static HostTbm* Create(const TbmOptions& options);

    // Producer side.
    UINT32 BeginFrame();                ///< a new frame enters the producer list; its sequence id
    VOID   CompleteFrame(UINT32 seqId); ///< producer list -> consumer list; wakes waiting fetches
    UINT32 AddCompletedFrame();         ///< BeginFrame + CompleteFrame

    /// The frame's stream buffer (image TBM) or metadata (metadata TBM); null when not held.
    ChiStreamBuffer* StreamBufferOf(UINT32 seqId);
    ChiMetadata*     MetadataOf(UINT32 seqId);

    // Faults.
    /// The next `times` fetches of `seqId` answer `result` at once, before looking for the frame, and
    /// pin nothing. With `nullHandle` every handle slot is written null; without it the slots are
    /// left untouched (a `result` of 0 without `nullHandle` then fetches normally).
    VOID FailFetch(UINT32 seqId, CDKResult result, bool nullHandle = false, UINT32 times = 1);
    /// GetTarget answers null for `seqId`.
    VOID RemoveTarget(UINT32 seqId);
    /// GetTargetStreamBufferStatus answers `result` with `status` for `seqId` instead of the intact
    /// default (CDKResultSuccess, IntactStreamBufferStatus). The selection drops a frame answered
    /// TargetStreamBufferStatusValid with a nonzero status (corrupt) and one with status 0 (not intact).
    VOID SetStreamBufferStatus(UINT32 seqId, CDKResult result, UINT32 status);

    // Delivery.
    /// Told when a fetch is about to wait for `seqId`, a frame still being produced, so that a
    /// simulated sensor can deliver it. Runs on the fetching thread with this TBM's lock held: it must
    /// not call into this TBM, only hand the work to another thread. Null: no observer.
    using WaitObserver = std::function<void(HostTbm& tbm, UINT32 seqId)>;
    VOID SetWaitObserver(WaitObserver observer);

    // Inspection.
    UINT32             FetchCount(UINT32 seqId) const; ///< GetTargetBuffers calls naming seqId
    UINT32             TotalFetchCount() const;
    UINT32             DestroyCount() const;         ///< Destroy calls seen
    UINT32             PinCount(UINT32 seqId) const; ///< handles out on seqId; 0 when not held
    bool               IsDestroyed() const { return DestroyCount() > 0; }
    const std::string& Name() const;

    // CHITargetBufferManager. GetAllSequenceId always reads under the lock, whatever `lock` says;
    // SearchOptionAll answers every id held, ascending. GetTargetStreamBufferStatus answers
    // CDKResultENoSuch for a key that is not this TBM's target key, the status SetStreamBufferStatus set
    // for the frame, and otherwise CDKResultSuccess with IntactStreamBufferStatus.
    std::vector<UINT32> GetAllSequenceId(SearchOption option, UINT32 lock) override;
    INT                 CheckSequenceIdExists(UINT32 sequenceId) override;
    CDKResult           GetTargetStreamBufferStatus(CHITARGETBUFFERINFOHANDLE hTargetBufferInfo, UINT64 targetKey,
                                                    UINT32* pStatus) override;
    CDKResult GetTargetBuffers(UINT32 sequenceId, UINT32 numBuffers, CHITARGETBUFFERINFOHANDLE* phTargetBuffers,
                               INT flag, VOID* pCallbackData, UINT32 reserved, UINT32 mode, UINT64 timeoutMs) override;
    VOID*     GetTarget(CHITARGETBUFFERINFOHANDLE hTargetBufferInfo, UINT64 targetKey) override;
    CDKResult ReleaseTargetBuffer(CHITARGETBUFFERINFOHANDLE hTargetBufferInfo, UINT32 acquired) override;
    CDKResult ReleaseTargetBuffer(CHITARGETBUFFERINFOHANDLE hTargetBufferInfo) override;
    VOID      Destroy() override;

    ~HostTbm() override;

    struct State;

private:
    explicit HostTbm(const TbmOptions& options);
    State* m_pState; ///< owned; guarded by its own mutex
};

} // namespace host
