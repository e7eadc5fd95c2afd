// The reference library's eye-open path: open eyes win among equally steady, equally sharp frames,
// judged from the RAW pixels around the faces or, without pixels, from the faces' pose.
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <ostream>
#include <vector>

#include "framesel/frameseltest.h"
#include "support/casename.h"

#if TBM_FRAMESEL_TESTS
namespace
{
using test::CandidateFrame;

const int32_t kWidth  = 128;
const int32_t kHeight = 96;

/// The face every test image shows, upright or turned.
const ZSLFaceRect kFace = {32, 16, 96, 80};

/// A RAW image in the layouts the library reads (see RawView), sized exactly as the holder maps it so
/// that ASan reports any read past the end.
struct RawImage
{
    int32_t              width;
    int32_t              height;
    int32_t              rawBit;
    std::vector<uint8_t> bytes;

    RawImage(int32_t w, int32_t h, int32_t bits)
        : width(w), height(h), rawBit(bits),
          bytes((static_cast<uint32_t>(w) * static_cast<uint32_t>(h) * 2u * static_cast<uint32_t>(bits)) / 16u)
    {
    }

    /// Stores a pixel whose high 8 bits are `value`; depths below 8 bits hold no picture.
    void Set(int32_t x, int32_t y, uint8_t value)
    {
        if (x < 0 || y < 0 || x >= width || y >= height || rawBit < 8)
        {
            return;
        }
        uint64_t index = static_cast<uint64_t>(y) * width + x;
        switch (rawBit)
        {
        case 8:
            bytes.at(index) = value;
            return;
        case 10:
            bytes.at(index / 4 * 5 + index % 4) = value;
            return;
        case 12:
            bytes.at(index / 2 * 3 + index % 2) = value;
            return;
        case 14:
            bytes.at(index / 4 * 7 + index % 4) = value;
            return;
        case 16:
            bytes.at(index * 2 + 1) = value;
            return;
        default:
            SetBits(index * rawBit, static_cast<uint32_t>(value) << (rawBit - 8));
            return;
        }
    }

private:
    void SetBits(uint64_t bit, uint32_t pixel)
    {
        for (int32_t i = 0; i < rawBit; i++, bit++)
        {
            uint8_t mask = static_cast<uint8_t>(1u << (bit % 8));
            if ((pixel >> i) & 1u)
            {
                bytes.at(bit / 8) |= mask;
            }
            else
            {
                bytes.at(bit / 8) &= static_cast<uint8_t>(~mask);
            }
        }
    }
};

/// Image coordinates of a point of the face given as fractions from the face's own top (`along`)
/// and left (`across`), for a face that `orientation` turned (the face's top at the image's top for
/// 0, left for 90, bottom for 180, right for 270).
void FacePoint(int orientation, double along, double across, int32_t& x, int32_t& y)
{
    double w = kFace.right - kFace.left;
    double h = kFace.bottom - kFace.top;
    switch (((orientation % 360) + 360) % 360)
    {
    case 90:
        x = kFace.left + static_cast<int32_t>(along * w);
        y = kFace.bottom - static_cast<int32_t>(across * h);
        return;
    case 180:
        x = kFace.right - static_cast<int32_t>(across * w);
        y = kFace.bottom - static_cast<int32_t>(along * h);
        return;
    case 270:
        x = kFace.right - static_cast<int32_t>(along * w);
        y = kFace.top + static_cast<int32_t>(across * h);
        return;
    default:
        x = kFace.left + static_cast<int32_t>(across * w);
        y = kFace.top + static_cast<int32_t>(along * h);
        return;
    }
}

/// A grey scene with a flat skin-toned face; open eyes are bright sclera around a dark pupil.
RawImage MakeFaceImage(int32_t rawBit, int orientation, bool eyesOpen, int32_t width = kWidth, int32_t height = kHeight)
{
    RawImage image(width, height, rawBit);
    for (int32_t y = 0; y < height; y++)
    {
        for (int32_t x = 0; x < width; x++)
        {
            bool inFace = x >= kFace.left && x < kFace.right && y >= kFace.top && y < kFace.bottom;
            image.Set(x, y, inFace ? 140 : 60);
        }
    }
    if (!eyesOpen)
    {
        return image;
    }
    for (double across : {0.3, 0.7})
    {
        int32_t cx = 0;
        int32_t cy = 0;
        FacePoint(orientation, 0.35, across, cx, cy);
        for (int32_t dy = -6; dy <= 6; dy++)
        {
            for (int32_t dx = -6; dx <= 6; dx++)
            {
                int32_t r2 = dx * dx + dy * dy;
                if (r2 <= 36)
                {
                    image.Set(cx + dx, cy + dy, (r2 <= 6) ? 20 : 230);
                }
            }
        }
    }
    return image;
}

/// The face blocks as the holder passes them: ten entries each, on the heap so that ASan sees a read
/// past the tenth.
struct FaceBlocks
{
    std::vector<ZSLFaceRect>  rects  = std::vector<ZSLFaceRect>(ZSLMaxFaces);
    std::vector<ZSLFaceAngle> angles = std::vector<ZSLFaceAngle>(ZSLMaxFaces);
};

FaceBlocks OneFace(const ZSLFaceRect& rect = kFace, float yaw = 0.0f, float pitch = 0.0f)
{
    FaceBlocks blocks;
    blocks.rects[0]  = rect;
    blocks.angles[0] = {0, pitch, yaw};
    return blocks;
}

class ReferenceEyesTest : public test::FrameselTest
{
protected:
    void SetUp() override
    {
        FrameselTest::SetUp();
        Install(TBM_FRAMESEL_LIBRARY);
        ASSERT_TRUE(Open());
        m_burst = test::MakeBurst(4, test::SteadyPan(0, 0, 0), {100});
    }

    /// One eye-open call with the holder's work block: 384 zeroed bytes pointing at 128 more. The
    /// image record claims width × height whether or not pixels come with it.
    int EyeOpen(CandidateFrame& frame, int faceCount, FaceBlocks& faces, int orientation, const void* pPixels,
                int32_t width, int32_t height, int32_t rawBit)
    {
        FindsharpframeProcessWithEyeOpenFunc pEyeOpen =
            Entry<FindsharpframeProcessWithEyeOpenFunc>(ZSLFindsharpframeProcessWithEyeOpenName);
        EXPECT_NE(pEyeOpen, nullptr);
        if (pEyeOpen == nullptr)
        {
            return INT32_MIN;
        }
        frame.image.imageW                       = width;
        frame.image.imageH                       = height;
        uint8_t        area[ZSLEyeOpenAreaBytes] = {};
        ZSLEyeOpenWork work                      = {};
        work.pArea                               = area;
        return pEyeOpen(m_handle, ZSLFrameSelectXmlPath, &frame.image, &frame.gyro, &frame.ois,
                        static_cast<int>(m_burst.size()), faceCount, faces.rects.data(), faces.angles.data(),
                        orientation, const_cast<void*>(pPixels), rawBit, 1, &work);
    }

    int EyeOpen(CandidateFrame& frame, int faceCount, FaceBlocks& faces, int orientation, RawImage& image)
    {
        return EyeOpen(frame, faceCount, faces, orientation, image.bytes.data(), image.width, image.height,
                       image.rawBit);
    }

    /// Without an image, as the holder calls for a frame it could not fetch.
    int EyeOpen(CandidateFrame& frame, FaceBlocks& faces) { return EyeOpen(frame, 1, faces, 0, nullptr, 0, 0, 12); }

    std::vector<CandidateFrame> m_burst;
};

struct PixelCase
{
    const char* what;
    int32_t     rawBit;
    int         drawnOrientation; ///< how the face is turned in the image
    int         toldOrientation;  ///< what the call says
    int         openIndex;        ///< the frame with open eyes
    int         expectedIndex;
};

void PrintTo(const PixelCase& value, std::ostream* pOut)
{
    *pOut << value.what;
}

class EyePixelsTest : public ReferenceEyesTest, public ::testing::WithParamInterface<PixelCase>
{
};

TEST_P(EyePixelsTest, OpenEyesWinAmongEqualFrames)
{
    const PixelCase&      param = GetParam();
    std::vector<RawImage> images;
    for (size_t i = 0; i < m_burst.size(); i++)
    {
        images.push_back(MakeFaceImage(param.rawBit, param.drawnOrientation, static_cast<int>(i) == param.openIndex));
    }
    int answer = 0;
    for (size_t i = 0; i < m_burst.size(); i++)
    {
        FaceBlocks faces = OneFace();
        answer           = EyeOpen(m_burst[i], 1, faces, param.toldOrientation, images[i]);
    }
    EXPECT_EQ(answer, m_burst[static_cast<size_t>(param.expectedIndex)].image.frameNo) << param.what;
}

INSTANTIATE_TEST_SUITE_P(
    Layouts, EyePixelsTest,
    ::testing::Values(PixelCase{"RAW10 upright", 10, 0, 0, 2, 2}, PixelCase{"RAW8", 8, 0, 0, 1, 1},
                      PixelCase{"RAW12", 12, 0, 0, 3, 3}, PixelCase{"RAW14", 14, 0, 0, 2, 2},
                      PixelCase{"RAW16", 16, 0, 0, 1, 1}, PixelCase{"11 bit stream", 11, 0, 0, 3, 3},
                      PixelCase{"turned 90", 10, 90, 90, 2, 2}, PixelCase{"upside down", 10, 180, 180, 1, 1},
                      PixelCase{"turned 270", 12, 270, 270, 3, 3}, PixelCase{"minus 90 is 270", 10, 270, -90, 2, 2},
                      PixelCase{"eyes outside the band the orientation names", 10, 0, 180, 2, 0}),
    [](const ::testing::TestParamInfo<PixelCase>& caseInfo) { return test::CaseName(caseInfo.param.what); });

TEST_F(ReferenceEyesTest, WithoutPixelsTheFaceMostTurnedTowardsTheCameraWins)
{
    const float kYaw[]   = {60.0f, 5.0f, 0.0f, 45.0f};
    const float kPitch[] = {0.0f, 30.0f, 10.0f, 0.0f};
    int         answer   = 0;
    for (size_t i = 0; i < m_burst.size(); i++)
    {
        FaceBlocks faces = OneFace(kFace, kYaw[i], kPitch[i]);
        answer           = EyeOpen(m_burst[i], faces);
    }
    EXPECT_EQ(answer, m_burst[2].image.frameNo);
}

TEST_F(ReferenceEyesTest, SteadinessStillOutweighsEyes)
{
    // Open eyes in a frame that shakes hard do not beat closed eyes in a still one.
    test::FrameTiming later;
    later.frameStampUs = test::FrameTiming().frameStampUs + test::FramePeriodUs;
    m_burst            = test::MakeBurst(2, test::SteadyPan(0, 0, 0), {100});
    m_burst[1]         = test::MakeCandidate(-1, later, 100.0f, test::SteadyPan(0.3f, 0.3f, 0));
    RawImage   closed  = MakeFaceImage(10, 0, false);
    RawImage   open    = MakeFaceImage(10, 0, true);
    FaceBlocks faces   = OneFace();
    EyeOpen(m_burst[0], 1, faces, 0, closed);
    EXPECT_EQ(EyeOpen(m_burst[1], 1, faces, 0, open), m_burst[0].image.frameNo);
}

/// A closed-eyes frame against an open-eyes one, the closed one ahead on something else.
struct ClosedCase
{
    const char* what;
    bool        closedFirst;
    float       closedFocus; ///< the open frame has 100
    float       closedPan;   ///< rad/s of pitch during the closed frame; the open one pans at 0.01
};

void PrintTo(const ClosedCase& value, std::ostream* pOut)
{
    *pOut << value.what;
}

class ClosedEyesTest : public ReferenceEyesTest, public ::testing::WithParamInterface<ClosedCase>
{
};

TEST_P(ClosedEyesTest, ClosedEyesRankTheFaceFrameLower)
{
    // Two candidates, scored oldest first; the closed-eyes one is the older or the newer of them.
    const ClosedCase& param       = GetParam();
    size_t            closedIndex = param.closedFirst ? 0 : 1;
    size_t            openIndex   = 1 - closedIndex;
    m_burst                       = test::MakeBurst(2, test::SteadyPan(0, 0, 0), {100});
    for (size_t i = 0; i < 2; i++)
    {
        test::FrameTiming timing;
        timing.frameStampUs += static_cast<int64_t>(i) * test::FramePeriodUs;
        bool closed = i == closedIndex;
        m_burst[i]  = test::MakeCandidate(m_burst[i].image.frameNo, timing, closed ? param.closedFocus : 100.0f,
                                          test::SteadyPan(closed ? param.closedPan : 0.01f, 0, 0));
    }
    RawImage closedImage = MakeFaceImage(10, 0, false);
    RawImage openImage   = MakeFaceImage(10, 0, true);
    int      answer      = 0;
    for (size_t i = 0; i < 2; i++)
    {
        FaceBlocks faces = OneFace();
        answer           = EyeOpen(m_burst[i], 1, faces, 0, i == closedIndex ? closedImage : openImage);
    }
    EXPECT_EQ(answer, m_burst[openIndex].image.frameNo) << param.what;
}

INSTANTIATE_TEST_SUITE_P(Frames, ClosedEyesTest,
                         ::testing::Values(ClosedCase{"closed eyes first, otherwise equal", true, 100.0f, 0.01f},
                                           ClosedCase{"closed eyes last, otherwise equal", false, 100.0f, 0.01f},
                                           ClosedCase{"closed eyes in sharper focus", true, 120.0f, 0.01f},
                                           ClosedCase{"closed eyes a little steadier", false, 100.0f, 0.0f}),
                         [](const ::testing::TestParamInfo<ClosedCase>& caseInfo)
                         { return test::CaseName(caseInfo.param.what); });

struct BoundsCase
{
    const char* what;
    ZSLFaceRect rect;
    int         faceCount;
    int32_t     width;
    int32_t     height;
    int32_t     rawBit;
    bool        withPixels;
    int         expectedIndex;
};

void PrintTo(const BoundsCase& value, std::ostream* pOut)
{
    *pOut << value.what;
}

class EyeBoundsTest : public ReferenceEyesTest, public ::testing::WithParamInterface<BoundsCase>
{
};

TEST_P(EyeBoundsTest, OddFacesAndImagesStayInsideTheBuffers)
{
    const BoundsCase&     param = GetParam();
    std::vector<RawImage> images;
    for (size_t i = 0; i < m_burst.size(); i++)
    {
        images.push_back(MakeFaceImage(param.rawBit, 0, i == 1, param.width, param.height));
    }
    int answer = 0;
    for (size_t i = 0; i < m_burst.size(); i++)
    {
        FaceBlocks faces;
        for (ZSLFaceRect& rect : faces.rects)
        {
            rect = param.rect;
        }
        // Without pixels the record still claims an image: the library must not go looking for it.
        answer = EyeOpen(m_burst[i], param.faceCount, faces, 0, param.withPixels ? images[i].bytes.data() : nullptr,
                         param.width, param.height, param.rawBit);
    }
    EXPECT_EQ(answer, m_burst[static_cast<size_t>(param.expectedIndex)].image.frameNo) << param.what;
}

INSTANTIATE_TEST_SUITE_P(
    Bounds, EyeBoundsTest,
    ::testing::Values(
        BoundsCase{"face over the bottom right corner", {100, 70, 400, 400}, 1, kWidth, kHeight, 10, true, 0},
        BoundsCase{"face outside the image", {500, 500, 600, 600}, 1, kWidth, kHeight, 10, true, 0},
        BoundsCase{"inverted rectangle", {96, 80, 32, 16}, 1, kWidth, kHeight, 10, true, 0},
        BoundsCase{
            "extreme coordinates", {INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX}, 1, kWidth, kHeight, 10, true, 1},
        BoundsCase{"face count above the block", {32, 16, 96, 80}, 50, kWidth, kHeight, 12, true, 1},
        BoundsCase{"negative face count", {32, 16, 96, 80}, -3, kWidth, kHeight, 10, true, 0},
        BoundsCase{"odd image size", {0, 0, 37, 23}, 1, 37, 23, 10, true, 0},
        BoundsCase{"tiny image", {0, 0, 3, 2}, 1, 3, 2, 14, true, 0},
        BoundsCase{"depth too small for the pixel reader", {32, 16, 96, 80}, 1, kWidth, kHeight, 4, true, 0},
        BoundsCase{"image size without pixels", {32, 16, 96, 80}, 1, kWidth, kHeight, 10, false, 0}),
    [](const ::testing::TestParamInfo<BoundsCase>& caseInfo) { return test::CaseName(caseInfo.param.what); });

} // namespace
#endif
