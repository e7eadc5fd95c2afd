// The frame-control state machine of one thread: hold, release, validate, invalidate, and the
// bounded wait on a frame that stays busy.
#include <gtest/gtest.h>

#include <chrono>
#include <regex>

#include "support/framefixture.h"

namespace
{
using test::FrameTest;

// Drives one frame through its valid and busy flags from a single thread, checking the returned
// result together with the logged line. A hold needs a valid idle frame, a release needs a busy
// one, and invalidation needs an idle one, so a busy frame makes it wait in bounded steps.
// Refusals print validFlag and busyFlag, which lets the tests read the state that caused them.
class FrameControlTest : public FrameTest
{
};

TEST_F(FrameControlTest, HoldTwiceFailsTheSecondTime)
{
    auto frame = MakeFrame();
    EXPECT_TRUE(frame->HoldFrame());
    EXPECT_FALSE(frame->HoldFrame());
    EXPECT_TRUE(FrameLogged(ANDROID_LOG_DEBUG, "FRAME_CTRL: HoldFrame: valid idle frame set to busy"));
    EXPECT_TRUE(
        FrameLogged(ANDROID_LOG_DEBUG, "FRAME_CTRL: HoldFrame: not a proper frame to hold, validFlag(1), busyFlag(1)"));
    EXPECT_TRUE(frame->ReleaseFrame());
}

TEST_F(FrameControlTest, LinesStartWithTheOperationAndItsLine)
{
    auto frame = MakeFrame();
    frame->HoldFrame();
    // The entry line must be the very first one captured, so building the frame may add none of
    // its own. The assertion below guards the access to lines[0].
    std::vector<test::FrameLogLine> lines = FrameLogs();
    ASSERT_FALSE(lines.empty());
    EXPECT_TRUE(std::regex_match(lines[0].message,
                                 std::regex("HoldFrame<[0-9]+>: FRAME_CTRL: HoldFrame: enter, obj (0x)?[0-9a-f]+")))
        << lines[0].message;
    frame->ReleaseFrame();
}

TEST_F(FrameControlTest, ReleaseNeedsABusyFrame)
{
    auto frame = MakeFrame();
    EXPECT_FALSE(frame->ReleaseFrame());
    EXPECT_TRUE(FrameLogged(ANDROID_LOG_DEBUG,
                            "FRAME_CTRL: ReleaseFrame: not a proper frame to release, validFlag(1), busyFlag(0)"));
    frame->HoldFrame();
    EXPECT_TRUE(frame->ReleaseFrame());
    EXPECT_TRUE(FrameLogged(ANDROID_LOG_DEBUG, "FRAME_CTRL: ReleaseFrame: valid busy frame set to idle"));
    EXPECT_TRUE(frame->HoldFrame()) << "idle again";
    frame->ReleaseFrame();
}

TEST_F(FrameControlTest, InvalidIdleFrameCannotBeHeldUntilValidated)
{
    auto frame = MakeFrame();
    EXPECT_TRUE(frame->InvalidateFrame());
    // This check has to come before the first HoldFrame, which logs even when it is refused.
    EXPECT_TRUE(FrameLogs().empty()) << "an idle frame is invalidated without a line";
    EXPECT_TRUE(frame->InvalidateFrame()) << "already invalid";
    EXPECT_FALSE(frame->HoldFrame());
    EXPECT_TRUE(
        FrameLogged(ANDROID_LOG_DEBUG, "FRAME_CTRL: HoldFrame: not a proper frame to hold, validFlag(0), busyFlag(0)"));
    EXPECT_FALSE(frame->ReleaseFrame());

    EXPECT_TRUE(frame->ValidateFrame());
    EXPECT_TRUE(FrameLogged(ANDROID_LOG_DEBUG, "FRAME_CTRL: ValidateFrame: idle invalid Frame, set to valid"));
    EXPECT_TRUE(frame->ValidateFrame());
    EXPECT_TRUE(FrameLogged(ANDROID_LOG_DEBUG, "FRAME_CTRL: ValidateFrame: frame already valid, just return"));
    EXPECT_TRUE(frame->HoldFrame());
    frame->ReleaseFrame();
}

TEST_F(FrameControlTest, DroppingABusyFrameDoesNotWait)
{
    auto frame = MakeFrame();
    ASSERT_TRUE(frame->HoldFrame());
    bool deleted = false;
    frame->SetDeleteCallback([&deleted](VxCamera::Frame&) { deleted = true; });
    // This drops the only reference, so the callback runs inside the call, while the local it
    // captured by reference is still alive.
    frame.reset();
    EXPECT_TRUE(deleted);
    EXPECT_EQ(FrameLogCount(ANDROID_LOG_DEBUG, "busy frame wait for idle"), 0u);
}

TEST_F(FrameControlTest, InvalidateGivesUpOnAFrameThatStaysBusy)
{
    auto frame = MakeFrame();
    ASSERT_TRUE(frame->HoldFrame());

    auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(frame->InvalidateFrame());
    auto elapsed = std::chrono::steady_clock::now() - start;

    // Ten waits make 5000 ms; the bound leaves 100 ms for timer rounding. There is no upper bound,
    // so a slow machine cannot fail the test.
    EXPECT_GE(elapsed, std::chrono::milliseconds(4900)) << "ten waits of 500 ms";
    // Retries are numbered 0 to 9 and each is logged once, which is why "retry count 10" must not
    // appear.
    for (int retry = 0; retry < 10; retry++)
    {
        EXPECT_EQ(FrameLogCount(ANDROID_LOG_DEBUG, "busy frame wait for idle, retry count " + std::to_string(retry)),
                  1u);
    }
    EXPECT_EQ(FrameLogCount(ANDROID_LOG_DEBUG, "retry count 10"), 0u);
    EXPECT_TRUE(FrameLogged(ANDROID_LOG_DEBUG, "FRAME_CTRL: InvalidateFrame: busy frame wait for idle timeout, "
                                               "invalidate frame failed, validFlag(1), busyFlag(1)"));
    // A timed-out invalidation changes neither flag: the hold is refused as before, and the
    // release after it still finds a busy frame.
    EXPECT_FALSE(frame->HoldFrame()) << "still valid and busy";
    EXPECT_TRUE(frame->ReleaseFrame());
}

} // namespace
