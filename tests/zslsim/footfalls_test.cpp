// A walker's footfalls: the steps keep their pace, each jolts pitch and roll for its length and no
// longer, the roll turns the other way foot to foot, the jolt's angle returns, the shake carries the
// jolts into the gyro samples (a still interval silences them), and a scenario file reads and writes them.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "scenario/footfalls.h"
#include "scenario/motion.h"
#include "scenario/scenarioparse.h"
#include "scenario/scenariowrite.h"

namespace
{
using zslsim::Footfalls;
using zslsim::FootfallStartsNs;
using zslsim::Rate;
using zslsim::Shake;

constexpr uint64_t kMs = 1000000ull;

Shake Walk(uint32_t seed = 4)
{
    Shake shake;
    shake.seed                     = seed;
    shake.footfalls.enabled        = true;
    shake.footfalls.stepsPerSecond = 1.9;
    shake.footfalls.pitchRadPerS   = 2.0;
    shake.footfalls.rollRadPerS    = 0.5;
    shake.footfalls.joltMs         = 40.0;
    return shake;
}

TEST(FootfallsTest, StepsKeepTheWalkersPace)
{
    const Shake                 shake  = Walk();
    const std::vector<uint64_t> starts = FootfallStartsNs(shake.footfalls, shake.seed, 1000 * kMs, 11000 * kMs);
    // The window is 10 s long, so 1.9 steps per second gives 19 steps; one more or less is allowed
    // for where the first step falls.
    ASSERT_GE(starts.size(), 18u);
    ASSERT_LE(starts.size(), 20u);
    // About 526.3 ms in nanoseconds, so the gaps below may run from roughly 473.7 to 578.9 ms: the
    // pace may vary a little from step to step, but not by a tenth.
    const double period = 1e9 / 1.9;
    for (size_t i = 1; i < starts.size(); ++i)
    {
        // The subtraction is done on unsigned values, so starts out of order would wrap to a huge
        // gap and fail the upper bound.
        const double gap = static_cast<double>(starts[i] - starts[i - 1]);
        EXPECT_GT(gap, 0.9 * period) << i;
        EXPECT_LT(gap, 1.1 * period) << i;
    }
    // Another seed walks at other times.
    const std::vector<uint64_t> other = FootfallStartsNs(shake.footfalls, 5, 1000 * kMs, 11000 * kMs);
    ASSERT_GE(other.size(), 2u);
    // Here each start is converted before subtracting, because either seed's second step may be
    // the earlier one.
    EXPECT_GT(std::fabs(static_cast<double>(other[1]) - static_cast<double>(starts[1])), 1.0 * kMs);
}

TEST(FootfallsTest, EachJoltTurnsPitchAndRollForItsLengthAndTheAngleReturns)
{
    const Shake                 shake  = Walk();
    const std::vector<uint64_t> starts = FootfallStartsNs(shake.footfalls, shake.seed, 1000 * kMs, 3000 * kMs);
    // Two seconds hold between three and four steps; three are needed to see the roll change sign
    // and change back.
    ASSERT_GE(starts.size(), 3u);
    double previousRoll = 0.0;
    for (uint64_t start : starts)
    {
        double peakPitch = 0.0;
        double peakRoll  = 0.0;
        double pitchTurn = 0.0; // rad, over the jolt at 0.1 ms steps
        // 400 samples of 0.1 ms cover the jolt, with the end itself excluded.
        for (uint64_t t = start; t < start + 40 * kMs; t += 100000)
        {
            const Rate rate = zslsim::ShakeRateAt(shake, t);
            EXPECT_EQ(rate.y, 0.0) << "a footfall does not turn the yaw";
            peakPitch = std::max(peakPitch, std::fabs(rate.x));
            // Magnitudes are compared but the signed value is kept, since the sign is what the
            // foot-to-foot check needs.
            if (std::fabs(rate.z) > std::fabs(peakRoll))
            {
                peakRoll = rate.z;
            }
            // Rate times 1e-4 s is the angle turned in one sample. The sum comes to nothing only
            // if the swing one way is matched by an equal swing back.
            pitchTurn += rate.x * 1e-4;
        }
        EXPECT_NEAR(peakPitch, 2.0, 0.01);
        EXPECT_NEAR(std::fabs(peakRoll), 0.5, 0.01);
        EXPECT_NEAR(pitchTurn, 0.0, 1e-4) << "the camera comes back after the dip";
        // Zero stands for "no earlier step", so the first jolt has nothing to be compared with.
        if (previousRoll != 0.0)
        {
            // Peaks of 0.5 and -0.5 multiply to -0.25; two of the same sign would give a positive
            // product.
            EXPECT_LT(peakRoll * previousRoll, 0.0) << "the roll turns the other way foot to foot";
        }
        previousRoll = peakRoll;
        // Between this jolt and the next the camera is still: a walk without sway.
        const Rate before = zslsim::ShakeRateAt(shake, start - 2 * kMs);
        // 2 ms past the end of the 40 ms jolt, and far from the next step. The sample before the
        // jolt keeps the same margin.
        const Rate after  = zslsim::ShakeRateAt(shake, start + 42 * kMs);
        EXPECT_EQ(std::hypot(before.x, before.z), 0.0);
        EXPECT_EQ(std::hypot(after.x, after.z), 0.0);
    }
}

TEST(FootfallsTest, GyroSamplesCarryTheJoltsOnTheSwayExceptWhenStill)
{
    zslsim::Scenario scenario;
    scenario.shake                     = Walk();
    // The literal 4 has to match the default seed of Walk(); with another seed the peak computed
    // from these starts would not be where the scenario's jolt is.
    const std::vector<uint64_t> starts = FootfallStartsNs(scenario.shake.footfalls, 4, 1000 * kMs, 2000 * kMs);
    ASSERT_FALSE(starts.empty());
    const uint64_t                   peak    = starts[0] + 10 * kMs; // a quarter into the jolt
    std::vector<zslsim::MotionPoint> samples = zslsim::GyroSamples(scenario, peak - 2 * kMs, peak + 2 * kMs);
    ASSERT_FALSE(samples.empty()) << "footfalls alone make the gyro stream";
    EXPECT_NEAR(samples[2].x, 2.0, 0.01);

    scenario.shake.amplitude   = 0.5;
    scenario.shake.frequencyHz = 2.0;
    // Copied after the amplitude and frequency are set, so that it holds the same sway with only
    // the jolts taken out.
    Shake sway                 = scenario.shake;
    sway.footfalls.enabled     = false;
    // A window whose two ends are equal gives exactly one sample, at the peak.
    samples                    = zslsim::GyroSamples(scenario, peak, peak);
    ASSERT_EQ(samples.size(), 1u);
    EXPECT_NEAR(samples[0].x, zslsim::ShakeRateAt(sway, peak).x + 2.0, 1e-5) << "the jolt adds to the sway";

    // A 2 ms still interval around the peak, where both sway and jolt would otherwise be at work:
    // the sample has to be exactly zero, not merely smaller.
    scenario.shake.still = {{peak - kMs, peak + kMs}};
    samples              = zslsim::GyroSamples(scenario, peak, peak);
    ASSERT_EQ(samples.size(), 1u);
    EXPECT_EQ(samples[0].x, 0.0f);
    EXPECT_FALSE(zslsim::ShakeMoves(Shake()));
    // The footfalls stay enabled here. Both strengths and the sway amplitude have to be zeroed, as
    // the amplitude of 0.5 set above would count as movement.
    scenario.shake.footfalls.pitchRadPerS = 0.0;
    scenario.shake.footfalls.rollRadPerS  = 0.0;
    scenario.shake.amplitude              = 0.0;
    EXPECT_FALSE(zslsim::ShakeMoves(scenario.shake)) << "jolts of no strength do not move";
}

TEST(FootfallsTest, ScenarioFileReadsAndWritesThem)
{
    // The text has no "enabled" key: giving a footfalls object is enough to turn them on. A
    // negative roll is accepted.
    const char       text[] = R"({"generate": {"count": 2, "shake": {"seed": 3,
        "footfalls": {"stepsPerSecond": 1.8, "pitchRadPerS": 1.5, "rollRadPerS": -0.4, "joltMs": 30}}}})";
    zslsim::Scenario scenario;
    std::string      error;
    ASSERT_TRUE(zslsim::ParseScenario(text, "walk.json", scenario, error)) << error;
    const Footfalls& read = scenario.shake.footfalls;
    EXPECT_TRUE(read.enabled);
    EXPECT_EQ(read.stepsPerSecond, 1.8);
    EXPECT_EQ(read.pitchRadPerS, 1.5);
    EXPECT_EQ(read.rollRadPerS, -0.4);
    EXPECT_EQ(read.joltMs, 30.0);

    zslsim::Scenario again;
    // The scenario goes through the writer and back through the parser, so a key that one side
    // spells differently from the other fails here.
    ASSERT_TRUE(zslsim::ParseScenario(zslsim::ScenarioJson(scenario).dump(), "again.json", again, error)) << error;
    EXPECT_TRUE(again.shake.footfalls.enabled);
    EXPECT_EQ(again.shake.footfalls.stepsPerSecond, 1.8);
    EXPECT_EQ(again.shake.footfalls.rollRadPerS, -0.4);
    EXPECT_EQ(again.shake.footfalls.joltMs, 30.0);

    // A pace of zero, a jolt that is too short and a key that does not exist.
    const char* const refused[] = {
        R"({"generate": {"count": 2, "shake": {"footfalls": {"stepsPerSecond": 0}}}})",
        R"({"generate": {"count": 2, "shake": {"footfalls": {"joltMs": 0.5}}}})",
        R"({"generate": {"count": 2, "shake": {"footfalls": {"stride": 1}}}})",
    };
    for (const char* bad : refused)
    {
        zslsim::Scenario ignored;
        std::string      why;
        EXPECT_FALSE(zslsim::ParseScenario(bad, "bad.json", ignored, why)) << bad;
        // The message has to carry the JSON path, which tells the user where in the scenario the
        // refused value is.
        EXPECT_NE(why.find("/generate/shake/footfalls"), std::string::npos) << why;
    }
    // An explicit false wins over the object's mere presence, and the writer then leaves the
    // object out, because writing a bare one would turn the footfalls back on when read.
    zslsim::Scenario off;
    ASSERT_TRUE(zslsim::ParseScenario(R"({"generate": {"count": 2, "shake": {"footfalls": {"enabled": false}}}})",
                                      "off.json", off, error))
        << error;
    EXPECT_FALSE(off.shake.footfalls.enabled);
    EXPECT_FALSE(zslsim::ScenarioJson(off)["generate"]["shake"].contains("footfalls"));
}

} // namespace
