// Seeded random handheld captures for the evaluation.
#include "eval/randomscenario.h"

#include <random>
#include <string>
#include <vector>

namespace zslsim
{
namespace
{

constexpr uint64_t FirstSensorTimestampNs = 1000000000;
constexpr uint64_t FrameIntervalNs        = 1000000000 / 30;
constexpr uint64_t AeSearching            = 1;
constexpr uint32_t ManualExposureFrame    = 2;

/// Draws from the generator by arithmetic of our own: the standard distributions may differ between
/// standard libraries, and a capture must be the same wherever it is rebuilt.
class Draw
{
public:
    Draw(uint32_t seed, uint32_t index) : m_generator(Seeded(seed, index)) {}

    /// Uniform in [low, high).
    double Real(double low, double high)
    {
        return low + (high - low) * (static_cast<double>(m_generator()) / 4294967296.0);
    }

    /// Uniform in [low, high], both inclusive.
    uint32_t Integer(uint32_t low, uint32_t high)
    {
        const uint64_t span = static_cast<uint64_t>(high) - low + 1;
        return low + static_cast<uint32_t>((static_cast<uint64_t>(m_generator()) * span) >> 32);
    }

    bool Chance(double probability) { return Real(0.0, 1.0) < probability; }

    uint32_t Word() { return static_cast<uint32_t>(m_generator()); }

private:
    static std::mt19937 Seeded(uint32_t seed, uint32_t index)
    {
        std::seed_seq sequence{seed, index, 0x5a51u};
        return std::mt19937(sequence);
    }

    std::mt19937 m_generator;
};

int64_t Milliseconds(double ms)
{
    return static_cast<int64_t>(ms * 1000.0) * 1000;
}

/// A hand shake of random strength and pace that stops for up to two short moments somewhere in the stream.
Shake RandomShake(Draw& draw, uint64_t firstNs, uint64_t lastNs)
{
    Shake shake;
    shake.amplitude        = draw.Real(0.05, 0.8);
    shake.frequencyHz      = draw.Real(1.0, 8.0);
    shake.seed             = draw.Word();
    const uint32_t stills  = draw.Integer(0, 2);
    const uint64_t earlyNs = 100000000;
    for (uint32_t i = 0; i < stills; ++i)
    {
        const double   from  = draw.Real(static_cast<double>(firstNs - earlyNs), static_cast<double>(lastNs));
        const uint64_t start = static_cast<uint64_t>(from);
        const uint64_t span  = static_cast<uint64_t>(Milliseconds(draw.Real(30.0, 300.0)));
        shake.still.emplace_back(start, start + span);
    }
    return shake;
}

/// `count` ZSL frames of the default exposure type: the walk takes `count` frames, best first.
Capture ZslCapture(uint32_t count)
{
    Capture capture;
    capture.modeName        = "zsl";
    capture.exposureType    = 0;
    capture.dependencyCount = count;
    capture.valid           = true;
    return capture;
}

FrameSpec StreamFrame(uint32_t position, int64_t exposureNs, int64_t skewNs)
{
    FrameSpec frame;
    frame.seq                  = position + 1;
    frame.sensorTimestampNs    = FirstSensorTimestampNs + position * FrameIntervalNs;
    frame.qtimerNs             = frame.sensorTimestampNs;
    frame.exposureNs           = exposureNs;
    frame.rollingShutterSkewNs = skewNs;
    frame.frameDurationNs      = static_cast<int64_t>(FrameIntervalNs);
    return frame;
}

/// While AE searches, the exposure drifts from a random start towards the settled one.
void SettleAe(std::vector<FrameSpec>& frames, uint32_t searching, double startFactor)
{
    for (uint32_t i = 0; i < searching && i < frames.size(); ++i)
    {
        const double progress   = static_cast<double>(i) / static_cast<double>(searching);
        const double factor     = startFactor + (1.0 - startFactor) * progress;
        const double ns         = static_cast<double>(frames[i].exposureNs) * factor;
        const double bounded    = ns < 1.0e6 ? 1.0e6 : (ns > 3.3e7 ? 3.3e7 : ns);
        frames[i].exposureNs    = static_cast<int64_t>(bounded);
        frames[i].aeState       = AeSearching;
        frames[i].aeStateForZsl = AeSearching;
    }
}

} // namespace

Scenario RandomHandheldScenario(uint32_t seed, uint32_t index)
{
    Draw draw(seed, index);

    Scenario scenario;
    scenario.name            = "eval capture " + std::to_string(index) + " (seed " + std::to_string(seed) + ")";
    scenario.scoring         = "reference";
    scenario.frameIntervalNs = FrameIntervalNs;
    scenario.producing       = 0;

    const uint32_t count      = draw.Integer(20, 40);
    const uint32_t wanted     = draw.Integer(3, 6);
    const int64_t  exposureNs = Milliseconds(draw.Real(5.0, 33.0));
    const int64_t  skewNs     = Milliseconds(draw.Real(0.0, 10.0));
    for (uint32_t i = 0; i < count; ++i)
    {
        scenario.frames.push_back(StreamFrame(i, exposureNs, skewNs));
    }

    // At most half the stream is still settling, so the newest wanted + 2 frames are converged and the
    // walk always finds its frames.
    const uint32_t searching = draw.Integer(0, count / 2);
    SettleAe(scenario.frames, searching, draw.Real(0.5, 2.0));

    if (draw.Chance(0.25))
    {
        FrameSpec& manual = scenario.frames[count - 1 - draw.Integer(0, wanted - 1)];
        manual.frameType  = ManualExposureFrame;
        manual.exposureNs = Milliseconds(draw.Real(5.0, 33.0));
    }

    const uint64_t firstNs = scenario.frames.front().qtimerNs - static_cast<uint64_t>(exposureNs);
    scenario.shake         = RandomShake(draw, firstNs, scenario.frames.back().qtimerNs);

    scenario.streamTemplate = StreamFrame(count, exposureNs, skewNs);
    scenario.capture        = ZslCapture(wanted);
    scenario.steps.push_back(Step());
    return scenario;
}

} // namespace zslsim
