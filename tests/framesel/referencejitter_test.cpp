// The reference library's jitter rating: a score that grows with shake, in the 32-byte result block.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <ostream>
#include <string>
#include <vector>

#include "framesel/frameseltest.h"
#include "support/casename.h"

#if TBM_FRAMESEL_TESTS
namespace
{
using test::CandidateFrame;

// Checks that the jitter rating behaves as a measure of blur: zero for a still frame, rising with
// shake, equal to the rate integrated over the exposure, and lowered by what OIS takes out. Tests
// build a CandidateFrame from a motion profile, rate it on the library opened in SetUp, and
// compare the result with values worked out from the inputs or with the rating of a related frame.
// Others feed reversed, broken, surplus or missing samples, or rate in the middle of a selection
// run on the same handle.
class ReferenceJitterTest : public test::FrameselTest
{
protected:
    void SetUp() override
    {
        FrameselTest::SetUp();
        Install(TBM_FRAMESEL_LIBRARY);
        // A fatal failure here makes gtest skip the test body, so no test goes on with a handle
        // that was not opened.
        ASSERT_TRUE(Open());
    }

    /// One rating as the holder asks for it: a zeroed result block behind the inputs.
    int Rate(CandidateFrame& frame, ZSLJitterResult& result) { return RateJitter(frame, result); }

    /// Gyro samples of `frame` inside its exposure window [T − E, T + S].
    static int SamplesInWindow(const CandidateFrame& frame)
    {
        // The sum with rsTime is made in double, which holds whole microsecond stamps exactly up
        // to 2^53, so samples on the window's edges are not lost to rounding. Both ends count as
        // inside.
        double from = static_cast<double>(frame.image.frameStamp - frame.image.exposureTime);
        double to   = static_cast<double>(frame.image.frameStamp) + frame.image.rsTime;
        return static_cast<int>(std::count_if(frame.gyroSamples.begin(), frame.gyroSamples.end(),
                                              [&](const ZSLSensorSample& s) {
                                                  return static_cast<double>(s.timestamp) >= from &&
                                                         static_cast<double>(s.timestamp) <= to;
                                              }));
    }
};

struct TimingCase
{
    const char* what;
    int32_t     exposureUs;
    float       skewUs;
};

void PrintTo(const TimingCase& value, std::ostream* pOut)
{
    *pOut << value.what;
}

class JitterGrowthTest : public ReferenceJitterTest, public ::testing::WithParamInterface<TimingCase>
{
};

TEST_P(JitterGrowthTest, ScoreGrowsWithShake)
{
    const TimingCase& param         = GetParam();
    const double      kAmplitudes[] = {0.0, 0.005, 0.02, 0.05, 0.2, 1.0};
    // Starts below zero so that the still frame's score of exactly 0 passes the strict comparison;
    // after that each amplitude must beat the one before it.
    float             previous      = -1.0f;
    for (double amplitude : kAmplitudes)
    {
        test::FrameTiming timing;
        timing.exposureUs     = param.exposureUs;
        timing.skewUs         = param.skewUs;
        CandidateFrame  frame = test::MakeCandidate(-1, timing, 100.0f, test::ShakeWithStill(amplitude));
        ZSLJitterResult result;
        ASSERT_EQ(Rate(frame, result), 0);
        EXPECT_GT(result.jitterScore, previous) << param.what << ", amplitude " << amplitude;
        if (amplitude == 0.0)
        {
            EXPECT_EQ(result.jitterScore, 0.0f) << "a still frame has no blur";
        }
        // The window runs from T − E to T + S, so its length is exposure plus skew: 20000 + 8000 =
        // 28000 us in the typical case, 1000 + 0 = 1000 us for the global shutter.
        EXPECT_EQ(result.windowUs, param.exposureUs + static_cast<int32_t>(param.skewUs));
        EXPECT_EQ(result.gyroSamples, SamplesInWindow(frame));
        EXPECT_EQ(result.oisSamples, 0);
        EXPECT_GE(result.maxRowBlurMrad, result.jitterScore);
        EXPECT_EQ(result.rawBlurMrad, result.jitterScore) << "without OIS nothing is compensated";
        EXPECT_GE(result.peakRate, result.meanRate);
        previous = result.jitterScore;
    }
}

INSTANTIATE_TEST_SUITE_P(Timings, JitterGrowthTest,
                         ::testing::Values(TimingCase{"typical", 20000, 8000.0f},
                                           TimingCase{"short exposure global shutter", 1000, 0.0f},
                                           TimingCase{"long exposure", 60000, 20000.0f}),
                         [](const ::testing::TestParamInfo<TimingCase>& caseInfo)
                         { return test::CaseName(caseInfo.param.what); });

TEST_F(ReferenceJitterTest, BlurIsTheRateIntegratedOverTheExposure)
{
    // A steady pan of 0.05 rad/s for a 20 ms exposure sweeps 1 mrad in every row.
    CandidateFrame  frame = test::MakeCandidate(-1, test::FrameTiming(), 100.0f, test::SteadyPan(0.03f, 0.04f, 0.0f));
    ZSLJitterResult result;
    ASSERT_EQ(Rate(frame, result), 0);
    // The two axes combine to sqrt(0.03² + 0.04²) = 0.05 rad/s, and 0.05 rad/s × 0.02 s = 0.001
    // rad = 1 mrad. At a constant rate the mean equals the peak and no row blurs more than
    // another.
    EXPECT_NEAR(result.jitterScore, 1.0f, 1e-4f);
    EXPECT_NEAR(result.maxRowBlurMrad, 1.0f, 1e-4f);
    EXPECT_NEAR(result.meanRate, 0.05f, 1e-5f);
    EXPECT_NEAR(result.peakRate, 0.05f, 1e-5f);
}

struct OisCase
{
    const char*         what;
    test::MotionProfile motion;
    bool                oisHelps;
};

void PrintTo(const OisCase& value, std::ostream* pOut)
{
    *pOut << value.what;
}

class JitterOisTest : public ReferenceJitterTest, public ::testing::WithParamInterface<OisCase>
{
};

TEST_P(JitterOisTest, OisTakesOutPitchAndYawOnly)
{
    // The lens follows the whole shake: what is left is the roll, which a lens shift cannot undo.
    CandidateFrame without  = test::MakeCandidate(-1, test::FrameTiming(), 100.0f, GetParam().motion, false);
    CandidateFrame with     = test::MakeCandidate(-1, test::FrameTiming(), 100.0f, GetParam().motion, false);
    CandidateFrame rollOnly = test::MakeCandidate(-1, test::FrameTiming(), 100.0f, test::RollOnly(GetParam().motion));
    // A share of 1.0 has the lens follow the shake in full. `with` is otherwise built like
    // `without`, so the OIS samples are the only difference between their ratings.
    test::FollowWithOis(with, 1.0);
    ZSLJitterResult plain;
    ZSLJitterResult stabilised;
    ZSLJitterResult roll;
    ASSERT_EQ(Rate(without, plain), 0);
    ASSERT_EQ(Rate(with, stabilised), 0);
    ASSERT_EQ(Rate(rollOnly, roll), 0);
    EXPECT_EQ(stabilised.rawBlurMrad, plain.rawBlurMrad) << "the uncompensated blur is the same";
    EXPECT_GT(stabilised.oisSamples, 0);
    // For pure pitch the plain blur is 0.05 rad/s × 20 ms = 1 mrad and no roll is left over, so
    // the stabilised score must come within 0.01 of 0.
    EXPECT_NEAR(stabilised.jitterScore, roll.jitterScore, 0.01f);
    if (GetParam().oisHelps)
    {
        EXPECT_LT(stabilised.jitterScore, plain.jitterScore);
    }
    else
    {
        EXPECT_EQ(stabilised.jitterScore, plain.jitterScore);
    }
}

INSTANTIATE_TEST_SUITE_P(Axes, JitterOisTest,
                         ::testing::Values(OisCase{"hand shake", test::ShakeWithStill(0.05), true},
                                           OisCase{"pure pitch", test::SteadyPan(0.05f, 0, 0), true},
                                           OisCase{"pure roll", test::SteadyPan(0, 0, 0.05f), false}),
                         [](const ::testing::TestParamInfo<OisCase>& caseInfo)
                         { return test::CaseName(caseInfo.param.what); });

TEST_F(ReferenceJitterTest, SampleOrderAndBadSamplesDoNotMatter)
{
    CandidateFrame ordered = test::MakeCandidate(-1, test::FrameTiming(), 100.0f, test::ShakeWithStill(0.05));
    CandidateFrame messy   = ordered;
    std::reverse(messy.gyroSamples.begin(), messy.gyroSamples.end());
    float nan = std::numeric_limits<float>::quiet_NaN();
    // The bad samples borrow the timestamps of real ones, so only their non-finite values tell
    // them apart. Both must stay out of the score and out of the sample count.
    messy.gyroSamples.push_back({messy.gyroSamples[5].timestamp, nan, 1.0f, 1.0f});
    messy.gyroSamples.push_back({messy.gyroSamples[9].timestamp, 1.0f, std::numeric_limits<float>::infinity(), 0});
    // push_back may have moved the array, so Bind has to follow the last change for the gyro
    // record to describe this frame's own samples.
    messy.Bind();
    ordered.Bind();
    ZSLJitterResult a;
    ZSLJitterResult b;
    ASSERT_EQ(Rate(ordered, a), 0);
    ASSERT_EQ(Rate(messy, b), 0);
    EXPECT_EQ(b.jitterScore, a.jitterScore);
    EXPECT_EQ(b.gyroSamples, a.gyroSamples);
}

TEST_F(ReferenceJitterTest, SampleCountIsNotTrustedBeyondTheArray)
{
    // A count larger than what the library reads is cut: only the first 512 samples are looked at.
    CandidateFrame frame = test::MakeCandidate(-1, test::FrameTiming(), 100.0f, test::ShakeWithStill(0.05));
    // The filler repeats the first sample, and the copy below puts the real ones in front, within
    // the 512 that are read. This needs the frame to have at most 600 samples of its own.
    std::vector<ZSLSensorSample> many(600, frame.gyroSamples.front());
    std::copy(frame.gyroSamples.begin(), frame.gyroSamples.end(), many.begin());
    frame.gyroSamples = many;
    frame.Bind();
    ZSLJitterResult result;
    ASSERT_EQ(Rate(frame, result), 0);
    EXPECT_GT(result.jitterScore, 0.0f);
}

TEST_F(ReferenceJitterTest, RatingTakesNoPartInTheRunningSelection)
{
    std::vector<CandidateFrame> burst = test::MakeBurst(2, test::SteadyPan(0, 0, 0), {100});
    CandidateFrame              shaky =
        test::MakeCandidate(burst[0].image.frameNo, test::FrameTiming(), 500.0f, test::ShakeWithStill(0.5));
    // The first of two calls leaves the selection open with burst[0] ahead. If the rating counted
    // as the second call, the selection would be complete, and burst[1] would start a new one and
    // name itself.
    EXPECT_EQ(Process(burst[0], 2), burst[0].image.frameNo);
    ZSLJitterResult result;
    ASSERT_EQ(Rate(shaky, result), 0);
    burst[1].image.focusValue = 50.0f;
    EXPECT_EQ(Process(burst[1], 2), burst[0].image.frameNo);
}

TEST_F(ReferenceJitterTest, BadCallBlocksAreRefused)
{
    FindsharpframeProcessSencondFunc pRate =
        Entry<FindsharpframeProcessSencondFunc>(ZSLFindsharpframeProcessSencondName);
    ASSERT_NE(pRate, nullptr);
    CandidateFrame  frame    = test::MakeCandidate(-1, test::FrameTiming(), 100.0f, test::ShakeWithStill(0.05));
    ZSLJitterResult result   = {};
    ZSLJitterResult zero     = {};
    ZSLJitterCall   noImage  = {{ZSLFrameSelectXmlPath, nullptr, &frame.gyro, &frame.ois}, &result};
    ZSLJitterCall   noResult = {{ZSLFrameSelectXmlPath, &frame.image, &frame.gyro, &frame.ois}, nullptr};
    ZSLJitterCall   good     = {{ZSLFrameSelectXmlPath, &frame.image, &frame.gyro, &frame.ois}, &result};
    // Code 1 answers an incomplete call block, code 2 a handle that names no instance, be it null
    // or the address of a local variable.
    EXPECT_EQ(pRate(m_handle, nullptr), 1);
    EXPECT_EQ(pRate(m_handle, &noImage), 1);
    EXPECT_EQ(pRate(m_handle, &noResult), 1);
    int foreign = 0;
    EXPECT_EQ(pRate(&foreign, &good), 2);
    EXPECT_EQ(pRate(nullptr, &good), 2);
    // This has to come before the call without samples, which succeeds and uses the same result
    // block.
    EXPECT_EQ(std::memcmp(&result, &zero, sizeof(result)), 0) << "a refused call writes nothing";
    // Gyro and OIS records may be missing: the motion is then unknown, which is not a failure.
    ZSLJitterCall noSamples = {{ZSLFrameSelectXmlPath, &frame.image, nullptr, nullptr}, &result};
    EXPECT_EQ(pRate(m_handle, &noSamples), 0);
    EXPECT_EQ(result.gyroSamples, 0);
}

} // namespace
#endif
