// The scene every rendered frame sees: a fixed test chart with edges in every direction.
#pragma once

#include <cstdint>
#include <memory>

#include "render/texture.h"

namespace zslsim
{
namespace render
{

/// Reflectance (0.05 ... 0.92) of the chart at a point of a width × height image (pixel
/// coordinates; points beyond the image are scene too). Laid out on the image's proportions: a
/// Siemens star of 16 cycles in the middle, four squares turned 5°, −8°, 20° and 37° (slanted edges)
/// near the corners, bars across and along the rows above and below the star, two discs, two
/// patches of fine high-contrast texture left and right, on a background of faint texture at two
/// scales. Edges ramp over three quarters of a pixel: what the lens leaves of a sharp edge (the
/// pixel's own area is ThroughPixels').
double ChartReflectance(double x, double y, uint32_t width, uint32_t height);

/// Pixels of scene kept beyond each side of a width × height image: a tenth of its diagonal, at
/// least 16.
uint32_t ChartMargin(uint32_t width, uint32_t height);

/// Texels per pixel of the chart of a width × height image: 4, or 2 above a megapixel (memory).
uint32_t ChartScale(uint32_t width, uint32_t height);

/// The chart of one image size: the scene (its reflectance at each texel) and what a pixel centred on
/// each texel reads of it (ThroughPixels).
struct Chart
{
    Texture scene;
    Texture seen;
};

/// The chart for a width × height image with ChartMargin and ChartScale. Made once per image size
/// and kept for the life of the process; thread safe.
std::shared_ptr<const Chart> ChartOf(uint32_t width, uint32_t height);

} // namespace render
} // namespace zslsim
