// The Chrome trace of a run: a track per thread of the run, the library's sections as slices with
// their argument by name, decisions, notes and deliveries as instants where they happened, each step
// as the outer slice of the client's track; a trace that lost ends still nests; and the checker the
// whole-run tests rely on finds each kind of damage a viewer would stumble on.
#include <gtest/gtest.h>

#include <functional>
#include <nlohmann/json.hpp>
#include <ostream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "report/chrometrace.h"
#include "trace/holdertrace.h"
#include "zslsim/chrometracecheck.h"

namespace
{
using Json = nlohmann::json;
using zslsim::RunResult;
using zslsim::SensorDelivery;
using zslsim::StepKind;
using zslsim::StepResult;
using zslsim::TraceRecord;
using zslsim::TraceThread;
using zslsim::test::TraceItem;
using zslsim::test::TraceView;

// An origin far from zero makes a time written without subtracting it stand out. The builders
// below take nanoseconds after this origin, which keeps the expected values small.
constexpr uint64_t kOriginNs = 5000000000;
constexpr uint64_t kClient   = 101;
constexpr uint64_t kDropper  = 202;
constexpr uint64_t kSensor   = 303;

// Common base of the builders below. The argument fields keep their defaults, and `step` is the
// zero-based index of the step the record belongs to.
TraceRecord Record(TraceRecord::Type type, uint64_t atNs, uint64_t threadId, const std::string& name, size_t step)
{
    TraceRecord record;
    record.type     = type;
    record.timeNs   = kOriginNs + atNs;
    record.threadId = threadId;
    record.name     = name;
    record.step     = step;
    return record;
}

TraceRecord Begin(uint64_t atNs, uint64_t threadId, const std::string& section, uint64_t argument, size_t step = 0)
{
    TraceRecord record = Record(TraceRecord::Type::Begin, atNs, threadId, section, step);
    record.argument    = argument;
    return record;
}

// Carries the section's name but no argument: the value shown on a slice comes from its begin
// record.
TraceRecord End(uint64_t atNs, uint64_t threadId, const std::string& section, size_t step = 0)
{
    return Record(TraceRecord::Type::End, atNs, threadId, section, step);
}

// Decisions are placed on the client's thread in step 0, so this builder does not serve a decision
// of a later step.
TraceRecord Decide(uint64_t atNs, const std::string& walk, uint32_t seq, bool taken, const std::string& rule)
{
    TraceRecord record = Record(TraceRecord::Type::Decision, atNs, kClient, "", 0);
    record.walk        = walk;
    record.seq         = seq;
    record.taken       = taken;
    record.rule        = rule;
    return record;
}

TraceRecord Note(uint64_t atNs, uint64_t threadId, const std::string& note, uint64_t first, uint64_t second,
                 size_t step = 0)
{
    TraceRecord record = Record(TraceRecord::Type::Note, atNs, threadId, note, step);
    record.argument    = first;
    record.second      = second;
    return record;
}

// `index` counts from zero while the trace counts from one, so index 0 is shown as "step 1".
StepResult Step(StepKind kind, size_t index, uint64_t beginNs, uint64_t endNs)
{
    StepResult step;
    step.kind    = kind;
    step.index   = index;
    step.beginNs = kOriginNs + beginNs;
    step.endNs   = kOriginNs + endNs;
    step.result  = 0;
    return step;
}

/// A selection over the client's thread (the consumer walk takes 9 and passes 8 over, the producer
/// walk waits for 10 until the sensor completes it, the ordering trims 9), frame 10 built on the client
/// and released on the dropper; then a lookup waiting for 11.
RunResult SampleRun()
{
    RunResult run;
    run.scenario         = "sample";
    run.threads          = {{kClient, "client"}, {kDropper, "frame dropper"}, {kSensor, "sensor"}};
    // The steps leave a gap from 10000 to 20000 ns, which the damage case with a client event
    // between steps relies on.
    run.steps            = {Step(StepKind::Select, 0, 0, 10000), Step(StepKind::Find, 1, 20000, 30000)};
    run.steps[0].summary = "1 selected: 10";
    // The uneven cases remove records by position, such as begin() + 10 for the end of the fetch
    // of 10 or end() - 2 for the end of LookupWait. Inserting, removing or reordering a record
    // here means adjusting those offsets.
    run.trace            = {
                   Begin(100, kClient, "Selection", 3),
                   Note(150, kClient, "Requests", 3, 1),
                   Begin(200, kClient, "ConsumerWalk", 3),
                   Begin(250, kClient, "TbmFetch", 9),
                   End(300, kClient, "TbmFetch"),
                   Decide(350, "consumer", 9, true, "Taken"),
                   Decide(400, "consumer", 8, false, "Corrupt"),
                   End(500, kClient, "ConsumerWalk"),
                   Begin(600, kClient, "ProducerWalk", 1),
                   Begin(650, kClient, "TbmFetch", 10),
                   End(2650, kClient, "TbmFetch"),
                   Decide(2700, "producer", 10, true, "TakenUnchecked"),
                   End(2800, kClient, "ProducerWalk"),
                   Decide(2900, "ordering", 9, false, "Trimmed"),
                   Note(2950, kClient, "Selected", 1, 1),
                   End(3000, kClient, "Selection"),
                   Begin(3100, kClient, "FrameBuild", 10),
                   End(3200, kClient, "FrameBuild"),
                   Begin(3300, kDropper, "FrameRelease", 10),
                   End(3400, kDropper, "FrameRelease"),
                   Begin(20100, kClient, "LookupWait", 11, 1),
                   End(21000, kClient, "LookupWait", 1),
                   Note(21100, kClient, "LookupAnchor", 1, 11, 1),
    };
    // Both deliveries fall inside the wait they end: frame 10 arrives at 2600 while its fetch runs
    // from 650 to 2650, and frame 11 at 20900 while the lookup waits from 20100 to 21000.
    run.deliveries = {SensorDelivery{kOriginNs + 2600, kSensor, 10}, SensorDelivery{kOriginNs + 20900, kSensor, 11}};
    return run;
}

std::string TraceText(const RunResult& run)
{
    std::ostringstream out;
    zslsim::WriteChromeTrace(run, out);
    return out.str();
}

// Writes the run and reads the text back, so the tests judge what a reader of the trace would get
// and not the writer's internal state.
TraceView TraceOf(const RunResult& run)
{
    return zslsim::test::ReadTrace(TraceText(run));
}

// An empty result means no problems. Comparing the joined text with "" prints the problems
// themselves when a test fails.
std::string Joined(const std::vector<std::string>& lines)
{
    std::string text;
    for (const std::string& line : lines)
    {
        text += line + "\n";
    }
    return text;
}

/// Name, start and length (ns from the origin) and arguments of one event.
struct Expected
{
    std::string name;
    int64_t     tsNs;
    int64_t     durNs;
    // Held as JSON text and parsed before comparing, so key order and spacing do not matter, but
    // an extra or missing argument does.
    std::string args;
};

void ExpectEvents(const std::vector<TraceItem>& events, const std::vector<Expected>& expected)
{
    // Guards the indexing below. A fatal assertion in a helper leaves only the helper, so the
    // calling test carries on with its next check.
    ASSERT_EQ(events.size(), expected.size());
    for (size_t index = 0; index < events.size(); index++)
    {
        SCOPED_TRACE(expected[index].name);
        EXPECT_EQ(events[index].name, expected[index].name);
        EXPECT_EQ(events[index].tsNs, expected[index].tsNs);
        EXPECT_EQ(events[index].durNs, expected[index].durNs);
        EXPECT_EQ(events[index].args, Json::parse(expected[index].args));
    }
}

// Filters without reordering, so the expected lists must follow the order of the events in the
// file. The tests use "X" for slices with a length and "i" for instants.
std::vector<TraceItem> OfPhase(const std::vector<TraceItem>& events, const std::string& phase)
{
    std::vector<TraceItem> kept;
    for (const TraceItem& item : events)
    {
        if (item.phase == phase)
        {
            kept.push_back(item);
        }
    }
    return kept;
}

TEST(ChromeTrace, OneNamedTrackPerThreadOfTheRunInOneProcess)
{
    TraceView view = TraceOf(SampleRun());
    ASSERT_TRUE(view.parsed);
    EXPECT_EQ(view.processIds, std::set<uint64_t>{1});
    EXPECT_TRUE(view.processNamed);
    EXPECT_EQ(view.threadNames,
              (std::map<uint64_t, std::string>{{kClient, "client"}, {kDropper, "frame dropper"}, {kSensor, "sensor"}}));
    std::map<uint64_t, int> sortIndex;
    for (const Json& event : view.document["traceEvents"])
    {
        // The sort index is in metadata events, which the per-thread lists of the view leave out,
        // so the raw document is searched. The name is checked first because other events need not
        // have a sort_index argument.
        if (event["name"] == "thread_sort_index")
        {
            sortIndex[event["tid"].get<uint64_t>()] = event["args"]["sort_index"].get<int>();
        }
    }
    // The numbers follow the order of run.threads and start at 1, so the client's track comes
    // first whatever the thread ids are.
    EXPECT_EQ(sortIndex, (std::map<uint64_t, int>{{kClient, 1}, {kDropper, 2}, {kSensor, 3}}));
    EXPECT_EQ(Joined(zslsim::test::TraceProblems(view)), "");
}

TEST(ChromeTrace, TimesCountMicrosecondsFromTheFirstEventOfTheRun)
{
    TraceView view = TraceOf(SampleRun());
    ASSERT_TRUE(view.parsed);
    EXPECT_EQ(view.document["displayTimeUnit"], "ns");
    // Adding this origin to an event's time gives back its monotonic clock time. In the sample run
    // it equals the begin of the first step.
    EXPECT_EQ(view.document["otherData"]["monotonicOriginNs"], kOriginNs);
    EXPECT_EQ(view.document["otherData"]["clock"], "CLOCK_MONOTONIC");
    // 100 ns after the step began: 0.1 µs, written exactly.
    const std::string text = TraceText(SampleRun());
    // The raw text is searched because parsing would hide how the numbers are written. Selection
    // runs from 100 to 3000 ns, which gives a start of 0.1 and a length of 2.9 µs.
    EXPECT_NE(text.find(R"("name":"Selection","cat":"section","ph":"X","pid":1,"tid":101,"ts":0.1,"dur":2.9)"),
              std::string::npos)
        << text;
}

TEST(ChromeTrace, SectionsAndStepsAreNestedSlicesWithTheirArgumentByName)
{
    TraceView view = TraceOf(SampleRun());
    // Slices come in order of their start, with the enclosing one first. Each length is end minus
    // begin: ProducerWalk runs from 600 to 2800 ns and so lasts 2200.
    ExpectEvents(OfPhase(view.byThread[kClient], "X"),
                 {
                     {"step 1: select", 0, 10000,
                      R"({"step": 1, "do": "select", "summary": "1 selected: 10", "result": 0,
                          "failedExpectations": 0})"},
                     {"Selection", 100, 2900, R"({"lastZslFrame": 3})"},
                     {"ConsumerWalk", 200, 300, R"({"framesWanted": 3})"},
                     {"TbmFetch", 250, 50, R"({"sequenceId": 9})"},
                     {"ProducerWalk", 600, 2200, R"({"framesWanted": 1})"},
                     {"TbmFetch", 650, 2000, R"({"sequenceId": 10})"},
                     {"FrameBuild", 3100, 100, R"({"frameNumber": 10})"},
                     {"step 2: find", 20000, 10000,
                      R"({"step": 2, "do": "find", "summary": "", "result": 0, "failedExpectations": 0})"},
                     {"LookupWait", 20100, 900, R"({"sequenceId": 11})"},
                 });
    // The unfiltered list is compared, so this also shows that no step slice or instant has
    // strayed onto the dropper's track.
    ExpectEvents(view.byThread[kDropper], {{"FrameRelease", 3300, 100, R"({"frameNumber": 10})"}});
}

TEST(ChromeTrace, DecisionsNotesAndDeliveriesAreInstantsOnTheirThread)
{
    TraceView view = TraceOf(SampleRun());
    // Frame 9 appears twice, since the consumer walk takes it and the ordering trims it later. The
    // walk in the arguments tells the two decisions apart.
    ExpectEvents(
        OfPhase(view.byThread[kClient], "i"),
        {
            {"Requests", 150, 0, R"({"zslFrames": 3, "nonZslFrames": 1})"},
            {"frame 9: Taken", 350, 0, R"({"seq": 9, "walk": "consumer", "taken": true, "reason": "Taken"})"},
            {"frame 8: Corrupt", 400, 0, R"({"seq": 8, "walk": "consumer", "taken": false, "reason": "Corrupt"})"},
            {"frame 10: TakenUnchecked", 2700, 0,
             R"({"seq": 10, "walk": "producer", "taken": true, "reason": "TakenUnchecked"})"},
            {"frame 9: Trimmed", 2900, 0, R"({"seq": 9, "walk": "ordering", "taken": false, "reason": "Trimmed"})"},
            {"Selected", 2950, 0, R"({"framesSelected": 1, "framesAskedFor": 1})"},
            {"LookupAnchor", 21100, 0, R"({"anchorComplete": 1, "frame": 11})"},
        });
    // Deliveries come from run.deliveries and not from the trace records, yet they must appear on
    // the sensor's track with times counted from the same origin.
    ExpectEvents(view.byThread[kSensor],
                 {{"frame 10 complete", 2600, 0, R"({"seq": 10})"}, {"frame 11 complete", 20900, 0, R"({"seq": 11})"}});
    for (const TraceItem& item : view.byThread[kSensor])
    {
        EXPECT_EQ(item.category, "delivery");
    }
}

TEST(ChromeTrace, ARunWithoutEventsIsAnEmptyTraceWithItsTracks)
{
    RunResult run;
    run.threads    = {{kClient, "client"}};
    TraceView view = TraceOf(run);
    ASSERT_TRUE(view.parsed);
    // Naming a track does not count as an event, so the per-thread lists stay empty while the
    // thread names are still there.
    EXPECT_TRUE(view.byThread.empty());
    EXPECT_EQ(view.threadNames, (std::map<uint64_t, std::string>{{kClient, "client"}}));
    EXPECT_EQ(Joined(zslsim::test::TraceProblems(view)), "");
}

TEST(ChromeTrace, AScenarioNameThatIsNotUtf8StillParses)
{
    RunResult run  = SampleRun();
    // In UTF-8 the byte 0xE9 must be followed by continuation bytes, and a space is not one. The
    // quotes and the newline need JSON escapes as well.
    run.scenario   = std::string("caf\xe9 \"quoted\"\n");
    TraceView view = TraceOf(run);
    ASSERT_TRUE(view.parsed);
    // Only the part before the bad byte is compared, which leaves open how the writer replaces
    // that byte.
    EXPECT_EQ(view.document["otherData"]["scenario"].get<std::string>().substr(0, 3), "caf");
}

/// One section or note of the library and what its values are called in the trace.
struct ValueNames
{
    const char* name;
    const char* first;  ///< "": never carries a value
    const char* second; ///< "": never carries a value
};

void PrintTo(const ValueNames& names, std::ostream* out)
{
    *out << names.name;
}

// Serves twice: as the list the library's sections are checked against, and as the cases of
// SectionArgument. A new section needs a row here with the argument name the trace is to use.
const ValueNames kSectionNames[] = {
    {"Selection", "lastZslFrame", ""},   {"ConsumerWalk", "framesWanted", ""}, {"ProducerWalk", "framesWanted", ""},
    {"AeGatedWalk", "framesWanted", ""}, {"TbmFetch", "sequenceId", ""},       {"Scoring", "candidates", ""},
    {"LookupWait", "sequenceId", ""},    {"FrameBuild", "frameNumber", ""},    {"FrameRelease", "frameNumber", ""},
};

// An empty string means the note carries no value in that place. The test then records a zero
// there and expects no argument for it.
const ValueNames kNoteNames[] = {
    {"Requests", "zslFrames", "nonZslFrames"},
    {"Lists", "consumerFrames", "producerFrames"},
    {"LastShutter", "newestQtimerNs", "captureTimeNs"},
    {"Window", "afterSensorNs", "upToSensorNs"},
    {"ProducerListShort", "producerFrames", "framesStillWanted"},
    {"Selected", "framesSelected", "framesAskedFor"},
    {"NoRequest", "", ""},
    {"NoZslNeeded", "zslFrames", "nonZslFrames"},
    {"NoFrames", "", ""},
    {"NoMemory", "slots", ""},
    {"TooFewTaken", "framesTaken", "framesAskedFor"},
    {"NotPublished", "", ""},
    {"NotHeld", "framesSelected", ""},
    {"LookupAnchor", "anchorComplete", "frame"},
    {"LookupWindow", "forwardFromOldest", "frames"},
};

// The array size is deduced, so one function searches both tables. The comparison is by text,
// since `name` is a std::string.
template <size_t Count> bool Lists(const ValueNames (&table)[Count], const std::string& name)
{
    for (const ValueNames& entry : table)
    {
        if (name == entry.name)
        {
            return true;
        }
    }
    return false;
}

TEST(ChromeTraceNames, EverySectionAndNoteOfTheLibraryIsNamedBelow)
{
    // Walks the enumeration from 0 up to Count, so Count has to stay last and the values
    // contiguous. A section added to the library without a row in the table fails here; a row the
    // library no longer knows is not noticed.
    for (size_t section = 0; section < static_cast<size_t>(HolderTrace::Section::Count); section++)
    {
        EXPECT_TRUE(Lists(kSectionNames, HolderTrace::NameOfSection(static_cast<HolderTrace::Section>(section))))
            << HolderTrace::NameOfSection(static_cast<HolderTrace::Section>(section));
    }
    for (size_t note = 0; note < static_cast<size_t>(HolderTrace::Note::Count); note++)
    {
        EXPECT_TRUE(Lists(kNoteNames, HolderTrace::NameOfNote(static_cast<HolderTrace::Note>(note))))
            << HolderTrace::NameOfNote(static_cast<HolderTrace::Note>(note));
    }
}

class SectionArgument : public testing::TestWithParam<ValueNames>
{
};

TEST_P(SectionArgument, IsWrittenUnderItsName)
{
    RunResult run;
    run.threads       = {{kClient, "client"}};
    // The run has no steps, so this also shows that a section's slice does not depend on a step
    // around it.
    run.trace         = {Begin(10, kClient, GetParam().name, 42), End(20, kClient, GetParam().name)};
    TraceView  view   = TraceOf(run);
    const auto slices = view.Named(GetParam().name);
    ASSERT_EQ(slices.size(), 1u);
    // The whole argument object is compared, so a second value or an endMissing mark on this
    // complete section would fail the test.
    EXPECT_EQ(slices[0].args, (Json{{GetParam().first, 42}}));
}

// The table's names become the test names, so they must be unique and usable as identifiers.
INSTANTIATE_TEST_SUITE_P(Sections, SectionArgument, testing::ValuesIn(kSectionNames),
                         [](const testing::TestParamInfo<ValueNames>& caseInfo) { return caseInfo.param.name; });

class NoteValuesNamed : public testing::TestWithParam<ValueNames>
{
};

TEST_P(NoteValuesNamed, AreWrittenUnderTheirNamesAndAZeroThatMeansNothingIsLeftOut)
{
    const ValueNames& names = GetParam();
    RunResult         run;
    run.threads   = {{kClient, "client"}};
    // Different values for the two places reveal a swap. For LookupAnchor, 7 must appear as
    // anchorComplete and 9 as frame; for NoMemory only slots = 7 is expected.
    run.trace     = {Note(10, kClient, names.name, *names.first != '\0' ? 7 : 0, *names.second != '\0' ? 9 : 0)};
    // A default Json is null and would not equal the empty object expected for notes without
    // values, such as NoFrames.
    Json expected = Json::object();
    if (*names.first != '\0')
    {
        expected[names.first] = 7;
    }
    if (*names.second != '\0')
    {
        expected[names.second] = 9;
    }
    TraceView  view  = TraceOf(run);
    const auto notes = view.Named(names.name);
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_EQ(notes[0].args, expected);
}

INSTANTIATE_TEST_SUITE_P(Notes, NoteValuesNamed, testing::ValuesIn(kNoteNames),
                         [](const testing::TestParamInfo<ValueNames>& caseInfo) { return caseInfo.param.name; });

TEST(ChromeTraceNames, AValueANoteShouldNotCarryStillShows)
{
    RunResult run;
    run.threads    = {{kClient, "client"}};
    // One note is known but has no names for its values, the other is unknown altogether. Non-zero
    // values of both fall back to the keys "first" and "second", and the zero in NoFrames is left
    // out.
    run.trace      = {Note(10, kClient, "NoFrames", 5, 0), Note(20, kClient, "FromALaterLibrary", 1, 2)};
    TraceView view = TraceOf(run);
    EXPECT_EQ(view.Named("NoFrames").at(0).args, (Json{{"first", 5}}));
    EXPECT_EQ(view.Named("FromALaterLibrary").at(0).args, (Json{{"first", 1}, {"second", 2}}));
}

/// A run whose trace is not what a complete trace looks like, and what its trace must show.
struct UnevenCase
{
    const char*                           name;
    // Edits a fresh sample run before it is written; `check` then looks at the trace read back
    // from it.
    std::function<void(RunResult&)>       change;
    std::function<void(const TraceView&)> check;
};

void PrintTo(const UnevenCase& unevenCase, std::ostream* out)
{
    *out << unevenCase.name;
}

/// The one slice named `name`, by value so that a missing one fails the test instead of reading past.
TraceItem OnlySlice(const TraceView& view, const std::string& name)
{
    // A function that returns a value cannot use a fatal assertion, so the count is only expected
    // here, and a default item stands in when no slice was found.
    std::vector<TraceItem> slices = view.Named(name);
    EXPECT_EQ(slices.size(), 1u) << name;
    return slices.empty() ? TraceItem() : slices[0];
}

// Each case starts from its own copy of SampleRun, so the positions used below are those of the
// unedited record list. The general nesting check runs for each of them before the case's own
// check.
const UnevenCase kUnevenCases[] = {
    {"LostEndEndsAtTheThreadsLastEventOfTheStep",
     [](RunResult& run)
     {
         run.trace.erase(run.trace.end() - 2); // LookupWait's end
     },
     [](const TraceView& view)
     {
         TraceItem wait = OnlySlice(view, "LookupWait");
         EXPECT_EQ(wait.tsNs, 20100);
         // The wait is drawn 100 ns longer than the 21000 of the removed end, and the endMissing
         // argument marks that its length is not measured.
         EXPECT_EQ(wait.EndNs(), 21100) << "the LookupAnchor note is the client's last event of the step";
         EXPECT_EQ(wait.args, (Json{{"sequenceId", 11}, {"endMissing", true}}));
         EXPECT_EQ(view.document["otherData"]["sectionsWithoutEnd"], 1);
     }},
    {"LostInnerEndEndsWithItsParent",
     [](RunResult& run)
     {
         run.trace.erase(run.trace.begin() + 10); // the end of the fetch of 10
     },
     [](const TraceView& view)
     {
         std::vector<TraceItem> fetches = view.Named("TbmFetch");
         ASSERT_EQ(fetches.size(), 2u);
         EXPECT_EQ(fetches[1].tsNs, 650);
         // The fetch now lasts until 2800 instead of 2650, because the end of the walk around it
         // closes it. The walk keeps its own length and gets no endMissing mark.
         EXPECT_EQ(fetches[1].EndNs(), 2800) << "ends with the producer walk it was opened in";
         EXPECT_EQ(fetches[1].args, (Json{{"sequenceId", 10}, {"endMissing", true}}));
         EXPECT_EQ(OnlySlice(view, "ProducerWalk").EndNs(), 2800);
         EXPECT_EQ(OnlySlice(view, "ProducerWalk").args, (Json{{"framesWanted", 1}}));
     }},
    {"EndWithoutBeginIsLeftOut",
     [](RunResult& run)
     {
         run.trace.erase(run.trace.begin() + 16); // FrameBuild's begin
     },
     [](const TraceView& view)
     {
         // Without its begin the section has no start to draw from, so the remaining end record
         // yields no slice and is only counted.
         EXPECT_TRUE(view.Named("FrameBuild").empty());
         EXPECT_EQ(view.document["otherData"]["endsWithoutBegin"], 1);
     }},
    {"SectionOpenAtAStepsEndDoesNotReachIntoTheNext",
     [](RunResult& run)
     {
         run.trace.erase(run.trace.begin() + 19); // FrameRelease's end
         // Appended after the client's later records although its time is earlier, so the writer
         // cannot count on the whole record list being in time order. Being the dropper's last
         // event of step 0, it sets where the open release ends.
         run.trace.push_back(Note(3350, kDropper, "Lists", 0, 0));
         run.trace.push_back(Begin(22000, kDropper, "FrameRelease", 11, 1));
         run.trace.push_back(End(22100, kDropper, "FrameRelease", 1));
     },
     [](const TraceView& view)
     {
         std::vector<TraceItem> releases = view.Named("FrameRelease");
         ASSERT_EQ(releases.size(), 2u);
         EXPECT_EQ(releases[0].tsNs, 3300);
         EXPECT_EQ(releases[0].EndNs(), 3350);
         // The release of step 1 must be a slice of its own and not close the one left open in
         // step 0, even though both have the same name.
         EXPECT_EQ(releases[1].tsNs, 22000);
         EXPECT_EQ(releases[1].EndNs(), 22100);
     }},
    {"ThreadTheRunDoesNotNameGetsANameOfItsOwn",
     [](RunResult& run)
     {
         // Thread 404 is not in run.threads, so its track name is made from the id.
         run.trace.push_back(Begin(3500, 404, "FrameRelease", 9));
         run.trace.push_back(End(3600, 404, "FrameRelease"));
     },
     [](const TraceView& view) { EXPECT_EQ(view.threadNames.at(404), "thread 404"); }},
    {"UntimedStepSpansItsClientEvents",
     [](RunResult& run)
     {
         // Zero begin and end times stand for a step without timing. Its slice is then taken from
         // the client's events of that step, from LookupWait's begin at 20100 to the LookupAnchor
         // note at 21100.
         run.steps[1].beginNs = 0;
         run.steps[1].endNs   = 0;
     },
     [](const TraceView& view)
     {
         TraceItem step = OnlySlice(view, "step 2: find");
         EXPECT_EQ(step.tsNs, 20100);
         EXPECT_EQ(step.EndNs(), 21100);
     }},
    {"StepReachesOverClientEventsItsClockMissed",
     [](RunResult& run)
     {
         // The step's own times now leave out client events on both sides: Selection begins at 100
         // and FrameBuild ends at 3200. The slice has to be widened, or those events would lie
         // outside the step.
         run.steps[0].beginNs = kOriginNs + 150;
         run.steps[0].endNs   = kOriginNs + 2000;
     },
     [](const TraceView& view)
     {
         TraceItem step = OnlySlice(view, "step 1: select");
         EXPECT_EQ(step.tsNs, 0) << "the first event of the run, Selection's begin, is the origin";
         // Times are counted from Selection's begin at 100 ns, now the earliest event, so
         // FrameBuild's end at 3200 reads as 3100.
         EXPECT_EQ(step.EndNs(), 3100);
     }},
    {"StepWithoutClientThreadIsLeftOut", [](RunResult& run) { run.threads.erase(run.threads.begin()); },
     [](const TraceView& view)
     {
         // With no thread named "client" the step has no track to go on and is left out, while the
         // events recorded on thread 101 are still shown under a fallback name.
         EXPECT_TRUE(view.Named("step 1: select").empty());
         EXPECT_EQ(view.threadNames.at(kClient), "thread 101");
     }},
};

class UnevenTrace : public testing::TestWithParam<UnevenCase>
{
};

TEST_P(UnevenTrace, StillNestsAndShowsWhatItHas)
{
    RunResult run = SampleRun();
    GetParam().change(run);
    TraceView view = TraceOf(run);
    ASSERT_TRUE(view.parsed);
    // Holds for each case whatever was removed or added, so an uneven trace has to satisfy the
    // same checker as a complete one.
    EXPECT_EQ(Joined(zslsim::test::TraceProblems(view)), "");
    GetParam().check(view);
}

INSTANTIATE_TEST_SUITE_P(Cases, UnevenTrace, testing::ValuesIn(kUnevenCases),
                         [](const testing::TestParamInfo<UnevenCase>& caseInfo) { return caseInfo.param.name; });

/// A change to a good trace file and the problem the checker must name for it.
struct DamageCase
{
    const char*                name;
    std::function<void(Json&)> damage;
    // A part of the checker's message, searched for in its whole output.
    const char*                problem;
};

void PrintTo(const DamageCase& damageCase, std::ostream* out)
{
    *out << damageCase.name;
}

// Returns a reference into the document, so a damage function changes the event in place. With
// several events of one name the first is taken; for thread_name that is the client's.
Json& EventNamed(Json& document, const std::string& name)
{
    for (Json& event : document["traceEvents"])
    {
        if (event["name"] == name)
        {
            return event;
        }
    }
    // Static so that a reference can still be returned after the failure is recorded. The caller
    // then writes into this dummy and the document stays as it was.
    static Json none;
    ADD_FAILURE() << "no event " << name;
    return none;
}

// Times here are in µs, as in the file. ConsumerWalk starts at 0.2, so a length of 5.0 carries it
// past Selection's end at 3.0; 0.7 lies inside ProducerWalk, which runs from 0.6 to 2.8; 3.05 lies
// after Selection and before FrameBuild; and 15.0 lies between the steps.
const DamageCase kDamageCases[] = {
    {"NotATrace",
     [](Json& document) {
         document = Json{{"events", Json::array()}};
     },
     "not a JSON object with a traceEvents array"},
    {"BeginEndPair", [](Json& document) { EventNamed(document, "FrameBuild")["ph"] = "B"; },
     "not a timed X or thread-scoped i event"},
    {"ProcessScopedInstant", [](Json& document) { EventNamed(document, "Selected")["s"] = "p"; },
     "not a timed X or thread-scoped i event"},
    {"TwoProcesses", [](Json& document) { EventNamed(document, "FrameRelease")["pid"] = 2; }, "events of 2 processes"},
    {"UnnamedProcess", [](Json& document) { EventNamed(document, "process_name")["name"] = "process_other"; },
     "no process_name"},
    {"UnnamedTrack", [](Json& document) { EventNamed(document, "thread_name")["tid"] = 999; },
     "thread 101 has events but no thread_name"},
    {"OutOfOrder", [](Json& document) { EventNamed(document, "Requests")["ts"] = 0.05; },
     "'Requests' on thread 101 is earlier than the event before it"},
    {"CrossingSlices", [](Json& document) { EventNamed(document, "ConsumerWalk")["dur"] = 5.0; },
     "'ConsumerWalk' crosses the end of 'Selection' on thread 101"},
    {"DecisionInTheWrongWalk", [](Json& document) { EventNamed(document, "frame 8: Corrupt")["ts"] = 0.7; },
     "'frame 8: Corrupt' of the consumer walk lies in ProducerWalk"},
    {"OrderingDecisionInAWalk", [](Json& document) { EventNamed(document, "frame 9: Trimmed")["ts"] = 0.3; },
     "'frame 9: Trimmed' of the ordering walk lies in ConsumerWalk"},
    {"DecisionOutsideEveryWalk", [](Json& document) { EventNamed(document, "frame 9: Taken")["ts"] = 3.05; },
     "'frame 9: Taken' of the consumer walk lies in no walk"},
    {"DeliveryOffTheSensor", [](Json& document) { EventNamed(document, "frame 10 complete")["tid"] = kClient; },
     "'frame 10 complete' is not on the sensor's track"},
    {"StepOffTheClient", [](Json& document) { EventNamed(document, "step 2: find")["tid"] = kDropper; },
     "'step 2: find' is not on the client's track"},
    {"ClientEventBetweenSteps", [](Json& document) { EventNamed(document, "FrameBuild")["ts"] = 15.0; },
     "'FrameBuild' on the client's track lies outside every step"},
};

class DamagedTrace : public testing::TestWithParam<DamageCase>
{
};

TEST_P(DamagedTrace, IsCaughtByTheChecker)
{
    Json document = Json::parse(TraceText(SampleRun()));
    // The undamaged trace must pass first, otherwise a problem found below could have been there
    // before the damage.
    ASSERT_EQ(Joined(zslsim::test::TraceProblems(zslsim::test::ReadTrace(document.dump()))), "");
    GetParam().damage(document);
    // The document is turned back into text and read again, so the checker sees the damage as it
    // would in a file.
    std::string problems = Joined(zslsim::test::TraceProblems(zslsim::test::ReadTrace(document.dump())));
    // One change can cause several problems: moving a decision to another walk can also put it out
    // of time order. The expected message therefore only has to be among those reported.
    EXPECT_NE(problems.find(GetParam().problem), std::string::npos) << problems;
}

// Each damage becomes a test of its own, so a failure names the kind of damage the checker missed.
INSTANTIATE_TEST_SUITE_P(Cases, DamagedTrace, testing::ValuesIn(kDamageCases),
                         [](const testing::TestParamInfo<DamageCase>& caseInfo) { return caseInfo.param.name; });

} // namespace
