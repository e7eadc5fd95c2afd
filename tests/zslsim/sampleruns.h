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

/// A lookup step's summary as the run writes it: "... (<n> frames at <timestamp> ns)".
inline std::string SampleLookupSummary(const std::vector<uint32_t>& ids, uint64_t targetNs)
{
    std::string text = "result 0, ids ";
    for (size_t i = 0; i < ids.size(); ++i)
    {
        text += (i == 0 ? "" : ",") + std::to_string(ids[i]);
    }
    return text + " (" + std::to_string(ids.size()) + " frames at " + std::to_string(targetNs) + " ns)";
}

/// Steps that look at three places of a stream of `count` frames (count >= 40): a selection over the
/// newest frames (AE not settled at the newest consumer frame, which reports AE state 1), a lookup
/// into the middle that waits for its second frame, an advance, and a selection among old frames
/// that takes nothing.
inline RunResult SampleLongRun(uint32_t count)
{
    RunResult run;
    run.scenario                   = "long queue";
    run.frames                     = SampleFrames(count);
    run.frameIntervalNs            = kIntervalNs;
    run.gyroMagnitude              = SampleGyro(count);
    const uint32_t newest          = count - 2;
    run.frames[newest - 1].aeState = 1;

    StepResult select;
    select.kind    = StepKind::Select;
    select.index   = 0;
    select.result  = 0;
    select.reasons = {
        {newest, "consumer", false, "AE not settled", "AeNotSettled"},
        {newest - 1, "consumer", true, "taken", "Taken"},
        {newest - 2, "consumer", false, "manual exposure", "ManualExposure"},
        {newest - 3, "consumer", true, "taken", "Taken"},
        {newest - 4, "consumer", true, "taken, not kept: best-shot ranked other frames higher", "Outranked"},
        {newest - 5, "consumer", false, "outside the window", "OutsideWindow"},
        {count - 1, "producer", true, "taken", "Taken"}};
    select.zslFinalList            = {newest - 3, newest - 1, count - 1};
    select.selectedFrameNumber     = newest - 3;
    select.selectedSensorTimestamp = SensorNsOf(newest - 3);
    select.lastShutterNs           = SensorNsOf(newest);
    select.windowFromNs            = SensorNsOf(newest - 4) - static_cast<uint64_t>(kExposureNs);
    select.windowToNs              = SensorNsOf(newest) + static_cast<uint64_t>(kSkewNs);
    select.framesBuilt             = 3;
    select.zslRequests             = 3;
    select.nonZslRequests          = 0;
    select.outcome                 = "3 frames selected (3 asked for)";
    select.summary                 = "3 selected";
    run.steps.push_back(select);

    const uint32_t middle = count / 2;
    StepResult     find;
    find.kind              = StepKind::Find;
    find.index             = 1;
    find.result            = 0;
    find.sequenceIds       = {middle, middle + 1};
    find.matched           = true;
    find.fillPhase         = "filled forward from the oldest complete frame";
    find.waits             = {{middle + 1, 2500000}};
    find.summary           = SampleLookupSummary(find.sequenceIds, SensorNsOf(middle));
    find.targetTimestampNs = SensorNsOf(middle);
    run.steps.push_back(find);

    StepResult advance;
    advance.kind    = StepKind::Advance;
    advance.index   = 2;
    advance.summary = "0 producer frames completed, 0 streamed";
    run.steps.push_back(advance);

    StepResult old;
    old.kind   = StepKind::Select;
    old.index  = 3;
    old.result = 1;
    for (uint32_t seq = 16; seq >= 12; --seq)
    {
        old.reasons.push_back({seq, "consumer", false, "already used", "AlreadyUsed"});
    }
    old.zslRequests    = 2;
    old.nonZslRequests = 0;
    old.outcome        = "too few frames in the window: 0 frames taken of 2 asked for";
    old.summary        = "nothing selected";
    run.steps.push_back(old);
    return run;
}

/// `stepCount` selections over a stream of `frameCount` frames, each passing over three frames
/// somewhere in the stream with words of its own and keeping the fourth.
inline RunResult SampleManySteps(uint32_t frameCount, uint32_t stepCount)
{
    RunResult run;
    run.scenario        = "many steps";
    run.frames          = SampleFrames(frameCount);
    run.frameIntervalNs = kIntervalNs;
    run.gyroMagnitude   = SampleGyro(frameCount);
    for (uint32_t i = 0; i < stepCount; ++i)
    {
        const uint32_t base = 10 + (i * 97) % (frameCount - 20);
        StepResult     step;
        step.kind   = StepKind::Select;
        step.index  = i;
        step.result = 0;
        for (uint32_t seq = base + 3; seq > base; --seq)
        {
            step.reasons.push_back({seq, "consumer", false,
                                    "AE not settled while the exposure of frame " + std::to_string(seq) +
                                        " was still converging, as step " + std::to_string(i + 1) + " saw it",
                                    "AeNotSettled"});
        }
        step.reasons.push_back({base, "consumer", true, "taken", "Taken"});
        step.zslFinalList        = {base};
        step.selectedFrameNumber = base;
        step.lastShutterNs       = SensorNsOf(base + 3);
        step.zslRequests         = 1;
        step.nonZslRequests      = 0;
        step.outcome             = "1 frame selected (1 asked for)";
        step.summary             = "1 selected";
        run.steps.push_back(step);
    }
    return run;
}

/// One selection whose consumer walk examined `reasonCount` frames down from the newest, passing
/// over every other one for alternating reasons, so that no list of them folds into ranges.
inline RunResult SampleWideSelect(uint32_t frameCount, uint32_t reasonCount)
{
    RunResult run;
    run.scenario        = "wide walk";
    run.frames          = SampleFrames(frameCount);
    run.frameIntervalNs = kIntervalNs;
    run.gyroMagnitude   = SampleGyro(frameCount);
    StepResult step;
    step.kind   = StepKind::Select;
    step.index  = 0;
    step.result = 0;
    for (uint32_t i = 0; i < reasonCount && i + 3 < frameCount; ++i)
    {
        const uint32_t seq = frameCount - 2 - i;
        if (i % 2 == 0)
        {
            step.reasons.push_back({seq, "consumer", true, "taken", "Taken"});
            continue;
        }
        step.reasons.push_back(i % 4 == 1 ? WalkReason{seq, "consumer", false, "already used", "AlreadyUsed"}
                                          : WalkReason{seq, "consumer", false, "corrupt", "Corrupt"});
    }
    step.zslFinalList  = {frameCount - 2};
    step.lastShutterNs = SensorNsOf(frameCount - 2);
    step.zslRequests   = 1;
    step.outcome       = "1 frame selected (1 asked for)";
    run.steps.push_back(step);
    return run;
}

} // namespace zslsim::test
