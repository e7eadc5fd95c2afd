// Motion blur of one frame, estimated from the gyro and OIS samples taken while it was exposed.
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
/// shutter, a row's blur is the length of the streak its image draws during its own exposure, as an
/// angle. Over the row's exposure, with t running through its start, its end and every gyro and OIS
/// sample in between:
///     θ(t) = ∫ ω dt                the camera's turn, ω the gyro rate (rad/s)
///     c(t) = s(t) / oisFocalLength  what OIS takes back, s the lens shift (the OIS samples' x and y,
///                                   the shifts that undo the gyro's x and y turns; z is not used)
///     r(t) = (θx − cx, θy − cy, ρ·θz)
///     blur(row) = max |r(t1) − r(t2)|
/// Pitch and yaw move the whole image alike; roll turns it about its centre, moving a pixel at
/// distance d from it by d·θz. Over the pixels of a frame, the mean of d² is a third of the squared
/// half-diagonal, whatever the aspect ratio, so with ρ = tan(diagonalFovDeg / 2) / √3 (half-diagonal
/// over focal length, at the root-mean-square distance) the length of r is the RMS image motion of
/// the frame's pixels. The blur is the diameter of r's trajectory, not the path it travels: a tremor
/// that reverses within the exposure smears the image only over the extent of the angle.
/// ω and s are linear between samples and held beyond the first and last one; without OIS samples s
/// is 0 and the frame is rated from the gyro alone. The frame's blur is the mean over the rows, in
/// milliradians; rawBlurMrad is the same with c = 0. Without a gyro sample within maxSampleGapUs of
/// the window the motion is unknown and every blur is missingMotionMrad. An exposure time of 0 or less
/// counts as defaultExposureUs; a missing or negative skew as 0. `pGyro` and `pOis` may be null; at
/// most MaxMotionSamples samples with finite values are read from each, whatever order they come in.
/// The diameter compares every pair of a row's points, so a row costs O(m²) for its m samples.
MotionEstimate EstimateMotion(const ZSLImageInfo& image, const ZSLGyroInfo* pGyro, const ZSLOisInfo* pOis,
                              const Config& config);

} // namespace framesel
