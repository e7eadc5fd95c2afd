// The reference library's blur model: the image motion left after OIS, as the extent of the angle a
// row's image turns through during its exposure, with roll weighed by how it moves the pixels.
#include <gtest/gtest.h>

#include <cmath>
#include <ostream>
#include <vector>

#include "framesel/frameseltest.h"
#include "support/casename.h"

#if TBM_FRAMESEL_TESTS
namespace
{
using test::CandidateFrame;

const double kPi = 3.14159265358979323846;

/// How far roll moves the pixels of a frame (RMS distance from the centre over the focal length) for
/// a camera with the library's default diagonal field of view of 80°.
const double kDefaultRollScale = std::tan(40.0 * kPi / 180.0) / std::sqrt(3.0);

class ReferenceBlurTest : public test::FrameselTest
{
protected:
    void SetUp() override
    {
        FrameselTest::SetUp();
        Install(TBM_FRAMESEL_LIBRARY);
        ASSERT_TRUE(Open());
    }

    /// The rating of one frame under `motion`, with OIS following `oisShare` of the shake (none when
    /// negative).
    ZSLJitterResult Rated(const test::MotionProfile& motion, double oisShare = -1.0,
                          const test::FrameTiming& timing = test::FrameTiming())
    {
        CandidateFrame frame = test::MakeCandidate(-1, timing, 100.0f, motion);
        if (oisShare >= 0.0)
        {
            test::FollowWithOis(frame, oisShare);
        }
        ZSLJitterResult result = {};
        EXPECT_EQ(RateJitter(frame, result), 0);
        EXPECT_GT(result.gyroSamples, 0);
        return result;
    }
};

struct CompensationCase
{
    const char*         what;
    test::MotionProfile motion;
    bool                rollFree; ///< all of it can be taken back by the lens
};

void PrintTo(const CompensationCase& value, std::ostream* pOut)
{
    *pOut << value.what;
}

class OisCompensationTest : public ReferenceBlurTest, public ::testing::WithParamInterface<CompensationCase>
{
};

TEST_P(OisCompensationTest, BlurFallsAsTheLensTakesBackMoreOfTheShake)
{
    const CompensationCase& param    = GetParam();
    ZSLJitterResult         gyroOnly = Rated(param.motion);
    ASSERT_GT(gyroOnly.jitterScore, 0.1f) << "the motion must blur";
    EXPECT_EQ(gyroOnly.oisSamples, 0);

    const double    kShares[] = {0.0, 0.5, 1.0};
    ZSLJitterResult rated[3];
    for (int i = 0; i < 3; i++)
    {
        rated[i] = Rated(param.motion, kShares[i]);
        EXPECT_GT(rated[i].oisSamples, 0);
        EXPECT_FLOAT_EQ(rated[i].rawBlurMrad, gyroOnly.jitterScore) << "before OIS the blur is the gyro's";
    }
    EXPECT_FLOAT_EQ(rated[0].jitterScore, gyroOnly.jitterScore) << "a lens that stays put takes nothing back";
    EXPECT_LT(rated[1].jitterScore, rated[0].jitterScore - 0.05f);
    EXPECT_LT(rated[2].jitterScore, rated[1].jitterScore - 0.05f);

    // What full compensation leaves is the roll, which a lens shift cannot undo.
    float rollLeft = Rated(test::RollOnly(param.motion)).jitterScore;
    EXPECT_NEAR(rated[2].jitterScore, rollLeft, 0.01f + 0.01f * rollLeft);
    EXPECT_LE(rated[2].maxRowBlurMrad, gyroOnly.maxRowBlurMrad);
    if (param.rollFree)
    {
        EXPECT_NEAR(rated[2].jitterScore, 0.0f, 0.01f);
        EXPECT_NEAR(rated[1].jitterScore, 0.5f * gyroOnly.jitterScore, 0.01f * gyroOnly.jitterScore);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Motions, OisCompensationTest,
    ::testing::Values(CompensationCase{"pitch and yaw shake", test::WithoutRoll(test::ShakeWithStill(0.05)), true},
                      CompensationCase{"steady pan", test::SteadyPan(0.03f, 0.04f, 0.0f), true},
                      CompensationCase{"60 Hz tremor", test::Tremor(60.0, 0.3, {0.6f, 0.8f, 0.0f}), true},
                      CompensationCase{"hand shake with roll", test::ShakeWithStill(0.05), false}),
    [](const ::testing::TestParamInfo<CompensationCase>& caseInfo) { return test::CaseName(caseInfo.param.what); });

TEST_F(ReferenceBlurTest, LensThatStaysOffCentreTakesNothingBack)
{
    // Samples arriving do not change the blur; only the lens moving does.
    test::MotionProfile shake   = test::ShakeWithStill(0.05);
    CandidateFrame      resting = test::MakeCandidate(-1, test::FrameTiming(), 100.0f, shake, true);
    ZSLJitterResult     result  = {};
    ASSERT_EQ(RateJitter(resting, result), 0);
    EXPECT_GT(result.oisSamples, 0);
    EXPECT_FLOAT_EQ(result.jitterScore, Rated(shake).jitterScore);
}

struct TremorCase
{
    const char*       what;
    double            frequencyHz;
    double            amplitude; ///< peak rate, rad/s
    test::AngularRate axis;
    float             skewUs;
    double            pathMrad; ///< what the path travelled, which the image does not show
};

void PrintTo(const TremorCase& value, std::ostream* pOut)
{
    *pOut << value.what;
}

class TremorExtentTest : public ReferenceBlurTest, public ::testing::WithParamInterface<TremorCase>
{
};

TEST_P(TremorExtentTest, BlurIsTheExtentOfTheAngleNotThePathLength)
{
    const TremorCase& param = GetParam();
    test::FrameTiming timing;
    timing.exposureUs      = 33333; // 1/30 s: two periods of 60 Hz, one of 30 Hz, in every row
    timing.skewUs          = param.skewUs;
    ZSLJitterResult result = Rated(test::Tremor(param.frequencyHz, param.amplitude, param.axis), -1.0, timing);
    double          extent = 2.0 * param.amplitude / (2.0 * kPi * param.frequencyHz) * 1e3;
    EXPECT_NEAR(result.jitterScore, extent, 0.03 * extent) << param.what << ": not the path of " << param.pathMrad;
    EXPECT_NEAR(result.maxRowBlurMrad, extent, 0.03 * extent);
    EXPECT_NEAR(result.meanRate * 33.333, param.pathMrad, 0.05 * param.pathMrad) << "the gyro's path over a row";
}

INSTANTIATE_TEST_SUITE_P(
    Tremors, TremorExtentTest,
    ::testing::Values(TremorCase{"60 Hz pitch, global shutter", 60.0, 0.3, {1.0f, 0.0f, 0.0f}, 0.0f, 6.37},
                      TremorCase{"60 Hz yaw, rolling shutter", 60.0, 0.3, {0.0f, 1.0f, 0.0f}, 8000.0f, 6.37},
                      TremorCase{"30 Hz diagonal", 30.0, 0.3, {0.6f, 0.8f, 0.0f}, 0.0f, 6.37}),
    [](const ::testing::TestParamInfo<TremorCase>& caseInfo) { return test::CaseName(caseInfo.param.what); });

struct RollCase
{
    const char*         what;
    test::MotionProfile motion;
    test::MotionProfile reference;
    double              ratio; ///< blur of motion over blur of reference
};

void PrintTo(const RollCase& value, std::ostream* pOut)
{
    *pOut << value.what;
}

class RollWeightTest : public ReferenceBlurTest, public ::testing::WithParamInterface<RollCase>
{
};

TEST_P(RollWeightTest, RollBlursAsFarAsItMovesThePixels)
{
    const RollCase& param     = GetParam();
    float           blur      = Rated(param.motion).jitterScore;
    float           reference = Rated(param.reference).jitterScore;
    ASSERT_GT(reference, 0.1f);
    EXPECT_NEAR(blur / reference, param.ratio, 1e-3 * param.ratio) << param.what;
}

INSTANTIATE_TEST_SUITE_P(
    Axes, RollWeightTest,
    ::testing::Values(RollCase{"roll against pitch of the same rate", test::SteadyPan(0, 0, 0.05f),
                               test::SteadyPan(0.05f, 0, 0), kDefaultRollScale},
                      RollCase{"roll tremor against yaw tremor", test::Tremor(60.0, 0.3, {0, 0, 1}),
                               test::Tremor(60.0, 0.3, {0, 1, 0}), kDefaultRollScale},
                      RollCase{"pitch with roll against pitch alone", test::SteadyPan(0.05f, 0, 0.05f),
                               test::SteadyPan(0.05f, 0, 0), std::sqrt(1.0 + kDefaultRollScale * kDefaultRollScale)}),
    [](const ::testing::TestParamInfo<RollCase>& caseInfo) { return test::CaseName(caseInfo.param.what); });

} // namespace
#endif
