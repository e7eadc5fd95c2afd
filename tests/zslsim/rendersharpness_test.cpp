// Sharpness truth from rendered pixels: it falls as the exposure drags the image, with defocus and
// with roll, rises as the stabiliser takes more of the turn back, knows the extent of the motion
// rather than its path, reads 1 for a still frame and is not fooled by noise.
#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "renderfixture.h"
#include "support/casename.h"

namespace
{
using rendertest::kMs;
using rendertest::kQtimer;
using rendertest::Ratio;
using rendertest::Shot;
using rendertest::Steady;
using rendertest::Still;
using zslsim::render::GradientEnergyRatio;
using zslsim::render::RelativeSharpness;

/// One setting varied over `values`; the measure must move with it in `direction` at every step.
struct Sweep
{
    std::string                        name;
    Shot                               base;
    std::vector<double>                values;
    std::function<void(Shot&, double)> apply;
    int                                direction; ///< +1 rises with the value, −1 falls
};

void PrintTo(const Sweep& sweep, std::ostream* pStream)
{
    *pStream << sweep.name;
}

Sweep ExposureSweep()
{
    Shot base;
    base.rate = Steady(0.2, 0.6, 0.1);
    base.Skew(5 * kMs).Noisy();
    return {"exposure under a steady turn",
            base,
            {2, 8, 16, 33},
            [](Shot& shot, double ms) { shot.Exposure(static_cast<int64_t>(ms * kMs)); },
            -1};
}

Sweep FocusSweep()
{
    Shot base;
    base.Noisy();
    return {"focus value",
            base,
            {0, 25, 50, 75, 100},
            [](Shot& shot, double focus) { shot.frame.focusValue = static_cast<float>(focus); },
            +1};
}

Sweep OisSweep()
{
    // A steady pitch and yaw (the stabiliser never takes roll back), with a recentre time far beyond
    // the stream and a stroke beyond the turn, so that neither its high-pass nor its end stop leaves
    // the steady turn alone.
    Shot base;
    base.rate           = Steady(0.5, 0.5, 0.0);
    base.ois.enabled    = true;
    base.ois.recentreMs = 1e6;
    base.ois.strokeUm   = 10000.0;
    base.ois.lagUs      = 500.0;
    base.Exposure(20 * kMs).Skew(5 * kMs).Noisy();
    return {"OIS strength",
            base,
            {0.0, 0.3, 0.6, 0.9},
            [](Shot& shot, double strength) { shot.ois.strength = strength; },
            +1};
}

Sweep RollSweep()
{
    Shot base;
    base.Exposure(20 * kMs).Noisy();
    return {"roll rate",
            base,
            {0.0, 1.0, 2.0, 4.0},
            [](Shot& shot, double roll) { shot.rate = Steady(0.0, 0.0, roll); },
            -1};
}

class SharpnessSweepTest : public ::testing::TestWithParam<Sweep>
{
};

TEST_P(SharpnessSweepTest, MovesWithTheSettingAtEveryStep)
{
    const Sweep&        sweep = GetParam();
    std::vector<double> measured;
    std::ostringstream  seen;
    for (double value : sweep.values)
    {
        Shot shot = sweep.base;
        sweep.apply(shot, value);
        measured.push_back(Ratio(shot));
        seen << value << ": " << measured.back() << "  ";
    }
    for (size_t i = 1; i < measured.size(); i++)
    {
        double step = sweep.direction * (measured[i] - measured[i - 1]);
        EXPECT_GT(step, 0.002) << "from " << sweep.values[i - 1] << " to " << sweep.values[i] << "; " << seen.str();
    }
    // Over the whole sweep the frames must differ plainly, not by a rounding.
    EXPECT_GT(std::fabs(measured.back() - measured.front()), 0.05) << seen.str();
    for (double value : measured)
    {
        EXPECT_GT(value, 0.0) << seen.str();
        EXPECT_LT(value, 1.01) << seen.str();
    }
}

INSTANTIATE_TEST_SUITE_P(Settings, SharpnessSweepTest,
                         ::testing::Values(ExposureSweep(), FocusSweep(), OisSweep(), RollSweep()),
                         [](const ::testing::TestParamInfo<Sweep>& caseInfo)
                         { return test::CaseName(caseInfo.param.name); });

TEST(SharpnessTest, FocusAtOrAboveTheInFocusValueIsSharp)
{
    for (float focus : {100.0f, 150.0f, 1000.0f})
    {
        Shot shot;
        shot.frame.focusValue = focus;
        EXPECT_DOUBLE_EQ(Ratio(shot), 1.0) << "focus " << focus;
    }
}

/// ∫ |ω| dt over [from, to] by the midpoint rule, rad.
double PathLength(const zslsim::render::RateOfTime& rate, uint64_t from, uint64_t to)
{
    constexpr int kSteps = 20000;
    double        step   = static_cast<double>(to - from) / kSteps;
    double        path   = 0.0;
    for (int k = 0; k < kSteps; k++)
    {
        zslsim::Rate r = rate(from + static_cast<uint64_t>((k + 0.5) * step));
        path += std::sqrt(r.x * r.x + r.y * r.y + r.z * r.z) * step * 1e-9;
    }
    return path;
}

TEST(SharpnessTest, TremorReversingWithinTheExposureBlursLessThanASteadyTurnOfTheSamePath)
{
    // A 50 Hz yaw tremor over one whole period of a 20 ms global-shutter exposure: the image goes out
    // and comes back, so it spreads over half the angle it travels. A steady yaw travels the same
    // angle in one direction.
    constexpr double   kPi        = 3.14159265358979323846;
    constexpr double   kAmplitude = 2.0;
    constexpr double   kHz        = 50.0;
    constexpr int64_t  kExposure  = 20 * kMs;
    constexpr uint64_t kStart     = kQtimer - kExposure;
    Shot               tremor;
    tremor.Exposure(kExposure).Noisy();
    tremor.rate = [=](uint64_t t)
    {
        double seconds = (static_cast<double>(t) - static_cast<double>(kStart)) * 1e-9;
        return zslsim::Rate{0.0, kAmplitude * std::sin(2.0 * kPi * kHz * seconds), 0.0};
    };
    double path   = PathLength(tremor.rate, kStart, kQtimer);
    Shot   steady = tremor;
    steady.rate   = Steady(0.0, path / (kExposure * 1e-9), 0.0);
    ASSERT_NEAR(PathLength(steady.rate, kStart, kQtimer), path, 1e-9);
    ASSERT_GT(path * rendertest::FocalPx(), 2.0) << "the path must be long enough to blur plainly";

    double tremorSharpness = Ratio(tremor);
    double steadySharpness = Ratio(steady);
    EXPECT_GT(tremorSharpness, steadySharpness + 0.02)
        << "tremor " << tremorSharpness << ", steady " << steadySharpness;
    EXPECT_LT(tremorSharpness, 0.995) << "the tremor still blurs";
}

TEST(SharpnessTest, StillSharpFrameIsItsReference)
{
    Shot                          shot;
    zslsim::render::RenderedFrame frame     = rendertest::Render(shot);
    zslsim::render::RenderedFrame reference = rendertest::Reference(shot);
    EXPECT_EQ(frame.pixels, reference.pixels);
    EXPECT_DOUBLE_EQ(GradientEnergyRatio(frame, reference), 1.0);
    EXPECT_DOUBLE_EQ(RelativeSharpness(frame, reference), 1.0);
}

class NoiseTest : public ::testing::TestWithParam<double>
{
};

TEST_P(NoiseTest, StillFrameMeasuresOneWithinAPercentAndAboveAPixelOfBlur)
{
    Shot still;
    still.Noisy(GetParam());
    // The noise is there: the pixels are not the reference's.
    EXPECT_NE(rendertest::Render(still).pixels, rendertest::Reference(still).pixels);
    double noisy = Ratio(still);
    EXPECT_NEAR(noisy, 1.0, 0.01) << "noise scale " << GetParam();

    Shot blurred;
    blurred.rate = Steady(0.0, 1.0 / rendertest::FocalPx() / (10 * kMs * 1e-9), 0.0);
    EXPECT_GT(noisy, Ratio(blurred) + 0.01) << "noise must not look like a pixel of blur";
}

INSTANTIATE_TEST_SUITE_P(Scales, NoiseTest, ::testing::Values(1.0, 4.0, 16.0),
                         [](const ::testing::TestParamInfo<double>& caseInfo)
                         { return "times" + std::to_string(static_cast<int>(caseInfo.param)); });

TEST(SharpnessTest, MeasureNeedsImagesOfOneShape)
{
    Shot                          shot;
    zslsim::render::RenderedFrame frame     = rendertest::Render(shot);
    zslsim::render::RenderedFrame reference = frame;
    reference.width                         = frame.width / 2;
    EXPECT_EQ(GradientEnergyRatio(frame, reference), 0.0);
    EXPECT_EQ(RelativeSharpness(frame, reference), 1e-6);
}

} // namespace
