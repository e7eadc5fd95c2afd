// Helpers of the buffer-access, lookup and export tests.
#include "accessfixture.h"

#include <new>

#include "hostplatform/control/logcapture.h"

namespace test
{

// The block has exactly the size of `groupCount` groups and no slack, which is what lets ASan see
// a read one group too far.
RequestList::RequestList(UINT32 groupCount)
{
    SIZE_T size = TargetBufferRequestInfoSize(groupCount);
    // The trailing parentheses zero the bytes. The explicit deleter is needed because a shared_ptr
    // to a single unsigned char would call delete on memory taken with new[].
    m_storage.reset(new unsigned char[size](), [](unsigned char* pBytes) { delete[] pBytes; });
    // The info lives inside the shared bytes and is not deleted on its own. Copies of a
    // RequestList share that storage, so `m_pInfo` stays valid in each copy, and a change through
    // one shows in the others.
    m_pInfo             = new (m_storage.get()) TargetBufferRequestInfo;
    m_pInfo->groupCount = groupCount;
}

// `index` is not checked and must be below the group count. Both entries are written whatever
// `entryCount` says, and the count is stored as given, so a test can describe a group whose count
// and entries disagree. The returned reference allows chained calls.
RequestList& RequestList::Group(UINT32 index, INT32 entryCount, TargetBufferRequestEntry first,
                                TargetBufferRequestEntry second)
{
    TargetBufferRequestGroup* pGroup = m_pInfo->groups + index;
    pGroup->entryCount               = entryCount;
    pGroup->entries[0]               = first;
    pGroup->entries[1]               = second;
    return *this;
}

RequestList RequestList::LongAndShort(UINT32 groupCount)
{
    RequestList list(groupCount);
    for (UINT32 index = 0; index < groupCount; index++)
    {
        list.Group(index, 2, ImageEntry(), SubImageEntry());
    }
    return list;
}

// With size 3 each array has 7 elements: 0 to 2 belong to the caller and 3 to 6 are guards. Both
// kinds start with the same marks, so an element that was never written can be told apart in
// either range.
OutputArrays::OutputArrays(UINT32 size)
    : m_size(size), m_handles(size + GuardEntries, nullptr), m_sequenceIds(size + GuardEntries, 0xFFFFFFFFu)
{
}

// Null elements are skipped and the rest move together, so a position in the result is not always
// the array index. Guards are left out even when they were written.
std::vector<CHITARGETBUFFERINFOHANDLE> OutputArrays::Written() const
{
    std::vector<CHITARGETBUFFERINFOHANDLE> written;
    for (UINT32 index = 0; index < m_size; index++)
    {
        if (m_handles[index] != nullptr)
        {
            written.push_back(m_handles[index]);
        }
    }
    return written;
}

// `count` may go past the size only as far as the guards reach; beyond that the iterator would
// leave the vector.
std::vector<UINT32> OutputArrays::SequenceIdsOf(UINT32 count) const
{
    return std::vector<UINT32>(m_sequenceIds.begin(), m_sequenceIds.begin() + count);
}

// Compares against the start marks, so a write that stores null or 0xFFFFFFFF into a guard goes
// unnoticed.
bool OutputArrays::GuardsIntact() const
{
    for (UINT32 index = m_size; index < m_size + GuardEntries; index++)
    {
        if (m_handles[index] != nullptr || m_sequenceIds[index] != 0xFFFFFFFFu)
        {
            return false;
        }
    }
    return true;
}

// The registrations must go before the base class checks its ledgers, or they would still count as
// held. A holder registered twice is listed twice and so gets two Unregister calls.
void AccessTest::TearDown()
{
    for (ChiTBMHolder* pHolder : m_registered)
    {
        Manager()->Unregister(pHolder);
    }
    m_registered.clear();
    HolderTest::TearDown();
}

ChiTBMHolder* AccessTest::RegisterHolder(const TestCamera& camera)
{
    ChiTBMHolder* pHolder = Manager()->Register(static_cast<INT>(camera.cameraId));
    // EXPECT and not ASSERT, because ASSERT cannot be used in a function that returns a value. A
    // null holder is reported but not recorded, so TearDown does not pass it to Unregister.
    EXPECT_NE(pHolder, nullptr) << "camera " << camera.cameraId << " has no holder";
    if (pHolder != nullptr)
    {
        m_registered.push_back(pHolder);
    }
    return pHolder;
}

// The frame counter runs on across calls and cameras: adding 2 frames and then 3 gives 1 and 2 ms,
// then 3, 4 and 5 ms. The timestamps are kept by sequence id alone, so the same id on a second
// camera replaces the entry of the first.
std::vector<UINT32> AccessTest::AddFrames(TestCamera& camera, UINT32 count, bool complete)
{
    std::vector<UINT32> sequenceIds;
    for (UINT32 index = 0; index < count; index++)
    {
        UINT64 timestamp    = FrameTimestamp(m_framesAdded++);
        UINT32 frame        = AddFrame(camera, timestamp, complete);
        m_timestamps[frame] = timestamp;
        sequenceIds.push_back(frame);
    }
    return sequenceIds;
}

UINT64 AccessTest::TimestampOf(UINT32 sequenceId) const
{
    auto it = m_timestamps.find(sequenceId);
    EXPECT_NE(it, m_timestamps.end()) << "frame " << sequenceId << " was not added by AddFrames";
    // 0 cannot be mistaken for a real stamp, since the first frame already carries 1000000.
    return it == m_timestamps.end() ? 0 : it->second;
}

void AccessTest::ReleaseAll(ChiTBMHolder* pHolder, std::vector<CHITARGETBUFFERINFOHANDLE>& handles)
{
    for (CHITARGETBUFFERINFOHANDLE& hHandle : handles)
    {
        if (hHandle != nullptr)
        {
            EXPECT_EQ(pHolder->ReleaseTargetBuffer(hHandle), CDKResultSuccess);
            // Nulling the element through the reference makes a second ReleaseAll on the same
            // vector do nothing.
            hHandle = nullptr;
        }
    }
}

// The other overload nulls only the local copy of the handles, so the caller's array is cleared
// separately. Elements from `size` on and the sequence ids keep their values.
void AccessTest::ReleaseAll(ChiTBMHolder* pHolder, OutputArrays& arrays, UINT32 size)
{
    std::vector<CHITARGETBUFFERINFOHANDLE> handles(arrays.Handles(), arrays.Handles() + size);
    ReleaseAll(pHolder, handles);
    std::fill(arrays.Handles(), arrays.Handles() + size, nullptr);
}

std::set<VOID*> AccessTest::OutstandingHandles()
{
    std::set<VOID*> handles;
    for (const host::OutstandingHandle& outstanding : host::Ledger::Get().OutstandingHandles())
    {
        handles.insert(outstanding.handle);
    }
    return handles;
}

bool AccessTest::Logged(const std::string& text, const std::string& levelTag)
{
    for (const host::LogLine& line : host::LogsContaining(text))
    {
        if (line.levelTag == levelTag)
        {
            return true;
        }
    }
    return false;
}

// The log search matches parts of a message, so equality is checked again here; a longer line that
// merely contains the text does not count.
bool AccessTest::LoggedExactly(const std::string& message, const std::string& levelTag)
{
    for (const host::LogLine& line : host::LogsContaining(message))
    {
        if (line.levelTag == levelTag && line.message == message)
        {
            return true;
        }
    }
    return false;
}

bool AccessTest::LoggedBy(const std::string& text, const std::string& file)
{
    for (const host::LogLine& line : host::LogsContaining(text))
    {
        if (line.file == file)
        {
            return true;
        }
    }
    return false;
}

// The condition is tried before the deadline is looked at, so even a limit of 0 gives it one
// chance. It is called over and over with only a yield between, so it should be cheap, and one
// that blocks is not cut short by the limit.
bool AccessTest::WaitUntil(const std::function<bool()>& condition, std::chrono::milliseconds limit)
{
    auto deadline = std::chrono::steady_clock::now() + limit;
    while (!condition())
    {
        if (std::chrono::steady_clock::now() >= deadline)
        {
            return false;
        }
        std::this_thread::yield();
    }
    return true;
}

// The holder is registered before the first frame is added, so it is there for all of them. A
// second call would replace `m_frames`, and ranks would then refer to the new frames only.
void LookupTest::MakeCamera(UINT32 frames, const CameraOptions& options)
{
    m_pCamera = &AnnounceCamera(0, options);
    m_pHolder = RegisterHolder(*m_pCamera);
    m_frames  = AddFrames(*m_pCamera, frames);
}

// Ranks start at 1: with 5 frames, ranks 1 and 3 read elements 4 and 2. Rank 0 or one above the
// frame count would read outside the vector.
std::vector<UINT32> LookupTest::NewestOf(const std::vector<UINT32>& ranks) const
{
    std::vector<UINT32> sequenceIds;
    for (UINT32 rank : ranks)
    {
        sequenceIds.push_back(Newest(rank));
    }
    return sequenceIds;
}

void LookupTest::ExpectAcquired(OutputArrays& arrays, const std::vector<std::pair<UINT32, host::HostTbm*>>& expected)
{
    UINT32 size = static_cast<UINT32>(expected.size());
    for (UINT32 index = 0; index < size; index++)
    {
        CHITARGETBUFFERINFOHANDLE hHandle = arrays.Handles()[index];
        EXPECT_NE(hHandle, nullptr) << "handle " << index;
        if (hHandle == nullptr)
        {
            // The failure is already recorded, and a null handle must not reach the two getters
            // below.
            continue;
        }
        EXPECT_EQ(CHITargetBufferManager::GetSequenceId(hHandle), expected[index].first) << "handle " << index;
        EXPECT_EQ(CHITargetBufferManager::GetTargetBufferManager(hHandle), expected[index].second)
            << "handle " << index;
        EXPECT_EQ(arrays.SequenceIds()[index], expected[index].first) << "sequence id " << index;
    }
    EXPECT_TRUE(arrays.GuardsIntact()) << "written past the caller's sizing";

    std::vector<CHITARGETBUFFERINFOHANDLE> written = arrays.Written();
    // The size is compared as well as the set below, because a set would hide a handle that was
    // reported twice.
    EXPECT_EQ(written.size(), expected.size());
    EXPECT_EQ(OutstandingHandles(), std::set<VOID*>(written.begin(), written.end()))
        << "the handles reported must be exactly the outstanding ones";
    for (const host::OutstandingHandle& outstanding : host::Ledger::Get().OutstandingHandles())
    {
        EXPECT_EQ(outstanding.mode, TargetBufferAcquire) << "seq " << outstanding.sequenceId;
    }
    // Reached even after failed checks, since all of them are EXPECTs, so one mismatch does not
    // also leave handles outstanding for the ledger check in TearDown.
    ReleaseAll(m_pHolder, arrays, size);
}

void LookupTest::ExpectAcquiredImages(OutputArrays& arrays, const std::vector<UINT32>& sequenceIds)
{
    std::vector<std::pair<UINT32, host::HostTbm*>> expected;
    for (UINT32 sequenceId : sequenceIds)
    {
        expected.emplace_back(sequenceId, m_pCamera->Image());
    }
    ExpectAcquired(arrays, expected);
}

} // namespace test
