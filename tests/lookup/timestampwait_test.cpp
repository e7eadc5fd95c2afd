// The lookup by sensor timestamp waiting for frames still being produced, driven by a producer thread.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "hostplatform/control/logcapture.h"
#include "support/accessfixture.h"

namespace
{
using test::LookupTest;
using test::OutputArrays;

/// Generous enough never to expire while the producer thread runs.
const UINT32 kLongTimeoutMs = 20000;

class TimestampWaitTest : public LookupTest
{
protected:
    /// Runs the search on its own thread; Join() returns its answer.
    void StartSearch(UINT64 target, UINT32 numBuffers, OutputArrays& arrays, UINT32 timeout)
    {
        m_search = std::thread(
            [this, target, numBuffers, &arrays, timeout]
            {
                m_found = m_pHolder->FindBySensorTimestamp(target, numBuffers, arrays.Handles(), arrays.SequenceIds(),
                                                           timeout, nullptr);
                m_done  = true;
            });
    }

    INT Join()
    {
        m_search.join();
        return m_found;
    }

    /// Waits until the search asks the image TBM for `frame` (it blocks there until the frame completes).
    bool SearchAsksFor(UINT32 frame, UINT32 times)
    {
        return WaitUntil([this, frame, times] { return m_pCamera->Image()->FetchCount(frame) >= times; });
    }

    void TearDown() override
    {
        if (m_search.joinable())
        {
            m_search.join();
        }
        LookupTest::TearDown();
    }

    std::thread       m_search;
    INT               m_found = -1;
    std::atomic<bool> m_done{false};
};

TEST_F(TimestampWaitTest, TargetNewerThanEveryFrameWaitsUntilItIsProduced)
{
    MakeCamera(4);
    std::vector<UINT32> producing = AddFrames(*m_pCamera, 2, false);
    UINT64              target    = TimestampOf(producing[1]);
    host::HostTbm*      pMetadata = m_pCamera->Metadata();
    OutputArrays        arrays(3);
    StartSearch(target, 3, arrays, kLongTimeoutMs);

    // First pass: every complete frame read once, then the wait on the oldest frame being produced.
    ASSERT_TRUE(SearchAsksFor(producing[0], 1));
    for (UINT32 frame : m_frames)
    {
        EXPECT_EQ(pMetadata->FetchCount(frame), 1u) << "frame " << frame;
    }
    EXPECT_FALSE(m_done);
    CompleteFrame(*m_pCamera, producing[0]);

    // Second pass: only the frame that just completed is read; the older ones were examined already.
    ASSERT_TRUE(SearchAsksFor(producing[1], 1));
    for (UINT32 frame : m_frames)
    {
        EXPECT_EQ(pMetadata->FetchCount(frame), 1u) << "frame " << frame;
    }
    EXPECT_EQ(pMetadata->FetchCount(producing[0]), 1u);
    EXPECT_EQ(pMetadata->FetchCount(producing[1]), 0u);
    EXPECT_FALSE(m_done);
    CompleteFrame(*m_pCamera, producing[1]);

    ASSERT_EQ(Join(), 1);
    EXPECT_TRUE(Logged("Waiting frame " + std::to_string(producing[0]) + " into consumer done.", "[CORE_CFG]"));
    EXPECT_TRUE(Logged("Waiting frame " + std::to_string(producing[1]) + " into consumer done.", "[CORE_CFG]"));
    // The three newest frames oldest first, with the anchor (the target frame, now the newest) swapped first.
    ExpectAcquiredImages(arrays, {producing[1], producing[0], m_frames[3]});
}

TEST_F(TimestampWaitTest, WaitThatTimesOutTakesTheNewestFrames)
{
    MakeCamera(4);
    std::vector<UINT32> producing = AddFrames(*m_pCamera, 1, false);
    OutputArrays        arrays(2);
    host::ClearLogs();
    // A real, bounded time-out: the frame being produced never completes.
    EXPECT_EQ(m_pHolder->FindBySensorTimestamp(TimestampOf(producing[0]) + 1, 2, arrays.Handles(), arrays.SequenceIds(),
                                               30, nullptr),
              1);
    EXPECT_TRUE(Logged("GetTargetBuffers " + std::to_string(producing[0]) + " failed", "[ERROR]"));
    EXPECT_TRUE(Logged("Didnot found anchor frame", "[CORE_CFG]"));
    ExpectAcquiredImages(arrays, NewestOf({2, 1}));
}

TEST_F(TimestampWaitTest, NothingBeingProducedEndsTheWait)
{
    MakeCamera(3);
    OutputArrays arrays(2);
    host::ClearLogs();
    EXPECT_EQ(m_pHolder->FindBySensorTimestamp(TimestampOf(Newest(1)) + 5, 2, arrays.Handles(), arrays.SequenceIds(),
                                               kLongTimeoutMs, nullptr),
              1);
    EXPECT_TRUE(Logged("Producer is empty", "[ERROR]"));
    ExpectAcquiredImages(arrays, NewestOf({2, 1}));
}

TEST_F(TimestampWaitTest, MoreBuffersThanCompleteFramesFillIntoProducedFramesWithoutReadingThem)
{
    MakeCamera(3);
    std::vector<UINT32> producing = AddFrames(*m_pCamera, 3, false);
    OutputArrays        arrays(5);
    StartSearch(TimestampOf(Newest(1)), 5, arrays, kLongTimeoutMs);

    // Acquiring a frame being produced waits for it: complete each one when the search asks for it.
    // Two of the three fill the window; the third is never asked for.
    for (UINT32 index = 0; index < 2; index++)
    {
        ASSERT_TRUE(SearchAsksFor(producing[index], 1));
        CompleteFrame(*m_pCamera, producing[index]);
    }
    ASSERT_EQ(Join(), 1);
    for (UINT32 frame : producing)
    {
        EXPECT_EQ(m_pCamera->Metadata()->FetchCount(frame), 0u) << "frame " << frame;
    }
    EXPECT_EQ(m_pCamera->Image()->FetchCount(producing[2]), 0u);
    EXPECT_TRUE(Logged("Matching offset found 0 anchorOffset -1", "[ INFO]"));
    // Oldest complete frame first, produced frames last; the anchor (the newest complete frame) swapped first.
    ExpectAcquiredImages(arrays, {Newest(1), Newest(2), Newest(3), producing[0], producing[1]});
}

} // namespace
