// The evaluation's conditions: hand tremor by pace and strength, walking, exposure, the stabiliser,
// blinking faces and the frame rate.
#include "eval/conditions.h"

namespace zslsim
{
namespace
{

/// Tremor strengths (gyro rate, rad/s): a steady hand, an ordinary one, a shaky one.
constexpr std::pair<double, double> Steady = {0.05, 0.2};
constexpr std::pair<double, double> Usual  = {0.3, 0.8};
constexpr std::pair<double, double> Shaky  = {0.8, 2.0};

CaptureSettings Tremor(double hz, std::pair<double, double> amplitude)
{
    CaptureSettings settings;
    settings.tremorHz  = hz;
    settings.amplitude = amplitude;
    return settings;
}

CaptureSettings Exposure(double ms)
{
    CaptureSettings settings;
    settings.exposureMs = {ms, ms};
    return settings;
}

CaptureSettings Stabilised(OisMode mode)
{
    CaptureSettings settings;
    settings.ois = mode;
    return settings;
}

/// A walker's slow, wide sway with a jolt at every footfall (randomscenario.cpp draws the pace and the
/// jolts); the gyro samples and the rendered frames both follow the one shake.
CaptureSettings Walking()
{
    CaptureSettings settings;
    settings.walking   = true;
    settings.tremorHz  = 1.8;
    settings.amplitude = {0.8, 1.6};
    return settings;
}

CaptureSettings Blinking()
{
    CaptureSettings settings;
    settings.eyesClosing = true;
    return settings;
}

CaptureSettings Rate(uint32_t fps)
{
    CaptureSettings settings;
    settings.fps        = fps;
    settings.exposureMs = {4.0, fps == 60 ? 15.0 : 30.0};
    return settings;
}

std::vector<Condition> BuildConditions()
{
    return {
        {"tremor-1hz-steady", Tremor(1.0, Steady)},
        {"tremor-1hz-shaky", Tremor(1.0, Shaky)},
        {"tremor-4hz-steady", Tremor(4.0, Steady)},
        {"tremor-4hz-usual", Tremor(4.0, Usual)},
        {"tremor-4hz-shaky", Tremor(4.0, Shaky)},
        {"tremor-8hz-steady", Tremor(8.0, Steady)},
        {"tremor-8hz-usual", Tremor(8.0, Usual)},
        {"tremor-8hz-shaky", Tremor(8.0, Shaky)},
        {"tremor-12hz-usual", Tremor(12.0, Usual)},
        {"tremor-12hz-shaky", Tremor(12.0, Shaky)},
        {"walking", Walking()},
        {"exposure-4ms", Exposure(4.0)},
        {"exposure-10ms", Exposure(10.0)},
        {"exposure-33ms", Exposure(33.0)},
        {"ois-on", Stabilised(OisMode::On)},
        {"ois-off", Stabilised(OisMode::Off)},
        {"ois-samples-missing", Stabilised(OisMode::SamplesMissing)},
        {"eyes-closed", Blinking()},
        {"fps-30", Rate(30)},
        {"fps-60", Rate(60)},
    };
}

} // namespace

const std::vector<Condition>& EvalConditions()
{
    static const std::vector<Condition> conditions = BuildConditions();
    return conditions;
}

} // namespace zslsim
