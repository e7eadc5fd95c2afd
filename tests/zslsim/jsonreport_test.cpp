// The JSON report: exactly the keys of each step kind, with the run's values, in a stable order; the
// ledgers and the verdict at the top; always parseable.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "report/report.h"
#include "zslsim/sampleruns.h"

namespace
{
using Json = nlohmann::ordered_json;
using zslsim::RunResult;
using zslsim::StepKind;
using zslsim::StepResult;

// The last argument turns exceptions off, so broken JSON comes back as a discarded value and the
// failure can print the raw text.
Json ReportOf(const RunResult& run)
{
    std::ostringstream out;
    zslsim::WriteJsonReport(run, out);
    Json report = Json::parse(out.str(), nullptr, false);
    EXPECT_FALSE(report.is_discarded()) << out.str();
    return report;
}

// Gives the keys in the order they were written, which ordered_json preserves; with plain
// nlohmann::json they would come back sorted and an order check would prove nothing.
std::vector<std::string> KeysOf(const Json& object)
{
    std::vector<std::string> keys;
    for (const auto& item : object.items())
    {
        keys.push_back(item.key());
    }
    return keys;
}

/// A step whose fields of every other kind are filled too, so that a report that leaks them shows.
StepResult StepWithStrayFields(StepKind kind)
{
    StepResult step;
    step.kind                    = kind;
    step.result                  = 0;
    step.zslFinalList            = {9};
    step.selectedFrameNumber     = 9;
    step.selectedSensorTimestamp = 1300000000;
    step.duv                     = {{8, 40}};
    step.sequenceIds             = {9};
    step.status                  = 2;
    step.jitter                  = {{9, 0.5f}};
    step.framesCompleted         = 1;
    step.framesStreamed          = 1;
    // The summary belongs to no kind's expected object, so this text turning up anywhere in a step
    // is a leak.
    step.summary                 = "not in the JSON";
    // A lookup's and a selection's trace facts, which only their own kinds show.
    step.matched        = true;
    step.waits          = {{9, 1000}};
    step.fillPhase      = "slid over the newest complete frames";
    step.zslRequests    = 1;
    step.nonZslRequests = 2;
    step.outcome        = "not in other kinds";
    return step;
}

// The step is built whole by one of the functions below, and the expected text is parsed by the
// test before comparing.
struct StepCase
{
    const char* name;
    StepResult  step;
    const char* expected; ///< the step's object, keys in order
};

// The base of the select cases. Without reasons the report still has an empty "reasons" array, and
// without mismatches it has no "mismatches" key at all.
StepResult SelectWithoutDetail()
{
    StepResult step = zslsim::test::SampleSelect(10);
    step.reasons.clear();
    step.duv = {{8, 40}, {12, 960}};
    return step;
}

StepResult SelectWithReasonsAndMismatch()
{
    StepResult step = zslsim::test::SampleSelect(10);
    step.reasons.resize(2); // 8 and 7, both taken
    step.reasons[1].reason = "taken, not kept: best-shot ranked other frames higher";
    step.reasons[1].rule   = "Outranked";
    step.duv.clear();
    // Both sides are JSON text here, and the report has to embed them as values: "8" becomes the
    // number 8 and "[7,8]" an array, not a quoted string.
    step.mismatches = {{"selectedFrameNumber", "8", "7"}, {"zslFinalList", "[7,8]", "[7,8,5]"}};
    return step;
}

// Puts back the values that stand for "nothing happened". The expected object shows two
// treatments: the result becomes null and the lists stay as empty arrays, while the request
// counts, the outcome and the window disappear.
StepResult SelectThatDidNotRun()
{
    StepResult step = SelectWithoutDetail();
    step.result.reset();
    step.zslFinalList.clear();
    step.selectedFrameNumber     = -1;
    step.selectedSensorTimestamp = 0;
    step.duv.clear();
    step.zslRequests    = -1;
    step.nonZslRequests = -1;
    step.outcome.clear();
    step.windowFromNs = 0;
    step.windowToNs   = 0;
    return step;
}

// Overrides the stray values that a find step does show, so that false, a different phase and two
// waits have to come from this step. The stray list, status, jitter and request counts remain and
// must stay out.
StepResult Find()
{
    StepResult step  = StepWithStrayFields(StepKind::Find);
    step.result      = 0;
    step.sequenceIds = {5, 6};
    step.matched     = false;
    step.fillPhase   = "filled forward from the oldest complete frame";
    step.waits       = {{7, 33000000}, {8, 34000000}};
    return step;
}

// The stray matched flag, fill phase and waits are left in place: this kind shows only its result
// and sequence ids, even though a find step shows all of them. The ids are present as an empty
// array when the result is not 0.
StepResult FindHandleFailing()
{
    StepResult step = StepWithStrayFields(StepKind::FindHandle);
    step.result     = 6;
    step.sequenceIds.clear();
    return step;
}

StepResult AfStatus()
{
    StepResult step = StepWithStrayFields(StepKind::AfStatus);
    step.status     = 3;
    return step;
}

// Reports its frames under the same zslFinalList key as a selection, but without a result or a
// selected frame.
StepResult ZslOffsets()
{
    StepResult step   = StepWithStrayFields(StepKind::ZslOffsets);
    step.zslFinalList = {4, 5, 6};
    return step;
}

StepResult Jitter()
{
    StepResult step = StepWithStrayFields(StepKind::Jitter);
    // 0.93f widened to a double is not 0.93, so the writer has to shorten the score for it to
    // equal the expected number; 0.5 and 0.125 are exact in both types. The entries keep this
    // order and are not sorted by sequence number.
    step.jitter     = {{7, 0.93f}, {8, 0.5f}, {5, 0.125f}};
    return step;
}

// The report uses shorter keys than the fields: framesCompleted is written as "completed" and
// framesStreamed as "streamed".
StepResult Advance()
{
    StepResult step      = StepWithStrayFields(StepKind::Advance);
    step.framesCompleted = 2;
    step.framesStreamed  = 3;
    return step;
}

void PrintTo(const StepCase& stepCase, std::ostream* out)
{
    *out << stepCase.name;
}

class JsonReportStep : public testing::TestWithParam<StepCase>
{
};

TEST_P(JsonReportStep, HasExactlyTheKeysOfItsKind)
{
    RunResult run;
    run.scenario        = "one step";
    run.steps           = {GetParam().step};
    const Json expected = Json::parse(GetParam().expected, nullptr, false);
    // Guards against a typing error in the table, which would otherwise show up as a puzzling
    // difference from the report.
    ASSERT_FALSE(expected.is_discarded());

    const Json report = ReportOf(run);
    ASSERT_TRUE(report["steps"].is_array());
    // Checked before indexing, since the report is const and reading an element that does not
    // exist is undefined there.
    ASSERT_EQ(report["steps"].size(), 1u);
    const Json& step = report["steps"][0];
    // Comparing the keys first makes a missing, extra or misplaced one easy to spot; the next
    // check adds the values and everything nested.
    EXPECT_EQ(KeysOf(step), KeysOf(expected));
    EXPECT_EQ(step, expected) << step.dump(2);
}

// The raw strings need the j delimiter because the outcome text ends in a bracket followed by a
// quote, which would close a plain raw string. The builder functions run while this table is
// initialized, before main, so they cannot rely on anything set up there.
const StepCase kStepCases[] = {
    {"SelectWithoutDetail", SelectWithoutDetail(),
     R"j({"do": "select", "result": 1, "zslFinalList": [7, 8, 5], "selectedFrameNumber": 7,
         "selectedSensorTimestamp": 1199999998, "duv": [{"key": 8, "size": 40}, {"key": 12, "size": 960}],
         "zslRequests": 3, "nonZslRequests": 0, "outcome": "3 frames selected (3 asked for)",
         "window": {"fromNs": 1056666666, "toNs": 1238333331, "lastShutterNs": 1233333331},
         "reasons": []})j"},
    {"SelectWithReasonsAndMismatch", SelectWithReasonsAndMismatch(),
     R"j({"do": "select", "result": 1, "zslFinalList": [7, 8, 5], "selectedFrameNumber": 7,
         "selectedSensorTimestamp": 1199999998, "duv": [],
         "zslRequests": 3, "nonZslRequests": 0, "outcome": "3 frames selected (3 asked for)",
         "window": {"fromNs": 1056666666, "toNs": 1238333331, "lastShutterNs": 1233333331},
         "reasons": [{"seq": 8, "walk": "consumer", "taken": true, "reason": "taken", "rule": "Taken"},
                     {"seq": 7, "walk": "consumer", "taken": true,
                      "reason": "taken, not kept: best-shot ranked other frames higher", "rule": "Outranked"}],
         "mismatches": [{"key": "selectedFrameNumber", "expected": 8, "actual": 7},
                        {"key": "zslFinalList", "expected": [7, 8], "actual": [7, 8, 5]}]})j"},
    {"SelectThatDidNotRun", SelectThatDidNotRun(),
     R"j({"do": "select", "result": null, "zslFinalList": [], "selectedFrameNumber": -1,
         "selectedSensorTimestamp": 0, "duv": [], "reasons": []})j"},
    {"Find", Find(),
     R"j({"do": "find", "result": 0, "sequenceIds": [5, 6], "matched": false,
         "fillPhase": "filled forward from the oldest complete frame",
         "waits": [{"seq": 7, "durationNs": 33000000}, {"seq": 8, "durationNs": 34000000}]})j"},
    {"FindHandleFailing", FindHandleFailing(), R"j({"do": "findHandle", "result": 6, "sequenceIds": []})j"},
    {"AfStatus", AfStatus(), R"j({"do": "afStatus", "status": 3})j"},
    {"ZslOffsets", ZslOffsets(), R"j({"do": "zslOffsets", "zslFinalList": [4, 5, 6]})j"},
    {"Jitter", Jitter(),
     R"j({"do": "jitter", "jitter": [{"seq": 7, "score": 0.93}, {"seq": 8, "score": 0.5},
                                    {"seq": 5, "score": 0.125}]})j"},
    {"Advance", Advance(), R"j({"do": "advance", "completed": 2, "streamed": 3})j"},
};

// The names are used as they are, so a new row needs one without spaces.
INSTANTIATE_TEST_SUITE_P(Kinds, JsonReportStep, testing::ValuesIn(kStepCases),
                         [](const testing::TestParamInfo<StepCase>& caseInfo) { return caseInfo.param.name; });

TEST(JsonReport, TopLevelHoldsScenarioStepsLedgersAndVerdict)
{
    RunResult run          = zslsim::test::SampleSelectRun();
    // Four different counts, so that two swapped ledgers would be noticed.
    run.ledgers.handles    = 1;
    run.ledgers.mappings   = 2;
    run.ledgers.sensors    = 3;
    run.ledgers.violations = 4;
    run.ledgers.report     = "not in the JSON";

    Json report = ReportOf(run);
    // Neither "error" nor "deviceTree" is listed: the two keys appear only in runs that have
    // something to put there.
    EXPECT_EQ(KeysOf(report), (std::vector<std::string>{"schemaVersion", "scenario", "frames", "steps", "ledgers",
                                                        "expectationsHeld"}));
    // Tools that read the report can depend on this number, so a change to the report's shape and
    // a change here belong together.
    EXPECT_EQ(report["schemaVersion"], 3);
    EXPECT_EQ(report["scenario"], "handheld snapshot");
    EXPECT_EQ(report["ledgers"], Json::parse(R"({"handles": 1, "mappings": 2, "sensors": 3, "violations": 4})"));
    EXPECT_EQ(report["expectationsHeld"], true);

    run.steps.push_back(Advance());
    // A single mismatch in one step is enough to turn the verdict for the whole run, though the
    // first step still holds.
    run.steps.back().mismatches = {zslsim::test::SampleMismatch()};
    report                      = ReportOf(run);
    EXPECT_EQ(report["expectationsHeld"], false);
    EXPECT_EQ(report["steps"].size(), 2u);
}

TEST(JsonReport, EveryFrameCarriesItsListAeExposureMotionAndScores)
{
    RunResult  run = zslsim::test::SampleSelectRun(8);
    StepResult jitter;
    jitter.kind   = StepKind::Jitter;
    // Steps are counted from 0 in the run and from 1 in the report, so index 1 shows as "step": 2
    // below.
    jitter.index  = 1;
    // Listed with 5 before 4, so a frame has to find its score by sequence number: frame 4 gets
    // 0.75, which is not the first entry.
    jitter.jitter = {{5, 0.25f}, {4, 0.75f}};
    run.steps.push_back(jitter);

    const Json report = ReportOf(run);
    // Makes sure the fixed indices below exist before they are used.
    ASSERT_EQ(report["frames"].size(), run.frames.size());
    const Json expected = Json::parse(R"({"seq": 4, "list": "consumer", "sensorTimestampNs": 1099999999,
        "qtimerNs": 1106999999, "exposureNs": 10000000, "rollingShutterSkewNs": 5000000, "hasMetadata": true,
        "aeState": 1, "aeStateForZsl": 2, "frameType": 0, "focusValue": 100, "motionMrad": 1.0,
        "streamedLater": false, "scores": [{"step": 2, "score": 0.75}]})");
    // Index 3 holds sequence number 4 in this run. The whole object is compared, so a new key per
    // frame has to be added to the expected text too.
    EXPECT_EQ(report["frames"][3], expected) << report["frames"][3].dump(2);
    EXPECT_EQ(report["frames"][2]["hasMetadata"], false);
    EXPECT_EQ(report["frames"][0]["list"], "gone");
    // A frame that no jitter step scored has an empty array rather than no key, unlike the
    // sharpness below.
    EXPECT_TRUE(report["frames"][1]["scores"].empty());

    // A rendered frame carries the sharpness measured on its pixels; an unrendered one has no key.
    run.frames[1].sharpness = 0.875;
    const Json rendered     = ReportOf(run);
    EXPECT_EQ(rendered["frames"][1]["sharpness"], 0.875);
    EXPECT_FALSE(rendered["frames"][2].contains("sharpness"));
}

TEST(JsonReport, DumpFilesAreListedPerStepBesideWhereTheDeviceTreeIs)
{
    RunResult run = zslsim::test::SampleSelectRun();
    // A second step without dumps, to set against the first one.
    run.steps.push_back(Advance());
    run.steps[0].dumps = {{"/data/vendor/camera/d/a_reference.raw", 73728},
                          {"/data/vendor/camera/d/a_reference.txt", 2364}};
    run.deviceTree     = "/tmp/kept-device";
    run.deviceTreeKept = true;

    const Json report = ReportOf(run);
    // The device tree goes between the scenario and the frames once the run has one; the other
    // keys keep their places.
    EXPECT_EQ(KeysOf(report), (std::vector<std::string>{"schemaVersion", "scenario", "deviceTree", "frames", "steps",
                                                        "ledgers", "expectationsHeld"}));
    EXPECT_EQ(report["deviceTree"], Json::parse(R"({"hostPath": "/tmp/kept-device", "kept": true})"));
    // The sizes come from the run's own records: the test creates no such files, so the writer has
    // to work without looking at them.
    EXPECT_EQ(report["steps"][0]["dumps"],
              Json::parse(R"([{"devicePath": "/data/vendor/camera/d/a_reference.raw", "bytes": 73728},
                              {"devicePath": "/data/vendor/camera/d/a_reference.txt", "bytes": 2364}])"));
    EXPECT_FALSE(report["steps"][1].contains("dumps")) << "a step that wrote nothing lists nothing";
}

TEST(JsonReport, AnyScenarioNameParsesBack)
{
    // Characters that JSON has to escape, control characters, and two bytes that cannot occur in
    // UTF-8. The space after \xfe also ends the escape; a hex digit there would be taken as part
    // of it.
    const std::string names[] = {"quote \" backslash \\ & <tag>", "tab\tand\nline", "not utf-8 \xff\xfe end"};
    for (const std::string& name : names)
    {
        RunResult run;
        run.scenario      = name;
        const Json report = ReportOf(run);
        ASSERT_TRUE(report["scenario"].is_string()) << name;
        // Only the name with the invalid bytes takes the other branch; valid text has to come back
        // unchanged.
        if (name.find('\xff') == std::string::npos)
        {
            EXPECT_EQ(report["scenario"].get<std::string>(), name);
        }
        else
        {
            // Each invalid byte becomes U+FFFD, EF BF BD in UTF-8, so two bytes give two of them.
            // nlohmann's dump throws on such text by default, so the writer has to ask for
            // replacement for the report to come out at all.
            EXPECT_EQ(report["scenario"].get<std::string>(), "not utf-8 \xEF\xBF\xBD\xEF\xBF\xBD end");
        }
    }
}

// The error comes right after the scenario, and the frames, steps, ledgers and verdict are still
// written, so a reader finds the usual keys even for a run without a single step.
TEST(JsonReport, ARunThatCouldNotBeSetUpSaysWhy)
{
    RunResult run;
    run.scenario      = "broken";
    run.error         = "no image TBM";
    const Json report = ReportOf(run);
    EXPECT_EQ(KeysOf(report), (std::vector<std::string>{"schemaVersion", "scenario", "error", "frames", "steps",
                                                        "ledgers", "expectationsHeld"}));
    EXPECT_EQ(report["error"], "no image TBM");
}

} // namespace
