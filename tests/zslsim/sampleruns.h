// Hand-built run records for the report tests: a 30 fps stream and a selection over it, with the
// values each report must show derived from the few constants below.
#pragma once

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "report/runresult.h"

namespace zslsim::test
{

constexpr uint64_t kFirstSensorNs  = 1000000000;
constexpr uint64_t kIntervalNs     = 33333333;
constexpr uint64_t kQtimerOffsetNs = 7000000; ///< QTimer = sensor timestamp + this
constexpr int64_t  kExposureNs     = 10000000;
constexpr int64_t  kSkewNs         = 5000000;

inline uint64_t SensorNsOf(uint32_t seq)
{
    return kFirstSensorNs + (seq - 1) * kIntervalNs;
}

/// Frame `seq` of the stream (sequence ids from 1), complete, AE converged, settled focus.
inline FrameRow SampleFrame(uint32_t seq, FrameList list = FrameList::Consumer)
{
    FrameRow frame;
    frame.seq                  = seq;
    frame.list                 = list;
    frame.sensorTimestampNs    = SensorNsOf(seq);
    frame.qtimerNs             = SensorNsOf(seq) + kQtimerOffsetNs;
    frame.exposureNs           = kExposureNs;
    frame.rollingShutterSkewNs = kSkewNs;
    frame.aeState              = 2;
    frame.aeStateForZsl        = 2;
    frame.focusValue           = 100.0f;
    frame.motionMrad           = 0.25 * seq;
    return frame;
}

/// `count` frames: the oldest recycled, the newest two still produced, one without metadata (3),
/// one with AE not settled (4).
inline std::vector<FrameRow> SampleFrames(uint32_t count)
{
    std::vector<FrameRow> frames;
    for (uint32_t seq = 1; seq <= count; ++seq)
    {
        FrameList list = seq == 1 ? FrameList::Gone : seq + 2 > count ? FrameList::Producer : FrameList::Consumer;
        frames.push_back(SampleFrame(seq, list));
    }
    if (count >= 4)
    {
        frames[2].hasMetadata = false;
        frames[3].aeState     = 1;
    }
    return frames;
}

/// A shake that calms down halfway: |ω| every millisecond on the QTimer base.
inline std::vector<std::pair<uint64_t, double>> SampleGyro(uint32_t frameCount)
{
    std::vector<std::pair<uint64_t, double>> samples;
    const uint64_t                           first = SensorNsOf(1) + kQtimerOffsetNs - kExposureNs;
    const uint64_t                           last  = SensorNsOf(frameCount) + kQtimerOffsetNs + kSkewNs;
    for (uint64_t t = first; t <= last; t += 1000000)
    {
        const double phase = static_cast<double>(t - first) / 1e9;
        const double calm  = t > (first + last) / 2 ? 0.2 : 1.0;
        samples.emplace_back(t, calm * (0.3 + 0.25 * std::sin(phase * 2.0 * 3.14159265358979 * 6.0)));
    }
    return samples;
}

/// The selection over SampleFrames(count >= 8): the walk from the newest consumer frame down to 2,
/// frames 7, 8, 5 taken and scored in that order; the window reaches from frame 3's exposure start
/// to frame 8's end (sensor timestamps).
inline StepResult SampleSelect(uint32_t count)
{
    const uint32_t newest = count - 2;
    StepResult     step;
    step.kind                    = StepKind::Select;
    step.index                   = 0;
    step.result                  = 1;
    step.zslFinalList            = {7, 8, 5};
    step.selectedFrameNumber     = 7;
    step.selectedSensorTimestamp = SensorNsOf(7);
    for (uint32_t seq = newest; seq > 8; --seq)
    {
        step.reasons.push_back({seq, "consumer", false, "outside the window", "OutsideWindow"});
    }
    step.reasons.push_back({8, "consumer", true, "taken", "Taken"});
    step.reasons.push_back({7, "consumer", true, "taken", "Taken"});
    step.reasons.push_back({6, "consumer", false, "manual exposure", "ManualExposure"});
    step.reasons.push_back({5, "consumer", true, "taken", "Taken"});
    step.reasons.push_back({4, "consumer", false, "AE not settled", "AeNotSettled"});
    step.reasons.push_back({3, "consumer", false, "no metadata", "NoMetadata"});
    step.reasons.push_back({2, "consumer", false, "outside the window", "OutsideWindow"});
    step.duv            = {{8, 40}, {12, 960}, {13, 480}, {5, 12}};
    step.lastShutterNs  = SensorNsOf(newest);
    step.windowFromNs   = SensorNsOf(3) - static_cast<uint64_t>(kExposureNs);
    step.windowToNs     = SensorNsOf(8) + static_cast<uint64_t>(kSkewNs);
    step.framesBuilt    = 3;
    step.zslRequests    = 3;
    step.nonZslRequests = 0;
    step.outcome        = "3 frames selected (3 asked for)";
    step.summary        = "3 of 5 ZSL frames selected";
    return step;
}

inline RunResult SampleSelectRun(uint32_t count = 10)
{
    RunResult run;
    run.scenario        = "handheld snapshot";
    run.frames          = SampleFrames(count);
    run.frameIntervalNs = kIntervalNs;
    run.gyroMagnitude   = SampleGyro(count);
    run.steps.push_back(SampleSelect(count));
    return run;
}

inline Mismatch SampleMismatch()
{
    return {"zslFinalList", "[7, 8, 6]", "[7, 8, 5]"};
}

} // namespace zslsim::test
