// Pixel grading of the evaluation: the eligible set leaves out every frame a selection rule refuses,
// a library pick outside it is no pick, a capture rebuilds to the same run, a few dozen seeded
// captures through the real library keep it near the sharpest frame and ahead of a random pick, and
// the figures do not depend on how many worker processes ran the captures.
#include <gtest/gtest.h>

#include <ostream>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "eval/capturegrading.h"
#include "eval/eval.h"
#include "eval/worstcaptures.h"
#include "run/simulator.h"
#include "scenario/scenarioparse.h"
#include "scenario/scenariowrite.h"

namespace
{
using zslsim::FrameRow;
using zslsim::GradedRule;
using zslsim::RunResult;
using zslsim::Scenario;
using zslsim::StepResult;

constexpr uint64_t kFirstNs    = 1000000000;
constexpr uint64_t kIntervalNs = 33000000;
constexpr uint32_t kFrames     = 6;

/// Six settled frames, sharpness rising with seq (frame 6 the sharpest), all inside the window, and
/// a selection whose first frame is `first`.
struct Fixture
{
    Scenario   scenario;
    RunResult  run;
    StepResult select;

    explicit Fixture(uint32_t first)
    {
        for (uint32_t seq = 1; seq <= kFrames; ++seq)
        {
            zslsim::FrameSpec frame;
            frame.seq               = seq;
            frame.sensorTimestampNs = kFirstNs + seq * kIntervalNs;
            scenario.frames.push_back(frame);
            FrameRow row;
            row.seq               = seq;
            row.sensorTimestampNs = frame.sensorTimestampNs;
            row.aeState           = 2;
            row.sharpness         = 0.5 + 0.05 * seq;
            run.frames.push_back(row);
        }
        select.kind         = zslsim::StepKind::Select;
        select.result       = 0;
        select.windowFromNs = kFirstNs;
        select.windowToNs   = kFirstNs + kFrames * kIntervalNs;
        select.zslFinalList = {first};
    }

    /// The capture's grade, with the selection as the run's one step.
    bool Grade(zslsim::CaptureGrade& grade, std::string& fault)
    {
        run.steps = {select};
        return zslsim::GradeCapture(scenario, run, 1, 0, grade, fault);
    }

    std::vector<uint32_t> Eligible() const
    {
        std::vector<uint32_t> seqs;
        for (const FrameRow* pRow : zslsim::EligibleFrames(scenario, run, select))
        {
            seqs.push_back(pRow->seq);
        }
        return seqs;
    }
};

struct RefusedCase
{
    const char* name;
    void (*refuse)(Fixture&); ///< makes frame 6 (the sharpest) one the rules refuse
};

/// ctest and gtest show the case by its name rather than as raw bytes.
void PrintTo(const RefusedCase& testCase, std::ostream* pOut)
{
    *pOut << testCase.name;
}

const RefusedCase kRefused[] = {
    {"OutsideTheWindow", [](Fixture& f) { f.select.windowToNs = f.run.frames[4].sensorTimestampNs; }},
    {"AeSearching", [](Fixture& f) { f.run.frames[5].aeState = 1; }},
    {"ManualExposure", [](Fixture& f) { f.run.frames[5].frameType = 2; }},
    {"ManualExposureHdr", [](Fixture& f) { f.run.frames[5].frameType = 3; }},
    {"Corrupt", [](Fixture& f) { f.scenario.frames[5].status = 0; }},
    {"FetchFails", [](Fixture& f) { f.scenario.frames[5].fetchFails = true; }},
    {"NoMetadata", [](Fixture& f) { f.run.frames[5].hasMetadata = false; }},
    {"StillProduced", [](Fixture& f) { f.run.frames[5].list = zslsim::FrameList::Producer; }},
};

class EvalRefusedFrame : public testing::TestWithParam<RefusedCase>
{
};

TEST_P(EvalRefusedFrame, IsNeitherEligibleNorTheBest)
{
    Fixture fixture(6);
    ASSERT_EQ(fixture.Eligible(), (std::vector<uint32_t>{1, 2, 3, 4, 5, 6}));
    GetParam().refuse(fixture);
    EXPECT_EQ(fixture.Eligible(), (std::vector<uint32_t>{1, 2, 3, 4, 5}));

    zslsim::CaptureGrade grade;
    std::string          fault;
    ASSERT_TRUE(fixture.Grade(grade, fault)) << fault;
    EXPECT_EQ(grade.bestSeq, 5u);
    EXPECT_DOUBLE_EQ(grade.best, 0.75);
    // The library took a frame the rules refuse: graded as no pick, the worst outcome.
    EXPECT_FALSE(grade.pick[static_cast<size_t>(GradedRule::Library)].has_value());
    EXPECT_EQ(grade.Ratio(GradedRule::Library), 0.0);
}

INSTANTIATE_TEST_SUITE_P(Rules, EvalRefusedFrame, testing::ValuesIn(kRefused),
                         [](const testing::TestParamInfo<RefusedCase>& param)
                         { return std::string(param.param.name); });

TEST(EvalCaptureGrade, RulesPickTheirFramesAmongTheEligible)
{
    Fixture fixture(3);
    fixture.run.frames[5].aeState = 3; // locked: eligible, but not what the newest rule looks for
    zslsim::CaptureGrade grade;
    std::string          fault;
    ASSERT_TRUE(fixture.Grade(grade, fault)) << fault;
    EXPECT_EQ(grade.bestSeq, 6u);
    EXPECT_EQ(grade.pickSeq[static_cast<size_t>(GradedRule::Library)], 3u);
    EXPECT_DOUBLE_EQ(grade.Ratio(GradedRule::Library), 0.65 / 0.8);
    EXPECT_EQ(grade.pickSeq[static_cast<size_t>(GradedRule::Newest)], 5u);
    const uint32_t random = grade.pickSeq[static_cast<size_t>(GradedRule::Random)];
    EXPECT_TRUE(random >= 1 && random <= 6) << random;
}

TEST(EvalCaptureGrade, FramesUpToTheLastZslFrameAreUsed)
{
    Fixture fixture(6);
    fixture.scenario.lastZSLFrameNumber = 2;
    EXPECT_EQ(fixture.Eligible(), (std::vector<uint32_t>{3, 4, 5, 6}));
    fixture.scenario.lastZSLFrameNumber = 6;
    EXPECT_TRUE(fixture.Eligible().empty());
}

TEST(EvalCaptureGrade, NoEligibleFrameIsAFault)
{
    Fixture fixture(6);
    fixture.select.windowToNs = kFirstNs;
    zslsim::CaptureGrade grade;
    std::string          fault;
    EXPECT_FALSE(fixture.Grade(grade, fault));
    EXPECT_EQ(fault, "no eligible frame");
}

std::vector<uint32_t> FirstPicks(const Scenario& scenario)
{
    zslsim::RunOptions options;
    options.quiet             = true;
    const RunResult       run = zslsim::RunScenario(scenario, options);
    std::vector<uint32_t> picks;
    for (const StepResult& step : run.steps)
    {
        picks.insert(picks.end(), step.zslFinalList.begin(), step.zslFinalList.end());
    }
    return picks;
}

TEST(EvalCaptures, ACaptureRebuildsToTheSameRun)
{
    zslsim::EvalOptions options;
    options.seed                  = 7;
    const Scenario first          = zslsim::EvalCapture(options, "walking", 5);
    const Scenario again          = zslsim::EvalCapture(options, "walking", 5);
    const Scenario other          = zslsim::EvalCapture(options, "walking", 6);
    const Scenario otherCondition = zslsim::EvalCapture(options, "fps-60", 5);
    ASSERT_FALSE(FirstPicks(first).empty());
    EXPECT_EQ(FirstPicks(first), FirstPicks(again));
    EXPECT_EQ(first.frames.size(), again.frames.size());
    EXPECT_NE(first.shake.seed, other.shake.seed);
    EXPECT_NE(first.shake.seed, otherCondition.shake.seed);
    EXPECT_EQ(otherCondition.frameIntervalNs, 1000000000u / 60);
    EXPECT_TRUE(first.render.enabled);
    EXPECT_EQ(first.width, 256u);
    EXPECT_EQ(first.height, 192u);
}

/// A few dozen seeded captures of two demanding conditions through the real library and the
/// reference scoring. The floors sit well under what the data shows (library within 5 % in about
/// 93 to 100 % of such captures, random about 40 to 80 %).
TEST(EvalCaptures, TheLibraryStaysNearTheSharpestFrameAndAheadOfRandom)
{
    zslsim::EvalOptions options;
    options.captures                                     = 40;
    options.seed                                         = 1;
    options.conditions                                   = {"tremor-4hz-shaky", "exposure-33ms", "walking"};
    options.progress                                     = false;
    uint32_t                                  failed     = 0;
    const std::vector<zslsim::CaptureGrade>   grades     = zslsim::GradeCaptures(options, failed);
    const std::vector<zslsim::ConditionGrade> conditions = zslsim::GradeConditions(grades);
    EXPECT_EQ(failed, 0u);
    ASSERT_EQ(conditions.size(), 3u);
    for (const zslsim::ConditionGrade& condition : conditions)
    {
        SCOPED_TRACE(condition.name);
        EXPECT_EQ(condition.captures, 40u);
        const zslsim::RuleGrade& library = condition.Rule(GradedRule::Library);
        EXPECT_GE(library.within5.value, 0.6);
        EXPECT_GE(library.meanRatio, 0.95);
        EXPECT_GT(library.meanRatio, condition.Rule(GradedRule::Random).meanRatio);
        EXPECT_GT(library.meanRatio, condition.Rule(GradedRule::Newest).meanRatio);
    }
}

/// The mean pick ÷ best of the library over `captures` captures of one condition scored by `scoring`.
double LibraryMeanRatio(const std::string& scoring, uint32_t captures)
{
    zslsim::EvalOptions options;
    options.captures                                 = captures;
    options.conditions                               = {"tremor-4hz-shaky"};
    options.scoring                                  = scoring;
    options.progress                                 = false;
    uint32_t                                  failed = 0;
    const std::vector<zslsim::ConditionGrade> conditions =
        zslsim::GradeConditions(zslsim::GradeCaptures(options, failed));
    EXPECT_EQ(failed, 0u) << scoring;
    return conditions.empty() ? 0.0 : conditions.front().Rule(GradedRule::Library).meanRatio;
}

TEST(EvalCaptures, TheCapturesLoadTheScoringLibraryAsked)
{
    // Without a scoring library the walk's order stands (newest first): the grade drops well below the
    // reference scoring's (about 0.90 against 0.99 on these captures).
    EXPECT_GT(LibraryMeanRatio("reference", 16), LibraryMeanRatio("none", 16) + 0.03);
}

RunResult Quietly(const Scenario& scenario)
{
    zslsim::RunOptions options;
    options.quiet = true;
    return zslsim::RunScenario(scenario, options);
}

/// A dumped capture replays: the file parses back to a scenario that writes the same file, and its
/// run has the same frames, sharpness and selection as the capture's own.
class EvalDumpedCapture : public testing::TestWithParam<const char*>
{
};

TEST_P(EvalDumpedCapture, ReplaysTheSameRun)
{
    zslsim::EvalOptions options;
    options.seed     = 3;
    Scenario capture = zslsim::EvalCapture(options, GetParam(), 2);
    // Explicit samples on the newest frame, which no condition draws: the file must carry them too.
    zslsim::MotionPoint jolt;
    jolt.timeNs = capture.frames.back().qtimerNs - 1000000;
    jolt.x      = 2.5f;
    jolt.y      = -1.25f;
    capture.frames.back().gyro.push_back(jolt);
    jolt.w = 0.5f;
    capture.frames.back().ois.push_back(jolt);
    const std::string text = zslsim::ScenarioJson(capture).dump(2);
    Scenario          replayed;
    std::string       error;
    ASSERT_TRUE(zslsim::ParseScenario(text, "dumped.json", replayed, error)) << error;
    EXPECT_EQ(zslsim::ScenarioJson(replayed).dump(2), text);

    const RunResult original = Quietly(capture);
    const RunResult again    = Quietly(replayed);
    ASSERT_TRUE(original.error.empty()) << original.error;
    ASSERT_EQ(original.frames.size(), again.frames.size());
    for (size_t i = 0; i < original.frames.size(); ++i)
    {
        EXPECT_EQ(original.frames[i].sharpness, again.frames[i].sharpness) << "frame " << original.frames[i].seq;
        EXPECT_EQ(original.frames[i].motionMrad, again.frames[i].motionMrad) << "frame " << original.frames[i].seq;
    }
    ASSERT_EQ(original.steps.size(), 1u);
    ASSERT_EQ(again.steps.size(), 1u);
    EXPECT_FALSE(original.steps[0].zslFinalList.empty());
    EXPECT_EQ(original.steps[0].zslFinalList, again.steps[0].zslFinalList);
    EXPECT_EQ(original.steps[0].windowFromNs, again.steps[0].windowFromNs);
}

// A wide sway, faces with shut eyes, a stabiliser with and without its samples, 60 fps.
INSTANTIATE_TEST_SUITE_P(Conditions, EvalDumpedCapture,
                         testing::Values("walking", "eyes-closed", "ois-on", "ois-samples-missing", "fps-60"),
                         [](const testing::TestParamInfo<const char*>& param)
                         {
                             std::string name = param.param;
                             std::replace(name.begin(), name.end(), '-', '_');
                             return name;
                         });

TEST(EvalWorstCaptures, AreTheLowestLibraryRatiosWorstFirst)
{
    std::vector<zslsim::CaptureGrade> grades(4);
    const double                      picks[] = {0.9, 0.5, 0.99, 0.7};
    for (size_t i = 0; i < grades.size(); ++i)
    {
        grades[i].condition                                      = "c";
        grades[i].capture                                        = static_cast<uint32_t>(i);
        grades[i].best                                           = 1.0;
        grades[i].pick[static_cast<size_t>(GradedRule::Library)] = picks[i];
    }
    grades[2].pick[static_cast<size_t>(GradedRule::Library)].reset(); // no pick: the worst of all
    const std::vector<zslsim::CaptureGrade> worst = zslsim::WorstCaptures(grades, 3);
    ASSERT_EQ(worst.size(), 3u);
    EXPECT_EQ(worst[0].capture, 2u);
    EXPECT_EQ(worst[1].capture, 1u);
    EXPECT_EQ(worst[2].capture, 3u);
    EXPECT_EQ(zslsim::DumpPath("/tmp/d", worst[1]), "/tmp/d/c-1.json");
    EXPECT_EQ(zslsim::WorstCaptures(grades, 10).size(), 4u);
}

std::string FileText(const std::string& path)
{
    std::ifstream     file(path);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

/// What one evaluation run wrote: its exit status, the table and the files.
struct EvalWritten
{
    int         status = -1;
    std::string table;
    std::string json;
    std::string csv;
    std::string svg;
};

/// A few captures of three conditions (interleaved across the workers), the files in `dir`.
EvalWritten EvaluateWithJobs(uint32_t jobs, const std::string& dir)
{
    zslsim::EvalOptions options;
    options.captures   = 4;
    options.seed       = 5;
    options.conditions = {"tremor-4hz-shaky", "walking", "fps-60"};
    options.progress   = false;
    options.jobs       = jobs;
    options.jsonPath   = dir + "/figures.json";
    options.csvPath    = dir + "/captures.csv";
    options.svgPath    = dir + "/plot.svg";
    std::ostringstream table;
    EvalWritten        written;
    written.status = zslsim::RunEvaluation(options, table);
    written.table  = table.str();
    written.json   = FileText(options.jsonPath);
    written.csv    = FileText(options.csvPath);
    written.svg    = FileText(options.svgPath);
    return written;
}

/// A directory for one test's files, removed with everything in it however the test ends.
struct ScratchDir
{
    std::string path = (std::filesystem::temp_directory_path() / "zslsim-evaljobs-XXXXXX").string();
    bool        made = mkdtemp(&path[0]) != nullptr;

    ~ScratchDir()
    {
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
    }
};

TEST(EvalJobs, AnyNumberOfWorkersWritesTheSameFiguresAndLeavesNoProcess)
{
    const ScratchDir scratch;
    ASSERT_TRUE(scratch.made);
    const std::string& pattern   = scratch.path;
    const EvalWritten  inProcess = EvaluateWithJobs(0, pattern);
    ASSERT_EQ(inProcess.status, 0);
    // Twelve captures: the CSV has a row for each, the JSON every condition.
    EXPECT_EQ(std::count(inProcess.csv.begin(), inProcess.csv.end(), '\n'), 13);
    EXPECT_NE(inProcess.json.find("\"walking\""), std::string::npos);
    EXPECT_NE(inProcess.json.find("\"fps-60\""), std::string::npos);
    for (uint32_t jobs : {1u, 3u, 7u})
    {
        SCOPED_TRACE("jobs " + std::to_string(jobs));
        const EvalWritten workers = EvaluateWithJobs(jobs, pattern);
        EXPECT_EQ(workers.status, 0);
        EXPECT_EQ(workers.table, inProcess.table);
        EXPECT_EQ(workers.json, inProcess.json);
        EXPECT_EQ(workers.csv, inProcess.csv);
        EXPECT_EQ(workers.svg, inProcess.svg);
        // Every worker was waited for: this process has no child left, not even a zombie.
        errno = 0;
        EXPECT_EQ(waitpid(-1, nullptr, WNOHANG), -1);
        EXPECT_EQ(errno, ECHILD);
    }
}

} // namespace
