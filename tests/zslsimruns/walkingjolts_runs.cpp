// A walker's footfalls through a whole run: the jolts reach the gyro samples the sensor streams and
// the rendered pixels alike, both from the scenario's one shake (the renderer never reads the
// samples): a frame exposed across a jolt is blurrier than one exposed between jolts.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "run/simulator.h"
#include "scenario/footfalls.h"
#include "scenario/scenarioparse.h"

namespace
{
using zslsim::Scenario;

constexpr uint64_t kMs = 1000000ull;

/// A walk without sway: the camera is still between footfalls, so any blur is a jolt's.
const char kWalk[] = R"json({
  "name": "footfalls",
  "stream": {"format": "RAW10", "width": 256, "height": 192},
  "render": {"seed": 2},
  "generate": {"count": 40, "exposureNs": 8000000, "rollingShutterSkewNs": 4000000,
               "shake": {"seed": 4, "footfalls": {"stepsPerSecond": 1.9, "pitchRadPerS": 2.0,
                                                  "rollRadPerS": 0.5, "joltMs": 40}}},
  "capture": {"modeName": "zsl", "dependencyCount": 3}
})json";

/// A stretch of time (QTimer ns) in which the streamed gyro turns.
struct Span
{
    uint64_t fromNs = 0;
    uint64_t toNs   = 0;
    double   peak   = 0.0; ///< |ω|, rad/s
};

/// The spans in which the streamed |ω| is above `threshold`; a jolt's rate passes through zero at
/// its turn, so spans closer than a few ms are one.
std::vector<Span> TurningSpans(const std::vector<std::pair<uint64_t, double>>& magnitude, double threshold)
{
    const uint64_t    kJoin = 5 * kMs;
    std::vector<Span> spans;
    for (const auto& [timeNs, rate] : magnitude)
    {
        if (!(rate > threshold))
        {
            continue;
        }
        if (spans.empty() || timeNs > spans.back().toNs + kJoin)
        {
            spans.push_back(Span{timeNs, timeNs, rate});
        }
        spans.back().toNs = timeNs;
        spans.back().peak = std::max(spans.back().peak, rate);
    }
    return spans;
}

/// How long [fromNs, toNs] overlaps any of `spans`, and how near it comes to the nearest one.
void Overlap(const std::vector<Span>& spans, uint64_t fromNs, uint64_t toNs, uint64_t& overlapNs, uint64_t& gapNs)
{
    overlapNs = 0;
    gapNs     = ~0ull;
    for (const Span& span : spans)
    {
        uint64_t start = std::max(fromNs, span.fromNs);
        uint64_t end   = std::min(toNs, span.toNs);
        overlapNs += (end > start) ? end - start : 0;
        uint64_t gap = (span.fromNs > toNs) ? span.fromNs - toNs : (fromNs > span.toNs ? fromNs - span.toNs : 0);
        gapNs        = std::min(gapNs, gap);
    }
}

TEST(WalkingJolts, ReachTheGyroSamplesAndBlurTheFramesExposedAcrossThem)
{
    Scenario    scenario;
    std::string error;
    ASSERT_TRUE(zslsim::ParseScenario(kWalk, "walk.json", scenario, error)) << error;
    zslsim::RunOptions options;
    options.quiet         = true;
    zslsim::RunResult run = zslsim::RunScenario(scenario, options);
    ASSERT_EQ(run.error, "");
    EXPECT_TRUE(run.ledgers.Clean()) << run.ledgers.report;

    // The streamed gyro turns exactly at the footfalls: one span per jolt, the jolt's length, its peak.
    const std::vector<Span> spans = TurningSpans(run.gyroMagnitude, 0.05);
    ASSERT_FALSE(run.gyroMagnitude.empty());
    const std::vector<uint64_t> starts = zslsim::FootfallStartsNs(
        scenario.shake.footfalls, scenario.shake.seed, run.gyroMagnitude.front().first, run.gyroMagnitude.back().first);
    ASSERT_GE(starts.size(), 2u) << "a walk of over a second has footfalls";
    ASSERT_EQ(spans.size(), starts.size());
    for (size_t i = 0; i < spans.size(); ++i)
    {
        EXPECT_NEAR(static_cast<double>(spans[i].fromNs), static_cast<double>(starts[i]), 2.0 * kMs) << i;
        EXPECT_NEAR(static_cast<double>(spans[i].toNs - spans[i].fromNs), 40.0 * kMs, 3.0 * kMs) << i;
        EXPECT_NEAR(spans[i].peak, std::hypot(2.0, 0.5), 0.05) << i;
    }

    // Frames whose exposure (first row's start to last row's end) runs through a jolt against frames
    // exposed well away from every jolt.
    std::vector<double> across;
    std::vector<double> between;
    for (const zslsim::FrameRow& frame : run.frames)
    {
        ASSERT_TRUE(frame.sharpness.has_value()) << frame.seq;
        uint64_t overlapNs = 0;
        uint64_t gapNs     = 0;
        Overlap(spans, frame.qtimerNs - static_cast<uint64_t>(frame.exposureNs),
                frame.qtimerNs + static_cast<uint64_t>(frame.rollingShutterSkewNs), overlapNs, gapNs);
        if (overlapNs >= 8 * kMs)
        {
            across.push_back(*frame.sharpness);
            EXPECT_GT(frame.motionMrad, 3.0) << frame.seq;
        }
        else if (overlapNs == 0 && gapNs >= 2 * kMs)
        {
            between.push_back(*frame.sharpness);
            EXPECT_EQ(frame.motionMrad, 0.0) << frame.seq;
        }
    }
    ASSERT_GE(across.size(), 2u);
    ASSERT_GE(between.size(), 10u);
    const double blurriestBetween = *std::min_element(between.begin(), between.end());
    const double sharpestAcross   = *std::max_element(across.begin(), across.end());
    EXPECT_LT(sharpestAcross, blurriestBetween - 0.02)
        << "across a jolt at most " << sharpestAcross << ", between jolts at least " << blurriestBetween;
}

} // namespace
