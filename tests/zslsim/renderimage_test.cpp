// The rendered image itself: rolling shutter shears under a yaw, faces' eyes open and shut where the
// eyes are, faces land where the stack's face records put them, the same seed gives the same bytes,
// and defocus follows the focus value.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ostream>
#include <string>
#include <vector>

#include "render/defocus.h"
#include "render/facepatch.h"
#include "render/rawpacking.h"
#include "renderfixture.h"
#include "support/casename.h"

namespace
{
using rendertest::kHeight;
using rendertest::kMs;
using rendertest::kWidth;
using rendertest::Shot;
using rendertest::Steady;
using zslsim::render::FacePatch;
using zslsim::render::PixelBox;
using zslsim::render::RenderedFrame;

// Compares each frame pixel at x with the reference pixel at x + shift, over rows first to last
// inclusive. A small sum for a positive shift therefore means that the content sits that many
// pixels further left in the frame.
double SquaredDifference(const RenderedFrame& frame, const RenderedFrame& reference, uint32_t first, uint32_t last,
                         int shift)
{
    // Must be at least RowShift's kReach. With 8 against a reach of 6, x + shift stays between 2
    // and width - 3, so no read leaves its row.
    constexpr int kEdge = 8;
    double        sum   = 0.0;
    for (uint32_t row = first; row <= last; row++)
    {
        for (int x = kEdge; x < static_cast<int>(frame.width) - kEdge; x++)
        {
            double d = static_cast<double>(frame.pixels[row * frame.width + x]) -
                       reference.pixels[row * reference.width + static_cast<uint32_t>(x + shift)];
            sum += d * d;
        }
    }
    return sum;
}

/// How far (pixels) rows [first, last] of `frame` show the reference's content moved left: the
/// whole-pixel shift of least squared difference, refined by a parabola through its neighbours.
double RowShift(const RenderedFrame& frame, const RenderedFrame& reference, uint32_t first, uint32_t last)
{
    // Tries the 13 shifts from -6 to 6; a larger displacement can't be measured.
    constexpr int       kReach = 6;
    std::vector<double> ssd;
    for (int shift = -kReach; shift <= kReach; shift++)
    {
        ssd.push_back(SquaredDifference(frame, reference, first, last, shift));
    }
    // The search leaves out both end entries so that the parabola below has a neighbour on each
    // side of the best one.
    size_t best = 1;
    for (size_t i = 1; i + 1 < ssd.size(); i++)
    {
        best = ssd[i] < ssd[best] ? i : best;
    }
    // The second difference of the three sums. If it isn't positive there is no minimum to refine,
    // and the division is skipped. Sums of 4, 1 and 2 give a curve of 4 and a refinement of 0.5 *
    // (4 - 2) / 4 = 0.25 pixels towards the smaller neighbour.
    double curve = ssd[best - 1] - 2.0 * ssd[best] + ssd[best + 1];
    double fine  = curve > 0.0 ? 0.5 * (ssd[best - 1] - ssd[best + 1]) / curve : 0.0;
    // Index 6 stands for shift 0. The cast comes first because subtracting in size_t would wrap
    // for negative shifts.
    return static_cast<double>(best) - kReach + fine;
}

struct ShearCase
{
    std::string name;
    int64_t     skewNs;
};

// GoogleTest finds this overload through the argument's namespace and prints the name when a case
// fails.
void PrintTo(const ShearCase& shearCase, std::ostream* pStream)
{
    *pStream << shearCase.name;
}

class RollingShutterTest : public ::testing::TestWithParam<ShearCase>
{
};

TEST_P(RollingShutterTest, YawDuringReadoutShiftsLaterRowsFurther)
{
    // 1 rad/s of yaw with a 1 ms exposure: each row is nearly sharp, but rows read later have turned
    // further: vertical edges lean by focal length × rate × the time between the rows.
    constexpr double   kYaw = 1.0;
    // Two bands of ten rows, 8 to 17 and 78 to 87, each 8 rows away from the image's edge.
    constexpr uint32_t kTop = 8;
    constexpr uint32_t kBot = kHeight - 18;
    Shot               shot;
    shot.rate = Steady(0.0, kYaw, 0.0);
    shot.Exposure(1 * kMs).Skew(GetParam().skewNs);
    RenderedFrame frame     = rendertest::Render(shot);
    RenderedFrame reference = rendertest::Reference(shot);

    // Taking the difference of the two bands cancels any sideways shift that both share, leaving
    // only the lean.
    double lean = RowShift(frame, reference, kBot, kBot + 9) - RowShift(frame, reference, kTop, kTop + 9);
    // The skew spans the kHeight - 1 steps from the first row to the last, so bands 70 rows apart
    // are 70/95 of it apart in time.
    double rows = static_cast<double>(kBot - kTop) / (kHeight - 1);
    // With a focal length of about 95.3 pixels, a 30 ms readout gives 95.3 * 0.03 * 70/95, about
    // 2.1 pixels, and 10 ms about 0.7.
    double want = rendertest::FocalPx() * kYaw * static_cast<double>(GetParam().skewNs) * 1e-9 * rows;
    // The fixed 0.1 pixel keeps the tolerance above zero for the global shutter, where the
    // expected lean is 0.
    EXPECT_NEAR(lean, want, 0.15 * want + 0.1) << "rows " << kTop << " and " << kBot;
}

INSTANTIATE_TEST_SUITE_P(Skews, RollingShutterTest,
                         ::testing::Values(ShearCase{"global shutter", 0}, ShearCase{"10 ms readout", 10 * kMs},
                                           ShearCase{"30 ms readout", 30 * kMs}),
                         [](const ::testing::TestParamInfo<ShearCase>& caseInfo)
                         { return test::CaseName(caseInfo.param.name); });

// A plain TEST may share this suite name because the parameterized cases are registered as
// "Skews/RollingShutterTest".
TEST(RollingShutterTest, PitchDuringReadoutLeavesTheRowsInPlaceSideways)
{
    Shot shot;
    shot.rate = Steady(1.0, 0.0, 0.0);
    shot.Exposure(1 * kMs).Skew(30 * kMs);
    RenderedFrame frame     = rendertest::Render(shot);
    RenderedFrame reference = rendertest::Reference(shot);
    // Pitch moves rows along the columns; the top band is still where the reference has it sideways.
    EXPECT_NEAR(RowShift(frame, reference, 30, 39), 0.0, 0.1);
    // Shows that the pitch did reach the image; a renderer that ignored the motion would pass the
    // sideways check too.
    EXPECT_NE(frame.pixels, reference.pixels);
}

// Takes the corners as given, without ordering them, so that a test can also build an empty or
// inverted rectangle.
zslsim::Face FaceAt(int32_t left, int32_t top, int32_t right, int32_t bottom, float eyeOpen)
{
    zslsim::Face face;
    face.rect[0] = left;
    face.rect[1] = top;
    face.rect[2] = right;
    face.rect[3] = bottom;
    face.eyeOpen = eyeOpen;
    return face;
}

// The edges count as inside, and pad widens the box by that many pixels on every side.
bool Inside(const PixelBox& box, double x, double y, double pad)
{
    return x >= box.left - pad && x <= box.right + pad && y >= box.top - pad && y <= box.bottom + pad;
}

// The parameter is the frame's orientation in degrees.
class EyesTest : public ::testing::TestWithParam<int>
{
};

TEST_P(EyesTest, OpenAndShutEyesDifferOnlyWhereTheEyesAre)
{
    Shot open;
    open.frame.orientation      = GetParam();
    open.frame.faces            = {FaceAt(34, 18, 94, 78, 1.0f)};
    // A copy, so the two shots differ in the eye opening alone. Noise is off in a default Shot, so
    // any difference between the images comes from the eyes.
    Shot shut                   = open;
    shut.frame.faces[0].eyeOpen = 0.0f;
    RenderedFrame a             = rendertest::Render(open);
    RenderedFrame b             = rendertest::Render(shut);

    std::vector<FacePatch> faces = zslsim::render::FacePatchesOf(open.frame, kWidth, kHeight);
    ASSERT_EQ(faces.size(), 1u);
    std::vector<PixelBox> eyes = zslsim::render::EyeBoxes(faces[0]);
    // ASSERT, because both boxes are indexed below.
    ASSERT_EQ(eyes.size(), 2u);
    double inEyes  = 0.0;
    double total   = 0.0;
    double eyeArea = 0.0;
    for (uint32_t y = 0; y < kHeight; y++)
    {
        for (uint32_t x = 0; x < kWidth; x++)
        {
            double d =
                std::abs(static_cast<int>(a.pixels[y * kWidth + x]) - static_cast<int>(b.pixels[y * kWidth + x]));
            // One pixel of margin counts the soft border of an eye as part of it.
            bool eye = Inside(eyes[0], x, y, 1.0) || Inside(eyes[1], x, y, 1.0);
            total += d;
            inEyes += eye ? d : 0.0;
            eyeArea += eye ? 1.0 : 0.0;
            // Beyond two pixels around the face the images must match exactly; between the eyes
            // and that border a small difference is allowed, limited by the 95% check below.
            if (!Inside(faces[0].box, x, y, 2.0))
            {
                ASSERT_EQ(d, 0.0) << "outside the face at " << x << ", " << y;
            }
        }
    }
    EXPECT_GT(inEyes / eyeArea, 40.0) << "open and shut eyes must look plainly different (DN per pixel)";
    EXPECT_GT(inEyes, 0.95 * total) << "the difference must lie at the eyes";
}

INSTANTIATE_TEST_SUITE_P(Orientations, EyesTest, ::testing::Values(0, 90, 180, 270),
                         [](const ::testing::TestParamInfo<int>& caseInfo)
                         { return "degrees" + std::to_string(caseInfo.param); });

TEST(EyesTest, EyesOpenWiderShowMoreOfThem)
{
    // The open eye shows bright sclera around a dark iris against the skin: its spread of values grows
    // with the opening.
    auto spread = [](float eyeOpen)
    {
        Shot shot;
        shot.frame.faces               = {FaceAt(34, 18, 94, 78, eyeOpen)};
        RenderedFrame          frame   = rendertest::Render(shot);
        std::vector<FacePatch> faces   = zslsim::render::FacePatchesOf(shot.frame, kWidth, kHeight);
        // Only the first eye is measured; its box follows from the rectangle, which is the same
        // for all three openings.
        PixelBox               eye     = zslsim::render::EyeBoxes(faces[0])[0];
        double                 sum     = 0.0;
        double                 squares = 0.0;
        double                 count   = 0.0;
        for (uint32_t y = static_cast<uint32_t>(eye.top); y <= static_cast<uint32_t>(eye.bottom); y++)
        {
            for (uint32_t x = static_cast<uint32_t>(eye.left); x <= static_cast<uint32_t>(eye.right); x++)
            {
                double v = frame.pixels[y * kWidth + x];
                sum += v;
                squares += v * v;
                count += 1.0;
            }
        }
        // The standard deviation, as the root of the mean square minus the squared mean: values
        // 100 and 300 give sqrt(50000 - 40000) = 100.
        return std::sqrt(squares / count - (sum / count) * (sum / count));
    };
    double shut = spread(0.0f);
    double half = spread(0.5f);
    double open = spread(1.0f);
    EXPECT_LT(shut, half);
    EXPECT_LT(half, open);
}

// One set of optional frame records with the face box and rotation expected from them. An absent
// record is itself a case: without a tiny size the rectangle is taken as stream pixels, and
// without an orientation the face isn't turned.
struct PlacementCase
{
    std::string                                name;
    std::optional<std::pair<int32_t, int32_t>> tiny;
    std::optional<std::array<int32_t, 4>>      crop;
    std::optional<int32_t>                     orientation;
    PixelBox                                   box;
    // Clockwise or not, the orientation is reduced to 0 to 3 steps of 90 degrees: 180 gives 2, and
    // -90 wraps round to 3.
    int                                        quarters;
};

void PrintTo(const PlacementCase& placement, std::ostream* pStream)
{
    *pStream << placement.name;
}

class FacePlacementTest : public ::testing::TestWithParam<PlacementCase>
{
};

TEST_P(FacePlacementTest, FaceLiesWhereTheStacksRecordsPutIt)
{
    const PlacementCase& param = GetParam();
    zslsim::FrameSpec    frame;
    frame.tinySize               = param.tiny;
    frame.crop                   = param.crop;
    frame.orientation            = param.orientation;
    frame.faces                  = {FaceAt(10, 20, 50, 60, 1.0f)};
    // For a 4000 x 3000 stream, a 400 x 300 tiny image scales the face by 10, and the crop's
    // origin is added after scaling: left is 10 * 10 + 8 = 108 and top is 20 * 10 + 6 = 206.
    std::vector<FacePatch> faces = zslsim::render::FacePatchesOf(frame, 4000, 3000);
    ASSERT_EQ(faces.size(), 1u);
    EXPECT_DOUBLE_EQ(faces[0].box.left, param.box.left);
    EXPECT_DOUBLE_EQ(faces[0].box.top, param.box.top);
    EXPECT_DOUBLE_EQ(faces[0].box.right, param.box.right);
    EXPECT_DOUBLE_EQ(faces[0].box.bottom, param.box.bottom);
    EXPECT_EQ(faces[0].quarters, param.quarters);
}

INSTANTIATE_TEST_SUITE_P(
    Records, FacePlacementTest,
    ::testing::Values(
        PlacementCase{"tiny image and crop", std::make_pair(400, 300), std::array<int32_t, 4>{8, 6, 4000, 3000},
                      std::nullopt, PixelBox{108, 206, 508, 606}, 0},
        PlacementCase{"tiny image alone", std::make_pair(400, 300), std::nullopt, 90, PixelBox{100, 200, 500, 600}, 1},
        PlacementCase{"stream coordinates", std::nullopt, std::nullopt, -90, PixelBox{10, 20, 50, 60}, 3},
        PlacementCase{"upside down", std::nullopt, std::nullopt, 180, PixelBox{10, 20, 50, 60}, 2}),
    [](const ::testing::TestParamInfo<PlacementCase>& caseInfo) { return test::CaseName(caseInfo.param.name); });

// The first rectangle has no width, the second has its bottom above its top. Both are left out of
// the list rather than drawn or reordered.
TEST(FacePlacementTest, EmptyRectanglesDrawNoFace)
{
    zslsim::FrameSpec frame;
    frame.faces = {FaceAt(50, 20, 50, 60, 1.0f), FaceAt(10, 60, 50, 20, 1.0f)};
    EXPECT_TRUE(zslsim::render::FacePatchesOf(frame, 128, 96).empty());
}

/// A shot with everything that draws random numbers: motion, OIS jitter, sensor noise.
Shot Busy()
{
    Shot shot;
    // The rate depends on the time alone, so two calls of Busy describe the same motion.
    shot.rate = [](uint64_t t)
    {
        double s = static_cast<double>(t) * 1e-9;
        return zslsim::Rate{0.3 * std::sin(20.0 * s), 0.4 * std::cos(17.0 * s), 0.1};
    };
    // The jitter has to be on here for the case that changes ois.seed to have something to act on;
    // likewise Noisy for the render seed.
    shot.ois.enabled  = true;
    shot.ois.jitterUm = 2.0;
    shot.Exposure(15 * kMs).Skew(8 * kMs).Noisy();
    return shot;
}

// Starts from zeroed bytes, so two buffers can differ only in what PackRaw wrote. The 12288 pixels
// of a RAW10 shot fill 15360 bytes with no partial group.
std::vector<uint8_t> Packed(const RenderedFrame& frame)
{
    std::vector<uint8_t> bytes(zslsim::render::PackedBytes(frame.pixels.size(), frame.bits), 0);
    zslsim::render::PackRaw(frame.pixels, frame.bits, bytes.data(), bytes.size());
    return bytes;
}

// Each Render call builds its own CameraTruth and FrameRenderer, so equal pixels mean that the
// random numbers depend on the shot's settings and not on earlier renderings.
TEST(RenderSeedTest, SameSeedRendersTheSameBytes)
{
    RenderedFrame first  = rendertest::Render(Busy());
    RenderedFrame second = rendertest::Render(Busy());
    EXPECT_EQ(first.pixels, second.pixels);
    EXPECT_EQ(Packed(first), Packed(second));
}

// A named edit, applied to a fresh Busy shot, that must alter exactly one seed or sequence number.
struct SeedCase
{
    std::string                name;
    std::function<void(Shot&)> change;
};

void PrintTo(const SeedCase& seedCase, std::ostream* pStream)
{
    *pStream << seedCase.name;
}

class RenderSeedChangeTest : public ::testing::TestWithParam<SeedCase>
{
};

TEST_P(RenderSeedChangeTest, AnotherSeedRendersOtherPixels)
{
    Shot changed = Busy();
    GetParam().change(changed);
    EXPECT_NE(rendertest::Render(Busy()).pixels, rendertest::Render(changed).pixels);
}

// Each new value has to differ from the one Busy starts with; the frame's seq, for example, goes
// from 5 to 6.
INSTANTIATE_TEST_SUITE_P(Seeds, RenderSeedChangeTest,
                         ::testing::Values(SeedCase{"render seed", [](Shot& shot) { shot.settings.seed = 2; }},
                                           SeedCase{"frame seq", [](Shot& shot) { shot.frame.seq = 6; }},
                                           SeedCase{"OIS jitter seed", [](Shot& shot) { shot.ois.seed = 9; }}),
                         [](const ::testing::TestParamInfo<SeedCase>& caseInfo)
                         { return test::CaseName(caseInfo.param.name); });

// Noise on the OIS readings must stay apart from the numbers that drive the jitter and the sensor
// noise; drawing them from one shared sequence would change the image as soon as it is switched
// on.
TEST(RenderSeedTest, OisReadingNoiseNeverMovesThePixels)
{
    Shot noisy              = Busy();
    noisy.ois.sampleNoiseUm = 5.0;
    EXPECT_EQ(rendertest::Render(Busy()).pixels, rendertest::Render(noisy).pixels);
}

TEST(DefocusTest, RadiusGrowsAsFocusFallsBelowTheInFocusValue)
{
    zslsim::RenderSettings settings;
    settings.inFocusValue   = 200.0;
    settings.maxDefocusPx   = 8.0;
    // Pairs of focus value and radius. The radius is 8 * (200 - focus) / 200, held between 0 and
    // 8: focus 150 gives 2, 400 would be negative and gives 0, and -50 would give 10 and stops at
    // 8.
    const double cases[][2] = {{400.0, 0.0}, {200.0, 0.0}, {150.0, 2.0}, {100.0, 4.0}, {0.0, 8.0}, {-50.0, 8.0}};
    for (const auto& focusCase : cases)
    {
        EXPECT_DOUBLE_EQ(zslsim::render::DefocusRadiusPx(settings, focusCase[0]), focusCase[1]) << focusCase[0];
    }
}

} // namespace
