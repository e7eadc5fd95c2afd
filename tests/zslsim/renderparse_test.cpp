// The scenario keys of the renderer and the stabiliser model: off without them, on with them, every
// key read, and "enabled": false keeping them off.
#include <gtest/gtest.h>

#include <string>

#include "scenario/scenarioparse.h"

namespace
{
using zslsim::ParseScenario;
using zslsim::Scenario;

// Feeds small JSON texts through ParseScenario and checks the render and ois sections of the
// Scenario that comes back. Each test gets its Scenario by value from the one helper, so the tests
// share no state and can run in any order. A failed parse is recorded with EXPECT_TRUE, which does
// not end the test, so the checks after it then run on whatever the parser left behind.
Scenario Parsed(const std::string& text)
{
    Scenario    scenario;
    std::string error;
    EXPECT_TRUE(ParseScenario(text, "dir/case.json", scenario, error)) << error;
    return scenario;
}

TEST(RenderParseTest, RenderingAndStabiliserAreOffWithoutTheirKeys)
{
    // The face gives only its rect, so the same text also pins 1.0 as the value of an eyeOpen that
    // is left out.
    Scenario scenario = Parsed(R"({"frames": [{"seq": 1, "faces": [{"rect": [1, 2, 3, 4]}]}]})");
    EXPECT_FALSE(scenario.render.enabled);
    EXPECT_FALSE(scenario.ois.enabled);
    EXPECT_FLOAT_EQ(scenario.frames[0].faces[0].eyeOpen, 1.0f);
}

TEST(RenderParseTest, EmptyObjectsSwitchThemOnWithTheDefaults)
{
    Scenario                       scenario = Parsed(R"({"render": {}, "ois": {}})");
    // Seed, maxDefocusPx and strength are compared with default-built structs and follow a change
    // of those defaults; the values written as literals below have to be edited along with theirs.
    const zslsim::RenderSettings   defaults;
    const zslsim::OisModelSettings modelDefaults;
    EXPECT_TRUE(scenario.render.enabled);
    EXPECT_EQ(scenario.render.seed, defaults.seed);
    EXPECT_DOUBLE_EQ(scenario.render.diagonalFovDeg, 80.0);
    EXPECT_DOUBLE_EQ(scenario.render.inFocusValue, 100.0);
    EXPECT_DOUBLE_EQ(scenario.render.maxDefocusPx, defaults.maxDefocusPx);
    EXPECT_EQ(scenario.render.maxSubExposures, 32u);
    EXPECT_TRUE(scenario.ois.enabled);
    EXPECT_DOUBLE_EQ(scenario.ois.strength, modelDefaults.strength);
    EXPECT_DOUBLE_EQ(scenario.ois.focalLengthUm, 4000.0);
    EXPECT_EQ(scenario.ois.intervalNs, 1000000u);
    EXPECT_FALSE(scenario.ois.samplesMissing);
}

TEST(RenderParseTest, EveryRenderAndOisKeyIsRead)
{
    // Values differ from the known defaults (70 against 80 degrees, 12 against 32 sub-exposures),
    // so a key that is accepted but dropped shows up. The stream is 256 x 192 = 49152 pixels, well
    // below the size at which rendering is refused.
    Scenario                      scenario = Parsed(R"({
        "stream": {"format": "RAW16", "width": 256, "height": 192},
        "render": {"seed": 9, "diagonalFovDeg": 70, "inFocusValue": 250, "maxDefocusPx": 3.5, "readNoiseDn": 2,
                   "shotNoiseGain": 0.5, "maxSubExposures": 12},
        "ois": {"strength": 0.7, "lagUs": 1500, "recentreMs": 800, "strokeUm": 60, "jitterUm": 0.3,
                "sampleNoiseUm": 0.1, "focalLengthUm": 3500, "intervalUs": 500, "samplesMissing": true, "seed": 4}})");
    const zslsim::RenderSettings& render   = scenario.render;
    EXPECT_TRUE(render.enabled);
    EXPECT_EQ(render.seed, 9u);
    EXPECT_DOUBLE_EQ(render.diagonalFovDeg, 70.0);
    EXPECT_DOUBLE_EQ(render.inFocusValue, 250.0);
    EXPECT_DOUBLE_EQ(render.maxDefocusPx, 3.5);
    EXPECT_DOUBLE_EQ(render.readNoiseDn, 2.0);
    EXPECT_DOUBLE_EQ(render.shotNoiseGain, 0.5);
    EXPECT_EQ(render.maxSubExposures, 12u);
    const zslsim::OisModelSettings& ois = scenario.ois;
    EXPECT_TRUE(ois.enabled);
    EXPECT_DOUBLE_EQ(ois.strength, 0.7);
    EXPECT_DOUBLE_EQ(ois.lagUs, 1500.0);
    EXPECT_DOUBLE_EQ(ois.recentreMs, 800.0);
    EXPECT_DOUBLE_EQ(ois.strokeUm, 60.0);
    EXPECT_DOUBLE_EQ(ois.jitterUm, 0.3);
    EXPECT_DOUBLE_EQ(ois.sampleNoiseUm, 0.1);
    EXPECT_DOUBLE_EQ(ois.focalLengthUm, 3500.0);
    // The key is in microseconds and the field in nanoseconds: 500 x 1000 = 500000.
    EXPECT_EQ(ois.intervalNs, 500000u);
    EXPECT_TRUE(ois.samplesMissing);
    EXPECT_EQ(ois.seed, 4u);
}

TEST(RenderParseTest, EnabledFalseKeepsThemOffWithTheirSettings)
{
    // Here the key is present but switched off; the other settings must still be stored, not
    // skipped.
    Scenario scenario =
        Parsed(R"({"render": {"enabled": false, "seed": 3}, "ois": {"enabled": false, "strength": 0.5}})");
    EXPECT_FALSE(scenario.render.enabled);
    EXPECT_EQ(scenario.render.seed, 3u);
    EXPECT_FALSE(scenario.ois.enabled);
    EXPECT_DOUBLE_EQ(scenario.ois.strength, 0.5);
}

TEST(RenderParseTest, StreamTooLargeToRenderIsFineWhenNotRendered)
{
    // 4000 x 3000 is 12000000 pixels, above the 2097152 a rendered stream may have. The limit must
    // therefore depend on the enabled flag, not on the mere presence of the render key.
    Scenario scenario = Parsed(R"({"stream": {"width": 4000, "height": 3000}, "render": {"enabled": false}})");
    EXPECT_EQ(scenario.width, 4000u);
}

} // namespace
