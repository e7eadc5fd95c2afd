// The scene as the renderer samples it: reflectance on texels finer than the stream's pixels, with
// a margin of scene around the image so that motion brings scene in rather than border.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace zslsim
{
namespace render
{

/// A rectangle of texels, both ends included.
struct TexelBox
{
    int64_t i0 = 0;
    int64_t j0 = 0;
    int64_t i1 = -1;
    int64_t j1 = -1;
};

/// Positions are in the stream's pixel coordinates: pixel (c, r) is centred at (c, r). Texels lie
/// `scale` to a pixel, one of them centred on every pixel centre; texel (0, 0) sits at the margin's
/// corner (−margin, −margin).
struct Texture
{
    uint32_t           width    = 0; ///< texels
    uint32_t           height   = 0;
    uint32_t           marginPx = 0; ///< pixels of scene beyond each side of the image
    uint32_t           scale    = 1; ///< texels per pixel
    std::vector<float> texels;       ///< reflectance, row-major

    /// A texture for an image of `imageWidth` × `imageHeight` pixels with `margin` and `scale`, all 0.
    static Texture ForImage(uint32_t imageWidth, uint32_t imageHeight, uint32_t margin, uint32_t scale);

    /// Texel-index coordinates (texel i centred at i) of a pixel coordinate, and back.
    float  U(double x) const { return static_cast<float>(scale * (x + marginPx)); }
    double X(int64_t i) const { return static_cast<double>(i) / scale - marginPx; }

    /// The texels covering the pixel-coordinate rectangle [left, right] × [top, bottom] and `pad`
    /// pixels around it, clipped to the texture.
    TexelBox Covering(double left, double top, double right, double bottom, double pad) const;

    float& At(int64_t i, int64_t j) { return texels[static_cast<size_t>(j) * width + static_cast<size_t>(i)]; }

    /// The texel nearest to (u, v); positions beyond the border take its value. Nearest rather than
    /// interpolated: interpolation would blur by an amount that changes with the sub-texel phase, and
    /// the sharpness of a frame moved by a fraction of a pixel would then depend on the fraction.
    float Nearest(float u, float v) const
    {
        float lastU = static_cast<float>(width) - 1.0f;
        float lastV = static_cast<float>(height) - 1.0f;
        return NearestInside(u < 0.0f ? 0.0f : (u > lastU ? lastU : u), v < 0.0f ? 0.0f : (v > lastV ? lastV : v));
    }

    /// True when NearestInside may be asked for (u, v).
    bool Holds(float u, float v) const
    {
        return u >= 0.0f && v >= 0.0f && u <= static_cast<float>(width) - 1.0f &&
               v <= static_cast<float>(height) - 1.0f;
    }

    /// The texel nearest to (u, v) in [0, width − 1] × [0, height − 1].
    float NearestInside(float u, float v) const { return texels[IndexOf(NearestTexel(u), NearestTexel(v))]; }

    /// The index of the texel nearest to texel coordinate `u` in [0, side − 1]: truncated through int32_t
    /// (any texture's side fits), which a processor converts in one instruction.
    static int32_t NearestTexel(float u) { return static_cast<int32_t>(u + 0.5f); }

    size_t IndexOf(int32_t i, int32_t j) const { return static_cast<size_t>(j) * width + static_cast<size_t>(i); }
};

/// What a pixel centred on each texel of `scene` reads: the mean of the scene over the pixel's area
/// (a box one pixel wide, sampled at the texels with the end texels half weighted), written into
/// `seen` (the same shape) over `box`; texels beyond the border take its value.
void ThroughPixels(const Texture& scene, Texture& seen, const TexelBox& box);

} // namespace render
} // namespace zslsim
