// One frame's pixels as the sensor read them out, with what the sharpness measure must know of its
// noise.
#pragma once

#include <cstdint>
#include <vector>

namespace zslsim
{
namespace render
{

/// Digital numbers of every pixel, row-major, at the stream's bit depth. The noise figures describe
/// how the values were drawn: the variance of a pixel's noise is readNoise² + shotGain × (its signal
/// above black), with rounding to whole numbers on top.
struct RenderedFrame
{
    uint32_t              width  = 0;
    uint32_t              height = 0;
    uint32_t              bits   = 10;
    std::vector<uint16_t> pixels;
    double                blackLevel = 0.0; ///< DN of no light
    double                readNoise  = 0.0; ///< σ, DN
    double                shotGain   = 0.0; ///< noise variance per DN of signal
};

} // namespace render
} // namespace zslsim
