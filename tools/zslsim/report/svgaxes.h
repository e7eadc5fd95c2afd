// Axes of the timeline: a linear map from data to pixels, round tick values, and the drawn axes.
#pragma once

#include <string>
#include <vector>

#include "report/svgwriter.h"

namespace zslsim
{

/// Maps [domainLo, domainHi] onto [rangeLo, rangeHi]; a domain of zero width maps to the range's middle.
struct LinearScale
{
    double domainLo = 0.0;
    double domainHi = 1.0;
    double rangeLo  = 0.0;
    double rangeHi  = 1.0;

    double operator()(double value) const;
};

/// Round values (1, 2 or 5 times a power of ten apart) covering [lo, hi], about `wanted` of them,
/// all inside [lo, hi].
std::vector<double> NiceTicks(double lo, double hi, int wanted);

/// A tick value as a label: as many decimals as the tick spacing needs.
std::string TickLabel(double value, double spacing);

/// A time axis along the bottom of a panel: grid lines from `gridTop` down to `y`, ticks and labels
/// under `y`, the axis title (when not empty) centred below them, about `wanted` ticks. `scale` maps
/// milliseconds to x.
void DrawTimeAxis(SvgWriter& svg, const LinearScale& scale, double gridTop, double y, const std::string& title,
                  int wanted = 12);

/// A value axis along the left side of a panel: `scale` maps values to y; labels left of `x`, light
/// grid lines to `xRight`, the title turned upright beside the labels.
void DrawValueAxis(SvgWriter& svg, const LinearScale& scale, double x, double xRight, const std::string& title);

} // namespace zslsim
