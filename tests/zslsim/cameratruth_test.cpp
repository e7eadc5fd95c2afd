// The camera's true motion and its stabiliser: the shake's rate integrated (never the gyro samples the
// scenario adds), a grid that grows without changing behind, and a lens that takes back what its
// settings say, reports it in µm, and lets its samples go missing while it keeps working.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "render/cameratruth.h"
#include "render/oismodel.h"
#include "render/truemotion.h"
#include "scenario/motion.h"

namespace
{
using zslsim::MotionPoint;
using zslsim::OisModelSettings;
using zslsim::Rate;
using zslsim::render::Angles;
using zslsim::render::CameraTruth;
using zslsim::render::RateOfTime;
using zslsim::render::TrueMotion;

constexpr double   kPi    = 3.14159265358979323846;
constexpr uint64_t kStart = 1000000000ull;
constexpr uint64_t kMs    = 1000000ull;

RateOfTime Steady(double x, double y, double z)
{
    return [=](uint64_t) { return Rate{x, y, z}; };
}

TEST(TrueMotionTest, IntegratesTheRateOfTurn)
{
    // ω = (a sin 2πft, b cos 2πft, c): the turn since the start is known in closed form.
    const double a = 0.7, b = 0.4, c = 0.2, f = 13.0;
    auto         seconds = [](double t) { return (t - static_cast<double>(kStart)) * 1e-9; };
    TrueMotion   motion(
        [&](uint64_t t)
        {
            double s = seconds(static_cast<double>(t));
            return Rate{a * std::sin(2 * kPi * f * s), b * std::cos(2 * kPi * f * s), c};
        },
        kStart);
    motion.ExtendTo(kStart + 500 * kMs);
    for (double t : {kStart + 1.0e6, kStart + 37.3e6, kStart + 250.05e6, kStart + 499.9e6})
    {
        double s    = seconds(t);
        Angles turn = motion.At(t);
        EXPECT_NEAR(turn.x, a * (1.0 - std::cos(2 * kPi * f * s)) / (2 * kPi * f), 1e-7) << t;
        EXPECT_NEAR(turn.y, b * std::sin(2 * kPi * f * s) / (2 * kPi * f), 1e-7) << t;
        EXPECT_NEAR(turn.z, c * s, 1e-9) << t;
    }
}

TEST(TrueMotionTest, GrowingTheGridChangesNothingBehindItsEnd)
{
    TrueMotion motion([](uint64_t t) { return Rate{std::sin(static_cast<double>(t) * 1e-8), 0.1, 0.0}; }, kStart);
    motion.ExtendTo(kStart + 100 * kMs);
    std::vector<Angles> before;
    for (int k = 0; k < 100; k++)
    {
        before.push_back(motion.At(static_cast<double>(kStart + k * kMs) + 0.37e6));
    }
    motion.ExtendTo(kStart + 900 * kMs);
    for (int k = 0; k < 100; k++)
    {
        Angles after = motion.At(static_cast<double>(kStart + k * kMs) + 0.37e6);
        EXPECT_EQ(after.x, before[k].x) << k;
        EXPECT_EQ(after.y, before[k].y) << k;
    }
}

TEST(TrueMotionTest, CameraRestsAtItsStartOrientationBeforeTheStart)
{
    TrueMotion motion(Steady(1.0, 1.0, 1.0), kStart);
    motion.ExtendTo(kStart + 10 * kMs);
    Angles early = motion.At(static_cast<double>(kStart) - 5e6);
    EXPECT_EQ(early.x, 0.0);
    EXPECT_EQ(early.z, 0.0);
}

TEST(CameraTruthTest, IsTheShakeNeverTheGyroSamples)
{
    zslsim::Scenario scenario;
    scenario.shake.amplitude   = 0.3;
    scenario.shake.frequencyHz = 4.0;
    scenario.shake.seed        = 7;
    zslsim::FrameSpec frame;
    frame.qtimerNs = 2000 * kMs;
    // The sensor reports a wild turn the camera never made: the truth must not follow it.
    for (uint64_t t = 1900; t <= 2010; t++)
    {
        frame.gyro.push_back(MotionPoint{t * kMs, 5.0f, -5.0f, 5.0f, 0.0f});
    }
    scenario.frames.push_back(frame);
    CameraTruth truth(scenario);
    uint64_t    from = zslsim::render::MotionStartNs(scenario);
    EXPECT_EQ(from, frame.qtimerNs - static_cast<uint64_t>(frame.exposureNs) - scenario.frameIntervalNs);
    truth.ExtendTo(frame.qtimerNs);

    // ∫ ShakeRateAt by the midpoint rule on a fine grid.
    Angles   want;
    uint64_t step = 10000;
    for (uint64_t t = from; t < frame.qtimerNs; t += step)
    {
        Rate rate = zslsim::ShakeRateAt(scenario.shake, t + step / 2);
        want.x += rate.x * step * 1e-9;
        want.y += rate.y * step * 1e-9;
        want.z += rate.z * step * 1e-9;
    }
    Angles got = truth.ImageTurnAt(static_cast<double>(frame.qtimerNs));
    EXPECT_NEAR(got.x, want.x, 1e-6);
    EXPECT_NEAR(got.y, want.y, 1e-6);
    EXPECT_NEAR(got.z, want.z, 1e-6);
    EXPECT_GT(std::fabs(want.x) + std::fabs(want.y), 1e-3) << "the shake must have turned the camera";
}

/// A stabiliser that follows a steady turn without recentring or running into its stop.
OisModelSettings Linear(double strength, double lagUs)
{
    OisModelSettings ois;
    ois.enabled    = true;
    ois.strength   = strength;
    ois.lagUs      = lagUs;
    ois.recentreMs = 1e9;
    ois.strokeUm   = 10000.0;
    return ois;
}

TEST(OisModelTest, SamplesAreTheLensShiftInMicrometresAtEveryInterval)
{
    // 0.2 rad/s of yaw: 0.9 of it taken back is a lens shift of 0.9 × 0.2 rad/s × t × 4000 µm.
    OisModelSettings ois = Linear(0.9, 0.0);
    ois.intervalNs       = 500000;
    CameraTruth              truth(Steady(0.0, 0.2, 0.3), ois, kStart);
    std::vector<MotionPoint> samples = truth.OisSamples(kStart + 10 * kMs + 1, kStart + 20 * kMs);
    ASSERT_EQ(samples.size(), 20u);
    for (size_t i = 0; i < samples.size(); i++)
    {
        const MotionPoint& sample = samples[i];
        EXPECT_EQ(sample.timeNs, kStart + 10 * kMs + (i + 1) * 500000);
        double seconds = static_cast<double>(sample.timeNs - kStart) * 1e-9;
        EXPECT_NEAR(sample.y, 0.9 * 0.2 * seconds * 4000.0, 1e-3);
        EXPECT_NEAR(sample.x, 0.0, 1e-6);
        EXPECT_EQ(sample.z, 0.0f) << "the lens never takes roll back";
        EXPECT_EQ(sample.w, 0.0f);
    }
    // The image keeps a tenth of the yaw and all of the roll.
    Angles image = truth.ImageTurnAt(static_cast<double>(kStart + 20 * kMs));
    EXPECT_NEAR(image.y, 0.1 * 0.2 * 0.020, 1e-9);
    EXPECT_NEAR(image.z, 0.3 * 0.020, 1e-9);
}

TEST(OisModelTest, LensFollowsTheTurnLagLate)
{
    CameraTruth prompt(Steady(0.5, -0.3, 0.0), Linear(0.8, 0.0), kStart);
    CameraTruth late(Steady(0.5, -0.3, 0.0), Linear(0.8, 3000.0), kStart);
    prompt.ExtendTo(kStart + 100 * kMs);
    late.ExtendTo(kStart + 100 * kMs);
    for (double t : {20e6, 50.5e6, 90e6})
    {
        Angles a = late.Ois().TakenBackAt(static_cast<double>(kStart) + t);
        Angles b = prompt.Ois().TakenBackAt(static_cast<double>(kStart) + t - 3e6);
        EXPECT_NEAR(a.x, b.x, 1e-12);
        EXPECT_NEAR(a.y, b.y, 1e-12);
    }
}

TEST(OisModelTest, SteadyPanIsLetGoOverTheRecentreTime)
{
    // A high-pass of a steady turn settles at rate × τ: after five τ the lens has stopped following.
    OisModelSettings ois = Linear(1.0, 0.0);
    ois.recentreMs       = 20.0;
    CameraTruth truth(Steady(0.0, 0.5, 0.0), ois, kStart);
    truth.ExtendTo(kStart + 300 * kMs);
    double settled = truth.Ois().TakenBackAt(static_cast<double>(kStart + 200 * kMs)).y;
    EXPECT_NEAR(settled, 0.5 * 0.020, 0.02 * 0.5 * 0.020);
    EXPECT_NEAR(truth.Ois().TakenBackAt(static_cast<double>(kStart + 290 * kMs)).y, settled, 1e-6);
}

TEST(OisModelTest, LensStopsAtItsStroke)
{
    OisModelSettings ois = Linear(1.0, 0.0);
    ois.strokeUm         = 40.0;
    CameraTruth truth(Steady(-1.0, 1.0, 0.0), ois, kStart);
    truth.ExtendTo(kStart + 100 * kMs);
    Angles back = truth.Ois().TakenBackAt(static_cast<double>(kStart + 100 * kMs));
    EXPECT_DOUBLE_EQ(back.y, 40.0 / 4000.0);
    EXPECT_DOUBLE_EQ(back.x, -40.0 / 4000.0);
}

TEST(OisModelTest, MissingSamplesLeaveTheLensWorking)
{
    OisModelSettings ois = Linear(0.9, 0.0);
    ois.samplesMissing   = true;
    CameraTruth truth(Steady(0.0, 0.2, 0.0), ois, kStart);
    EXPECT_TRUE(truth.OisSamples(kStart, kStart + 50 * kMs).empty());
    EXPECT_GT(truth.Ois().TakenBackAt(static_cast<double>(kStart + 50 * kMs)).y, 0.0);
}

TEST(OisModelTest, OffTakesNothingBackAndReportsNothing)
{
    OisModelSettings ois = Linear(0.9, 0.0);
    ois.enabled          = false;
    ois.jitterUm         = 3.0;
    CameraTruth truth(Steady(0.0, 0.2, 0.0), ois, kStart);
    EXPECT_TRUE(truth.OisSamples(kStart, kStart + 50 * kMs).empty());
    Angles back = truth.Ois().TakenBackAt(static_cast<double>(kStart + 50 * kMs));
    EXPECT_EQ(back.x, 0.0);
    EXPECT_EQ(back.y, 0.0);
}

/// RMS over `values`.
double Rms(const std::vector<double>& values)
{
    double sum = 0.0;
    for (double value : values)
    {
        sum += value * value;
    }
    return std::sqrt(sum / static_cast<double>(values.size()));
}

TEST(OisModelTest, JitterMovesTheLensAndReadingNoiseOnlyTheSamples)
{
    // A still camera: every lens motion is servo jitter, every difference between a sample and the
    // lens is reading noise.
    OisModelSettings ois = Linear(0.9, 0.0);
    ois.jitterUm         = 0.5;
    ois.sampleNoiseUm    = 0.2;
    ois.intervalNs       = 100000;
    CameraTruth              truth(Steady(0.0, 0.0, 0.0), ois, kStart);
    std::vector<MotionPoint> samples = truth.OisSamples(kStart, kStart + 2000 * kMs);
    std::vector<double>      lens;
    std::vector<double>      reading;
    for (const MotionPoint& sample : samples)
    {
        double shift = truth.Ois().TakenBackAt(static_cast<double>(sample.timeNs)).x * 4000.0;
        lens.push_back(shift);
        reading.push_back(sample.x - shift);
    }
    EXPECT_NEAR(Rms(lens), 0.5, 0.1);
    EXPECT_NEAR(Rms(reading), 0.2, 0.02);
}

} // namespace
