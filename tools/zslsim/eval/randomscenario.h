// Seeded random captures for the evaluation, drawn under one condition: a rendered stream under a hand
// tremor (or a walk), AE settling at its start, now and then a manual-exposure frame among the newest,
// and one multi-frame ZSL snapshot.
#pragma once

#include <cstdint>
#include <string>
#include <utility>

#include "scenario/scenario.h"

namespace zslsim
{

/// How the stabiliser behaves in a condition's captures.
enum class OisMode
{
    Off,
    On,
    SamplesMissing, ///< the lens moves, the sensor service streams none of its samples
};

/// What a condition fixes about its captures; everything else is drawn per capture.
struct CaptureSettings
{
    uint32_t                  fps         = 30;
    double                    tremorHz    = 4.0;
    std::pair<double, double> amplitude   = {0.3, 0.8}; ///< gyro rate (rad/s), drawn uniformly
    std::pair<double, double> exposureMs  = {4.0, 20.0};
    OisMode                   ois         = OisMode::Off;
    bool                      walking     = false; ///< footfall jolts on the sway (see conditions.cpp)
    bool                      eyesClosing = false; ///< a face whose eyes are shut on some frames
};

/// Capture `index` of condition `condition` seeded `seed`: the same three always give the same
/// scenario, and each capture can be rebuilt on its own. Every frame is complete, rendered at
/// 256 x 192; the newest frames are AE-converged with metadata, and the snapshot asks for 3 to 6 ZSL
/// frames of the default exposure type, scored by `scoring` ("reference" or a library path).
Scenario ConditionCapture(const std::string& condition, const CaptureSettings& settings, uint32_t seed, uint32_t index,
                          const std::string& scoring);

} // namespace zslsim
