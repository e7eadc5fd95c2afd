// Helpers of the buffer-access, lookup and export tests: registered holders, frames, request lists,
// caller-sized output arrays, the ledger's outstanding handles and condition waits.
#pragma once

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "hostplatform/control/ledger.h"
#include "support/holdertest.h"
#include "tbmholder/chitbmholder.h"
#include "tbmholder/tbmholderrecords.h"

namespace test
{

/// Sensor timestamp of the n-th frame a test adds (n from 0): frames grow by one millisecond.
inline UINT64 FrameTimestamp(UINT32 n)
{
    return 1000000ull * (n + 1);
}

/// A request list allocated with exactly `groupCount` groups, so that a read past them is a heap
/// overflow under ASan. Groups start zeroed (entryCount 0: skipped).
class RequestList
{
public:
    explicit RequestList(UINT32 groupCount);

    /// Sets group `index` to `entryCount` and its two entries.
    RequestList& Group(UINT32 index, INT32 entryCount, TargetBufferRequestEntry first,
                       TargetBufferRequestEntry second = TargetBufferRequestEntry{0, 0, 0});

    /// Every group asks for the image and the sub image buffer of its frame.
    static RequestList LongAndShort(UINT32 groupCount);

    TargetBufferRequestInfo* Get() const { return m_pInfo; }

private:
    std::shared_ptr<unsigned char> m_storage;
    TargetBufferRequestInfo*       m_pInfo = nullptr;
};

/// Enabled entries of the two kinds.
inline TargetBufferRequestEntry ImageEntry()
{
    return TargetBufferRequestEntry{1, 0, TargetBufferRequestKindImage};
}
inline TargetBufferRequestEntry SubImageEntry()
{
    return TargetBufferRequestEntry{1, 0, TargetBufferRequestKindSubImage};
}

/// Output arrays of a lookup sized as the caller sizes them, followed by guard entries that must stay
/// untouched; null handles and 0xFFFFFFFF sequence ids before the call.
class OutputArrays
{
public:
    explicit OutputArrays(UINT32 size);

    CHITARGETBUFFERINFOHANDLE* Handles() { return m_handles.data(); }
    UINT32*                    SequenceIds() { return m_sequenceIds.data(); }

    /// The non-null handles within the size, in order.
    std::vector<CHITARGETBUFFERINFOHANDLE> Written() const;

    /// The first `count` sequence ids.
    std::vector<UINT32> SequenceIdsOf(UINT32 count) const;

    /// True while no guard entry behind the size was written.
    bool GuardsIntact() const;

    static constexpr UINT32 GuardEntries = 4;

private:
    UINT32                                 m_size;
    std::vector<CHITARGETBUFFERINFOHANDLE> m_handles;
    std::vector<UINT32>                    m_sequenceIds;
};

class AccessTest : public HolderTest
{
protected:
    /// Gives back the registrations taken with RegisterHolder before the ledgers are checked.
    void TearDown() override;

    /// Registers the camera's holder; the fixture unregisters it at the end of the test.
    ChiTBMHolder* RegisterHolder(const TestCamera& camera);

    /// `count` complete frames (incomplete with `complete` false), the n-th one added so far in the test
    /// carrying FrameTimestamp(n); their sequence ids.
    std::vector<UINT32> AddFrames(TestCamera& camera, UINT32 count, bool complete = true);

    /// The sensor timestamp AddFrames gave `sequenceId`.
    UINT64 TimestampOf(UINT32 sequenceId) const;

    /// Gives back every non-null handle through the holder; the handles are nulled.
    static void ReleaseAll(ChiTBMHolder* pHolder, std::vector<CHITARGETBUFFERINFOHANDLE>& handles);
    static void ReleaseAll(ChiTBMHolder* pHolder, OutputArrays& arrays, UINT32 size);

    /// The handle values the ledger has outstanding.
    static std::set<VOID*> OutstandingHandles();

    /// True when a line containing `text` was logged at `levelTag` ("[ERROR]", "[ WARN]", ...).
    static bool Logged(const std::string& text, const std::string& levelTag);

    /// True when a line whose message is exactly `message` was logged at `levelTag`.
    static bool LoggedExactly(const std::string& message, const std::string& levelTag);

    /// True when a line containing `text` was logged by the source named `file`.
    static bool LoggedBy(const std::string& text, const std::string& file);

    /// Polls `condition` until it holds or `limit` passes; whether it held.
    static bool WaitUntil(const std::function<bool()>& condition,
                          std::chrono::milliseconds    limit = std::chrono::milliseconds(10000));

private:
    std::vector<ChiTBMHolder*> m_registered;
    UINT32                     m_framesAdded = 0;
    std::map<UINT32, UINT64>   m_timestamps; ///< of the frames AddFrames added, by sequence id
};

/// A camera 0 with a queue of complete frames, for lookups by sensor timestamp.
class LookupTest : public AccessTest
{
protected:
    /// Announces the camera and adds `frames` complete frames.
    void MakeCamera(UINT32 frames, const CameraOptions& options = CameraOptions());

    /// Sequence id of the `rank`-th newest complete frame added by MakeCamera (1 = the newest).
    UINT32 Newest(UINT32 rank) const { return m_frames[m_frames.size() - rank]; }

    /// Sequence ids of the frames of `ranks`, in that order.
    std::vector<UINT32> NewestOf(const std::vector<UINT32>& ranks) const;

    /// Expects `arrays` to hold exactly `expected` acquired handles, in order, each of the frame it names
    /// and from the TBM it names, with the same sequence ids reported; and no other handle outstanding.
    /// Gives them back.
    void ExpectAcquired(OutputArrays& arrays, const std::vector<std::pair<UINT32, host::HostTbm*>>& expected);

    /// ExpectAcquired for image TBM handles of `sequenceIds`.
    void ExpectAcquiredImages(OutputArrays& arrays, const std::vector<UINT32>& sequenceIds);

    TestCamera*         m_pCamera = nullptr;
    ChiTBMHolder*       m_pHolder = nullptr;
    std::vector<UINT32> m_frames; ///< complete frames of MakeCamera, oldest first
};

} // namespace test
