// Every scenario file through the simulator: each frame a walk examined has its reason from the
// library's trace, each selection says why it ended as it did, and the report does not change when
// the library logs nothing at all.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "report/report.h"
#include "run/simulator.h"
#include "scenario/scenarioparse.h"

namespace
{
using zslsim::RunResult;
using zslsim::StepKind;
using zslsim::StepResult;
using zslsim::TraceRecord;

std::vector<std::string> ScenarioFiles()
{
    std::vector<std::string> files;
    for (const auto& entry : std::filesystem::directory_iterator(TBM_SCENARIO_DIR))
    {
        // The format's schema (scenario.schema.json) sits beside the scenarios; it is not one.
        if (entry.is_regular_file() && entry.path().extension() == ".json" &&
            entry.path().stem().extension() != ".schema")
        {
            files.push_back(entry.path().filename().string());
        }
    }
    std::sort(files.begin(), files.end());
    return files;
}

RunResult RunFile(const std::string& file, const std::string& logLevels)
{
    zslsim::Scenario scenario;
    std::string      error;
    EXPECT_TRUE(zslsim::LoadScenarioFile(std::string(TBM_SCENARIO_DIR) + "/" + file, scenario, error)) << error;
    zslsim::RunOptions options;
    options.quiet     = true;
    options.logLevels = logLevels;
    return zslsim::RunScenario(scenario, options);
}

/// The walk words a walk section stands for; empty for any other section.
std::string WalkOfSection(const std::string& section)
{
    static const std::map<std::string, std::string> kWalks = {
        {"ConsumerWalk", "consumer"}, {"ProducerWalk", "producer"}, {"AeGatedWalk", "AE-gated"}};
    auto walk = kWalks.find(section);
    return (walk == kWalks.end()) ? std::string() : walk->second;
}

/// The frames each walk fetched during step `index`, from the fetch sections nested in the walk's
/// section on the client's thread: (walk words, sequence id).
std::set<std::pair<std::string, uint32_t>> FetchedByWalks(const RunResult& run, size_t index)
{
    const uint64_t                             client = run.threads.at(0).id;
    std::set<std::pair<std::string, uint32_t>> fetched;
    std::vector<std::string>                   open;
    for (const TraceRecord& record : run.trace)
    {
        if (record.step != index || record.threadId != client)
        {
            continue;
        }
        if (record.type == TraceRecord::Type::Begin)
        {
            if (record.name == "TbmFetch")
            {
                for (auto section = open.rbegin(); section != open.rend(); ++section)
                {
                    if (!WalkOfSection(*section).empty())
                    {
                        fetched.emplace(WalkOfSection(*section), static_cast<uint32_t>(record.argument));
                        break;
                    }
                }
            }
            open.push_back(record.name);
        }
        else if (record.type == TraceRecord::Type::End && !open.empty())
        {
            open.pop_back();
        }
    }
    return fetched;
}

void ExpectEveryExaminedFrameHasAReason(const RunResult& run, const StepResult& step)
{
    std::set<std::pair<std::string, uint32_t>> reasoned;
    for (const zslsim::WalkReason& reason : step.reasons)
    {
        reasoned.emplace(reason.walk, reason.seq);
        EXPECT_FALSE(reason.reason.empty());
        EXPECT_EQ(reason.reason.find("unknown"), std::string::npos) << reason.reason;
        EXPECT_NE(reason.rule, "?") << "frame " << reason.seq;
        EXPECT_TRUE(std::any_of(run.frames.begin(), run.frames.end(),
                                [&](const zslsim::FrameRow& frame) { return frame.seq == reason.seq; }))
            << "a reason for frame " << reason.seq << ", which was never streamed";
    }
    for (const auto& [walk, seq] : FetchedByWalks(run, step.index))
    {
        EXPECT_EQ(reasoned.count({walk, seq}), 1u)
            << "step " << step.index + 1 << ": the " << walk << " walk fetched frame " << seq << " and gave no reason";
    }
    EXPECT_FALSE(step.outcome.empty()) << "step " << step.index + 1;
    EXPECT_EQ(step.outcome.find("reported no ending"), std::string::npos) << "step " << step.index + 1;
}

/// The JSON report without what differs from run to run: the measured wait durations, the name of
/// the temporary device tree, and the time of day and the wall-clock timestamps in the names of dump files.
nlohmann::json ReportWithoutDurations(const RunResult& run)
{
    static const std::regex timeOfDay("[0-9]{4}(_[0-9]{2}){5}_[0-9]+");
    static const std::regex wallClock("_timestamp_[0-9]{10,}_");
    std::ostringstream      out;
    zslsim::WriteJsonReport(run, out);
    nlohmann::json report = nlohmann::json::parse(out.str());
    report.erase("deviceTree");
    for (nlohmann::json& step : report["steps"])
    {
        if (step.contains("dumps"))
        {
            for (nlohmann::json& file : step["dumps"])
            {
                std::string path   = std::regex_replace(file["devicePath"].get<std::string>(), timeOfDay, "TIME");
                file["devicePath"] = std::regex_replace(path, wallClock, "_timestamp_WALLCLOCK_");
            }
        }
        if (step.contains("waits"))
        {
            for (nlohmann::json& wait : step["waits"])
            {
                wait.erase("durationNs");
            }
        }
    }
    return report;
}

class ScenarioStepReasons : public testing::TestWithParam<std::string>
{
};

TEST_P(ScenarioStepReasons, EveryFrameAWalkExaminedHasAReasonFromTheTrace)
{
    const RunResult run = RunFile(GetParam(), "all");
    ASSERT_TRUE(run.error.empty()) << run.error;
    ASSERT_FALSE(run.threads.empty());
    for (const StepResult& step : run.steps)
    {
        if (step.kind == StepKind::Select)
        {
            ExpectEveryExaminedFrameHasAReason(run, step);
        }
    }
}

TEST_P(ScenarioStepReasons, TheReportIsTheSameWhenTheLibraryLogsNothing)
{
    const RunResult logged = RunFile(GetParam(), "all");
    const RunResult silent = RunFile(GetParam(), "off");
    ASSERT_TRUE(logged.error.empty()) << logged.error;
    EXPECT_EQ(ReportWithoutDurations(logged), ReportWithoutDurations(silent));
}

INSTANTIATE_TEST_SUITE_P(ScenarioFiles, ScenarioStepReasons, testing::ValuesIn(ScenarioFiles()),
                         [](const testing::TestParamInfo<std::string>& fileInfo)
                         {
                             std::string name = fileInfo.param.substr(0, fileInfo.param.size() - 5);
                             std::replace(name.begin(), name.end(), '-', '_');
                             return name;
                         });

} // namespace
