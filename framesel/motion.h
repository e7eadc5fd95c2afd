// Motion blur of one frame, estimated from the gyro samples taken while it was exposed.
#pragma once

#include "algo/zslframeselect.h"
#include "config.h"

namespace framesel
{

/// Most samples of either sensor that one estimate looks at; the rest of a longer array is ignored.
static const int MaxMotionSamples = 512;

/// Rows sampled across the rolling shutter.
static const int MotionRows = 5;

struct MotionEstimate
{
    bool   known          = false; ///< gyro samples lie within maxSampleGapUs of the exposure window
    double blurMrad       = 0.0;   ///< mean row blur after OIS; missingMotionMrad when not known
    double rawBlurMrad    = 0.0;   ///< the same before OIS
    double maxRowBlurMrad = 0.0;   ///< worst row after OIS
    double peakRate       = 0.0;   ///< rad/s, inside the window
    double meanRate       = 0.0;   ///< rad/s, inside the window
    int    gyroSamples    = 0;     ///< inside the window
    int    oisSamples     = 0;     ///< inside the window
    int    windowUs       = 0;     ///< exposure plus rolling-shutter time
};

/// The blur model. The frame's first row is exposed over [frameStamp − exposureTime, frameStamp] and
/// each later row starts up to rsTime later, so the whole frame is exposed over
/// [frameStamp − exposureTime, frameStamp + rsTime]. For MotionRows rows spread over the rolling
/// shutter, the row's blur is the path its optical axis travels during its own exposure:
///     blur(row) = ∫ ((1 − g)·|ω_xy(t)| + rollWeight·|ω_z(t)|) dt   over the row's exposure,
/// with ω the gyro rate (rad/s) interpolated linearly between samples and held beyond the first and
/// last one, and g = oisReduction when an OIS sample lies within maxSampleGapUs of the window (else
/// 0): lens-shift OIS takes out part of the pitch and yaw motion but none of the roll. The frame's blur
/// is the mean over the rows, in milliradians. An exposure time of 0 or less counts as
/// defaultExposureUs; a missing or negative skew as 0. `pGyro` and `pOis` may be null; at most
/// MaxMotionSamples samples with finite values are read from each, whatever order they come in.
MotionEstimate EstimateMotion(const ZSLImageInfo& image, const ZSLGyroInfo* pGyro, const ZSLOisInfo* pOis,
                              const Config& config);

} // namespace framesel
