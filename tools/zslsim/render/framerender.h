// The frames of one stream drawn as the sensor exposes them: the chart (with the frame's faces) seen
// through the camera's true motion, row by row with rolling shutter, over the exposure, with the
// stabiliser's lens shift, defocus and sensor noise.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "render/cameratruth.h"
#include "render/facescene.h"
#include "render/renderedframe.h"
#include "render/texture.h"
#include "scenario/scenario.h"

namespace zslsim
{
namespace render
{

/// Timing: row r of an image of h rows is exposed over [t − exposure, t] with
/// t = qtimer + skew × r / (h − 1): the first row ends at the frame's QTimer time and each later row
/// ends up to the rolling-shutter skew later. The exposure is sampled at K instants spread evenly
/// over it, K per row one more than the instants that keep consecutive ones within half a pixel of
/// image motion (at the image's corner for roll), 2 ... maxSubExposures; 1 for a row whose image
/// stays within a hundredth of a pixel. Each instant reads the texel nearest to where each pixel looks
/// (texels are a quarter pixel, or half a pixel for streams above a megapixel). At each instant the image's turn (true
/// turn less the lens's part, see CameraTruth) is taken against the turn at the middle of the frame's exposure (middle
/// row, middle instant): yaw moves the image along the rows, pitch along the columns, roll turns it about its centre,
/// by the focal length in pixels that the diagonal field of view gives. A frame without exposure is one instant. Not
/// thread safe; the truth must outlive the renderer.
class FrameRenderer
{
public:
    FrameRenderer(const RenderSettings& settings, StreamFormat format, uint32_t width, uint32_t height,
                  CameraTruth& truth);

    /// The frame as the sensor reads it out: motion, defocus from its focus value, noise seeded by the
    /// settings' seed and the frame's seq. Grows the truth to the frame's last row.
    RenderedFrame Render(const FrameSpec& frame);

    /// The same scene and faces motionless, in focus and without noise: what Render would give of a
    /// perfectly still, sharp frame.
    RenderedFrame RenderReference(const FrameSpec& frame);

    double   FocalLengthPx() const { return m_focalPx; }
    uint32_t Bits() const { return m_bits; }

private:
    /// What the pixels see of the chart with the frame's faces.
    const Texture& SceneOf(const FrameSpec& frame);

    /// Sub-exposure instants for the row exposed over [startNs, endNs], given the reference turn.
    uint32_t InstantsOf(double startNs, double endNs, const Angles& reference) const;

    /// Adds the texture as seen at `turn` along row `row` into `accumulator`.
    void AddRow(const Texture& scene, const Angles& turn, uint32_t row, float* pAccumulator) const;

    /// AddRow's texels for a row that stays inside the texture: at u0 + du × col, v0 + dv × col.
    void AddInside(const Texture& scene, float u0, float v0, float du, float dv, float* pAccumulator) const;

    RenderSettings m_settings;
    uint32_t       m_width;
    uint32_t       m_height;
    uint32_t       m_bits;
    double         m_focalPx;
    CameraTruth&   m_truth;
    FaceScene      m_scene;
};

} // namespace render
} // namespace zslsim
