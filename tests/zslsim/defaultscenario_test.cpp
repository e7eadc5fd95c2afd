// The built-in scenario holds what it promises: AE converging, a manual frame, a calm moment, five frames.
#include <gtest/gtest.h>

#include <vector>

#include "scenario/motion.h"
#include "scenario/scenarioparse.h"

namespace
{
using zslsim::FrameSpec;
using zslsim::Scenario;

bool Settled(const FrameSpec& frame)
{
    // Two states count as settled. State 1, which AeConvergesOverTheFirstFrames takes as still
    // converging, does not.
    return frame.aeState == 2 || frame.aeState == 3;
}

bool Manual(const FrameSpec& frame)
{
    return frame.frameType == 2 || frame.frameType == 3;
}

/// Every row of the frame (the last starts a skew later) is exposed inside one still interval.
bool ExposedWhileStill(const Scenario& scenario, const FrameSpec& frame)
{
    // The window runs from the exposure start of the first row to the exposure end of the last.
    // With qtimerNs at 100 ms, 10 ms of exposure and 20 ms of skew it is 90 to 120 ms. The
    // subtraction is unsigned, so qtimerNs must be no smaller than the exposure.
    uint64_t from = frame.qtimerNs - static_cast<uint64_t>(frame.exposureNs);
    uint64_t to   = frame.qtimerNs + static_cast<uint64_t>(frame.rollingShutterSkewNs);
    for (const auto& still : scenario.shake.still)
    {
        // Both ends are inclusive, and one interval must hold the whole window: a frame that spans
        // two intervals does not count as still.
        if (from >= still.first && to <= still.second)
        {
            return true;
        }
    }
    return false;
}

class DefaultScenarioTest : public ::testing::Test
{
protected:
    Scenario m_scenario = zslsim::DefaultScenario();
};

TEST_F(DefaultScenarioTest, IsAHandheldThirtyFpsStream)
{
    EXPECT_EQ(m_scenario.name, "handheld-snapshot");
    EXPECT_EQ(m_scenario.sourceFile, "");
    EXPECT_EQ(m_scenario.frameIntervalNs, 33333333u); // floor(1e9 / 30)
    ASSERT_GE(m_scenario.frames.size(), 35u);
    ASSERT_LE(m_scenario.frames.size(), 45u);
    for (size_t i = 1; i < m_scenario.frames.size(); i++)
    {
        // Numbers run without a gap and timestamps are exactly one interval apart, so jitter or a
        // dropped frame in the scenario fails here.
        EXPECT_EQ(m_scenario.frames[i].seq, m_scenario.frames[i - 1].seq + 1);
        EXPECT_EQ(m_scenario.frames[i].sensorTimestampNs - m_scenario.frames[i - 1].sensorTimestampNs,
                  m_scenario.frameIntervalNs);
    }
    EXPECT_GE(m_scenario.shake.amplitude, 0.2);
    EXPECT_LE(m_scenario.shake.amplitude, 0.4);
    EXPECT_GE(m_scenario.shake.frequencyHz, 1.0);
    EXPECT_LE(m_scenario.shake.frequencyHz, 10.0);
}

TEST_F(DefaultScenarioTest, AeConvergesOverTheFirstFrames)
{
    size_t converging = 0;
    // The size is tested first, so a scenario that never converges ends the loop instead of
    // reading past the last frame.
    while (converging < m_scenario.frames.size() && m_scenario.frames[converging].aeState == 1)
    {
        converging++;
    }
    EXPECT_GE(converging, 5u);
    EXPECT_LE(converging, 15u);
    for (size_t i = 0; i < m_scenario.frames.size(); i++)
    {
        const FrameSpec& frame = m_scenario.frames[i];
        // There is one switch and no way back: if 8 frames converge, frames 0 to 7 must hold state
        // 1 and all later ones exactly 2.
        uint64_t         state = i < converging ? 1u : 2u;
        EXPECT_EQ(frame.aeState, state) << frame.seq;
        EXPECT_EQ(frame.aeStateForZsl, state) << frame.seq;
    }
}

TEST_F(DefaultScenarioTest, OneManualExposureFrameAmongTheNewest)
{
    std::vector<size_t> manual;
    for (size_t i = 0; i < m_scenario.frames.size(); i++)
    {
        if (Manual(m_scenario.frames[i]))
        {
            manual.push_back(i);
        }
    }
    ASSERT_EQ(manual.size(), 1u);
    // Adding 5 to the index avoids an unsigned subtraction. With 40 frames, index 35 passes (40 >=
    // 40) and 34 fails (39 < 40).
    EXPECT_GE(manual[0] + 5, m_scenario.frames.size()) << "not among the newest five";
}

TEST_F(DefaultScenarioTest, ShakeCalmsForAboutTwoOfTheNewestEightFrames)
{
    const std::vector<FrameSpec>&    frames = m_scenario.frames;
    // The 50 ms margins leave room for the first frame's exposure, which starts before its
    // qtimerNs, and for the last frame's skew, which ends after it.
    std::vector<zslsim::MotionPoint> samples =
        zslsim::GyroSamples(m_scenario, frames.front().qtimerNs - 50000000, frames.back().qtimerNs + 50000000);
    size_t newest = frames.size() - 8;
    size_t still  = 0;
    for (size_t i = 0; i < frames.size(); i++)
    {
        bool calm = ExposedWhileStill(m_scenario, frames[i]);
        if (calm)
        {
            EXPECT_GE(i, newest) << "frame " << frames[i].seq << " is still but not among the newest eight";
            // The comparison is exact: a still interval has to give no motion at all, not merely
            // little.
            EXPECT_EQ(zslsim::MotionBlurMrad(frames[i], samples), 0.0) << frames[i].seq;
            still++;
        }
        else
        {
            // The reverse holds too: a frame only partly inside a still interval must show some
            // blur.
            EXPECT_GT(zslsim::MotionBlurMrad(frames[i], samples), 0.0) << frames[i].seq;
        }
    }
    EXPECT_GE(still, 1u);
    EXPECT_LE(still, 3u);
}

TEST_F(DefaultScenarioTest, SnapshotTakesFiveZslFramesScoredByTheReferenceLibrary)
{
    EXPECT_EQ(m_scenario.scoring, "reference");
    EXPECT_EQ(m_scenario.capture.dependencyCount, 5u);
    EXPECT_EQ(m_scenario.capture.exposureType, 0u); // every frame of the capture comes from the ZSL queue
    EXPECT_TRUE(m_scenario.capture.valid);
    EXPECT_NE(m_scenario.capture.modeName, "hdrNormalmode");
    ASSERT_EQ(m_scenario.steps.size(), 1u);
    EXPECT_EQ(m_scenario.steps[0].kind, zslsim::StepKind::Select);
    EXPECT_TRUE(m_scenario.steps[0].expect.Empty());
    EXPECT_FALSE(m_scenario.lastZSLFrameNumber.has_value());

    // The newest frames hold enough settled, automatic-exposure frames for the whole capture.
    uint32_t eligible = 0;
    // Walks back from the newest frame and stops at the first unsettled one. A manual frame does
    // not end the run, it just adds nothing to the count.
    for (auto it = m_scenario.frames.rbegin(); it != m_scenario.frames.rend() && Settled(*it); ++it)
    {
        eligible += Manual(*it) ? 0u : 1u;
    }
    EXPECT_GE(eligible, m_scenario.capture.dependencyCount);
}

} // namespace
