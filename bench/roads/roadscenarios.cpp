// The road benchmarks' captures: the default capture, denser motion, queues of any length, lookups.
#include "roads/roadscenarios.h"

#include <cstdio>
#include <cstdlib>
#include <string>

#include "scenario/motion.h"
#include "scenario/scenarioparse.h"

namespace roads
{
namespace
{
const uint64_t kMillisecondNs = 1000000;

/// A 30 fps handheld stream of `count` frames with the default capture's exposure and shake, every
/// frame's buffer status `status` unless `frames` (per-frame entries) says otherwise; the newest
/// `producing` still being produced; the capture takes `zslFrames` ZSL frames.
std::string QueueText(uint32_t count, uint32_t status, const std::string& frames, uint32_t zslFrames,
                      uint32_t producing)
{
    char text[2048];
    std::snprintf(text, sizeof(text), R"json({
  "name": "road-queue",
  "camera": {"id": 0, "hdr": false},
  "stream": {"format": "RAW10", "width": 64, "height": 48},
  "scoring": "reference",
  "generate": {
    "count": %u, "fps": 30, "firstSequenceId": 1, "firstSensorTimestampNs": 1000000000, "qtimerOffsetNs": 0,
    "exposureNs": 10000000, "rollingShutterSkewNs": 5000000, "aeState": 2, "aeStateForZSL": 2,
    "focusValue": 100, "status": %u,
    "shake": {"amplitude": 0.3, "frequencyHz": 4, "seed": 7}
  },
  "frames": [%s],
  "producing": %u,
  "capture": {"modeName": "zsl", "exposureType": 0, "dependencyCount": %u, "valid": true},
  "steps": [{"do": "select"}]
})json",
                  count, status, frames.c_str(), producing, zslFrames);
    return text;
}

zslsim::Scenario Parse(const std::string& text)
{
    zslsim::Scenario scenario;
    std::string      error;
    if (!zslsim::ParseScenario(text, "", scenario, error))
    {
        // The texts are this file's constants; only a broken edit of them gets here.
        std::fprintf(stderr, "road_benchmarks: a built-in capture does not read: %s\n", error.c_str());
        std::abort();
    }
    return scenario;
}

void SetOrdering(zslsim::Scenario& scenario, Ordering ordering)
{
    scenario.anchorSelectionAlgorithmType = (ordering == Ordering::Plain) ? 1 : 0;
    scenario.scoring                      = "reference";
}

/// Samples every millisecond ÷ `density` over the window the library asks per frame, [qtimer - 2
/// exposure, qtimer + 2 skew]: the gyro's between the shake's own millisecond samples, the OIS's all.
void AddMotion(const zslsim::Scenario& scenario, zslsim::FrameSpec& frame, uint32_t density)
{
    uint64_t firstNs = frame.qtimerNs - 2 * static_cast<uint64_t>(frame.exposureNs);
    uint64_t lastNs  = frame.qtimerNs + 2 * static_cast<uint64_t>(frame.rollingShutterSkewNs);
    uint64_t stepNs  = kMillisecondNs / density;
    for (uint64_t msNs = firstNs; msNs < lastNs; msNs += kMillisecondNs)
    {
        for (uint32_t part = 0; part < density; part++)
        {
            uint64_t timeNs = msNs + part * stepNs;
            if (part != 0)
            {
                zslsim::Rate rate = zslsim::ShakeRateAt(scenario.shake, timeNs);
                frame.gyro.push_back(
                    {timeNs, static_cast<float>(rate.x), static_cast<float>(rate.y), static_cast<float>(rate.z), 0.0f});
            }
            frame.ois.push_back({timeNs, 0.001f * static_cast<float>(part), 0.002f, 0.0f, 1.0f});
        }
    }
}
} // namespace

const char* NameOf(Ordering ordering)
{
    return (ordering == Ordering::Plain) ? "plain" : "bestshot";
}

zslsim::Scenario DefaultCapture(Ordering ordering)
{
    zslsim::Scenario scenario = zslsim::DefaultScenario();
    SetOrdering(scenario, ordering);
    return scenario;
}

zslsim::Scenario DenseMotionCapture(Ordering ordering, uint32_t density)
{
    zslsim::Scenario scenario = DefaultCapture(ordering);
    for (zslsim::FrameSpec& frame : scenario.frames)
    {
        AddMotion(scenario, frame, density);
    }
    return scenario;
}

zslsim::Scenario QualifyingTailQueue(Ordering ordering, uint32_t frames)
{
    std::string tail;
    for (uint32_t seq = (frames > 3 ? frames - 2 : 1); seq <= frames; seq++)
    {
        tail += (tail.empty() ? "" : ", ") + std::string("{\"seq\": ") + std::to_string(seq) + ", \"status\": 1}";
    }
    zslsim::Scenario scenario = Parse(QueueText(frames, 0, tail, 3, 0));
    SetOrdering(scenario, ordering);
    return scenario;
}

zslsim::Scenario LookupQueue(uint32_t frames, uint32_t producing)
{
    zslsim::Scenario scenario = Parse(QueueText(frames + producing, 1, "", 5, producing));
    SetOrdering(scenario, Ordering::Plain);
    return scenario;
}

} // namespace roads
