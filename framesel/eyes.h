// How open the eyes of a frame's faces look: a contrast measure on the RAW pixels, or the faces' pose.
#pragma once

#include <cstdint>

#include "algo/zslframeselect.h"

namespace framesel
{

enum class EyeKind
{
    None,   ///< nothing to judge by
    Pose,   ///< from the face angles only
    Pixels, ///< from the RAW pixels around the eyes
};

/// Scores are comparable only between estimates of the same kind; larger is better.
struct EyeEstimate
{
    EyeKind kind  = EyeKind::None;
    double  score = 0.0;
};

/// Read-only view of a mapped RAW image of width × height pixels of rawBit bits, rows packed back to
/// back. The buffer is taken to hold (width × height × 2 × rawBit) / 16 bytes computed in unsigned
/// 32-bit arithmetic, as the holder maps it (or the exact bit count, when smaller); nothing beyond is
/// read. Layouts by rawBit: 8 one byte per pixel; 10, 12 and 14 the MIPI packings (4 pixels in 5
/// bytes, 2 in 3, 4 in 7, the high 8 bits of each pixel first); 16 little-endian 16-bit words; other
/// depths from 9 to 15 a plain little-endian bit stream.
class RawView
{
public:
    RawView(const void* pPixels, int32_t width, int32_t height, int32_t rawBit);

    /// False for a null buffer, a size outside 1 ... MaxRawSide, or a depth outside 8 ... 16.
    bool Valid() const { return m_valid; }

    uint32_t Width() const { return m_width; }
    uint32_t Height() const { return m_height; }

    /// The pixel's high 8 bits; -1 outside the image or the buffer.
    int High8(uint32_t x, uint32_t y) const;

    static constexpr int32_t MaxRawSide = 32768;

private:
    int ByteAt(uint64_t offset) const { return (offset < m_bytes) ? m_pBytes[offset] : -1; }

    const uint8_t* m_pBytes = nullptr;
    uint32_t       m_width  = 0;
    uint32_t       m_height = 0;
    uint32_t       m_rawBit = 0;
    uint64_t       m_bytes  = 0;
    bool           m_valid  = false;
};

/// The eye estimate of a frame with `faceCount` faces (clamped to 0 ... ZSLMaxFaces).
/// With a valid RAW view, each face whose rectangle keeps at least 8 × 8 pixels inside the image is
/// measured: the mean absolute difference between same-colour neighbours (two pixels apart, so the
/// Bayer pattern cancels) over the face's eye band, divided by the band's mean level plus 16. Open
/// eyes put dark pupils against bright sclera there; closed lids are as flat as skin. The eye band is
/// 20 % ... 50 % of the face measured from its top, which `orientation` (degrees the image is turned
/// clockwise for display, rounded to a quarter turn) places at the image's top (0), left (90),
/// bottom (180) or right (270) edge. The frame's score is the mean over the measured faces.
/// Without pixels, or when no face could be measured, the score is the mean of
/// cos(yaw) · cos(pitch) over the faces (angles clamped to ±90°): a face turned away hides its eyes.
EyeEstimate EstimateEyes(const RawView& raw, int faceCount, const ZSLFaceRect* pRects, const ZSLFaceAngle* pAngles,
                         int orientation);

} // namespace framesel
