// Scenario files: one-line errors naming file, place and problem; defaults; frame overrides and additions.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <ostream>
#include <string>
#include <vector>

#include "scenario/scenarioparse.h"
#include "support/casename.h"

namespace
{
using zslsim::Capture;
using zslsim::FrameSpec;
using zslsim::FrameTag;
using zslsim::ParseScenario;
using zslsim::Scenario;
using zslsim::StepKind;

// Pins the scenario format from both sides: a table of bad documents checks the error text, and
// the remaining tests read good documents back field by field. Good texts mostly go through
// Parsed, while tests that expect a failure call the parser themselves to see its result and
// message. Expected times are computed from the frame interval and a first sensor time of one
// second. The steps are only parsed here, never run, so their expectations are compared as data.
constexpr uint64_t kInterval30 = 33333333; // floor(1e9 / 30)

// Parses a text that must be accepted and also requires the error string to stay empty. The checks
// do not end the test, so callers assert the size of a vector before they index it. The path given
// here is where the default name "case" and the sourceFile value come from.
Scenario Parsed(const std::string& text)
{
    Scenario    scenario;
    std::string error;
    EXPECT_TRUE(ParseScenario(text, "dir/case.json", scenario, error)) << error;
    EXPECT_EQ(error, "");
    return scenario;
}

// One rejected document. The members are plain pointers that own nothing, so what they point to
// must live until the tests have run; string literals and namespace-scope strings do.
struct ErrorCase
{
    const char* name;
    const char* text;
    // Slash-separated path to the offending value, with array positions counted from 0; a lone "/"
    // means the document as a whole. A missing key is reported at the object that lacks it, as in
    // /frames/0 for a frame without seq.
    const char* place;
    const char* problem; ///< a fragment of the problem text
};

// GoogleTest finds this operator when it prints a parameter, so a failure shows the case name
// instead of the raw bytes of the struct.
std::ostream& operator<<(std::ostream& out, const ErrorCase& errorCase)
{
    return out << errorCase.name;
}

class ScenarioErrorTest : public ::testing::TestWithParam<ErrorCase>
{
};

// Checks the form every error must have: file, place and problem, separated by a colon and a
// space, on a single line. The place has to match in full, the problem only by a fragment, so
// messages can be reworded around the fragment without touching the table.
TEST_P(ScenarioErrorTest, NamesFilePlaceAndProblemOnOneLine)
{
    const ErrorCase& errorCase = GetParam();
    Scenario         scenario;
    std::string      error;

    EXPECT_FALSE(ParseScenario(errorCase.text, "dir/case.json", scenario, error));

    // For the unknown camera key this gives "dir/case.json: /camera/iD: ". The closing colon
    // matters: without it, an error at a deeper place such as /steps/0/do would also pass for
    // /steps/0.
    std::string head = std::string("dir/case.json: ") + errorCase.place + ": ";
    EXPECT_EQ(error.compare(0, head.size(), head), 0) << error;
    // The search starts behind the head, so a word that occurs in the file name or the place
    // cannot pass for the problem text. If the error is shorter than the head, find returns npos
    // and the check fails as it should.
    EXPECT_NE(error.find(errorCase.problem, head.size()), std::string::npos) << error;
    // The first table entry has a line break in its JSON, so a parser that quoted the input
    // unescaped would be caught here.
    EXPECT_EQ(error.find('\n'), std::string::npos) << error;
}

// 64 bytes, one more than the 63 a mode name may have. It must stay above the next constant, which
// is built from it: within one source file such objects are initialised in order of definition.
const std::string kLongName(64, 'm');
// Kept as a named object because the table stores only its c_str(); a temporary string would be
// gone by the time the case runs.
const std::string kTooLongModeName = "{\"capture\": {\"modeName\": \"" + kLongName + "\"}}";

// Cases follow the sections of the document. Names must stay distinct, as each becomes part of a
// test name. Some rest on arithmetic: three ids from 4294967294 end at 4294967296, one past 32
// bits; with 30 frames and one producing, frame 29 is complete and may not be stalled. Others rest
// on the default stream of 30 frames, where seq 31 exists only after an advance, so the order of
// the steps decides whether findHandle may name it.
INSTANTIATE_TEST_SUITE_P(
    ScenarioFiles, ScenarioErrorTest,
    ::testing::Values(
        ErrorCase{"bad JSON names the line", "{\"name\": \"x\",\n \"camera\": }", "/", "line 2"},
        ErrorCase{"empty text", "", "/", "not valid JSON"},
        ErrorCase{"document not an object", "[1, 2]", "/", "must be an object"},
        ErrorCase{"unknown top-level key", "{\"frame\": []}", "/frame", "unknown key \"frame\""},
        ErrorCase{"name not a string", "{\"name\": 3}", "/name", "must be a string"},
        ErrorCase{"unknown camera key", "{\"camera\": {\"iD\": 1}}", "/camera/iD", "unknown key \"iD\""},
        ErrorCase{"camera id above 15", "{\"camera\": {\"id\": 16}}", "/camera/id", "out of range"},
        ErrorCase{"hdr not a boolean", "{\"camera\": {\"hdr\": 1}}", "/camera/hdr", "true or false"},
        ErrorCase{"unknown stream key", "{\"stream\": {\"fmt\": \"RAW10\"}}", "/stream/fmt", "unknown key"},
        ErrorCase{"stream format unknown", "{\"stream\": {\"format\": \"RAW8\"}}", "/stream/format", "\"RAW8\""},
        ErrorCase{"stream width zero", "{\"stream\": {\"width\": 0}}", "/stream/width", "above 0"},
        ErrorCase{"unknown settings key", "{\"settings\": {\"anchor\": 0}}", "/settings/anchor", "unknown key"},
        ErrorCase{"hdrFeatureMode camera above 15", "{\"settings\": {\"hdrFeatureMode\": [0, 16]}}",
                  "/settings/hdrFeatureMode/1", "out of range"},
        ErrorCase{"property value not a string", "{\"properties\": {\"vendor.debug.SHDR\": 1}}",
                  "/properties/vendor.debug.SHDR", "must be a string"},
        ErrorCase{"unknown capability key", "{\"capability\": {\"rear\": true}}", "/capability/rear", "unknown key"},
        ErrorCase{"scoring not a string", "{\"scoring\": false}", "/scoring", "must be a string"},
        ErrorCase{"render not an object", "{\"render\": true}", "/render", "must be an object"},
        ErrorCase{"unknown render key", "{\"render\": {\"noise\": 1}}", "/render/noise", "unknown key \"noise\""},
        ErrorCase{"render field of view of 180 degrees", "{\"render\": {\"diagonalFovDeg\": 180}}",
                  "/render/diagonalFovDeg", "out of range"},
        ErrorCase{"render without sub-exposures", "{\"render\": {\"maxSubExposures\": 0}}", "/render/maxSubExposures",
                  "above 0"},
        ErrorCase{"render of a stream too large", "{\"stream\": {\"width\": 4000, \"height\": 3000}, \"render\": {}}",
                  "/render", "at most 2097152 pixels, not 4000x3000"},
        ErrorCase{"unknown ois key", "{\"ois\": {\"gain\": 1}}", "/ois/gain", "unknown key \"gain\""},
        ErrorCase{"ois strength above one", "{\"ois\": {\"strength\": 1.2}}", "/ois/strength",
                  "out of range (0.0 to 1.0)"},
        ErrorCase{"ois samples too often", "{\"ois\": {\"intervalUs\": 1}}", "/ois/intervalUs", "out of range"},
        ErrorCase{"ois samplesMissing not a boolean", "{\"ois\": {\"samplesMissing\": 1}}", "/ois/samplesMissing",
                  "true or false"},
        ErrorCase{"unknown generate key", "{\"generate\": {\"frames\": 3}}", "/generate/frames", "unknown key"},
        ErrorCase{"negative count", "{\"generate\": {\"count\": -1}}", "/generate/count", "negative"},
        ErrorCase{"fps zero", "{\"generate\": {\"fps\": 0}}", "/generate/fps", "above 0"},
        ErrorCase{"aeState with a fraction", "{\"generate\": {\"aeState\": 2.5}}", "/generate/aeState",
                  "unsigned integer"},
        ErrorCase{"afState above 8 bits", "{\"generate\": {\"afState\": 256}}", "/generate/afState", "out of range"},
        ErrorCase{"ids past 32 bits", "{\"generate\": {\"count\": 3, \"firstSequenceId\": 4294967294}}",
                  "/generate/count", "run past"},
        ErrorCase{"unknown shake key", "{\"generate\": {\"shake\": {\"amp\": 1}}}", "/generate/shake/amp",
                  "unknown key"},
        ErrorCase{"still interval reversed", "{\"generate\": {\"shake\": {\"still\": [[5, 4]]}}}",
                  "/generate/shake/still/0", "ends"},
        ErrorCase{"frames not an array", "{\"frames\": {}}", "/frames", "must be an array"},
        ErrorCase{"frame without seq", "{\"frames\": [{\"aeState\": 1}]}", "/frames/0", "missing key \"seq\""},
        ErrorCase{"seq past 32 bits", "{\"frames\": [{\"seq\": 4294967296}]}", "/frames/0/seq", "out of range"},
        ErrorCase{"unknown frame key", "{\"frames\": [{\"seq\": 1, \"iso\": 100}]}", "/frames/0/iso", "unknown key"},
        ErrorCase{"frame aeState a string", "{\"frames\": [{\"seq\": 1, \"aeState\": \"2\"}]}", "/frames/0/aeState",
                  "unsigned integer"},
        ErrorCase{"negative aeState", "{\"frames\": [{\"seq\": 1, \"aeState\": -1}]}", "/frames/0/aeState", "negative"},
        ErrorCase{"missing names no tag", "{\"frames\": [{\"seq\": 1, \"missing\": [\"aeState\", \"iso\"]}]}",
                  "/frames/0/missing/1", "unknown tag \"iso\""},
        ErrorCase{"added frame leaves a gap", "{\"generate\": {\"count\": 3}, \"frames\": [{\"seq\": 5}]}",
                  "/frames/0/seq", "gap after seq 3"},
        ErrorCase{"frames alone leave a gap", "{\"frames\": [{\"seq\": 7}, {\"seq\": 9}]}", "/frames/1/seq",
                  "gap after seq 7"},
        ErrorCase{"frame before the generated ones",
                  "{\"generate\": {\"count\": 3, \"firstSequenceId\": 5}, \"frames\": [{\"seq\": 4}]}", "/frames/0/seq",
                  "before the first generated frame"},
        ErrorCase{"seq given twice", "{\"frames\": [{\"seq\": 2}, {\"seq\": 2}]}", "/frames/1/seq", "/frames/0"},
        ErrorCase{"gyro sample of three values", "{\"frames\": [{\"seq\": 1, \"gyro\": [[1, 0.1, 0.2]]}]}",
                  "/frames/0/gyro/0", "4 entries"},
        ErrorCase{"ois value not a number", "{\"frames\": [{\"seq\": 1, \"ois\": [[1, 0, 0, \"z\", 0]]}]}",
                  "/frames/0/ois/0/3", "must be a number"},
        ErrorCase{"unknown face key",
                  "{\"frames\": [{\"seq\": 1, \"faces\": [{\"rect\": [0, 0, 1, 1], \"size\": 1}]}]}",
                  "/frames/0/faces/0/size", "unknown key"},
        ErrorCase{"eyes open beyond wide open",
                  "{\"frames\": [{\"seq\": 1, \"faces\": [{\"rect\": [0, 0, 9, 9], \"eyeOpen\": 1.5}]}]}",
                  "/frames/0/faces/0/eyeOpen", "out of range (0.0 to 1.0)"},
        ErrorCase{"crop of three values", "{\"frames\": [{\"seq\": 1, \"crop\": [0, 0, 4]}]}", "/frames/0/crop",
                  "4 entries"},
        ErrorCase{"producing more than the frames", "{\"producing\": 31}", "/producing", "30 frames"},
        ErrorCase{"complete frame stalled",
                  "{\"generate\": {\"count\": 30}, \"producing\": 1, \"frames\": [{\"seq\": 29, \"stalled\": true}]}",
                  "/frames/0/stalled", "newest"},
        ErrorCase{"lastZSLFrameNumber a string", "{\"lastZSLFrameNumber\": \"4\"}", "/lastZSLFrameNumber",
                  "unsigned integer"},
        ErrorCase{"unknown capture key", "{\"capture\": {\"mode\": \"zsl\"}}", "/capture/mode", "unknown key"},
        ErrorCase{"mode name of 64 bytes", kTooLongModeName.c_str(), "/capture/modeName", "63 bytes"},
        ErrorCase{"21 exposures", "{\"capture\": {\"exposure\": [0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0]}}",
                  "/capture/exposure", "at most 20"},
        ErrorCase{"17 select flags", "{\"capture\": {\"selectFlags\": [1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1]}}",
                  "/capture/selectFlags", "at most 16"},
        ErrorCase{"exposure type above 8 bits", "{\"capture\": {\"exposureType\": 300}}", "/capture/exposureType",
                  "out of range"},
        ErrorCase{"steps empty", "{\"steps\": []}", "/steps", "at least one"},
        ErrorCase{"step without do", "{\"steps\": [{\"seq\": 1}]}", "/steps/0", "missing key \"do\""},
        ErrorCase{"unknown step kind", "{\"steps\": [{\"do\": \"capture\"}]}", "/steps/0/do",
                  "unknown step kind \"capture\""},
        ErrorCase{"key of another kind", "{\"steps\": [{\"do\": \"select\", \"seq\": 3}]}", "/steps/0/seq",
                  "unknown key \"seq\""},
        ErrorCase{"findHandle names no frame", "{\"steps\": [{\"do\": \"findHandle\", \"seq\": 31}]}", "/steps/0/seq",
                  "names no frame"},
        ErrorCase{"findHandle before the advance that streams it",
                  "{\"steps\": [{\"do\": \"findHandle\", \"seq\": 31}, {\"do\": \"advance\", \"frames\": 1}]}",
                  "/steps/0/seq", "names no frame"},
        ErrorCase{"jitter last names no frame", "{\"steps\": [{\"do\": \"jitter\", \"first\": 1, \"last\": 40}]}",
                  "/steps/0/last", "names no frame"},
        ErrorCase{"find numBuffers negative", "{\"steps\": [{\"do\": \"find\", \"numBuffers\": -1}]}",
                  "/steps/0/numBuffers", "negative"},
        ErrorCase{"override capture unknown key", "{\"steps\": [{\"do\": \"select\", \"capture\": {\"x\": 1}}]}",
                  "/steps/0/capture/x", "unknown key"},
        ErrorCase{"expectation of another kind", "{\"steps\": [{\"do\": \"afStatus\", \"expect\": {\"result\": 0}}]}",
                  "/steps/0/expect/result", "an afStatus step expects status"},
        ErrorCase{"advance expects nothing", "{\"steps\": [{\"do\": \"advance\", \"expect\": {\"status\": 0}}]}",
                  "/steps/0/expect/status", "expects nothing"},
        ErrorCase{"unknown expect key", "{\"expect\": {\"frames\": [1]}}", "/expect/frames",
                  "unknown key \"frames\": a select step expects result"},
        ErrorCase{"top-level expect of find", "{\"expect\": {\"sequenceIds\": [1]}}", "/expect/sequenceIds",
                  "select step expects"},
        ErrorCase{"zslFinalList entry negative", "{\"expect\": {\"zslFinalList\": [3, -4]}}", "/expect/zslFinalList/1",
                  "negative"},
        ErrorCase{"top-level expect with steps", "{\"steps\": [{\"do\": \"select\"}], \"expect\": {\"result\": 0}}",
                  "/expect", "each step its own"}),
    [](const ::testing::TestParamInfo<ErrorCase>& caseInfo) { return test::CaseName(caseInfo.param.name); });

// Every key is optional, and an empty object stands for a complete, runnable scenario: 30 frames
// and one select step. Changing any default in the parser means changing this test.
TEST(ScenarioParseTest, EmptyDocumentTakesEveryDefault)
{
    Scenario scenario = Parsed("{}");

    // The default name is the file name without its directory and extension: "dir/case.json" gives
    // "case".
    EXPECT_EQ(scenario.name, "case");
    EXPECT_EQ(scenario.sourceFile, "dir/case.json");
    EXPECT_EQ(scenario.cameraId, 0u);
    EXPECT_FALSE(scenario.hdr);
    EXPECT_EQ(scenario.format, zslsim::StreamFormat::Raw10);
    EXPECT_EQ(scenario.scoring, "reference");
    EXPECT_EQ(scenario.producing, 0u);
    EXPECT_FALSE(scenario.lastZSLFrameNumber.has_value());
    EXPECT_EQ(scenario.frameIntervalNs, kInterval30);
    // Asserted, not expected, because the loop below indexes 30 entries.
    ASSERT_EQ(scenario.frames.size(), 30u);
    for (uint32_t i = 0; i < 30; i++)
    {
        const FrameSpec& frame = scenario.frames[i];
        EXPECT_EQ(frame.seq, i + 1);
        // Times are multiples of the rounded interval, not of 1/30 s. The last frame (i = 29) lies
        // at 1000000000 + 29 x 33333333 = 1966666657 ns, a value the step test below uses again.
        EXPECT_EQ(frame.sensorTimestampNs, 1000000000ull + i * kInterval30);
        // Without an offset key the two clocks coincide.
        EXPECT_EQ(frame.qtimerNs, frame.sensorTimestampNs);
        EXPECT_EQ(frame.exposureNs, 10000000);
        EXPECT_EQ(frame.rollingShutterSkewNs, 5000000);
        EXPECT_EQ(frame.frameDurationNs, static_cast<int64_t>(kInterval30));
        EXPECT_EQ(frame.aeState, 2u);
        EXPECT_EQ(frame.aeStateForZsl, 2u);
        EXPECT_EQ(frame.frameType, 0u);
        EXPECT_EQ(frame.afState, 0u);
        EXPECT_FLOAT_EQ(frame.focusValue, 100.0f);
        EXPECT_EQ(frame.status, 1u);
        EXPECT_EQ(frame.statusResult, 0);
        EXPECT_TRUE(frame.missing.empty());
    }
    // The template describes the frame that would come next after the last one: seq 31, at
    // 1000000000 + 30 x 33333333 = 1999999990 ns. It is kept apart from the frames vector, which
    // still ends at seq 30.
    EXPECT_EQ(scenario.streamTemplate.seq, 31u);
    EXPECT_EQ(scenario.streamTemplate.sensorTimestampNs, 1000000000ull + 30 * kInterval30);
    // These capture values apply only when the document has no capture key at all. An empty
    // capture object gives a dependencyCount of 0 instead, as the capture test shows.
    EXPECT_EQ(scenario.capture.modeName, "zsl");
    EXPECT_EQ(scenario.capture.dependencyCount, 5u);
    EXPECT_EQ(scenario.capture.exposureType, 0u);
    EXPECT_TRUE(scenario.capture.valid);
    ASSERT_EQ(scenario.steps.size(), 1u);
    EXPECT_EQ(scenario.steps[0].kind, StepKind::Select);
    // The default step has no capture of its own and no expectations, so an absent capture can be
    // told from an overridden one.
    EXPECT_FALSE(scenario.steps[0].capture.has_value());
    EXPECT_TRUE(scenario.steps[0].expect.Empty());
}

// Gives each timing key a value other than its default and checks that it reaches the generated
// frames as well as the template for the frames after them.
TEST(ScenarioParseTest, GeneratedStreamFollowsItsTimingKeys)
{
    // 60 fps: floor(1e9 / 60) = 16666666 ns between frames; QTimer 1000 ns behind the sensor clock.
    Scenario scenario = Parsed(R"({"generate": {"count": 4, "fps": 60, "firstSequenceId": 10,
        "firstSensorTimestampNs": 5000000, "qtimerOffsetNs": -1000, "exposureNs": 2000000, "aeState": 3}})");

    EXPECT_EQ(scenario.frameIntervalNs, 16666666u);
    ASSERT_EQ(scenario.frames.size(), 4u);
    for (uint32_t i = 0; i < 4; i++)
    {
        EXPECT_EQ(scenario.frames[i].seq, 10 + i);
        EXPECT_EQ(scenario.frames[i].sensorTimestampNs, 5000000ull + i * 16666666ull);
        // The offset is added to the sensor time, so a negative one puts QTimer behind: frame 10
        // has sensor time 5000000 and QTimer 4999000.
        EXPECT_EQ(scenario.frames[i].qtimerNs, scenario.frames[i].sensorTimestampNs - 1000);
        EXPECT_EQ(scenario.frames[i].frameDurationNs, 16666666);
        EXPECT_EQ(scenario.frames[i].exposureNs, 2000000);
        EXPECT_EQ(scenario.frames[i].aeState, 3u);
        // The two AE states are separate keys. Setting aeState to 3 must leave this one at its
        // default of 2.
        EXPECT_EQ(scenario.frames[i].aeStateForZsl, 2u);
    }
    // Four frames from id 10 are 10 to 13, so the stream continues with 14.
    EXPECT_EQ(scenario.streamTemplate.seq, 14u);
    // Both times are unsigned, so the difference wraps to 2^64 - 1000. The cast on the right wraps
    // the same way, which lets a negative offset be compared exactly.
    EXPECT_EQ(scenario.streamTemplate.qtimerNs - scenario.streamTemplate.sensorTimestampNs, uint64_t(-1000));
    EXPECT_EQ(scenario.streamTemplate.exposureNs, 2000000);
}

TEST(ScenarioParseTest, FrameIntervalWinsOverFpsAndFpsRoundsDown)
{
    EXPECT_EQ(Parsed(R"({"generate": {"fps": 7}})").frameIntervalNs, 142857142u); // 1e9 / 7 = 142857142.86
    // 60 fps would give 16666666 ns; the explicit interval of 40000000 ns must win, both for the
    // spacing of the frames and for their duration.
    Scenario given = Parsed(R"({"generate": {"fps": 60, "frameIntervalNs": 40000000, "count": 2}})");
    EXPECT_EQ(given.frameIntervalNs, 40000000u);
    EXPECT_EQ(given.frames[1].sensorTimestampNs - given.frames[0].sensorTimestampNs, 40000000u);
    EXPECT_EQ(given.frames[0].frameDurationNs, 40000000);
}

// An entry in frames whose seq was generated changes that frame, and one beyond the end extends
// the stream. The entries are given as 5, 2, 4 on purpose: the result must be in seq order, and
// the gap check must see 4 before 5 although the text does not.
TEST(ScenarioParseTest, FramesOverrideGeneratedOnesAndContinueTheStream)
{
    Scenario scenario = Parsed(R"({"generate": {"count": 3, "qtimerOffsetNs": 500},
        "frames": [{"seq": 5, "qtimerNs": 77}, {"seq": 2, "aeState": 1, "sensorTimestampNs": 2000000000},
                   {"seq": 4, "frameType": 2}]})");

    ASSERT_EQ(scenario.frames.size(), 5u);
    // Ids start at 1 here, so frame 2 sits at index 1.
    const FrameSpec& overridden = scenario.frames[1];
    EXPECT_EQ(overridden.seq, 2u);
    EXPECT_EQ(overridden.aeState, 1u);
    // Only the keys named in the override change; the rest of the generated frame stays.
    EXPECT_EQ(overridden.aeStateForZsl, 2u);
    EXPECT_EQ(overridden.sensorTimestampNs, 2000000000u);
    EXPECT_EQ(overridden.qtimerNs, 2000000500u); // follows the sensor time with the offset
    // The generated frame after it keeps its place in the stream.
    EXPECT_EQ(scenario.frames[2].sensorTimestampNs, 1000000000u + 2 * kInterval30);
    // An added frame continues from the one before it: generated frame 3 is at 1066666666 ns, so
    // frame 4 lies at 1099999999 ns. It takes the same offset, exposure and other values a
    // generated frame would have.
    const FrameSpec& added = scenario.frames[3];
    EXPECT_EQ(added.seq, 4u);
    EXPECT_EQ(added.frameType, 2u);
    EXPECT_EQ(added.sensorTimestampNs, scenario.frames[2].sensorTimestampNs + kInterval30);
    EXPECT_EQ(added.qtimerNs, added.sensorTimestampNs + 500);
    EXPECT_EQ(added.exposureNs, 10000000);
    EXPECT_EQ(scenario.frames[4].seq, 5u);
    EXPECT_EQ(scenario.frames[4].sensorTimestampNs, added.sensorTimestampNs + kInterval30);
    // A qtimerNs given outright beats the time derived from the offset.
    EXPECT_EQ(scenario.frames[4].qtimerNs, 77u);
    // The template moves on with the added frames: 6 after 5, not 4 after the three generated
    // ones.
    EXPECT_EQ(scenario.streamTemplate.seq, 6u);
    // FrameOf looks a frame up by its seq, not by index, and gives a null pointer when there is
    // none. Asserted because the next line dereferences the result.
    ASSERT_NE(scenario.FrameOf(4), nullptr);
    EXPECT_EQ(scenario.FrameOf(4)->frameType, 2u);
    // Seq 6 belongs to the template only, so it does not count as a frame of the scenario.
    EXPECT_EQ(scenario.FrameOf(6), nullptr);
}

// With a frames key and no generate key, the 30 default frames are not made; the listed ones are
// the whole stream.
TEST(ScenarioParseTest, FramesAloneGenerateNothingAndStartTheStream)
{
    Scenario scenario = Parsed(R"({"frames": [{"seq": 8}, {"seq": 7, "focusValue": 12.5}]})");

    ASSERT_EQ(scenario.frames.size(), 2u);
    // The lowest seq opens the stream at one second, even though it is 7 and comes second in the
    // text.
    EXPECT_EQ(scenario.frames[0].seq, 7u);
    EXPECT_EQ(scenario.frames[0].sensorTimestampNs, 1000000000u);
    EXPECT_FLOAT_EQ(scenario.frames[0].focusValue, 12.5f);
    EXPECT_EQ(scenario.frames[1].seq, 8u);
    EXPECT_EQ(scenario.frames[1].sensorTimestampNs, 1000000000u + kInterval30);
    // An explicit count of 0 also gives an empty stream, unlike a document that leaves generate
    // out and gets 30 frames.
    EXPECT_TRUE(Parsed(R"({"generate": {"count": 0}})").frames.empty());
}

// Covers the frame keys the other tests do not set. A key added to the parser needs a value here
// and a check below.
TEST(ScenarioParseTest, EveryFrameKeyIsRead)
{
    // The producing value of 1 is needed for the second frame: a stalled frame has to be among the
    // newest ones still being produced, otherwise the parser rejects it. The first frame is
    // complete and carries the remaining keys.
    Scenario scenario = Parsed(R"({"producing": 1, "frames": [
        {"seq": 1, "rollingShutterSkewNs": 0, "frameDurationNs": 50000000, "aeStateForZSL": 18446744073709551615,
         "afState": 4, "status": 0, "statusResult": 2, "fetchFails": true, "gyro": [[900, 0.5, -0.5, 1]],
         "ois": [[901, 1, 2, 3, 4]], "faces": [{"rect": [1, 2, 30, 40], "roll": -5, "pitch": 6, "yaw": 7, "eyeOpen": 0.25}],
         "tinysize": [320, 240], "crop": [8, 6, 640, 480], "sceneMode": 3, "orientation": 90, "colorFilter": 1},
        {"seq": 2, "stalled": true}]})");

    ASSERT_EQ(scenario.frames.size(), 2u);
    const FrameSpec& frame = scenario.frames[0];
    EXPECT_EQ(frame.rollingShutterSkewNs, 0);
    EXPECT_EQ(frame.frameDurationNs, 50000000);
    // 18446744073709551615 is 2^64 - 1. Reading it through a double would round it and through a
    // signed type would not hold it, so this pins a full unsigned 64-bit read.
    EXPECT_EQ(frame.aeStateForZsl, UINT64_MAX);
    EXPECT_EQ(frame.afState, 4u);
    EXPECT_EQ(frame.status, 0u);
    EXPECT_EQ(frame.statusResult, 2);
    EXPECT_TRUE(frame.fetchFails);
    EXPECT_FALSE(frame.stalled);
    ASSERT_EQ(frame.gyro.size(), 1u);
    // A gyro entry is the time followed by x, y and z: [900, 0.5, -0.5, 1] gives y = -0.5 and z =
    // 1.
    EXPECT_EQ(frame.gyro[0].timeNs, 900u);
    EXPECT_FLOAT_EQ(frame.gyro[0].y, -0.5f);
    EXPECT_FLOAT_EQ(frame.gyro[0].z, 1.0f);
    ASSERT_EQ(frame.ois.size(), 1u);
    // An ois entry has five values, the time first and w last; checking the last one catches a
    // shift by one position.
    EXPECT_FLOAT_EQ(frame.ois[0].w, 4.0f);
    ASSERT_EQ(frame.faces.size(), 1u);
    EXPECT_EQ(frame.faces[0].rect[2], 30);
    EXPECT_EQ(frame.faces[0].roll, -5);
    EXPECT_EQ(frame.faces[0].yaw, 7);
    EXPECT_FLOAT_EQ(frame.faces[0].eyeOpen, 0.25f);
    // Optional fields are asserted before they are dereferenced, as reading an empty optional is
    // undefined behaviour.
    ASSERT_TRUE(frame.tinySize.has_value());
    EXPECT_EQ(*frame.tinySize, std::make_pair(320, 240));
    ASSERT_TRUE(frame.crop.has_value());
    EXPECT_EQ((*frame.crop)[3], 480);
    EXPECT_EQ(frame.sceneMode, 3);
    EXPECT_EQ(frame.orientation, 90);
    EXPECT_EQ(frame.colorFilter, 1);
    EXPECT_TRUE(scenario.frames[1].stalled);
    // A key that is left out stays an empty optional, which keeps "not given" apart from a given
    // 0.
    EXPECT_FALSE(scenario.frames[1].tinySize.has_value());
    EXPECT_FALSE(scenario.frames[1].sceneMode.has_value());
}

// Runs each tag name through the lookup in both directions and then through a whole document, so
// the two name tables and the parser cannot drift apart unnoticed.
TEST(ScenarioParseTest, MissingNamesTheTagsLeftOut)
{
    // File names and enumerators are not always spelled alike: "exposure" is ExposureTime. The
    // list is kept by hand, so a new tag is tested only once it has a row here.
    const std::vector<std::pair<const char*, FrameTag>> names = {
        {"metadata", FrameTag::Metadata},
        {"sensorTimestamp", FrameTag::SensorTimestamp},
        {"qtimer", FrameTag::Qtimer},
        {"exposure", FrameTag::ExposureTime},
        {"rollingShutterSkew", FrameTag::RollingShutterSkew},
        {"frameDuration", FrameTag::FrameDuration},
        {"aeState", FrameTag::AeState},
        {"aeStateForZSL", FrameTag::AeStateForZsl},
        {"frameType", FrameTag::FrameType},
        {"afState", FrameTag::AfState},
        {"focusValue", FrameTag::FocusValue},
    };
    for (const auto& [name, tag] : names)
    {
        // Starts as Metadata, so for every row after the first the comparison also proves that the
        // lookup wrote its output.
        FrameTag read = FrameTag::Metadata;
        EXPECT_TRUE(zslsim::FrameTagOfName(name, read)) << name;
        EXPECT_EQ(read, tag) << name;
        // Both sides are C strings; EXPECT_STREQ compares their characters, where EXPECT_EQ would
        // compare addresses.
        EXPECT_STREQ(zslsim::NameOfFrameTag(tag), name);
        Scenario    scenario = Parsed(std::string(R"({"frames": [{"seq": 1, "missing": [")") + name + "\"]}]}");
        // With at(), an empty result raises an exception that GoogleTest can report, where
        // operator[] would read past the end.
        const auto& frame    = scenario.frames.at(0);
        EXPECT_TRUE(frame.IsMissing(tag)) << name;
        // Leaving one tag out must not mark another: even "metadata" is stored as a single entry,
        // not expanded into the rest.
        EXPECT_EQ(frame.missing.size(), 1u) << name;
    }
    FrameTag unknown = FrameTag::Metadata;
    // The match is case-sensitive: "aeState" is known, "AEState" is not.
    EXPECT_FALSE(zslsim::FrameTagOfName("AEState", unknown));

    // Several tags can be listed for one frame, and the list belongs to that frame alone; the
    // second frame keeps all of its tags.
    Scenario two = Parsed(R"({"frames": [{"seq": 1, "missing": ["aeState", "metadata"]}, {"seq": 2}]})");
    EXPECT_TRUE(two.frames[0].IsMissing(FrameTag::AeState));
    EXPECT_TRUE(two.frames[0].IsMissing(FrameTag::Metadata));
    EXPECT_FALSE(two.frames[0].IsMissing(FrameTag::FrameType));
    EXPECT_FALSE(two.frames[1].IsMissing(FrameTag::AeState));
}

TEST(ScenarioParseTest, TopLevelSectionsAreRead)
{
    // Sets the sections outside frames, capture and steps to values other than their defaults,
    // such as RAW16 where an empty document gives RAW10.
    Scenario scenario = Parsed(R"({"name": "hdr case", "camera": {"id": 3, "hdr": true},
        "stream": {"format": "RAW16", "width": 640, "height": 480},
        "settings": {"EnableMFNRAnchorSelectionAlgorithmType": 1, "hdrFeatureMode": [3, 15]},
        "properties": {"vendor.debug.SHDR": "1", "ro.product.name": "phone"},
        "capability": {"sceneMode": 2, "logicalCameraId": 9, "deviceType": -1, "front": true},
        "scoring": "none", "lastZSLFrameNumber": 12})");

    EXPECT_EQ(scenario.name, "hdr case");
    EXPECT_EQ(scenario.cameraId, 3u);
    EXPECT_TRUE(scenario.hdr);
    EXPECT_EQ(scenario.format, zslsim::StreamFormat::Raw16);
    EXPECT_EQ(scenario.width, 640u);
    EXPECT_EQ(scenario.height, 480u);
    EXPECT_EQ(scenario.anchorSelectionAlgorithmType, 1);
    // 15 is the highest camera id accepted; the error table rejects 16.
    EXPECT_EQ(scenario.hdrFeatureModeCameras, (std::vector<uint32_t>{3, 15}));
    EXPECT_EQ(scenario.properties.size(), 2u);
    EXPECT_EQ(scenario.properties.at("vendor.debug.SHDR"), "1");
    EXPECT_EQ(scenario.sceneMode, 2u);
    EXPECT_EQ(scenario.logicalCameraId, 9u);
    // This one is signed, so -1 must survive as -1.
    EXPECT_EQ(scenario.deviceType, -1);
    EXPECT_TRUE(scenario.front);
    EXPECT_EQ(scenario.scoring, "none");
    // Comparing an optional with a plain value is false when it is empty, so this line checks
    // presence and value together.
    EXPECT_EQ(scenario.lastZSLFrameNumber, 12u);
    EXPECT_EQ(Parsed(R"({"stream": {"format": "RAW12"}})").format, zslsim::StreamFormat::Raw12);
}

// As soon as a capture key is present, its fields start from empty or zero rather than from the
// default capture of an empty document; only valid still starts as true. A scenario that sets a
// single capture key must therefore give the others it relies on.
TEST(ScenarioParseTest, CaptureKeysStartFromZeroAndValid)
{
    Scenario scenario = Parsed(R"({"capture": {"exposureType": 3, "dependencyCount": 4,
        "exposure": [0, 0, 2, 0], "expo": [8589934592], "iso": [100, 200], "forceZslReqByAlgo": 1,
        "apkcaptime": 123, "startTime": 1000, "endTime": 9000, "hdrFrameCount": 5, "hdrZslFlags": [1, 0, 1],
        "hdrModeWord0": 0, "hdrModeWord1": 7, "selectFlags": [1, 0]}})");

    const Capture& capture = scenario.capture;
    // The text leaves modeName out, so it is empty here and not "zsl".
    EXPECT_EQ(capture.modeName, "");
    EXPECT_EQ(capture.exposureType, 3u);
    EXPECT_EQ(capture.dependencyCount, 4u);
    EXPECT_EQ(capture.exposure, (std::vector<int32_t>{0, 0, 2, 0}));
    // 8589934592 is 2^33, too large for 32 bits, so expo has to be read as a 64-bit value while
    // exposure and iso use 32 bits.
    EXPECT_EQ(capture.expo, (std::vector<int64_t>{8589934592ll}));
    EXPECT_EQ(capture.iso, (std::vector<int32_t>{100, 200}));
    EXPECT_EQ(capture.forceZslReqByAlgo, 1);
    EXPECT_EQ(capture.apkcaptime, 123u);
    EXPECT_EQ(capture.startTime, 1000u);
    EXPECT_EQ(capture.endTime, 9000u);
    EXPECT_EQ(capture.hdrFrameCount, 5);
    EXPECT_EQ(capture.hdrZslFlags, (std::vector<uint32_t>{1, 0, 1}));
    EXPECT_EQ(capture.hdrModeWord1, 7u);
    EXPECT_EQ(capture.selectFlags, (std::vector<uint32_t>{1, 0}));
    EXPECT_TRUE(capture.valid);
    EXPECT_FALSE(Parsed(R"({"capture": {"valid": false}})").capture.valid);
    EXPECT_EQ(Parsed(R"({"capture": {}})").capture.dependencyCount, 0u);
}

// One step of each kind, plus a find with nothing but its kind to show the defaults.
TEST(ScenarioParseTest, StepsReadTheirKindsValuesAndExpectations)
{
    // The times match the default stream: 1933333324 is frame 29 (1000000000 + 28 x 33333333) and
    // 1966666657 is frame 30. The order of the steps counts: findHandle may name seq 32 and jitter
    // seq 31 only because the advance before them has added frames 31 and 32 to the 30 generated
    // ones.
    Scenario scenario = Parsed(R"({"capture": {"modeName": "zsl", "dependencyCount": 3, "iso": [50]},
        "steps": [
          {"do": "select", "capture": {"dependencyCount": 2},
           "expect": {"result": 0, "zslFinalList": [29, 30], "selectedFrameNumber": 29,
                      "selectedSensorTimestamp": 1933333324}},
          {"do": "find", "timestampNs": 1966666657, "numBuffers": 2, "timeoutMs": 10, "hdrPairs": true,
           "expect": {"result": 0, "sequenceIds": [30]}},
          {"do": "advance", "frames": 2},
          {"do": "findHandle", "seq": 32, "expect": {"result": 0, "sequenceIds": [32]}},
          {"do": "afStatus", "expect": {"status": -1}},
          {"do": "zslOffsets", "expect": {"zslFinalList": [28, 29, 30]}},
          {"do": "jitter", "first": 31, "last": 1},
          {"do": "find"}]})");

    ASSERT_EQ(scenario.steps.size(), 8u);
    const auto& select = scenario.steps[0];
    EXPECT_EQ(select.kind, StepKind::Select);
    // Asserted because the lines below reach through the optional.
    ASSERT_TRUE(select.capture.has_value());
    EXPECT_EQ(select.capture->dependencyCount, 2u); // given by the override
    EXPECT_EQ(select.capture->modeName, "zsl");     // kept from the scenario's capture
    EXPECT_EQ(select.capture->iso, (std::vector<int32_t>{50}));
    // The override is laid over a copy of the scenario's capture, so the shared one keeps its 3
    // for the steps that follow.
    EXPECT_EQ(scenario.capture.dependencyCount, 3u);
    EXPECT_EQ(select.expect.result, 0);
    EXPECT_EQ(select.expect.zslFinalList, (std::vector<uint32_t>{29, 30}));
    EXPECT_EQ(select.expect.selectedFrameNumber, 29);
    EXPECT_EQ(select.expect.selectedSensorTimestamp, 1933333324u);
    const auto& find = scenario.steps[1];
    EXPECT_EQ(find.kind, StepKind::Find);
    EXPECT_EQ(find.timestampNs, 1966666657u);
    EXPECT_EQ(find.numBuffers, 2u);
    EXPECT_EQ(find.timeoutMs, 10u);
    EXPECT_TRUE(find.hdrPairs);
    EXPECT_EQ(find.expect.sequenceIds, (std::vector<uint32_t>{30}));
    EXPECT_EQ(scenario.steps[2].kind, StepKind::Advance);
    EXPECT_EQ(scenario.steps[2].frames, 2u);
    EXPECT_EQ(scenario.steps[3].kind, StepKind::FindHandle);
    EXPECT_EQ(scenario.steps[3].seq, 32u);
    // A status of -1 is a value that can be expected, so "no expectation" is not expressed by a
    // negative number but by the field being absent.
    EXPECT_EQ(scenario.steps[4].expect.status, -1);
    EXPECT_EQ(scenario.steps[5].expect.zslFinalList, (std::vector<uint32_t>{28, 29, 30}));
    // The range runs backwards, from 31 to 1. The parser keeps the order as given and does not
    // swap or reject it.
    EXPECT_EQ(scenario.steps[6].first, 31);
    EXPECT_EQ(scenario.steps[6].last, 1);
    EXPECT_TRUE(scenario.steps[6].expect.Empty());
    // The last step gives no keys, so these are the values a bare find runs with: time 0, one
    // buffer and a wait of 3000 ms.
    const auto& defaults = scenario.steps[7];
    EXPECT_EQ(defaults.timestampNs, 0u);
    EXPECT_EQ(defaults.numBuffers, 1u);
    EXPECT_EQ(defaults.timeoutMs, 3000u);
    EXPECT_FALSE(defaults.hdrPairs);
}

// The limit is inclusive. This test compares the whole message, where the error table looks only
// for a fragment, so rewording the range error breaks it here.
TEST(ScenarioParseTest, FindWaitsAtMostAMinute)
{
    struct Case
    {
        // Held as text so that the same digits can be put into the JSON and looked for in the
        // message.
        const char* timeoutMs;
        bool        accepted;
    };
    // 60000 and 60001 sit on the two sides of the limit. 4294967295 is the largest 32-bit value
    // and shows that the range is checked even where the number would fit the type.
    const Case cases[] = {{"0", true}, {"60000", true}, {"60001", false}, {"4294967295", false}};
    for (const Case& c : cases)
    {
        // Adds the value to any failure in this round of the loop, which would otherwise not say
        // which case it was.
        SCOPED_TRACE(c.timeoutMs);
        std::string text = std::string(R"({"steps": [{"do": "find", "timeoutMs": )") + c.timeoutMs + "}]}";
        Scenario    scenario;
        std::string error;
        EXPECT_EQ(ParseScenario(text, "dir/case.json", scenario, error), c.accepted) << error;
        if (c.accepted)
        {
            // Ends the test before the step is read if the parser produced none.
            ASSERT_EQ(scenario.steps.size(), 1u);
            EXPECT_EQ(std::to_string(scenario.steps[0].timeoutMs), c.timeoutMs);
        }
        else
        {
            EXPECT_EQ(error, std::string("dir/case.json: /steps/0/timeoutMs: ") + c.timeoutMs +
                                 " is out of range (at most 60000)");
        }
    }
}

// A top-level expect is attached to the select step the parser adds by itself. It is refused when
// the document lists steps, since each of those carries its own.
TEST(ScenarioParseTest, TopLevelExpectBelongsToTheDefaultSelect)
{
    Scenario scenario = Parsed(R"({"expect": {"result": 1, "selectedFrameNumber": -1}})");

    ASSERT_EQ(scenario.steps.size(), 1u);
    EXPECT_EQ(scenario.steps[0].kind, StepKind::Select);
    EXPECT_EQ(scenario.steps[0].expect.result, 1);
    // -1 is accepted here, while entries of zslFinalList may not be negative.
    EXPECT_EQ(scenario.steps[0].expect.selectedFrameNumber, -1);
    // Expectations that were not given stay unset, so a check can skip them; one given field is
    // enough to make Empty() false.
    EXPECT_FALSE(scenario.steps[0].expect.zslFinalList.has_value());
    EXPECT_FALSE(scenario.steps[0].expect.Empty());
}

// Checks the lookup from name to kind and back for the seven step kinds. A new kind needs a row
// here to be covered.
TEST(ScenarioParseTest, StepKindNamesGoBothWays)
{
    const std::vector<std::pair<const char*, StepKind>> kinds = {
        {"select", StepKind::Select},         {"find", StepKind::Find},
        {"findHandle", StepKind::FindHandle}, {"afStatus", StepKind::AfStatus},
        {"zslOffsets", StepKind::ZslOffsets}, {"jitter", StepKind::Jitter},
        {"advance", StepKind::Advance},
    };
    for (const auto& [name, kind] : kinds)
    {
        // Starts as Select, the first row's kind, so the later rows also show that the output is
        // written.
        StepKind read = StepKind::Select;
        EXPECT_TRUE(zslsim::StepKindOfName(name, read)) << name;
        EXPECT_EQ(read, kind) << name;
        EXPECT_STREQ(zslsim::NameOfStepKind(kind), name);
    }
    StepKind unknown = StepKind::Select;
    // Step names are case-sensitive, like tag names.
    EXPECT_FALSE(zslsim::StepKindOfName("Select", unknown));
}

// Goes through a real file, where the other tests pass the text in directly. The same path serves
// both halves: first it can be read, then it has been removed.
TEST(ScenarioParseTest, LoadsAFileAndNamesAnUnreadableOne)
{
    std::string path = ::testing::TempDir() + "scenario_load_case.json";
    {
        // The inner block closes the stream before the file is loaded; while it were still open,
        // the text could sit in the buffer and the loader would see an empty file.
        std::ofstream file(path);
        file << R"({"generate": {"count": 2}})";
    }
    Scenario    scenario;
    std::string error;
    EXPECT_TRUE(zslsim::LoadScenarioFile(path, scenario, error)) << error;
    // The name comes from the path given to the loader, with the directory and ".json" dropped.
    EXPECT_EQ(scenario.name, "scenario_load_case");
    EXPECT_EQ(scenario.frames.size(), 2u);
    // Cleans up and at the same time makes the path unreadable for the second load, so this must
    // stay between the two calls.
    std::remove(path.c_str());

    // The scenario and error objects are reused; after the failed load only the message is
    // checked, not the contents of the scenario.
    EXPECT_FALSE(zslsim::LoadScenarioFile(path, scenario, error));
    // Searching backwards from position 0 can match only at the very start, so this is a prefix
    // test. The place is "/" because the failure concerns the file as a whole; the text after it
    // is left open.
    EXPECT_EQ(error.rfind(path + ": /: ", 0), 0u) << error;
}

} // namespace
