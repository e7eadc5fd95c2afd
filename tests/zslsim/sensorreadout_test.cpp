// The sensor's readout: each pixel is black + signal plus its seeded noise, rounded half away from
// zero and clamped to the depth, to the DN, at every depth and right at the rounding boundaries; the
// noise's normal draw is the mean of four 16-bit uniforms scaled, to the bit.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "render/renderrandom.h"
#include "render/sensornoise.h"

namespace
{
using zslsim::render::Hash;
using zslsim::render::NormalOf;
using zslsim::render::SensorLevels;

/// The pixel the readout should give, from its definition (the library's own lround, one Hash per pixel).
uint16_t ExpectedPixel(float reflectance, const SensorLevels& levels, uint64_t seed, size_t index, bool noisy)
{
    double signal = std::max(0.0, static_cast<double>(reflectance)) * (levels.white - levels.black);
    double value  = levels.black + signal;
    if (noisy)
    {
        value +=
            std::sqrt(levels.readNoise * levels.readNoise + levels.shotGain * signal) * NormalOf(Hash(seed, index));
    }
    return static_cast<uint16_t>(std::clamp(std::lround(value), 0L, static_cast<long>(levels.white)));
}

/// Reflectances whose DN lies within a few float steps of a half, for DN 0.5 ... 40.5 above black and
/// around reflectance 0.5 (every depth's range is odd: half of it is an exact half DN), plus the ends
/// of the range and beyond it.
std::vector<float> NearHalves(const SensorLevels& levels)
{
    std::vector<float> values = {-0.25f, 0.0f, 1.0f, 1.5f};
    double             range  = levels.white - levels.black;
    for (int dn = -1; dn <= 40; dn++)
    {
        float at = dn < 0 ? 0.5f : static_cast<float>((dn + 0.5) / range);
        for (int step = 0; step < 8; step++)
        {
            at = std::nextafter(at, 0.0f);
        }
        for (int step = 0; step < 16; step++)
        {
            values.push_back(at);
            at = std::nextafter(at, 1.0f);
        }
    }
    return values;
}

struct ReadOutCase
{
    const char* name;
    uint32_t    bits;
    bool        noisy;
};

/// ctest and gtest show the case by its name rather than as raw bytes.
void PrintTo(const ReadOutCase& testCase, std::ostream* pOut)
{
    *pOut << testCase.name;
}

class SensorReadOutTest : public testing::TestWithParam<ReadOutCase>
{
};

TEST_P(SensorReadOutTest, GivesEveryPixelItsDefinitionToTheDn)
{
    zslsim::RenderSettings settings;
    settings.readNoiseDn   = 3.0;
    settings.shotNoiseGain = 0.5;
    const SensorLevels levels =
        zslsim::render::LevelsOf(settings, GetParam().bits, 2000000); // short: a high gain, wide noise
    const std::vector<float>            reflectance = NearHalves(levels);
    const uint64_t                      seed        = Hash(7, 3);
    const zslsim::render::RenderedFrame frame       = zslsim::render::ReadOut(
              reflectance, static_cast<uint32_t>(reflectance.size()), 1, levels, seed, GetParam().noisy);
    ASSERT_EQ(frame.pixels.size(), reflectance.size());
    size_t roundedUp = 0;
    for (size_t i = 0; i < reflectance.size(); i++)
    {
        const uint16_t expected = ExpectedPixel(reflectance[i], levels, seed, i, GetParam().noisy);
        ASSERT_EQ(frame.pixels[i], expected) << "pixel " << i << ", reflectance " << reflectance[i];
        roundedUp += std::fmod(levels.black + reflectance[i] * (levels.white - levels.black), 1.0) >= 0.5;
    }
    // The sweep straddles the boundary: both sides of it were read out.
    EXPECT_GT(roundedUp, 40u);
    EXPECT_LT(roundedUp, reflectance.size() - 40);
}

INSTANTIATE_TEST_SUITE_P(Depths, SensorReadOutTest,
                         testing::Values(ReadOutCase{"Raw10", 10, false}, ReadOutCase{"Raw10Noisy", 10, true},
                                         ReadOutCase{"Raw12Noisy", 12, true}, ReadOutCase{"Raw16", 16, false},
                                         ReadOutCase{"Raw16Noisy", 16, true}),
                         [](const testing::TestParamInfo<ReadOutCase>& param)
                         { return std::string(param.param.name); });

TEST(SensorNoiseDraw, IsTheScaledMeanOfFourSixteenBitUniforms)
{
    for (uint64_t key = 0; key < 4096; key++)
    {
        const uint64_t bits = key < 4 ? (0xFFFFull << (16 * key)) : Hash(key, 11); // single full lanes too
        double         sum  = 0.0;
        for (int lane = 0; lane < 4; lane++)
        {
            sum += static_cast<double>((bits >> (16 * lane)) & 0xFFFFu) * (1.0 / 65536.0);
        }
        ASSERT_EQ(NormalOf(bits), (sum - 2.0 + 2.0 / 65536.0) * 1.7320508075688772) << std::hex << bits;
    }
    EXPECT_EQ(NormalOf(~0ull), (4.0 * 65535.0 / 65536.0 - 2.0 + 2.0 / 65536.0) * 1.7320508075688772);
}

} // namespace
