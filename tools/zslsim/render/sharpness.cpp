// Gradient energy of smoothed pixels, less the noise's expected part.
#include "render/sharpness.h"

#include <algorithm>
#include <utility>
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

/// Line `y` of the frame smoothed by [1 2 1] / 4 along the row, in DN above black, over columns
/// 1 ... w − 2 (all the column pass and the differences reach).
void SmoothRow(const RenderedFrame& frame, uint32_t y, double* pOut)
{
    uint32_t        w = frame.width;
    const uint16_t* p = frame.pixels.data() + static_cast<size_t>(y) * w;
    for (uint32_t x = 1; x + 1 < w; x++)
    {
        pOut[x] = 0.25 * (p[x - 1] + 2.0 * p[x] + p[x + 1]) - frame.blackLevel;
    }
}

/// The column pass of three row-smoothed lines, over columns 2 ... w − 3.
void SmoothColumns(const double* pUp, const double* pHere, const double* pDown, uint32_t w, double* pOut)
{
    for (uint32_t x = 2; x + 2 < w; x++)
    {
        pOut[x] = 0.25 * (pUp[x] + 2.0 * pHere[x] + pDown[x]);
    }
}

/// Σ |∇|² of the smoothed frame less the noise's expected part. The smoothed lines roll through two
/// rings of three (row-smoothed, then both ways): the border the sum leaves out is wider than the
/// smoothing reaches, so no line is ever clamped at the border.
double SignalEnergy(const RenderedFrame& frame)
{
    uint32_t            w = frame.width;
    std::vector<double> lines(6 * static_cast<size_t>(w));
    double*             pRows[3] = {lines.data(), lines.data() + w, lines.data() + 2 * w};
    double*             pBoth[3] = {lines.data() + 3 * w, lines.data() + 4 * w, lines.data() + 5 * w};
    // Smoothed line y sits at pBoth[y % 3], row-smoothed line y at pRows[y % 3].
    auto rowOf  = [&](uint32_t y) { return pRows[y % 3]; };
    auto bothOf = [&](uint32_t y) { return pBoth[y % 3]; };
    for (uint32_t y = kBorder - 2; y <= kBorder; y++)
    {
        SmoothRow(frame, y, rowOf(y));
    }
    SmoothColumns(rowOf(kBorder - 2), rowOf(kBorder - 1), rowOf(kBorder), w, bothOf(kBorder - 1));
    SmoothRow(frame, kBorder + 1, rowOf(kBorder + 1));
    SmoothColumns(rowOf(kBorder - 1), rowOf(kBorder), rowOf(kBorder + 1), w, bothOf(kBorder));
    double energy   = 0.0;
    double variance = 0.0;
    double read     = frame.readNoise * frame.readNoise + 1.0 / 12.0;
    for (uint32_t y = kBorder; y + kBorder < frame.height; y++)
    {
        SmoothRow(frame, y + 2, rowOf(y + 2));
        SmoothColumns(rowOf(y), rowOf(y + 1), rowOf(y + 2), w, bothOf(y + 1));
        const double* p    = bothOf(y);
        const double* up   = bothOf(y - 1);
        const double* down = bothOf(y + 1);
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

bool SameShape(const RenderedFrame& frame, const RenderedFrame& reference)
{
    return frame.width == reference.width && frame.height == reference.height &&
           frame.pixels.size() == static_cast<size_t>(frame.width) * frame.height &&
           reference.pixels.size() == frame.pixels.size() && frame.width > 2 * kBorder && frame.height > 2 * kBorder;
}
} // namespace

double GradientEnergyRatio(const RenderedFrame& frame, const RenderedFrame& reference)
{
    return GradientEnergyRatio(frame, SharpnessReference(reference));
}

SharpnessReference::SharpnessReference(RenderedFrame rendered) : frame(std::move(rendered))
{
    bool shaped = frame.width > 2 * kBorder && frame.height > 2 * kBorder &&
                  frame.pixels.size() == static_cast<size_t>(frame.width) * frame.height;
    energy = shaped ? SignalEnergy(frame) : 0.0;
}

double GradientEnergyRatio(const RenderedFrame& frame, const SharpnessReference& reference)
{
    if (!SameShape(frame, reference.frame))
    {
        return 0.0;
    }
    return reference.energy > 0.0 ? SignalEnergy(frame) / reference.energy : 0.0;
}

double RelativeSharpness(const RenderedFrame& frame, const RenderedFrame& reference)
{
    return RelativeSharpness(frame, SharpnessReference(reference));
}

double RelativeSharpness(const RenderedFrame& frame, const SharpnessReference& reference)
{
    return std::clamp(GradientEnergyRatio(frame, reference), 1e-6, 1.0);
}

} // namespace render
} // namespace zslsim
