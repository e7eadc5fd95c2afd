// Seeded random captures for the evaluation, drawn under one condition.
#include "eval/randomscenario.h"

#include <algorithm>
#include <array>
#include <random>
#include <string>
#include <vector>

namespace zslsim
{
namespace
{

constexpr uint64_t FirstSensorTimestampNs = 1000000000;
constexpr uint64_t AeSearching            = 1;
constexpr uint32_t ManualExposureFrame    = 2;
constexpr uint32_t RenderWidth            = 256;
constexpr uint32_t RenderHeight           = 192;

/// Draws from the generator by arithmetic of our own: the standard distributions may differ between
/// standard libraries, and a capture must be the same wherever it is rebuilt.
class Draw
{
public:
    Draw(uint32_t seed, uint32_t condition, uint32_t index) : m_generator(Seeded(seed, condition, index)) {}

    /// Uniform in [low, high).
    double Real(double low, double high)
    {
        return low + (high - low) * (static_cast<double>(m_generator()) / 4294967296.0);
    }

    double Real(const std::pair<double, double>& range) { return Real(range.first, range.second); }

    /// Uniform in [low, high], both inclusive.
    uint32_t Integer(uint32_t low, uint32_t high)
    {
        const uint64_t span = static_cast<uint64_t>(high) - low + 1;
        return low + static_cast<uint32_t>((static_cast<uint64_t>(m_generator()) * span) >> 32);
    }

    bool Chance(double probability) { return Real(0.0, 1.0) < probability; }

    uint32_t Word() { return static_cast<uint32_t>(m_generator()); }

private:
    static std::mt19937 Seeded(uint32_t seed, uint32_t condition, uint32_t index)
    {
        std::seed_seq sequence{seed, condition, index, 0x5a51u};
        return std::mt19937(sequence);
    }

    std::mt19937 m_generator;
};

/// FNV-1a of the condition's name: captures of different conditions draw apart even at one seed.
uint32_t NameHash(const std::string& name)
{
    uint32_t hash = 2166136261u;
    for (const char c : name)
    {
        hash = (hash ^ static_cast<uint8_t>(c)) * 16777619u;
    }
    return hash;
}

int64_t Milliseconds(double ms)
{
    return static_cast<int64_t>(ms * 1000.0) * 1000;
}

/// A tremor of the condition's pace and a drawn strength that stops for up to two short moments; a
/// walker's footfalls on top when the condition walks.
Shake TremorShake(Draw& draw, const CaptureSettings& settings, uint64_t firstNs, uint64_t lastNs)
{
    Shake shake;
    shake.amplitude       = draw.Real(settings.amplitude);
    shake.frequencyHz     = settings.tremorHz * draw.Real(0.9, 1.1);
    shake.seed            = draw.Word();
    const uint32_t stills = draw.Integer(0, 2);
    for (uint32_t i = 0; i < stills; ++i)
    {
        const uint64_t start =
            static_cast<uint64_t>(draw.Real(static_cast<double>(firstNs), static_cast<double>(lastNs)));
        const uint64_t span = static_cast<uint64_t>(Milliseconds(draw.Real(20.0, 150.0)));
        shake.still.emplace_back(start, start + span);
    }
    if (settings.walking)
    {
        // A walker's pace, and how hard each footfall jolts the phone in the hand.
        shake.footfalls.enabled        = true;
        shake.footfalls.stepsPerSecond = draw.Real(1.8, 2.0);
        shake.footfalls.pitchRadPerS   = draw.Real(1.5, 2.5);
        shake.footfalls.rollRadPerS    = draw.Real(0.3, 0.8);
        shake.footfalls.joltMs         = draw.Real(30.0, 50.0);
    }
    return shake;
}

Capture ZslCapture(uint32_t count, uint64_t windowNs)
{
    Capture capture;
    capture.modeName        = "zsl";
    capture.exposureType    = 0;
    capture.dependencyCount = count;
    capture.startTime       = 0;
    capture.endTime         = windowNs;
    capture.valid           = true;
    return capture;
}

FrameSpec StreamFrame(uint32_t position, uint64_t intervalNs, int64_t exposureNs, int64_t skewNs)
{
    FrameSpec frame;
    frame.seq                  = position + 1;
    frame.sensorTimestampNs    = FirstSensorTimestampNs + position * intervalNs;
    frame.qtimerNs             = frame.sensorTimestampNs;
    frame.exposureNs           = exposureNs;
    frame.rollingShutterSkewNs = skewNs;
    frame.frameDurationNs      = static_cast<int64_t>(intervalNs);
    return frame;
}

/// While AE searches, the exposure drifts from a random start towards the settled one.
void SettleAe(std::vector<FrameSpec>& frames, uint32_t searching, double startFactor, int64_t longestNs)
{
    for (uint32_t i = 0; i < searching && i < frames.size(); ++i)
    {
        const double progress   = static_cast<double>(i) / static_cast<double>(searching);
        const double factor     = startFactor + (1.0 - startFactor) * progress;
        const double ns         = static_cast<double>(frames[i].exposureNs) * factor;
        const double bounded    = ns < 1.0e6 ? 1.0e6 : (ns > static_cast<double>(longestNs) ? longestNs : ns);
        frames[i].exposureNs    = static_cast<int64_t>(bounded);
        frames[i].aeState       = AeSearching;
        frames[i].aeStateForZsl = AeSearching;
    }
}

/// A face on every frame's analysis image; on some frames its eyes are shut (a blink lasts a few frames).
void AddFace(Draw& draw, std::vector<FrameSpec>& frames)
{
    const int32_t left = static_cast<int32_t>(draw.Integer(40, 120));
    const int32_t top  = static_cast<int32_t>(draw.Integer(30, 80));
    const int32_t size = static_cast<int32_t>(draw.Integer(50, 80));
    uint32_t      shut = 0;
    for (FrameSpec& frame : frames)
    {
        frame.tinySize = std::make_pair(static_cast<int32_t>(RenderWidth), static_cast<int32_t>(RenderHeight));
        frame.crop =
            std::array<int32_t, 4>{0, 0, static_cast<int32_t>(RenderWidth), static_cast<int32_t>(RenderHeight)};
        if (shut == 0 && draw.Chance(0.15))
        {
            shut = draw.Integer(2, 4);
        }
        Face face;
        face.rect[0] = left;
        face.rect[1] = top;
        face.rect[2] = left + size;
        face.rect[3] = top + size;
        face.eyeOpen = (shut > 0) ? 0.0f : 1.0f;
        shut         = (shut > 0) ? shut - 1 : 0;
        frame.faces.push_back(face);
    }
}

OisModelSettings Stabiliser(Draw& draw, OisMode mode)
{
    OisModelSettings ois;
    ois.enabled        = (mode != OisMode::Off);
    ois.samplesMissing = (mode == OisMode::SamplesMissing);
    ois.strength       = draw.Real(0.6, 0.95);
    ois.jitterUm       = draw.Real(0.0, 0.3);
    ois.sampleNoiseUm  = 0.05;
    ois.seed           = draw.Word();
    return ois;
}

} // namespace

Scenario ConditionCapture(const std::string& condition, const CaptureSettings& settings, uint32_t seed, uint32_t index,
                          const std::string& scoring)
{
    Draw draw(seed, NameHash(condition), index);

    const uint64_t intervalNs = 1000000000ull / settings.fps;
    Scenario       scenario;
    scenario.name            = condition + " capture " + std::to_string(index) + " (seed " + std::to_string(seed) + ")";
    scenario.scoring         = scoring;
    scenario.frameIntervalNs = intervalNs;
    scenario.producing       = 0;
    scenario.width           = RenderWidth;
    scenario.height          = RenderHeight;
    scenario.render.enabled  = true;
    scenario.render.seed     = draw.Word();

    // The window holds 200 to 400 ms of the newest frames; a few older ones stream before it.
    const uint64_t windowNs   = static_cast<uint64_t>(Milliseconds(draw.Real(200.0, 400.0)));
    const uint32_t inWindow   = static_cast<uint32_t>(windowNs / intervalNs);
    const uint32_t count      = inWindow + draw.Integer(2, 6);
    const uint32_t wanted     = draw.Integer(3, 6);
    const int64_t  longestNs  = static_cast<int64_t>(intervalNs) - 1000000;
    const double   exposureMs = draw.Real(settings.exposureMs);
    const int64_t  exposureNs = std::min<int64_t>(Milliseconds(exposureMs), longestNs);
    const int64_t  skewNs = std::min<int64_t>(Milliseconds(draw.Real(2.0, 10.0)), static_cast<int64_t>(intervalNs) / 2);
    for (uint32_t i = 0; i < count; ++i)
    {
        scenario.frames.push_back(StreamFrame(i, intervalNs, exposureNs, skewNs));
    }

    // AE may still search into the window's older half, never its newest wanted + 2 frames.
    const int64_t  latest    = static_cast<int64_t>(count) - wanted - 2 - inWindow / 2;
    const uint32_t searching = draw.Integer(0, latest > 0 ? static_cast<uint32_t>(latest) : 0);
    SettleAe(scenario.frames, searching, draw.Real(0.5, 2.0), longestNs);

    if (draw.Chance(0.25))
    {
        FrameSpec& manual = scenario.frames[count - 1 - draw.Integer(0, wanted - 1)];
        manual.frameType  = ManualExposureFrame;
        manual.exposureNs = std::min<int64_t>(Milliseconds(draw.Real(settings.exposureMs)), longestNs);
    }

    const uint64_t firstNs = scenario.frames.front().qtimerNs - static_cast<uint64_t>(exposureNs);
    const uint64_t lastNs  = scenario.frames.back().qtimerNs + static_cast<uint64_t>(skewNs);
    scenario.shake         = TremorShake(draw, settings, firstNs, lastNs);
    if (settings.eyesClosing)
    {
        AddFace(draw, scenario.frames);
    }
    scenario.ois = Stabiliser(draw, settings.ois);

    scenario.streamTemplate = StreamFrame(count, intervalNs, exposureNs, skewNs);
    scenario.capture        = ZslCapture(wanted, windowNs);
    scenario.steps.push_back(Step());
    return scenario;
}

} // namespace zslsim
