// The lookup by sensor timestamp with bad input: no buffers, long queues, request lists, unreadable frames.
#include <gtest/gtest.h>

#include <ostream>

#include "hostplatform/control/logcapture.h"
#include "support/accessfixture.h"
#include "support/casename.h"

namespace
{
using test::CameraOptions;
using test::ImageEntry;
using test::LookupTest;
using test::OutputArrays;
using test::RequestList;
using test::SubImageEntry;

TEST_F(LookupTest, NoBuffersWantedIsNotFoundAndFetchesNothing)
{
    MakeCamera(4);
    OutputArrays arrays(0);
    // The timestamp belongs to an existing frame, so the answer 0 can come only from the buffer
    // count. Neither the image nor the metadata TBM may be touched on the way.
    EXPECT_EQ(m_pHolder->FindBySensorTimestamp(TimestampOf(Newest(1)), 0, arrays.Handles(), arrays.SequenceIds(), 50,
                                               nullptr),
              0);
    EXPECT_TRUE(Logged("numBuffers is 0", "[ERROR]"));
    EXPECT_EQ(m_pCamera->Image()->TotalFetchCount(), 0u);
    EXPECT_EQ(m_pCamera->Metadata()->TotalFetchCount(), 0u);
    EXPECT_TRUE(arrays.GuardsIntact());
}

TEST_F(LookupTest, AcquisitionAnsweringSuccessWithoutAHandleIsNotFound)
{
    MakeCamera(4);
    // The newest frame's image fetch says success but hands out no handle: that frame was not acquired.
    m_pCamera->Image()->FailFetch(Newest(1), CDKResultSuccess, true);
    OutputArrays arrays(2);
    // No frame has the timestamp 0, so the two newest frames are wanted, among them the one
    // without a handle. That one missing image makes the whole answer 0.
    EXPECT_EQ(m_pHolder->FindBySensorTimestamp(0, 2, arrays.Handles(), arrays.SequenceIds(), 50, nullptr), 0);
    EXPECT_TRUE(Logged("GetTargetBuffers failed! tbm", "[ERROR]"));
    EXPECT_TRUE(arrays.GuardsIntact());
    // A lookup that is not found may still have written handles for other frames, and those are
    // the caller's to give back.
    ReleaseAll(m_pHolder, arrays, 2);
}

// Runs lookups on a queue of 300 frames. A count cut to 8 bits would become 300 - 256 = 44, so the
// expected clamp to 255 can be told apart from a wrapped count.
class LongQueueTest : public LookupTest
{
protected:
    /// More complete frames than an 8-bit count holds.
    static const UINT32 kFrames = 300;

    void SetUp() override
    {
        LookupTest::SetUp();
        CameraOptions options;
        // The TBMs must be able to hold all 300 frames at once, or the queue would not have the
        // length these tests depend on.
        options.capacity = kFrames;
        MakeCamera(kFrames, options);
        // Forgets what building the camera logged, so the log checks see only the lookup itself.
        host::ClearLogs();
    }

    /// Every frame older than the 255 newest stays unread.
    void ExpectOnlyTheNewestFramesRead() const
    {
        // Covers the indices 0 to 44, the 45 oldest frames, as 300 - 255 = 45. The bound is
        // written as a sum because the unsigned difference would wrap if kFrames were ever set
        // below 255.
        for (UINT32 index = 0; index + 255 < kFrames; index++)
        {
            EXPECT_EQ(m_pCamera->Metadata()->FetchCount(m_frames[index]), 0u) << "frame " << m_frames[index];
        }
        EXPECT_TRUE(Logged("Consumer list has 300 entries, only the newest 255 are searched", "[ERROR]"));
    }
};

TEST_F(LongQueueTest, SearchIsClampedToTheNewestFrames)
{
    OutputArrays arrays(2);
    // The target lies inside the searched part, so this is an ordinary hit: the clamp may shorten
    // the search but must not change its result.
    ASSERT_EQ(m_pHolder->FindBySensorTimestamp(TimestampOf(Newest(2)), 2, arrays.Handles(), arrays.SequenceIds(), 50,
                                               nullptr),
              1);
    ExpectOnlyTheNewestFramesRead();
    ExpectAcquiredImages(arrays, NewestOf({2, 1}));
}

TEST_F(LongQueueTest, TargetOlderThanTheSearchedFramesTakesTheNewest)
{
    OutputArrays arrays(2);
    // The first frame is still in the queue but is not among the 255 newest, so its timestamp
    // matches nothing that is read. The lookup still answers 1 and falls back on the two newest
    // frames, the older of them first.
    ASSERT_EQ(m_pHolder->FindBySensorTimestamp(TimestampOf(m_frames[0]), 2, arrays.Handles(), arrays.SequenceIds(), 50,
                                               nullptr),
              1);
    ExpectOnlyTheNewestFramesRead();
    EXPECT_TRUE(Logged("Didnot found anchor frame", "[CORE_CFG]"));
    ExpectAcquiredImages(arrays, NewestOf({2, 1}));
}

// The values double as indices into pTbms in the test below: Long is 0, the image TBM, and Short
// is 1, the sub image TBM. The order of the two must stay in step with that array.
enum Kind
{
    Long,
    Short,
};

/// An expected handle: the rank of its frame (1 = newest) and its TBM.
typedef std::pair<UINT32, Kind> Expected;

struct RequestLookupCase
{
    const char* name;
    // The number of frames asked for, not of handles: with long and short enabled, two frames give
    // four handles.
    UINT32      numBuffers;
    // A function instead of a finished list, so each test builds its own after the camera exists.
    RequestList (*build)();
    std::vector<Expected> handles; ///< the caller sizes its arrays for these
    bool                  found;
};

/// Cases print as their names in test listings.
void PrintTo(const RequestLookupCase& value, std::ostream* pStream)
{
    *pStream << value.name;
}

RequestList PairPerFrame()
{
    return RequestList::LongAndShort(2);
}

RequestList LongOnlyFirst()
{
    RequestList list(2);
    // The first group has one entry and the second has two, which gives three handles: the long
    // one of the anchor, then the long and short ones of the newest frame.
    list.Group(0, 1, ImageEntry(), SubImageEntry()).Group(1, 2, ImageEntry(), SubImageEntry());
    return list;
}

RequestList LongOnlyPerFrame()
{
    RequestList list(2);
    // Again two handles in all, as a proper pair would give, but they come from two different
    // frames.
    list.Group(0, 1, ImageEntry(), SubImageEntry()).Group(1, 1, ImageEntry(), SubImageEntry());
    return list;
}

RequestList OneGroup()
{
    return RequestList::LongAndShort(1);
}

RequestList NothingEnabled()
{
    // No group is filled in, so no frame has anything to fetch.
    return RequestList(2);
}

RequestList EntryCountsOutOfRange()
{
    RequestList list(2);
    // Counts outside the range are limited, not refused: -1 gives the anchor frame no handles, and
    // 5 gives the next frame its two entries, long and short.
    list.Group(0, -1, ImageEntry(), SubImageEntry()).Group(1, 5, ImageEntry(), SubImageEntry());
    return list;
}

class RequestLookupTest : public LookupTest, public ::testing::WithParamInterface<RequestLookupCase>
{
};

// Checks three things for each list: the answer, the mismatch message, and exactly which handles
// were acquired in which order.
TEST_P(RequestLookupTest, HandlesFollowTheRequestListWithinTheCallersSizing)
{
    const RequestLookupCase& param = GetParam();
    CameraOptions            options;
    options.hdr = true;
    MakeCamera(4, options);
    RequestList  list = param.build();
    OutputArrays arrays(static_cast<UINT32>(param.handles.size()));
    // The second newest frame is the anchor: it comes first, the rest oldest first.
    INT found = m_pHolder->FindBySensorTimestamp(TimestampOf(Newest(2)), param.numBuffers, arrays.Handles(),
                                                 arrays.SequenceIds(), 500, list.Get());
    EXPECT_EQ(found, param.found ? 1 : 0);
    // The message is expected when handles were acquired but do not begin with a pair. It must be
    // absent on success and also when nothing was acquired, although that too answers 0.
    EXPECT_EQ(Logged("hdrmode longframe mismatch shortframe", "[CORE_CFG]"), !param.found && !param.handles.empty());

    host::HostTbm*                                 pTbms[] = {m_pCamera->Image(), m_pCamera->SubImage()};
    std::vector<std::pair<UINT32, host::HostTbm*>> expected;
    for (const Expected& handle : param.handles)
    {
        expected.emplace_back(Newest(handle.first), pTbms[handle.second]);
    }
    // Found or not, the handles written are acquired and the caller gives them back.
    ExpectAcquired(arrays, expected);
}

// With a request list the lookup is found only if the first two handles belong to the same frame.
// That is why long, long, short over two frames fails, while the case with odd entry counts
// succeeds: its only two handles are both from the newest frame.
INSTANTIATE_TEST_SUITE_P(
    Lists, RequestLookupTest,
    ::testing::Values(
        RequestLookupCase{"long and short per frame come in pairs",
                          2,
                          PairPerFrame,
                          {{2, Long}, {2, Short}, {1, Long}, {1, Short}},
                          true},
        RequestLookupCase{
            "first pair of two frames is not found", 2, LongOnlyFirst, {{2, Long}, {1, Long}, {1, Short}}, false},
        RequestLookupCase{
            "two frames with one handle each are not a pair", 2, LongOnlyPerFrame, {{2, Long}, {1, Long}}, false},
        RequestLookupCase{"one frame's long and short are a pair", 1, OneGroup, {{2, Long}, {2, Short}}, true},
        RequestLookupCase{"frames beyond the groups get nothing", 3, OneGroup, {{2, Long}, {2, Short}}, true},
        RequestLookupCase{"entry counts outside one to two", 2, EntryCountsOutOfRange, {{1, Long}, {1, Short}}, true},
        RequestLookupCase{"nothing acquired is not found", 2, NothingEnabled, {}, false}),
    [](const ::testing::TestParamInfo<RequestLookupCase>& caseInfo) { return test::CaseName(caseInfo.param.name); });

/// How a frame's sensor timestamp becomes unreadable.
enum class Unreadable
{
    FetchFails,
    NoMetadata,
    // The frame is completed without a timestamp ever being written for it. Its fetch works, and
    // unlike the other two ways no error text is expected.
    NoTimestamp,
};

struct UnreadableCase
{
    const char* name;
    Unreadable  how;
    const char* error; ///< ERROR text, or null
};

/// Cases print as their names in test listings.
void PrintTo(const UnreadableCase& value, std::ostream* pStream)
{
    *pStream << value.name;
}

// Builds the same queue for each way of failing, so that one set of expectations fits all:
// readable, unreadable, readable, readable, from oldest to newest.
class UnreadableFrameTest : public LookupTest, public ::testing::WithParamInterface<UnreadableCase>
{
protected:
    /// Four complete frames; the third newest's timestamp cannot be read.
    void SetUp() override
    {
        LookupTest::SetUp();
        MakeCamera(1);
        if (GetParam().how == Unreadable::NoTimestamp)
        {
            // Completes the frame directly on every port, bypassing AddFrames, so that it counts
            // as complete everywhere but has no timestamp. The id kept is the one from the last
            // port, which relies on the ports numbering their frames alike.
            for (const std::unique_ptr<test::TestPort>& pPort : m_pCamera->ports)
            {
                m_unreadable = pPort->pTbm->AddCompletedFrame();
            }
        }
        else
        {
            m_unreadable = AddFrames(*m_pCamera, 1).front();
        }
        std::vector<UINT32> newer = AddFrames(*m_pCamera, 2);
        // Puts the list in order from oldest to newest, since the ranks passed to Newest() and
        // NewestOf() are resolved against it. The unreadable frame becomes rank 3.
        m_frames                  = {m_frames[0], m_unreadable, newer[0], newer[1]};
        if (GetParam().how == Unreadable::FetchFails)
        {
            m_pCamera->Metadata()->FailFetch(m_unreadable, CDKResultETimeout, false, 100);
        }
        else if (GetParam().how == Unreadable::NoMetadata)
        {
            m_pCamera->Metadata()->RemoveTarget(m_unreadable);
        }
        host::ClearLogs();
    }

    UINT32 m_unreadable = 0;
};

TEST_P(UnreadableFrameTest, UnreadableFrameIsSkippedAndTheOthersStillFillTheWindow)
{
    // Four buffers of four frames: the window cannot fill from the complete frames alone, and the fill
    // from the oldest one must not lose the frames the window held.
    OutputArrays arrays(4);
    // Four buffers are asked for but only three frames can be read. The lookup still answers 1 and
    // leaves one place unfilled.
    ASSERT_EQ(m_pHolder->FindBySensorTimestamp(TimestampOf(Newest(1)), 4, arrays.Handles(), arrays.SequenceIds(), 50,
                                               nullptr),
              1);
    if (GetParam().error != nullptr)
    {
        EXPECT_TRUE(Logged(GetParam().error, "[ERROR]")) << GetParam().error;
    }
    // The metadata of the skipped frame must not stay pinned, whichever step of reading it failed.
    EXPECT_EQ(m_pCamera->Metadata()->PinCount(m_unreadable), 0u);
    // Rank 3 is the unreadable frame. Rank 4, the oldest, must be there, so the search has to go
    // on past the gap instead of ending at it.
    ExpectAcquiredImages(arrays, NewestOf({1, 2, 4}));
}

INSTANTIATE_TEST_SUITE_P(
    Ways, UnreadableFrameTest,
    ::testing::Values(
        UnreadableCase{"metadata fetch fails", Unreadable::FetchFails, "Unable to get target buffer for frame"},
        UnreadableCase{"frame carries no metadata", Unreadable::NoMetadata, "Unable to get metadata buffer for frame"},
        UnreadableCase{"metadata has no timestamp", Unreadable::NoTimestamp, nullptr}),
    [](const ::testing::TestParamInfo<UnreadableCase>& caseInfo) { return test::CaseName(caseInfo.param.name); });

TEST_F(LookupTest, UnreadableTargetFrameNeverBecomesTheAnchor)
{
    MakeCamera(5);
    // Only the metadata is taken away; the frame's image remains. The timestamp asked for below is
    // this frame's own, so nothing that can be read matches it.
    m_pCamera->Metadata()->RemoveTarget(Newest(3));
    OutputArrays arrays(3);
    host::ClearLogs();
    ASSERT_EQ(m_pHolder->FindBySensorTimestamp(TimestampOf(Newest(3)), 3, arrays.Handles(), arrays.SequenceIds(), 50,
                                               nullptr),
              1);
    EXPECT_TRUE(Logged("Didnot found anchor frame", "[CORE_CFG]"));
    // Without an anchor the three newest readable frames are taken, oldest first. Rank 3 is
    // skipped and rank 4 moves up in its place, while rank 5 is not needed.
    ExpectAcquiredImages(arrays, NewestOf({4, 2, 1}));
}

} // namespace
