// Faces in the rendered scene: placement from the frame's face records, and their patches.
#include "render/facepatch.h"

#include <algorithm>
#include <cmath>

namespace zslsim
{
namespace render
{
namespace
{
constexpr double kSkin    = 0.62;
constexpr double kHair    = 0.15;
constexpr double kFeature = 0.25; ///< brows, lash line, mouth
constexpr double kSclera  = 0.90;
constexpr double kIris    = 0.08;

/// Eye centres and sizes as fractions of the face: across (a) and down from its top (b).
constexpr double kEyeA[2]   = {0.32, 0.68};
constexpr double kEyeB      = 0.40;
constexpr double kEyeHalfA  = 0.11;
constexpr double kEyeHalfB  = 0.06;
constexpr double kIrisShare = 0.75; ///< iris radius over the open eye's half height

double Coverage(double d)
{
    return std::clamp(0.5 - d, 0.0, 1.0);
}

double Blend(double outside, double inside, double coverage)
{
    return outside + (inside - outside) * coverage;
}

/// Approximate distance (pixels) to an ellipse of radii (ra, rb) centred at the origin.
double EllipseDistance(double p, double q, double ra, double rb)
{
    if (ra <= 0.0 || rb <= 0.0)
    {
        return 1e9;
    }
    return (std::sqrt(p * p / (ra * ra) + q * q / (rb * rb)) - 1.0) * std::min(ra, rb);
}

/// A point of a face in its own frame: p across and q down from its top, in pixels, and its size.
struct FacePoint
{
    double p;
    double q;
    double across; ///< the face's size across, pixels
    double down;   ///< its size from top to chin
};

FacePoint ToFace(const FacePatch& face, double x, double y)
{
    const PixelBox& b = face.box;
    double          w = b.right - b.left;
    double          h = b.bottom - b.top;
    switch (face.quarters)
    {
    case 1:
        return {y - b.top, x - b.left, h, w};
    case 2:
        return {b.right - x, b.bottom - y, w, h};
    case 3:
        return {b.bottom - y, b.right - x, h, w};
    default:
        return {x - b.left, y - b.top, w, h};
    }
}

/// The box of the face-frame rectangle [a0, a1] × [b0, b1] (fractions) on the image.
PixelBox ToImage(const FacePatch& face, double a0, double b0, double a1, double b1)
{
    const PixelBox& b = face.box;
    double          w = b.right - b.left;
    double          h = b.bottom - b.top;
    switch (face.quarters)
    {
    case 1:
        return {b.left + b0 * w, b.top + a0 * h, b.left + b1 * w, b.top + a1 * h};
    case 2:
        return {b.right - a1 * w, b.bottom - b1 * h, b.right - a0 * w, b.bottom - b0 * h};
    case 3:
        return {b.right - b1 * w, b.bottom - a1 * h, b.right - b0 * w, b.bottom - a0 * h};
    default:
        return {b.left + a0 * w, b.top + b0 * h, b.left + a1 * w, b.top + b1 * h};
    }
}

double Eye(const FacePoint& f, double eyeA, double eyeOpen, double value)
{
    double p  = f.p - eyeA * f.across;
    double q  = f.q - kEyeB * f.down;
    double ra = kEyeHalfA * f.across;
    double rb = kEyeHalfB * f.down;
    if (std::fabs(p) > ra + 1.0 || std::fabs(q) > rb + 1.0)
    {
        return value;
    }
    // The lash line stays when the lids meet; the opening between them shows sclera and iris.
    value          = Blend(value, kFeature, Coverage(std::max(std::fabs(q) - 0.6, std::fabs(p) - ra)));
    double opening = Coverage(EllipseDistance(p, q, ra, rb * eyeOpen));
    if (opening > 0.0)
    {
        double iris = Blend(kSclera, kIris, Coverage(std::sqrt(p * p + q * q) - kIrisShare * rb));
        value       = Blend(value, iris, opening);
    }
    return value;
}

/// A bar across the face from a0 to a1 at depth b0 ... b1 (fractions).
double Bar(const FacePoint& f, double a0, double a1, double b0, double b1, double value)
{
    double d =
        std::max(std::max(a0 * f.across - f.p, f.p - a1 * f.across), std::max(b0 * f.down - f.q, f.q - b1 * f.down));
    return Blend(value, kFeature, Coverage(d));
}

double FaceValue(const FacePatch& face, const FacePoint& f)
{
    double value = Blend(kSkin, kHair, Coverage(f.q - 0.18 * f.down));
    value        = Bar(f, 0.20, 0.42, 0.27, 0.30, value);
    value        = Bar(f, 0.58, 0.80, 0.27, 0.30, value);
    value        = Eye(f, kEyeA[0], face.eyeOpen, value);
    value        = Eye(f, kEyeA[1], face.eyeOpen, value);
    return Bar(f, 0.35, 0.65, 0.72, 0.75, value);
}

void PaintFace(const FacePatch& face, Texture& texture)
{
    const PixelBox& b   = face.box;
    TexelBox        box = texture.Covering(b.left, b.top, b.right, b.bottom, 1.0);
    for (int64_t j = box.j0; j <= box.j1; j++)
    {
        double y = texture.X(j);
        for (int64_t i = box.i0; i <= box.i1; i++)
        {
            FacePoint f = ToFace(face, texture.X(i), y);
            double    head =
                Coverage(EllipseDistance(f.p - 0.5 * f.across, f.q - 0.5 * f.down, 0.5 * f.across, 0.5 * f.down));
            if (head > 0.0)
            {
                float& texel = texture.At(i, j);
                texel        = static_cast<float>(Blend(texel, FaceValue(face, f), head));
            }
        }
    }
}

int QuarterTurns(const FrameSpec& frame)
{
    int degrees = frame.orientation.value_or(0);
    int turns   = static_cast<int>(std::lround(static_cast<double>(degrees) / 90.0)) % 4;
    return turns < 0 ? turns + 4 : turns;
}
} // namespace

std::vector<FacePatch> FacePatchesOf(const FrameSpec& frame, uint32_t width, uint32_t height)
{
    double sx = 1.0;
    double sy = 1.0;
    double ox = 0.0;
    double oy = 0.0;
    if (frame.tinySize && frame.tinySize->first > 0 && frame.tinySize->second > 0)
    {
        double toW = frame.crop ? (*frame.crop)[2] : static_cast<double>(width);
        double toH = frame.crop ? (*frame.crop)[3] : static_cast<double>(height);
        sx         = toW / frame.tinySize->first;
        sy         = toH / frame.tinySize->second;
        ox         = frame.crop ? (*frame.crop)[0] : 0.0;
        oy         = frame.crop ? (*frame.crop)[1] : 0.0;
    }
    std::vector<FacePatch> patches;
    for (const Face& face : frame.faces)
    {
        FacePatch patch;
        patch.box = {ox + face.rect[0] * sx, oy + face.rect[1] * sy, ox + face.rect[2] * sx, oy + face.rect[3] * sy};
        patch.eyeOpen  = std::clamp(static_cast<double>(face.eyeOpen), 0.0, 1.0);
        patch.quarters = QuarterTurns(frame);
        if (patch.box.right > patch.box.left && patch.box.bottom > patch.box.top)
        {
            patches.push_back(patch);
        }
    }
    return patches;
}

std::vector<PixelBox> EyeBoxes(const FacePatch& face)
{
    std::vector<PixelBox> boxes;
    for (double eyeA : kEyeA)
    {
        boxes.push_back(ToImage(face, eyeA - kEyeHalfA, kEyeB - kEyeHalfB, eyeA + kEyeHalfA, kEyeB + kEyeHalfB));
    }
    return boxes;
}

void PaintFaces(const std::vector<FacePatch>& faces, Texture& scene)
{
    for (const FacePatch& face : faces)
    {
        PaintFace(face, scene);
    }
}

TexelBox FaceTexels(const FacePatch& face, const Texture& texture)
{
    return texture.Covering(face.box.left, face.box.top, face.box.right, face.box.bottom, 2.0);
}

} // namespace render
} // namespace zslsim
