// Faces in the rendered scene: where a frame's faces lie on the stream's image, and their patches
// (head, hair, brows, eyes open or shut, mouth) painted into a texture.
#pragma once

#include <cstdint>
#include <vector>

#include "render/texture.h"
#include "scenario/scenario.h"

namespace zslsim
{
namespace render
{

/// A rectangle in the stream's pixel coordinates.
struct PixelBox
{
    double left   = 0.0;
    double top    = 0.0;
    double right  = 0.0;
    double bottom = 0.0;
};

/// One face as the renderer draws it.
struct FacePatch
{
    PixelBox box;            ///< what the face detector reported, on the stream's image
    double   eyeOpen  = 1.0; ///< 0 shut ... 1 open
    int      quarters = 0;   ///< the face's top points to the image's top (0), left (1), bottom (2), right (3)
};

/// The frame's faces on a width × height stream image. A face's rectangle is on the analysis image:
/// with a "tinysize" and a "crop" it is scaled from the analysis image onto the crop and moved by the
/// crop's corner (where the stack's crop says the analysis image came from), with a "tinysize" alone
/// scaled onto the whole image, with neither taken as it is. The frame's orientation (rounded to a
/// quarter turn, clockwise for display) says where the faces' tops point. Empty boxes are left out.
std::vector<FacePatch> FacePatchesOf(const FrameSpec& frame, uint32_t width, uint32_t height);

/// The two eyes of a face at their widest, left then right along the face.
std::vector<PixelBox> EyeBoxes(const FacePatch& face);

/// Paints the faces over the scene texture, in order.
void PaintFaces(const std::vector<FacePatch>& faces, Texture& scene);

/// The texels a face's patch may change, with room for the pixel's aperture around them.
TexelBox FaceTexels(const FacePatch& face, const Texture& texture);

} // namespace render
} // namespace zslsim
