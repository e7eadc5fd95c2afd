// Gradient energy of smoothed pixels, less the noise's expected part.
#include "render/sharpness.h"

#include <algorithm>
#include <vector>

namespace zslsim
{
namespace render
{
namespace
{
/// Σ h² of the x (or y) gradient kernel: [-1 -2 0 2 1] / 8 along its axis (the difference of the
/// smoothing) times [1 2 1] / 4 across it gives 10/64 × 6/16; both axes together twice that.
constexpr double kNoiseToEnergy = 120.0 / 1024.0;

/// Pixels left out at each border: one for the smoothing, one for the difference, one spare.
constexpr uint32_t kBorder = 3;

/// The frame smoothed by [1 2 1] / 4 along rows, then along columns, in DN above black; borders held.
std::vector<double> Smoothed(const RenderedFrame& frame)
{
    uint32_t            w = frame.width;
    uint32_t            h = frame.height;
    std::vector<double> rows(static_cast<size_t>(w) * h);
    for (uint32_t y = 0; y < h; y++)
    {
        const uint16_t* p = frame.pixels.data() + static_cast<size_t>(y) * w;
        for (uint32_t x = 0; x < w; x++)
        {
            uint32_t l                           = x > 0 ? x - 1 : x;
            uint32_t r                           = x + 1 < w ? x + 1 : x;
            rows[static_cast<size_t>(y) * w + x] = 0.25 * (p[l] + 2.0 * p[x] + p[r]) - frame.blackLevel;
        }
    }
    std::vector<double> both(rows.size());
    for (uint32_t y = 0; y < h; y++)
    {
        size_t up   = static_cast<size_t>(y > 0 ? y - 1 : y) * w;
        size_t here = static_cast<size_t>(y) * w;
        size_t down = static_cast<size_t>(y + 1 < h ? y + 1 : y) * w;
        for (uint32_t x = 0; x < w; x++)
        {
            both[here + x] = 0.25 * (rows[up + x] + 2.0 * rows[here + x] + rows[down + x]);
        }
    }
    return both;
}

/// Σ |∇|² of the smoothed frame less the noise's expected part.
double SignalEnergy(const RenderedFrame& frame)
{
    std::vector<double> s        = Smoothed(frame);
    uint32_t            w        = frame.width;
    double              energy   = 0.0;
    double              variance = 0.0;
    double              read     = frame.readNoise * frame.readNoise + 1.0 / 12.0;
    for (uint32_t y = kBorder; y + kBorder < frame.height; y++)
    {
        const double* p    = s.data() + static_cast<size_t>(y) * w;
        const double* up   = p - w;
        const double* down = p + w;
        for (uint32_t x = kBorder; x + kBorder < w; x++)
        {
            double gx = 0.5 * (p[x + 1] - p[x - 1]);
            double gy = 0.5 * (down[x] - up[x]);
            energy += gx * gx + gy * gy;
            variance += read + frame.shotGain * std::max(0.0, p[x]);
        }
    }
    return energy - kNoiseToEnergy * variance;
}
} // namespace

double GradientEnergyRatio(const RenderedFrame& frame, const RenderedFrame& reference)
{
    bool shaped = frame.width == reference.width && frame.height == reference.height &&
                  frame.pixels.size() == static_cast<size_t>(frame.width) * frame.height &&
                  reference.pixels.size() == frame.pixels.size() && frame.width > 2 * kBorder &&
                  frame.height > 2 * kBorder;
    if (!shaped)
    {
        return 0.0;
    }
    double referenceEnergy = SignalEnergy(reference);
    return referenceEnergy > 0.0 ? SignalEnergy(frame) / referenceEnergy : 0.0;
}

double RelativeSharpness(const RenderedFrame& frame, const RenderedFrame& reference)
{
    return std::clamp(GradientEnergyRatio(frame, reference), 1e-6, 1.0);
}

} // namespace render
} // namespace zslsim
