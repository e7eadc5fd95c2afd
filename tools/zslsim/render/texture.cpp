// The renderer's texture: its shape for an image, and the pixel's aperture over it.
#include "render/texture.h"

#include <algorithm>
#include <cmath>

namespace zslsim
{
namespace render
{
namespace
{
/// The weights of a box one pixel wide at `scale` texels per pixel: scale + 1 taps, ends halved.
std::vector<float> BoxTaps(uint32_t scale)
{
    // Halving both ends keeps the sum at 1, so a uniform scene keeps its value: at scale 4 the
    // taps are 0.125, 0.25, 0.25, 0.25, 0.125.
    std::vector<float> taps(scale + 1, 1.0f / static_cast<float>(scale));
    taps.front() *= 0.5f;
    taps.back() *= 0.5f;
    return taps;
}
} // namespace

Texture Texture::ForImage(uint32_t imageWidth, uint32_t imageHeight, uint32_t margin, uint32_t scale)
{
    Texture texture;
    texture.marginPx = margin;
    texture.scale    = scale == 0 ? 1 : scale;
    // The extra texel closes the far edge: 4 pixels with margin 2 at scale 4 give 33 texels, and
    // X() runs from −2 at texel 0 to 6 at texel 32.
    texture.width    = (imageWidth + 2 * margin) * texture.scale + 1;
    texture.height   = (imageHeight + 2 * margin) * texture.scale + 1;
    texture.texels.assign(static_cast<size_t>(texture.width) * texture.height, 0.0f);
    return texture;
}

TexelBox Texture::Covering(double left, double top, double right, double bottom, double pad) const
{
    // Floor on the near side and ceil on the far side take in partly covered texels. With margin 2
    // and scale 4, [0.3, 1.1] without padding maps to 9.2 and 12.4 and gives texels 9 to 13. A
    // rectangle wholly off the texture ends up with its end before its start, which ThroughPixels
    // treats as empty.
    TexelBox box;
    box.i0 = std::max<int64_t>(0, static_cast<int64_t>(std::floor(U(left - pad))));
    box.j0 = std::max<int64_t>(0, static_cast<int64_t>(std::floor(U(top - pad))));
    box.i1 = std::min<int64_t>(static_cast<int64_t>(width) - 1, static_cast<int64_t>(std::ceil(U(right + pad))));
    box.j1 = std::min<int64_t>(static_cast<int64_t>(height) - 1, static_cast<int64_t>(std::ceil(U(bottom + pad))));
    return box;
}

void ThroughPixels(const Texture& scene, Texture& seen, const TexelBox& box)
{
    std::vector<float> taps = BoxTaps(scene.scale);
    int64_t            half = static_cast<int64_t>(scene.scale / 2);
    int64_t            last = static_cast<int64_t>(scene.width) - 1;
    int64_t            rows = static_cast<int64_t>(scene.height) - 1;
    // Along the rows first, over every row the column pass below reaches.
    int64_t j0 = std::max<int64_t>(0, box.j0 - half);
    int64_t j1 = std::min<int64_t>(rows, box.j1 + half);
    int64_t w  = box.i1 - box.i0 + 1;
    // This must come before the allocation, where a negative width would turn into a huge size_t.
    if (w <= 0 || box.j1 < box.j0)
    {
        return;
    }
    std::vector<float> along(static_cast<size_t>(w * (j1 - j0 + 1)));
    for (int64_t j = j0; j <= j1; j++)
    {
        const float* pRow = scene.texels.data() + static_cast<size_t>(j) * scene.width;
        for (int64_t i = box.i0; i <= box.i1; i++)
        {
            float sum = 0.0f;
            for (int64_t k = 0; k <= 2 * half; k++)
            {
                sum += taps[static_cast<size_t>(k)] * pRow[std::clamp<int64_t>(i + k - half, 0, last)];
            }
            along[static_cast<size_t>((j - j0) * w + (i - box.i0))] = sum;
        }
    }
    for (int64_t j = box.j0; j <= box.j1; j++)
    {
        for (int64_t i = box.i0; i <= box.i1; i++)
        {
            float sum = 0.0f;
            for (int64_t k = 0; k <= 2 * half; k++)
            {
                // The clamp acts only at the texture's own border; elsewhere j0 and j1 already lie
                // `half` rows outside the box.
                int64_t from = std::clamp<int64_t>(j + k - half, j0, j1);
                sum += taps[static_cast<size_t>(k)] * along[static_cast<size_t>((from - j0) * w + (i - box.i0))];
            }
            seen.At(i, j) = sum;
        }
    }
}

} // namespace render
} // namespace zslsim
