// Eye-openness of a frame's faces from the RAW pixels around the eyes, or from the faces' pose.
#include "eyes.h"

#include <algorithm>
#include <cmath>

namespace framesel
{

// Scores how open the eyes of a frame's faces look, preferring RAW pixels and falling back to head
// pose. Each face is clipped to the image, the band where its eyes should lie is cut out according
// to the orientation, and the local contrast there is averaged over the measurable faces. Pixel
// reads go through a view that reduces the packed formats to 8 bits and answers -1 for what it
// cannot read, so sampling skips such points. The two kinds of score are on different scales, and
// the estimate's kind tells which one was used.
RawView::RawView(const void* pPixels, int32_t width, int32_t height, int32_t rawBit)
{
    if (pPixels == nullptr || width < 1 || height < 1 || width > MaxRawSide || height > MaxRawSide || rawBit < 8 ||
        rawBit > 16)
    {
        return;
    }
    m_pBytes = static_cast<const uint8_t*>(pPixels);
    m_width  = static_cast<uint32_t>(width);
    m_height = static_cast<uint32_t>(height);
    m_rawBit = static_cast<uint32_t>(rawBit);
    // The holder computes the mapped size in 32 bits; a product that wrapped mapped less than the
    // image needs, so the smaller of the two counts.
    uint32_t mapped = (m_width * m_height * 2u * m_rawBit) / 16u;
    // Without a wrap both sizes agree: 4000 × 3000 at 10 bits gives 15,000,000 bytes either way.
    uint64_t exact  = (static_cast<uint64_t>(m_width) * m_height * m_rawBit) / 8u;
    m_bytes         = std::min<uint64_t>(mapped, exact);
    m_valid         = m_bytes > 0;
}

int RawView::High8(uint32_t x, uint32_t y) const
{
    if (!m_valid || x >= m_width || y >= m_height)
    {
        return -1;
    }
    // Rows follow each other without padding, so packed groups are counted from the start of the
    // image, not of the row.
    uint64_t index = static_cast<uint64_t>(y) * m_width + x;
    switch (m_rawBit)
    {
    case 8:
        return ByteAt(index);
    case 10:
        // Four pixels share five bytes, the first four holding the high bits: index 6 reads byte 1
        // * 5 + 2 = 7. The 12 and 14 bit cases work alike with groups of 2 in 3 and 4 in 7.
        return ByteAt(index / 4 * 5 + index % 4);
    case 12:
        return ByteAt(index / 2 * 3 + index % 2);
    case 14:
        return ByteAt(index / 4 * 7 + index % 4);
    case 16:
        // The second byte of a little-endian pair is the high one.
        return ByteAt(index * 2 + 1);
    default:
        break;
    }
    // The remaining depths (9, 11, 13, 15) are read as a continuous stream, lowest bit first. At 9
    // bits, index 3 starts at bit 27: bytes 3 and 4 are joined, shifted right by 3, masked to 9
    // bits and cut to the top 8.
    uint64_t bit   = index * m_rawBit;
    uint32_t value = 0;
    for (uint64_t byte = bit / 8, shift = 0; byte <= (bit + m_rawBit - 1) / 8; byte++, shift += 8)
    {
        int part = ByteAt(byte);
        if (part < 0)
        {
            return -1;
        }
        value |= static_cast<uint32_t>(part) << shift;
    }
    value >>= bit % 8;
    value &= (1u << m_rawBit) - 1u;
    return static_cast<int>(value >> (m_rawBit - 8));
}

namespace
{

struct Box
{
    int64_t left;
    int64_t top;
    int64_t right; ///< exclusive
    int64_t bottom;
};

/// The face's rectangle clipped to the image.
Box Clip(const ZSLFaceRect& rect, const RawView& raw)
{
    Box box{rect.left, rect.top, rect.right, rect.bottom};
    box.left   = std::max<int64_t>(box.left, 0);
    box.top    = std::max<int64_t>(box.top, 0);
    // A rectangle wholly outside the image comes out with right below left or bottom below top;
    // FromPixels drops it by its size check.
    box.right  = std::min<int64_t>(box.right, raw.Width());
    box.bottom = std::min<int64_t>(box.bottom, raw.Height());
    return box;
}

int QuarterTurns(int orientation)
{
    // Rounds to the nearest quarter: 350 gives 4, hence 0, and -90 gives -1, which becomes 3.
    int turns = static_cast<int>(std::lround(orientation / 90.0)) % 4;
    return (turns < 0) ? turns + 4 : turns;
}

/// The part of the face 20 % ... 50 % from its top, the top being where `turns` puts it.
Box EyeBand(const Box& face, int turns)
{
    // For a 100 × 100 face at the origin, 0 turns gives x 10 to 90 and y 20 to 50; 1 turn puts the
    // top at the left edge and gives x 20 to 50 and y 10 to 90.
    int64_t w = face.right - face.left;
    int64_t h = face.bottom - face.top;
    switch (turns)
    {
    case 1:
        return {face.left + w / 5, face.top + h / 10, face.left + w / 2, face.bottom - h / 10};
    case 2:
        return {face.left + w / 10, face.top + h / 2, face.right - w / 10, face.bottom - h / 5};
    case 3:
        return {face.left + w / 2, face.top + h / 10, face.right - w / 5, face.bottom - h / 10};
    default:
        return {face.left + w / 10, face.top + h / 5, face.right - w / 10, face.top + h / 2};
    }
}

/// Even steps so that compared pixels share a Bayer colour; about 32 × 32 points per band.
int64_t StepFor(int64_t extent)
{
    // The minimum of 2 also keeps the sampling loops advancing. An extent of 100 gives 3, made
    // even as 2; 640 gives 20.
    return std::max<int64_t>(2, (extent / 32) & ~static_cast<int64_t>(1));
}

/// The band's contrast, or a negative value when nothing in it could be read.
double BandContrast(const RawView& raw, const Box& band)
{
    double  differences = 0.0;
    double  level       = 0.0;
    int64_t points      = 0;
    int64_t stepX       = StepFor(band.right - band.left);
    int64_t stepY       = StepFor(band.bottom - band.top);
    for (int64_t y = band.top; y < band.bottom; y += stepY)
    {
        for (int64_t x = band.left; x < band.right; x += stepX)
        {
            int here  = raw.High8(static_cast<uint32_t>(x), static_cast<uint32_t>(y));
            // At the right and bottom edges of the image the neighbour falls outside, reads as -1
            // and drops the point.
            int right = raw.High8(static_cast<uint32_t>(x + 2), static_cast<uint32_t>(y));
            int below = raw.High8(static_cast<uint32_t>(x), static_cast<uint32_t>(y + 2));
            if (here < 0 || right < 0 || below < 0)
            {
                continue;
            }
            differences += std::abs(here - right) + std::abs(here - below);
            level += here;
            points++;
        }
    }
    if (points == 0)
    {
        return -1.0;
    }
    // Dividing by brightness makes bright and dim faces comparable; the 16 damps noise in dark
    // bands and rules out a zero divisor. Mean differences of 12 at level 44 give 12 / 60 = 0.2.
    return (differences / points) / (level / points + 16.0);
}

EyeEstimate FromPixels(const RawView& raw, int faces, const ZSLFaceRect* pRects, int orientation)
{
    EyeEstimate estimate;
    if (!raw.Valid() || pRects == nullptr)
    {
        return estimate;
    }
    int    measured = 0;
    double sum      = 0.0;
    for (int i = 0; i < faces; i++)
    {
        Box face = Clip(pRects[i], raw);
        // Unmeasurable faces are left out of the average rather than counted as closed eyes.
        if (face.right - face.left < 8 || face.bottom - face.top < 8)
        {
            continue;
        }
        double contrast = BandContrast(raw, EyeBand(face, QuarterTurns(orientation)));
        if (contrast >= 0.0)
        {
            sum += contrast;
            measured++;
        }
    }
    if (measured > 0)
    {
        estimate.kind  = EyeKind::Pixels;
        estimate.score = sum / measured;
    }
    return estimate;
}

double Frontal(float degrees)
{
    const double kPi = 3.14159265358979323846;
    // Capping at 90 degrees keeps the cosine from going negative, since two negative factors would
    // multiply into a good score. A yaw of 60 with no pitch scores 0.5.
    return std::cos(std::min(90.0, std::fabs(static_cast<double>(degrees))) * kPi / 180.0);
}

EyeEstimate FromPose(int faces, const ZSLFaceAngle* pAngles)
{
    EyeEstimate estimate;
    if (pAngles == nullptr)
    {
        return estimate;
    }
    int    counted = 0;
    double sum     = 0.0;
    for (int i = 0; i < faces; i++)
    {
        // A single NaN would otherwise spoil the sum for every face.
        if (std::isfinite(pAngles[i].pitch) && std::isfinite(pAngles[i].yaw))
        {
            sum += Frontal(pAngles[i].yaw) * Frontal(pAngles[i].pitch);
            counted++;
        }
    }
    if (counted > 0)
    {
        estimate.kind  = EyeKind::Pose;
        estimate.score = sum / counted;
    }
    return estimate;
}

} // namespace

EyeEstimate EstimateEyes(const RawView& raw, int faceCount, const ZSLFaceRect* pRects, const ZSLFaceAngle* pAngles,
                         int orientation)
{
    // A negative count becomes 0; the arrays passed in must hold as many entries as the clamped
    // count.
    int         faces    = std::max(0, std::min(faceCount, static_cast<int>(ZSLMaxFaces)));
    EyeEstimate estimate = FromPixels(raw, faces, pRects, orientation);
    // One face measured from pixels is enough to skip the pose, so the two scales are never mixed
    // in one average.
    return (estimate.kind != EyeKind::None) ? estimate : FromPose(faces, pAngles);
}

} // namespace framesel
