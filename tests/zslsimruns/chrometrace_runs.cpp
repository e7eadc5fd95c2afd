// Whole runs through the simulator written as Chrome traces and read back: every scenario's trace is
// one a viewer shows as written, on the run's own threads and with every event the run recorded; the
// sensor's deliveries lie inside the wait that asked for them, on the same clock; frame objects are
// let go on the dropper's track. Built by scenarios/CMakeLists.txt as a binary of its own: it drives
// the shared libtbmholder.so through zslsim's run library, as zslsim does, where unit_tests links the
// static library.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <ostream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "report/chrometrace.h"
#include "run/simulator.h"
#include "scenario/scenarioparse.h"
#include "zslsim/chrometracecheck.h"

namespace
{
using zslsim::RunResult;
using zslsim::TraceRecord;
using zslsim::test::TraceItem;
using zslsim::test::TraceView;

/// The scenario files beside the scenario tests, by name; "" stands for the built-in scenario.
std::vector<std::string> ScenarioNames()
{
    // The empty name is put in by hand and sorts before every file name, so the built-in scenario
    // is the first case.
    std::vector<std::string> names = {""};
    for (const auto& entry : std::filesystem::directory_iterator(TBM_SCENARIO_DIR))
    {
        // The format's schema (scenario.schema.json) sits beside the scenarios; it is not one.
        if (entry.is_regular_file() && entry.path().extension() == ".json" &&
            entry.path().stem().extension() != ".schema")
        {
            // Only the last extension is removed, so RunTraced can append ".json" again to find
            // the file. For "scenario.schema.json" the stem is "scenario.schema", whose own
            // extension is ".schema", and so it is skipped.
            names.push_back(entry.path().stem().string());
        }
    }
    // Directory order is not defined. Sorting keeps the order of the generated test cases the same
    // from one machine to the next.
    std::sort(names.begin(), names.end());
    return names;
}

// Keeps the run next to the trace read back from it, so a test can hold the written events against
// what the run recorded.
struct TracedRun
{
    RunResult run;
    TraceView view;
};

/// Runs scenario `name` (see ScenarioNames) and reads its trace back.
TracedRun RunTraced(const std::string& name)
{
    // The built-in scenario is the starting value and stays in use for the empty name. A failed
    // load is reported but does not stop the function, which has to return a value.
    zslsim::Scenario scenario = zslsim::DefaultScenario();
    std::string      problem;
    if (!name.empty())
    {
        EXPECT_TRUE(zslsim::LoadScenarioFile(std::string(TBM_SCENARIO_DIR) + "/" + name + ".json", scenario, problem))
            << problem;
    }
    zslsim::RunOptions options;
    options.quiet = true;
    TracedRun traced;
    traced.run = zslsim::RunScenario(scenario, options);
    std::ostringstream out;
    // The trace goes through text and is parsed again, so the tests see what a reader of the file
    // would see and not the run's internal records.
    zslsim::WriteChromeTrace(traced.run, out);
    traced.view = zslsim::test::ReadTrace(out.str());
    return traced;
}

// No lines give an empty string. Comparing the joined problems with "" therefore passes when there
// are none and prints them all when there are some.
std::string Joined(const std::vector<std::string>& lines)
{
    std::string text;
    for (const std::string& line : lines)
    {
        text += line + "\n";
    }
    return text;
}

// Adds up the events of one category over all threads of the trace, so an event placed on a wrong
// thread still counts here. The threads are checked separately.
size_t CountOf(const TraceView& view, const std::string& category)
{
    size_t count = 0;
    for (const auto& entry : view.byThread)
    {
        count += static_cast<size_t>(std::count_if(entry.second.begin(), entry.second.end(),
                                                   [&](const TraceItem& item) { return item.category == category; }));
    }
    return count;
}

size_t RecordsOf(const RunResult& run, TraceRecord::Type type)
{
    return static_cast<size_t>(std::count_if(run.trace.begin(), run.trace.end(),
                                             [type](const TraceRecord& record) { return record.type == type; }));
}

class ScenarioTrace : public testing::TestWithParam<std::string>
{
};

TEST_P(ScenarioTrace, IsWellFormedOnTheRunsThreadsWithEveryEvent)
{
    TracedRun traced = RunTraced(GetParam());
    ASSERT_EQ(traced.run.error, "");
    EXPECT_TRUE(traced.run.ExpectationsHeld());
    EXPECT_TRUE(traced.run.ledgers.Clean()) << traced.run.ledgers.report;
    EXPECT_EQ(Joined(zslsim::test::TraceProblems(traced.view)), "");

    // Keyed by id, so two threads sharing an id would overwrite each other and one of the three
    // expected names would be missing below.
    std::map<uint64_t, std::string> threads;
    for (const zslsim::TraceThread& thread : traced.run.threads)
    {
        EXPECT_NE(thread.id, 0u) << thread.name;
        threads[thread.id] = thread.name;
    }
    std::set<std::string> names;
    for (const auto& entry : threads)
    {
        names.insert(entry.second);
    }
    EXPECT_EQ(names, (std::set<std::string>{"client", "frame dropper", "sensor"})) << "three threads, three ids";
    // This compares ids and names together, which also catches an additional thread that reuses
    // one of the three names.
    EXPECT_EQ(traced.view.threadNames, threads);
    for (const auto& entry : traced.view.byThread)
    {
        EXPECT_EQ(threads.count(entry.first), 1u) << "events on thread " << entry.first << ", not one of the run's";
    }

    const nlohmann::json& other = traced.view.document["otherData"];
    EXPECT_EQ(other["sectionsWithoutEnd"], 0);
    EXPECT_EQ(other["endsWithoutBegin"], 0);
    // Each begin record must appear as one section. With both unmatched counts at zero above, the
    // ends need no count of their own.
    EXPECT_EQ(CountOf(traced.view, "section"), RecordsOf(traced.run, TraceRecord::Type::Begin));
    EXPECT_EQ(CountOf(traced.view, "decision"), RecordsOf(traced.run, TraceRecord::Type::Decision));
    EXPECT_EQ(CountOf(traced.view, "note"), RecordsOf(traced.run, TraceRecord::Type::Note));
    EXPECT_EQ(CountOf(traced.view, "step"), traced.run.steps.size());
    EXPECT_EQ(CountOf(traced.view, "delivery"), traced.run.deliveries.size());
    for (const zslsim::SensorDelivery& delivery : traced.run.deliveries)
    {
        // An id that is not in the map yields an empty name, so an unknown thread fails the
        // comparison instead of throwing. The map has already been compared above, so the entry
        // this adds does no harm.
        EXPECT_EQ(threads[delivery.threadId], "sensor") << "frame " << delivery.seq;
    }
}

INSTANTIATE_TEST_SUITE_P(Scenarios, ScenarioTrace, testing::ValuesIn(ScenarioNames()),
                         [](const testing::TestParamInfo<std::string>& caseInfo)
                         {
                             // Test names may not be empty or contain hyphens, so "" becomes
                             // "BuiltIn" and a name such as "find-waits-for-producer" becomes
                             // "find_waits_for_producer".
                             std::string name = caseInfo.param.empty() ? "BuiltIn" : caseInfo.param;
                             std::replace(name.begin(), name.end(), '-', '_');
                             return name;
                         });

/// A scenario whose fetches wait for frames still being produced, the section that waits, and the
/// frames the sensor must deliver, in order.
struct WaitCase
{
    const char*           scenario;
    const char*           section;
    std::vector<uint32_t> delivered;
};

// gtest finds this overload through the argument's type and prints the scenario's name for the
// case.
void PrintTo(const WaitCase& waitCase, std::ostream* out)
{
    *out << waitCase.scenario;
}

const WaitCase kWaitCases[] = {
    {"find-waits-for-producer", "LookupWait", {6, 7, 8}},
    {"select-producer-tops-up", "TbmFetch", {5, 6}},
};

class SensorDeliveries : public testing::TestWithParam<WaitCase>
{
};

TEST_P(SensorDeliveries, LieInsideTheWaitThatAskedForThem)
{
    TracedRun traced = RunTraced(GetParam().scenario);
    ASSERT_EQ(traced.run.error, "");
    std::vector<uint32_t> delivered;
    for (const zslsim::SensorDelivery& delivery : traced.run.deliveries)
    {
        delivered.push_back(delivery.seq);
    }
    // Compared as a list, so the frames must also be delivered in this order. The loop below
    // relies on it when it pairs the sensor's events with the expected seqs by index.
    EXPECT_EQ(delivered, GetParam().delivered);

    uint64_t                      client = traced.view.ThreadNamed("client");
    const std::vector<TraceItem>& sensor = traced.view.byThread[traced.view.ThreadNamed("sensor")];
    // The sizes must agree before the loop uses one index for both lists.
    ASSERT_EQ(sensor.size(), GetParam().delivered.size());
    for (size_t index = 0; index < sensor.size(); index++)
    {
        const TraceItem& completion = sensor[index];
        uint32_t         seq        = GetParam().delivered[index];
        EXPECT_EQ(completion.name, "frame " + std::to_string(seq) + " complete");
        bool waited = false;
        for (const TraceItem& slice : traced.view.byThread[client])
        {
            // One matching slice is enough. It must have the section's name, carry the frame's seq
            // and contain the moment of completion. A slice without a sequenceId reads as 0, which
            // is none of the expected frames.
            waited = waited || (slice.name == GetParam().section && slice.args.value("sequenceId", 0u) == seq &&
                                slice.Holds(completion.tsNs));
        }
        EXPECT_TRUE(waited) << completion.name << " at " << completion.tsNs << " ns lies in no " << GetParam().section
                            << " for it";
    }
}

INSTANTIATE_TEST_SUITE_P(Scenarios, SensorDeliveries, testing::ValuesIn(kWaitCases),
                         [](const testing::TestParamInfo<WaitCase>& caseInfo)
                         {
                             std::string name = caseInfo.param.scenario;
                             std::replace(name.begin(), name.end(), '-', '_');
                             return name;
                         });

TEST(FrameObjects, AreBuiltOnTheClientsTrackAndLetGoOnTheDroppers)
{
    TracedRun traced = RunTraced("select-producer-tops-up");
    ASSERT_EQ(traced.run.error, "");
    ASSERT_EQ(traced.run.steps.size(), 1u);
    const size_t built = traced.run.steps[0].framesBuilt;
    // With no frames built, all the comparisons below would hold for empty sets and prove nothing.
    ASSERT_GT(built, 0u);
    uint64_t                client   = traced.view.ThreadNamed("client");
    uint64_t                dropper  = traced.view.ThreadNamed("frame dropper");
    size_t                  builds   = 0;
    size_t                  releases = 0;
    // Multisets keep repeated frame numbers, so a frame built twice must also be released twice.
    std::multiset<uint64_t> builtFrames;
    std::multiset<uint64_t> releasedFrames;
    for (const TraceItem& slice : traced.view.Named("FrameBuild"))
    {
        builds += slice.threadId == client ? 1 : 0;
        // The typed default makes the value come back as 64 bits wide; a plain 0 would read it as
        // an int.
        builtFrames.insert(slice.args.value("frameNumber", uint64_t{0}));
    }
    for (const TraceItem& slice : traced.view.Named("FrameRelease"))
    {
        releases += slice.threadId == dropper ? 1 : 0;
        releasedFrames.insert(slice.args.value("frameNumber", uint64_t{0}));
    }
    EXPECT_EQ(builds, built);
    EXPECT_EQ(releases, built);
    EXPECT_EQ(releasedFrames, builtFrames) << "each release names the frame that was built";
    // The releases on the dropper's track already number `built`, so an equal total leaves none
    // for other tracks. As the two multisets are equal, the builds also total `built`, and all of
    // them are on the client's track.
    EXPECT_EQ(traced.view.Named("FrameRelease").size(), built) << "none on another track";
}

} // namespace
