// A scenario written as scenario JSON reads back to the same scenario: every scenario file and the
// built-in one keep their sections, frames (missing tags and scene information too) and steps with
// their captures and expectations; the laid-out text is the same JSON.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "scenario/scenarioparse.h"
#include "scenario/scenariowrite.h"
#include "support/casename.h"

#ifndef TBM_SCENARIO_SCHEMA
#error "the build passes the schema's path, beside the scenario files, as TBM_SCENARIO_SCHEMA"
#endif

namespace
{
using zslsim::Capture;
using zslsim::Expect;
using zslsim::FrameSpec;
using zslsim::Scenario;
using zslsim::Step;

/// "" stands for the built-in scenario.
std::vector<std::string> ScenarioPaths()
{
    // The empty path goes in before the folder is read, so the built-in scenario is among the
    // cases even when the folder holds no scenario file.
    std::vector<std::string> paths = {""};
    for (const auto& entry :
         std::filesystem::directory_iterator(std::filesystem::path(TBM_SCENARIO_SCHEMA).parent_path()))
    {
        // stem() strips one extension only: "x.schema.json" has the extension ".json" and the stem
        // "x.schema", whose own extension is ".schema". That second test keeps the schema from
        // being loaded as a scenario.
        if (entry.is_regular_file() && entry.path().extension() == ".json" &&
            entry.path().stem().extension() != ".schema")
        {
            paths.push_back(entry.path().string());
        }
    }
    // directory_iterator gives entries in no specified order, so sorting keeps the order of the
    // cases the same from run to run. The empty path sorts first.
    std::sort(paths.begin(), paths.end());
    return paths;
}

// A file that does not load is recorded as a failure through EXPECT, since ASSERT cannot be used
// in a function that returns a value. The caller still gets a scenario and goes on comparing.
Scenario Load(const std::string& path)
{
    Scenario    scenario;
    std::string error;
    if (path.empty())
    {
        return zslsim::DefaultScenario();
    }
    EXPECT_TRUE(zslsim::LoadScenarioFile(path, scenario, error)) << error;
    return scenario;
}

// The text is parsed from memory rather than through a file. As in Load, an error fails the test
// but a scenario still comes back, so the comparisons that follow run as well.
Scenario Reread(const std::string& text)
{
    Scenario    scenario;
    std::string error;
    EXPECT_TRUE(zslsim::ParseScenario(text, "written.json", scenario, error)) << error;
    return scenario;
}

// The fields are compared one at a time so that a failure names the field, with `where` telling
// which step or section it belongs to.
void ExpectSameCapture(const Capture& a, const Capture& b, const std::string& where)
{
    EXPECT_EQ(a.modeName, b.modeName) << where;
    EXPECT_EQ(a.dependencyCount, b.dependencyCount) << where;
    EXPECT_EQ(a.exposureType, b.exposureType) << where;
    EXPECT_EQ(a.hdrFrameCount, b.hdrFrameCount) << where;
    EXPECT_EQ(a.hdrZslFlags, b.hdrZslFlags) << where;
    EXPECT_EQ(a.selectFlags, b.selectFlags) << where;
    EXPECT_EQ(a.startTime, b.startTime) << where;
    EXPECT_EQ(a.endTime, b.endTime) << where;
    EXPECT_EQ(a.valid, b.valid) << where;
}

void ExpectSameExpect(const Expect& a, const Expect& b, const std::string& where)
{
    EXPECT_EQ(a.result, b.result) << where;
    EXPECT_EQ(a.zslFinalList, b.zslFinalList) << where;
    EXPECT_EQ(a.selectedFrameNumber, b.selectedFrameNumber) << where;
    EXPECT_EQ(a.selectedSensorTimestamp, b.selectedSensorTimestamp) << where;
    EXPECT_EQ(a.sequenceIds, b.sequenceIds) << where;
    EXPECT_EQ(a.status, b.status) << where;
}

// ASSERT leaves only this helper, not the test that called it. The sizes must match before the
// loop, because b is indexed with a's range.
void ExpectSameSteps(const std::vector<Step>& a, const std::vector<Step>& b)
{
    ASSERT_EQ(a.size(), b.size());
    for (size_t i = 0; i < a.size(); i++)
    {
        const std::string where = "step " + std::to_string(i);
        EXPECT_EQ(a[i].kind, b[i].kind) << where;
        EXPECT_EQ(a[i].timestampNs, b[i].timestampNs) << where;
        EXPECT_EQ(a[i].numBuffers, b[i].numBuffers) << where;
        EXPECT_EQ(a[i].timeoutMs, b[i].timeoutMs) << where;
        EXPECT_EQ(a[i].hdrPairs, b[i].hdrPairs) << where;
        EXPECT_EQ(a[i].seq, b[i].seq) << where;
        EXPECT_EQ(a[i].first, b[i].first) << where;
        EXPECT_EQ(a[i].last, b[i].last) << where;
        EXPECT_EQ(a[i].frames, b[i].frames) << where;
        // This has to hold before the captures are dereferenced: a capture present on one side
        // only would otherwise read an empty optional.
        ASSERT_EQ(a[i].capture.has_value(), b[i].capture.has_value()) << where;
        if (a[i].capture)
        {
            ExpectSameCapture(*a[i].capture, *b[i].capture, where);
        }
        ExpectSameExpect(a[i].expect, b[i].expect, where);
    }
}

// The frames are matched by position, so a reordered list fails even if it holds the same frames.
// As with the steps, the size check keeps b[i] in range.
void ExpectSameFrames(const std::vector<FrameSpec>& a, const std::vector<FrameSpec>& b)
{
    ASSERT_EQ(a.size(), b.size());
    for (size_t i = 0; i < a.size(); i++)
    {
        // The label uses the sequence number of `a`, which is the reread scenario in the call
        // below, not the position in the list.
        const std::string where = "frame " + std::to_string(a[i].seq);
        EXPECT_EQ(a[i].seq, b[i].seq) << where;
        EXPECT_EQ(a[i].sensorTimestampNs, b[i].sensorTimestampNs) << where;
        EXPECT_EQ(a[i].qtimerNs, b[i].qtimerNs) << where;
        EXPECT_EQ(a[i].aeState, b[i].aeState) << where;
        EXPECT_EQ(a[i].frameType, b[i].frameType) << where;
        EXPECT_EQ(a[i].status, b[i].status) << where;
        EXPECT_EQ(a[i].statusResult, b[i].statusResult) << where;
        EXPECT_EQ(a[i].missing, b[i].missing) << where;
        EXPECT_EQ(a[i].fetchFails, b[i].fetchFails) << where;
        EXPECT_EQ(a[i].stalled, b[i].stalled) << where;
        // Gyro samples and faces are compared by count here. Their values come into play in the
        // test's last check, as far as the writer puts them in the text.
        EXPECT_EQ(a[i].gyro.size(), b[i].gyro.size()) << where;
        EXPECT_EQ(a[i].faces.size(), b[i].faces.size()) << where;
        EXPECT_EQ(a[i].tinySize, b[i].tinySize) << where;
        EXPECT_EQ(a[i].crop, b[i].crop) << where;
        EXPECT_EQ(a[i].sceneMode, b[i].sceneMode) << where;
        EXPECT_EQ(a[i].orientation, b[i].orientation) << where;
        EXPECT_EQ(a[i].colorFilter, b[i].colorFilter) << where;
    }
}

// The parameter is a path from ScenarioPaths, where the empty string selects the built-in scenario
// in Load. The fixture itself holds no state.
class ScenarioWriteTest : public ::testing::TestWithParam<std::string>
{
};

TEST_P(ScenarioWriteTest, ReadsBackToTheSameScenario)
{
    const Scenario    original = Load(GetParam());
    // dump() without an indent gives compact text. The same form is made again from the reread
    // scenario at the end, so the two strings can be compared directly.
    const std::string text     = zslsim::ScenarioJson(original).dump();
    const Scenario    again    = Reread(text);

    EXPECT_EQ(again.name, original.name);
    EXPECT_EQ(again.cameraId, original.cameraId);
    EXPECT_EQ(again.hdr, original.hdr);
    EXPECT_EQ(again.anchorSelectionAlgorithmType, original.anchorSelectionAlgorithmType);
    EXPECT_EQ(again.hdrFeatureModeCameras, original.hdrFeatureModeCameras);
    EXPECT_EQ(again.properties, original.properties);
    EXPECT_EQ(again.sceneMode, original.sceneMode);
    EXPECT_EQ(again.logicalCameraId, original.logicalCameraId);
    EXPECT_EQ(again.deviceType, original.deviceType);
    EXPECT_EQ(again.front, original.front);
    EXPECT_EQ(again.scoring, original.scoring);
    EXPECT_EQ(again.producing, original.producing);
    EXPECT_EQ(again.lastZSLFrameNumber, original.lastZSLFrameNumber);
    ExpectSameCapture(again.capture, original.capture, "the scenario's capture");
    ExpectSameFrames(again.frames, original.frames);
    ExpectSameSteps(again.steps, original.steps);
    // Written again, nothing moves: the file is a fixed point of reading and writing.
    EXPECT_EQ(zslsim::ScenarioJson(again).dump(), text);
}

TEST_P(ScenarioWriteTest, LaidOutTextIsTheSameJson)
{
    const nlohmann::ordered_json json = zslsim::ScenarioJson(Load(GetParam()));
    std::ostringstream           out;
    zslsim::WriteScenarioText(json, out);
    const std::string text = out.str();
    // With exceptions switched off, text that does not parse gives a discarded value and a failed
    // comparison instead of a throw. ordered_json keeps its keys in sequence, so a moved key
    // counts as a difference too.
    EXPECT_EQ(nlohmann::ordered_json::parse(text, nullptr, false), json);
    // The frames each take one line: the text stays short enough to read.
    size_t lines = static_cast<size_t>(std::count(text.begin(), text.end(), '\n'));
    // 120 lines are allowed for everything else, plus one for each frame and step: 10 frames and 3
    // steps may take 133. The json is const, so both keys must exist; operator[] cannot insert a
    // missing one.
    EXPECT_LE(lines, 120u + json["frames"].size() + json["steps"].size());
}

// The folder is read when the tests are registered at run time, so a new scenario file becomes a
// case without a change here.
INSTANTIATE_TEST_SUITE_P(EveryScenario, ScenarioWriteTest, ::testing::ValuesIn(ScenarioPaths()),
                         [](const ::testing::TestParamInfo<std::string>& param)
                         {
                             // A gtest case name may not be empty, and the built-in scenario has
                             // no path to take one from, so it gets a fixed name.
                             return param.param.empty()
                                        ? std::string("BuiltIn")
                                        : test::CaseName(std::filesystem::path(param.param).stem().string());
                         });

} // namespace
