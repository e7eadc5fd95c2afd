// The motion a scenario streams: the shake as a function of time, and how far the camera turned while
// a frame was exposed. One model for the sensor samples, the reports and the evaluation's oracle.
#pragma once

#include <cstdint>
#include <vector>

#include "scenario/footfalls.h"
#include "scenario/scenario.h"

namespace zslsim
{

/// True when the shake turns the camera at all: a sway or footfalls.
bool ShakeMoves(const Shake& shake);

/// Gyro rate (rad/s) of the shake at QTimer time `timeNs`, the sway and the footfalls' jolts; zero
/// inside a still interval or without shake. The one definition of the camera's motion: the gyro
/// samples and the renderer's true motion both follow it.
Rate ShakeRateAt(const Shake& shake, uint64_t timeNs);

/// The gyro samples the sensor delivers over [firstNs, lastNs]: the shake sampled every `intervalNs`
/// (none without shake) merged with every frame's explicit samples, ascending time.
std::vector<MotionPoint> GyroSamples(const Scenario& scenario, uint64_t firstNs, uint64_t lastNs,
                                     uint64_t intervalNs = 1000000);

/// The frame's motion blur in mrad: the first row is exposed over [qtimer - exposure, qtimer], each of
/// five rows spread over the rolling-shutter skew starts up to skew later, and a row's blur is the
/// angle ∫ |ω(t)| dt over its exposure; the frame's is the mean over the rows. `samples` ascending,
/// rates interpolated linearly and held beyond the ends; no samples give 0.
double MotionBlurMrad(const FrameSpec& frame, const std::vector<MotionPoint>& samples);

} // namespace zslsim
