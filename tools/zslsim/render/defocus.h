// Defocus: how far a frame's focus value leaves its image from sharp, and the blur of that radius.
#pragma once

#include <cstdint>
#include <vector>

#include "scenario/scenario.h"

namespace zslsim
{
namespace render
{

/// The blur radius (pixels) of a frame with `focusValue`: 0 at or above the settings' in-focus value,
/// growing linearly to maxDefocusPx at focus 0 (and staying there below).
double DefocusRadiusPx(const RenderSettings& settings, double focusValue);

/// Blurs the width × height image in place as a lens out of focus by `radiusPx` does: a Gaussian
/// with the second moment of a disc of that radius (σ = radius / 2), borders held. Radii below a
/// tenth of a pixel leave the image as it is.
void Defocus(std::vector<float>& image, uint32_t width, uint32_t height, double radiusPx);

} // namespace render
} // namespace zslsim
