// The frame's locks under concurrent use: InvalidateFrame waiting for another thread's release,
// competing holds, and custom buffers attached from several threads.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "support/framefixture.h"

namespace
{
using test::FrameTest;

class FrameControlConcurrencyTest : public FrameTest
{
};

TEST_F(FrameControlConcurrencyTest, InvalidateSucceedsWhenAnotherThreadReleasesInTheThirdWait)
{
    auto frame = MakeFrame();
    ASSERT_TRUE(frame->HoldFrame());

    std::thread releaser(
        [frame]()
        {
            // Release once the third timed wait has begun: the first two time out with the frame busy.
            // Waiting for its log line, not sleeping, keeps the release inside that wait however slowly
            // the threads run (emulated AArch64, loaded machines).
            WaitForFrameLog("busy frame wait for idle, retry count 2", std::chrono::seconds(30));
            frame->ReleaseFrame();
        });
    bool invalidated = frame->InvalidateFrame();
    releaser.join();

    EXPECT_TRUE(invalidated);
    EXPECT_TRUE(
        FrameLogged(ANDROID_LOG_DEBUG,
                    "FRAME_CTRL: InvalidateFrame: busy frame wait for idle done, retry count 2, set to invalid"));
    EXPECT_EQ(FrameLogCount(ANDROID_LOG_DEBUG, "busy frame wait for idle, retry count 3"), 0u);
    EXPECT_FALSE(frame->HoldFrame()) << "the frame is invalid now";
}

TEST_F(FrameControlConcurrencyTest, OnlyOneOfManyHoldsWins)
{
    auto                     frame = MakeFrame();
    std::atomic<int>         wins{0};
    std::atomic<bool>        go{false};
    std::vector<std::thread> threads;
    for (int i = 0; i < 8; i++)
    {
        threads.emplace_back(
            [&]()
            {
                while (!go.load())
                {
                    std::this_thread::yield();
                }
                if (frame->HoldFrame())
                {
                    wins.fetch_add(1);
                }
            });
    }
    go.store(true);
    for (std::thread& thread : threads)
    {
        thread.join();
    }
    EXPECT_EQ(wins.load(), 1);
    EXPECT_TRUE(frame->ReleaseFrame());
}

TEST_F(FrameControlConcurrencyTest, CustomBuffersAttachedFromManyThreadsAllArrive)
{
    auto                     frame = MakeFrame();
    std::vector<std::thread> threads;
    for (int i = 0; i < 6; i++)
    {
        threads.emplace_back(
            [frame, i]()
            {
                for (int n = 0; n < 20; n++)
                {
                    int value = i * 100 + n;
                    frame->attachCustomBuffer(&value, sizeof(value), ("t" + std::to_string(value)).c_str());
                    frame->GetCustomBufferSize();
                    frame->GetCustomBufferNames();
                }
            });
    }
    for (std::thread& thread : threads)
    {
        thread.join();
    }
    EXPECT_EQ(frame->GetCustomBufferSize(), 120u);
    VOID* pData = nullptr;
    INT   size  = 0;
    frame->GetCustomBufferByName("t519", &pData, size);
    ASSERT_NE(pData, nullptr);
    EXPECT_EQ(*static_cast<int*>(pData), 519);
}

} // namespace
