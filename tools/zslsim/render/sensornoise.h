// The sensor's readout: reflectance to digital numbers at the stream's depth, with seeded noise.
#pragma once

#include <cstdint>
#include <vector>

#include "render/renderedframe.h"
#include "scenario/scenario.h"

namespace zslsim
{
namespace render
{

/// The stream format's bits per pixel: 10, 12 or 16.
uint32_t BitsOf(StreamFormat format);

/// The sensor's levels and noise for one frame, in DN at its bit depth.
struct SensorLevels
{
    uint32_t bits      = 10;
    double   black     = 64.0;
    double   white     = 1023.0;
    double   readNoise = 0.0; ///< σ, DN
    double   shotGain  = 0.0; ///< variance per DN of signal
};

/// The levels at `bits`: black at 64 DN of 10 bits, white at the largest value, the settings' noise
/// scaled from 10 bits, the shot noise multiplied by the gain a frame of `exposureNs` needs against a
/// 10 ms one (0.25 ... 16; 1 without an exposure).
SensorLevels LevelsOf(const RenderSettings& settings, uint32_t bits, int64_t exposureNs);

/// The frame the sensor reads out of `reflectance` (width × height, 0 ... 1 of the range above
/// black): each pixel black + reflectance × (white − black), plus normal noise drawn from `seed` and
/// the pixel's index when `noisy`, rounded and clamped to the range.
RenderedFrame ReadOut(const std::vector<float>& reflectance, uint32_t width, uint32_t height,
                      const SensorLevels& levels, uint64_t seed, bool noisy);

} // namespace render
} // namespace zslsim
