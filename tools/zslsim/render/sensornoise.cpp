// The sensor's readout: levels, noise and rounding.
#include "render/sensornoise.h"

#include <algorithm>
#include <cmath>

#include "render/renderrandom.h"

namespace zslsim
{
namespace render
{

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
    double range    = levels.white - levels.black;
    double variance = frame.readNoise * frame.readNoise;
    for (size_t i = 0; i < reflectance.size(); i++)
    {
        double signal = std::max(0.0, static_cast<double>(reflectance[i])) * range;
        double value  = levels.black + signal;
        if (noisy)
        {
            value += std::sqrt(variance + frame.shotGain * signal) * NormalOf(Hash(seed, i));
        }
        frame.pixels[i] = static_cast<uint16_t>(std::clamp(std::lround(value), 0L, static_cast<long>(levels.white)));
    }
    return frame;
}

} // namespace render
} // namespace zslsim
