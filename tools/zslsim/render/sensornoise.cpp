// The sensor's readout: levels, noise and rounding.
#include "render/sensornoise.h"

#include <algorithm>
#include <cmath>

#include "render/renderrandom.h"

namespace zslsim
{
namespace render
{
namespace
{
/// std::lround without the library call: halves away from zero. The truncation and the remainder are
/// exact for any value a pixel can take; beyond 2^52 the library decides.
long RoundHalfAway(double value)
{
    constexpr double kExact = 4503599627370496.0;
    if (!(std::fabs(value) < kExact))
    {
        return std::lround(value);
    }
    // Without branches: the remainder's side is noise, a branch on it would be mispredicted half the time.
    long   whole = static_cast<long>(value);
    double rest  = value - static_cast<double>(whole);
    return whole + static_cast<long>(rest >= 0.5) - static_cast<long>(rest <= -0.5);
}
} // namespace

uint32_t BitsOf(StreamFormat format)
{
    switch (format)
    {
    case StreamFormat::Raw12:
        return 12;
    case StreamFormat::Raw16:
        return 16;
    case StreamFormat::Raw10:
    default:
        return 10;
    }
}

SensorLevels LevelsOf(const RenderSettings& settings, uint32_t bits, int64_t exposureNs)
{
    constexpr double kReferenceExposureNs = 10000000.0;
    double           scale                = std::ldexp(1.0, static_cast<int>(bits) - 10);
    double gain = exposureNs > 0 ? std::clamp(kReferenceExposureNs / static_cast<double>(exposureNs), 0.25, 16.0) : 1.0;
    SensorLevels levels;
    levels.bits      = bits;
    levels.black     = 64.0 * scale;
    levels.white     = std::ldexp(1.0, static_cast<int>(bits)) - 1.0;
    levels.readNoise = settings.readNoiseDn * scale;
    // A variance per DN: one factor of the scale for the signal's DN, one for the noise's.
    levels.shotGain = settings.shotNoiseGain * gain * scale;
    return levels;
}

RenderedFrame ReadOut(const std::vector<float>& reflectance, uint32_t width, uint32_t height,
                      const SensorLevels& levels, uint64_t seed, bool noisy)
{
    RenderedFrame frame;
    frame.width      = width;
    frame.height     = height;
    frame.bits       = levels.bits;
    frame.blackLevel = levels.black;
    frame.readNoise  = noisy ? levels.readNoise : 0.0;
    frame.shotGain   = noisy ? levels.shotGain : 0.0;
    frame.pixels.resize(reflectance.size());
    double         range    = levels.white - levels.black;
    double         variance = frame.readNoise * frame.readNoise;
    long           white    = static_cast<long>(levels.white);
    const float*   pIn      = reflectance.data();
    uint16_t*      pOut     = frame.pixels.data();
    const size_t   count    = reflectance.size();
    const uint64_t key      = Mix(seed);
    for (size_t i = 0; i < count; i++)
    {
        double signal = std::max(0.0, static_cast<double>(pIn[i])) * range;
        double value  = levels.black + signal;
        if (noisy)
        {
            value += std::sqrt(variance + frame.shotGain * signal) * NormalOf(HashOfMixed(key, i));
        }
        pOut[i] = static_cast<uint16_t>(std::clamp(RoundHalfAway(value), 0L, white));
    }
    return frame;
}

} // namespace render
} // namespace zslsim
