// The motion model: blur worked out by hand, and a deterministic, bounded shake that stops when still.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "scenario/motion.h"

namespace
{
using zslsim::FrameSpec;
using zslsim::GyroSamples;
using zslsim::MotionBlurMrad;
using zslsim::MotionPoint;
using zslsim::Rate;
using zslsim::Scenario;
using zslsim::Shake;
using zslsim::ShakeRateAt;

constexpr uint64_t kQtimer = 2000000000ull;
constexpr uint64_t kMs     = 1000000ull;

FrameSpec Frame(int64_t exposureNs, int64_t skewNs)
{
    FrameSpec frame;
    frame.qtimerNs             = kQtimer;
    frame.exposureNs           = exposureNs;
    frame.rollingShutterSkewNs = skewNs;
    return frame;
}

MotionPoint Sample(uint64_t timeNs, float x, float y = 0.0f, float z = 0.0f)
{
    MotionPoint point;
    point.timeNs = timeNs;
    point.x      = x;
    point.y      = y;
    point.z      = z;
    return point;
}

double Magnitude(const Rate& rate)
{
    return std::sqrt(rate.x * rate.x + rate.y * rate.y + rate.z * rate.z);
}

Shake HandShake(uint32_t seed, double frequencyHz = 4.0)
{
    Shake shake;
    shake.amplitude   = 0.3;
    shake.frequencyHz = frequencyHz;
    shake.seed        = seed;
    return shake;
}

TEST(MotionBlurTest, ConstantRateTimesExposure)
{
    // 0.5 rad/s for 10 ms = 5 mrad, whether the rate is bracketed by samples or held from one.
    std::vector<MotionPoint> around = {Sample(kQtimer - 20 * kMs, 0.5f), Sample(kQtimer + 20 * kMs, 0.5f)};
    EXPECT_NEAR(MotionBlurMrad(Frame(10 * kMs, 0), around), 5.0, 1e-9);
    EXPECT_NEAR(MotionBlurMrad(Frame(10 * kMs, 0), {Sample(kQtimer - 30 * kMs, 0.5f)}), 5.0, 1e-9);
    EXPECT_NEAR(MotionBlurMrad(Frame(10 * kMs, 0), {Sample(kQtimer + 30 * kMs, -0.5f)}), 5.0, 1e-9);
    // A constant rate blurs every row alike, so the skew changes nothing.
    EXPECT_NEAR(MotionBlurMrad(Frame(10 * kMs, 5 * kMs), around), 5.0, 1e-9);
}

TEST(MotionBlurTest, RateIsTheNormOfTheThreeAxes)
{
    // |(0.3, 0.4, 0)| = 0.5 rad/s; |(0.2, 0.3, 0.6)| = 0.7 rad/s; over 4 ms: 2 and 2.8 mrad.
    EXPECT_NEAR(MotionBlurMrad(Frame(4 * kMs, 0), {Sample(kQtimer, 0.3f, 0.4f)}), 2.0, 1e-6);
    EXPECT_NEAR(MotionBlurMrad(Frame(4 * kMs, 0), {Sample(kQtimer, 0.2f, 0.3f, 0.6f)}), 2.8, 1e-6);
}

TEST(MotionBlurTest, RateIsInterpolatedBetweenSamples)
{
    // x rises linearly from 0 to 1 rad/s over the 10 ms exposure: the mean rate is 0.5, so 5 mrad.
    std::vector<MotionPoint> ramp = {Sample(kQtimer - 10 * kMs, 0.0f), Sample(kQtimer, 1.0f)};
    EXPECT_NEAR(MotionBlurMrad(Frame(10 * kMs, 0), ramp), 5.0, 1e-9);
    // Only the second half of the ramp (0.5 to 1 rad/s over 5 ms): mean 0.75, so 3.75 mrad.
    EXPECT_NEAR(MotionBlurMrad(Frame(5 * kMs, 0), ramp), 3.75, 1e-9);
}

TEST(MotionBlurTest, RowsSpreadOverTheSkewAndAreAveraged)
{
    // Ramp 0 → 1 rad/s over [q - 10 ms, q], then held at 1. Skew 4 ms: rows start r = 0..4 ms later.
    // Row r: ∫ from r - 10 to 0 of (t + 10) / 10 dt plus r ms at 1 rad/s = 5 - r²/20 + r mrad, i.e.
    // 5, 5.95, 6.8, 7.55, 8.2; the mean is 6.7 mrad.
    std::vector<MotionPoint> ramp = {Sample(kQtimer - 10 * kMs, 0.0f), Sample(kQtimer, 1.0f)};
    EXPECT_NEAR(MotionBlurMrad(Frame(10 * kMs, 4 * kMs), ramp), 6.7, 1e-9);
    // A negative skew reads as no skew: one row.
    EXPECT_NEAR(MotionBlurMrad(Frame(10 * kMs, -4 * kMs), ramp), 5.0, 1e-9);
}

TEST(MotionBlurTest, NothingToIntegrateGivesZero)
{
    EXPECT_EQ(MotionBlurMrad(Frame(10 * kMs, 5 * kMs), {}), 0.0);
    EXPECT_EQ(MotionBlurMrad(Frame(0, 5 * kMs), {Sample(kQtimer, 1.0f)}), 0.0);
    EXPECT_EQ(MotionBlurMrad(Frame(-10, 0), {Sample(kQtimer, 1.0f)}), 0.0);
}

TEST(MotionShakeTest, ZeroWithoutAmplitudeAndInsideAStillInterval)
{
    Shake none;
    EXPECT_EQ(Magnitude(ShakeRateAt(none, kQtimer)), 0.0);

    Shake shake    = HandShake(3);
    shake.still    = {{kQtimer, kQtimer + 50 * kMs}};
    double outside = 0.0;
    for (uint64_t t = kQtimer; t <= kQtimer + 50 * kMs; t += kMs)
    {
        EXPECT_EQ(Magnitude(ShakeRateAt(shake, t)), 0.0) << t;
        outside += Magnitude(ShakeRateAt(shake, t + 100 * kMs));
    }
    EXPECT_GT(outside, 0.0);
}

TEST(MotionShakeTest, SameSeedSameShakeOtherSeedOtherShake)
{
    Shake  a          = HandShake(11);
    Shake  b          = HandShake(11);
    Shake  c          = HandShake(12);
    double difference = 0.0;
    for (uint64_t t = kQtimer; t < kQtimer + 500 * kMs; t += 10 * kMs)
    {
        Rate ra = ShakeRateAt(a, t);
        Rate rb = ShakeRateAt(b, t);
        EXPECT_EQ(ra.x, rb.x);
        EXPECT_EQ(ra.y, rb.y);
        EXPECT_EQ(ra.z, rb.z);
        Rate rc = ShakeRateAt(c, t);
        difference += std::fabs(ra.x - rc.x) + std::fabs(ra.y - rc.y) + std::fabs(ra.z - rc.z);
    }
    EXPECT_GT(difference, 0.1);
}

TEST(MotionShakeTest, PeakStaysNearTheAmplitude)
{
    // Each axis is bounded by amplitude * sqrt(2/3), so |ω| never exceeds sqrt(2) * amplitude; over ten
    // seconds the axes come close enough together that the peak reaches most of the amplitude.
    for (uint32_t seed = 1; seed <= 10; seed++)
    {
        Shake  shake = HandShake(seed);
        double peak  = 0.0;
        for (uint64_t t = kQtimer; t < kQtimer + 10000 * kMs; t += kMs)
        {
            peak = std::fmax(peak, Magnitude(ShakeRateAt(shake, t)));
        }
        EXPECT_LE(peak, std::sqrt(2.0) * shake.amplitude) << seed;
        EXPECT_GE(peak, 0.75 * shake.amplitude) << seed;
    }
}

TEST(MotionShakeTest, OscillatesAroundItsFrequency)
{
    // Every sine of an axis lies within 0.6 to 1.4 times the frequency, so over ten seconds the x rate
    // changes sign about 2 * f * 10 times: between 48 and 112 at 4 Hz (a little slack at the ends).
    for (uint32_t seed = 1; seed <= 5; seed++)
    {
        Shake  shake     = HandShake(seed, 4.0);
        int    crossings = 0;
        double previous  = ShakeRateAt(shake, kQtimer).x;
        for (uint64_t t = kQtimer + kMs; t < kQtimer + 10000 * kMs; t += kMs)
        {
            double x = ShakeRateAt(shake, t).x;
            crossings += (x > 0.0) != (previous > 0.0) ? 1 : 0;
            previous = x;
        }
        EXPECT_GE(crossings, 44) << seed;
        EXPECT_LE(crossings, 116) << seed;
    }
}

TEST(MotionGyroSamplesTest, ShakeSampledOnTheIntervalMergedWithExplicitSamples)
{
    Scenario scenario;
    scenario.shake = HandShake(5);
    scenario.frames.resize(2);
    scenario.frames[0].gyro = {Sample(kQtimer + 2500000, 9.0f), Sample(kQtimer - kMs, 8.0f)};
    scenario.frames[1].gyro = {Sample(kQtimer + 10 * kMs, 7.0f), Sample(kQtimer + 11 * kMs, 6.0f)};

    std::vector<MotionPoint> samples = GyroSamples(scenario, kQtimer, kQtimer + 10 * kMs, 2 * kMs);

    // Shake at 0, 2, ..., 10 ms (6 samples) and the explicit ones inside the span (2.5 ms and 10 ms).
    ASSERT_EQ(samples.size(), 8u);
    for (size_t i = 1; i < samples.size(); i++)
    {
        EXPECT_LE(samples[i - 1].timeNs, samples[i].timeNs);
    }
    EXPECT_EQ(samples[0].timeNs, kQtimer);
    EXPECT_FLOAT_EQ(samples[0].x, static_cast<float>(ShakeRateAt(scenario.shake, kQtimer).x));
    EXPECT_EQ(samples[2].timeNs, kQtimer + 2500000);
    EXPECT_FLOAT_EQ(samples[2].x, 9.0f);
    EXPECT_EQ(samples.back().timeNs, kQtimer + 10 * kMs);

    scenario.shake.amplitude = 0.0;
    samples                  = GyroSamples(scenario, kQtimer, kQtimer + 10 * kMs);
    ASSERT_EQ(samples.size(), 2u);
    EXPECT_FLOAT_EQ(samples[0].x, 9.0f);
    EXPECT_FLOAT_EQ(samples[1].x, 7.0f);
}

TEST(MotionGyroSamplesTest, FrameExposedInsideAStillIntervalHasNoBlur)
{
    Scenario scenario;
    scenario.shake                   = HandShake(9);
    scenario.shake.still             = {{kQtimer - 20 * kMs, kQtimer + 10 * kMs}};
    std::vector<MotionPoint> samples = GyroSamples(scenario, kQtimer - 100 * kMs, kQtimer + 100 * kMs);

    EXPECT_EQ(MotionBlurMrad(Frame(10 * kMs, 5 * kMs), samples), 0.0);
    FrameSpec later = Frame(10 * kMs, 5 * kMs);
    later.qtimerNs  = kQtimer + 60 * kMs;
    EXPECT_GT(MotionBlurMrad(later, samples), 0.0);
}

} // namespace
