// Sharpness truth from pixels: how much of a motionless, in-focus, noise-free render's edge energy a
// frame's pixels keep. Reads nothing but the two images (and the noise figures the frame was drawn
// with); it knows nothing of gyro or OIS samples or of any scorer's model.
#pragma once

#include "render/renderedframe.h"

namespace zslsim
{
namespace render
{

/// Gradient energy: both images are smoothed by a binomial [1 2 1] / 4 along the rows and the columns
/// (what remains of noise at the finest scale), then the squares of the central differences
/// along x and y are summed over the pixels at least 3 from the border. From the frame's sum the
/// noise's expected part is taken away: each pixel's noise variance (read² + shot gain × the smoothed
/// signal above black, plus 1/12 for the rounding) times the sum of squares of the smoothed
/// difference kernels (120 / 1024). The result is the frame's energy over the reference's; it is
/// about 1 for a frame as sharp as the reference whatever its noise, and falls as motion or defocus
/// spreads its edges. 0 when the images differ in shape or the reference has no energy.
double GradientEnergyRatio(const RenderedFrame& frame, const RenderedFrame& reference);

/// GradientEnergyRatio kept within (0, 1]: at least 1e-6, at most 1.
double RelativeSharpness(const RenderedFrame& frame, const RenderedFrame& reference);

/// A reference render with its energy measured once, for the many frames graded against it.
struct SharpnessReference
{
    explicit SharpnessReference(RenderedFrame rendered);

    RenderedFrame frame;
    double        energy = 0.0; ///< its gradient energy; 0 for an image too small to measure
};

/// GradientEnergyRatio and RelativeSharpness against a reference measured beforehand: the same values.
double GradientEnergyRatio(const RenderedFrame& frame, const SharpnessReference& reference);
double RelativeSharpness(const RenderedFrame& frame, const SharpnessReference& reference);

} // namespace render
} // namespace zslsim
