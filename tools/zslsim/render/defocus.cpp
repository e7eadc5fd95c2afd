// Defocus blur: a separable Gaussian of the disc's second moment.
#include "render/defocus.h"

#include <algorithm>
#include <cmath>

namespace zslsim
{
namespace render
{
namespace
{
// Turns a frame's focus value into a blur radius and blurs the image in place by it. Half the
// radius becomes the sigma of a normalised Gaussian, which runs along the rows and then along the
// columns of that result, giving the two-dimensional blur.
std::vector<float> Kernel(double sigma)
{
    // Three sigmas each side: a radius of 1 gives sigma 0.5, half 2 and five weights.
    int                half = static_cast<int>(std::ceil(3.0 * sigma));
    std::vector<float> kernel(static_cast<size_t>(2 * half + 1));
    double             sum = 0.0;
    for (int k = -half; k <= half; k++)
    {
        double value                          = std::exp(-0.5 * k * k / (sigma * sigma));
        kernel[static_cast<size_t>(k + half)] = static_cast<float>(value);
        sum += value;
    }
    for (float& value : kernel)
    {
        // Weights that sum to 1 keep a flat image at its level.
        value = static_cast<float>(value / sum);
    }
    return kernel;
}

/// One pass along lines of `count` values `stride` apart, `lines` of them `pitch` apart.
void Pass(std::vector<float>& image, const std::vector<float>& kernel, uint32_t count, size_t stride, uint32_t lines,
          size_t pitch)
{
    int                half = static_cast<int>(kernel.size() / 2);
    std::vector<float> line(count);
    for (uint32_t l = 0; l < lines; l++)
    {
        float* pBase = image.data() + l * pitch;
        for (uint32_t i = 0; i < count; i++)
        {
            // The copy keeps values already blurred in this line out of the sums still to come.
            line[i] = pBase[i * stride];
        }
        for (uint32_t i = 0; i < count; i++)
        {
            float sum = 0.0f;
            for (int k = -half; k <= half; k++)
            {
                int64_t at = std::clamp<int64_t>(static_cast<int64_t>(i) + k, 0, static_cast<int64_t>(count) - 1);
                sum += kernel[static_cast<size_t>(k + half)] * line[static_cast<size_t>(at)];
            }
            pBase[i * stride] = sum;
        }
    }
}
} // namespace

double DefocusRadiusPx(const RenderSettings& settings, double focusValue)
{
    // Three quarters of the in-focus value gives 0.25, a quarter of maxDefocusPx.
    double shortfall = 1.0 - focusValue / settings.inFocusValue;
    return settings.maxDefocusPx * std::clamp(shortfall, 0.0, 1.0);
}

void Defocus(std::vector<float>& image, uint32_t width, uint32_t height, double radiusPx)
{
    // Written as a negation so that a NaN radius also returns here.
    if (!(radiusPx >= 0.1) || width == 0 || height == 0)
    {
        return;
    }
    std::vector<float> kernel = Kernel(0.5 * radiusPx);
    Pass(image, kernel, width, 1, height, width);
    Pass(image, kernel, height, width, width, 1);
}

} // namespace render
} // namespace zslsim
