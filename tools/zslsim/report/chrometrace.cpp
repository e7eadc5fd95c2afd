// The run as a Chrome trace: slices from the trace's sections and from the steps, instants from the
// decisions, notes and sensor deliveries, all on the run's own thread ids.
//
// Sections are written as complete events ("X", with "dur") rather than "B"/"E" pairs: the whole run
// is at hand, so pairing here costs nothing, and a viewer then cannot pair a begin with the wrong end
// when two events of a thread share a timestamp; a section whose end the trace lost (a full recorder)
// gets an end it can be seen by instead of a dangling "B".
#include "report/chrometrace.h"

#include <algorithm>
#include <cstdint>
#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <vector>

#include "scenario/scenario.h"

namespace zslsim
{
namespace
{
using Json = nlohmann::ordered_json;

/// One process for the whole run: the thread ids are the run's own, and a fixed pid keeps files of
/// different runs alike.
const uint64_t kProcessId = 1;

struct SectionArgument
{
    const char* section;
    const char* argument;
};

/// What each section's argument is.
const SectionArgument kSectionArguments[] = {
    {"Selection", "lastZslFrame"},   {"ConsumerWalk", "framesWanted"}, {"ProducerWalk", "framesWanted"},
    {"AeGatedWalk", "framesWanted"}, {"TbmFetch", "sequenceId"},       {"Scoring", "candidates"},
    {"LookupWait", "sequenceId"},    {"FrameBuild", "frameNumber"},    {"FrameRelease", "frameNumber"},
};

struct NoteValues
{
    const char* note;
    const char* first;  ///< null: always 0
    const char* second; ///< null: always 0
};

/// What each note's two values are.
const NoteValues kNoteValues[] = {
    {"Requests", "zslFrames", "nonZslFrames"},
    {"Lists", "consumerFrames", "producerFrames"},
    {"LastShutter", "newestQtimerNs", "captureTimeNs"},
    {"Window", "afterSensorNs", "upToSensorNs"},
    {"ProducerListShort", "producerFrames", "framesStillWanted"},
    {"Selected", "framesSelected", "framesAskedFor"},
    {"NoRequest", nullptr, nullptr},
    {"NoZslNeeded", "zslFrames", "nonZslFrames"},
    {"NoFrames", nullptr, nullptr},
    {"NoMemory", "slots", nullptr},
    {"TooFewTaken", "framesTaken", "framesAskedFor"},
    {"NotPublished", nullptr, nullptr},
    {"NotHeld", "framesSelected", nullptr},
    {"LookupAnchor", "anchorComplete", "frame"},
    {"LookupWindow", "forwardFromOldest", "frames"},
};

/// An event of the output and what it sorts by.
struct Event
{
    uint64_t ns    = 0;
    uint64_t durNs = 0;
    bool     slice = false;
    Json     body;
};

/// The events made so far and what the trace lacked.
struct Timeline
{
    uint64_t           originNs = 0;
    std::vector<Event> events;
    uint64_t           sectionsWithoutEnd = 0;
    uint64_t           endsWithoutBegin   = 0;
};

double Micros(uint64_t ns)
{
    return static_cast<double>(ns) / 1000.0;
}

uint64_t OriginOf(const RunResult& run)
{
    uint64_t origin = UINT64_MAX;
    for (const TraceRecord& record : run.trace)
    {
        origin = std::min(origin, record.timeNs);
    }
    for (const StepResult& step : run.steps)
    {
        if (step.beginNs != 0 || step.endNs != 0)
        {
            origin = std::min(origin, step.beginNs);
        }
    }
    for (const SensorDelivery& delivery : run.deliveries)
    {
        origin = std::min(origin, delivery.timeNs);
    }
    return (origin == UINT64_MAX) ? 0 : origin;
}

Json Header(const std::string& name, const char* category, const char* phase, uint64_t threadId)
{
    Json body;
    body["name"] = name;
    body["cat"]  = category;
    body["ph"]   = phase;
    body["pid"]  = kProcessId;
    body["tid"]  = threadId;
    return body;
}

void AddSlice(Timeline& timeline, const std::string& name, const char* category, uint64_t threadId, uint64_t beginNs,
              uint64_t endNs, Json args)
{
    Event event;
    event.ns           = beginNs;
    event.durNs        = std::max(endNs, beginNs) - beginNs;
    event.slice        = true;
    event.body         = Header(name, category, "X", threadId);
    event.body["ts"]   = Micros(beginNs - timeline.originNs);
    event.body["dur"]  = Micros(event.durNs);
    event.body["args"] = std::move(args);
    timeline.events.push_back(std::move(event));
}

void AddInstant(Timeline& timeline, const std::string& name, const char* category, uint64_t threadId, uint64_t ns,
                Json args)
{
    Event event;
    event.ns           = ns;
    event.body         = Header(name, category, "i", threadId);
    event.body["ts"]   = Micros(ns - timeline.originNs);
    event.body["s"]    = "t";
    event.body["args"] = std::move(args);
    timeline.events.push_back(std::move(event));
}

const char* ArgumentNameOf(const std::string& section)
{
    for (const SectionArgument& entry : kSectionArguments)
    {
        if (section == entry.section)
        {
            return entry.argument;
        }
    }
    return "argument";
}

/// The note's values by name; a value the note never carries is left out unless it is not 0.
Json NoteArgs(const std::string& note, uint64_t first, uint64_t second)
{
    const char* firstName  = "first";
    const char* secondName = "second";
    for (const NoteValues& entry : kNoteValues)
    {
        if (note == entry.note)
        {
            firstName  = entry.first;
            secondName = entry.second;
        }
    }
    Json args = Json::object();
    if (firstName != nullptr || first != 0)
    {
        args[firstName != nullptr ? firstName : "first"] = first;
    }
    if (secondName != nullptr || second != 0)
    {
        args[secondName != nullptr ? secondName : "second"] = second;
    }
    return args;
}

struct OpenSection
{
    std::string name;
    uint64_t    beginNs  = 0;
    uint64_t    argument = 0;
};

/// The sections open on one thread, and where its events of the current step got to.
struct ThreadSections
{
    std::vector<OpenSection> open;
    uint64_t                 lastNs = 0;
    size_t                   step   = 0;
};

void CloseSection(Timeline& timeline, uint64_t threadId, const OpenSection& section, uint64_t endNs, bool endSeen)
{
    Json args;
    args[ArgumentNameOf(section.name)] = section.argument;
    if (!endSeen)
    {
        args["endMissing"] = true;
        timeline.sectionsWithoutEnd++;
    }
    AddSlice(timeline, section.name, "section", threadId, section.beginNs, endNs, std::move(args));
}

/// Ends every section still open on the thread at its last event.
void CloseAll(Timeline& timeline, uint64_t threadId, ThreadSections& thread)
{
    while (!thread.open.empty())
    {
        CloseSection(timeline, threadId, thread.open.back(), thread.lastNs, false);
        thread.open.pop_back();
    }
}

/// Closes the innermost open section of `end`'s name; sections opened inside it whose ends were lost
/// end with it.
void EndSection(Timeline& timeline, ThreadSections& thread, const TraceRecord& end)
{
    auto match = std::find_if(thread.open.rbegin(), thread.open.rend(),
                              [&end](const OpenSection& section) { return section.name == end.name; });
    if (match == thread.open.rend())
    {
        timeline.endsWithoutBegin++;
        return;
    }
    size_t keep = thread.open.size() - 1 - static_cast<size_t>(match - thread.open.rbegin());
    while (thread.open.size() > keep + 1)
    {
        CloseSection(timeline, end.threadId, thread.open.back(), end.timeNs, false);
        thread.open.pop_back();
    }
    CloseSection(timeline, end.threadId, thread.open.back(), end.timeNs, true);
    thread.open.pop_back();
}

void AddSections(const RunResult& run, Timeline& timeline)
{
    std::map<uint64_t, ThreadSections> threads;
    for (const TraceRecord& record : run.trace)
    {
        ThreadSections& thread = threads[record.threadId];
        // The trace starts afresh with every step: nothing still open ends later.
        if (record.step != thread.step)
        {
            CloseAll(timeline, record.threadId, thread);
            thread.step = record.step;
        }
        thread.lastNs = std::max(thread.lastNs, record.timeNs);
        if (record.type == TraceRecord::Type::Begin)
        {
            thread.open.push_back(OpenSection{record.name, record.timeNs, record.argument});
        }
        else if (record.type == TraceRecord::Type::End)
        {
            EndSection(timeline, thread, record);
        }
    }
    for (auto& entry : threads)
    {
        CloseAll(timeline, entry.first, entry.second);
    }
}

void AddDecisionsAndNotes(const RunResult& run, Timeline& timeline)
{
    for (const TraceRecord& record : run.trace)
    {
        if (record.type == TraceRecord::Type::Decision)
        {
            Json args;
            args["seq"]    = record.seq;
            args["walk"]   = record.walk;
            args["taken"]  = record.taken;
            args["reason"] = record.rule;
            AddInstant(timeline, "frame " + std::to_string(record.seq) + ": " + record.rule, "decision",
                       record.threadId, record.timeNs, std::move(args));
        }
        else if (record.type == TraceRecord::Type::Note)
        {
            AddInstant(timeline, record.name, "note", record.threadId, record.timeNs,
                       NoteArgs(record.name, record.argument, record.second));
        }
    }
}

void AddDeliveries(const RunResult& run, Timeline& timeline)
{
    for (const SensorDelivery& delivery : run.deliveries)
    {
        Json args;
        args["seq"] = delivery.seq;
        AddInstant(timeline, "frame " + std::to_string(delivery.seq) + " complete", "delivery", delivery.threadId,
                   delivery.timeNs, std::move(args));
    }
}

/// The id of the thread named `name`; 0 when the run names none.
uint64_t ThreadNamed(const RunResult& run, const std::string& name)
{
    for (const TraceThread& thread : run.threads)
    {
        if (thread.name == name)
        {
            return thread.id;
        }
    }
    return 0;
}

/// Each step as the outer slice of the client's track. The slice reaches over the step's own client
/// events even where the step's clock readings do not (an untimed step is only its events).
void AddSteps(const RunResult& run, Timeline& timeline)
{
    uint64_t client = ThreadNamed(run, "client");
    if (client == 0)
    {
        return;
    }
    for (const StepResult& step : run.steps)
    {
        bool     timed   = step.beginNs != 0 || step.endNs != 0;
        uint64_t beginNs = timed ? step.beginNs : UINT64_MAX;
        uint64_t endNs   = timed ? std::max(step.beginNs, step.endNs) : 0;
        for (const TraceRecord& record : run.trace)
        {
            if (record.threadId == client && record.step == step.index)
            {
                beginNs = std::min(beginNs, record.timeNs);
                endNs   = std::max(endNs, record.timeNs);
            }
        }
        if (beginNs > endNs)
        {
            continue;
        }
        Json args;
        args["step"]    = step.index + 1;
        args["do"]      = NameOfStepKind(step.kind);
        args["summary"] = step.summary;
        if (step.result.has_value())
        {
            args["result"] = *step.result;
        }
        args["failedExpectations"] = step.mismatches.size();
        AddSlice(timeline, "step " + std::to_string(step.index + 1) + ": " + NameOfStepKind(step.kind), "step", client,
                 beginNs, endNs, std::move(args));
    }
}

Json Metadata(const char* name, uint64_t threadId, const char* key, Json value)
{
    Json body;
    body["name"]      = name;
    body["ph"]        = "M";
    body["pid"]       = kProcessId;
    body["tid"]       = threadId;
    body["args"][key] = std::move(value);
    return body;
}

/// The process's name and label, and a name and place for every thread of the run and every other
/// thread with events.
std::vector<Json> MetadataOf(const RunResult& run, const Timeline& timeline)
{
    std::vector<Json> metadata;
    metadata.push_back(Metadata("process_name", 0, "name", "zslsim"));
    if (!run.scenario.empty())
    {
        metadata.push_back(Metadata("process_labels", 0, "labels", run.scenario));
    }
    std::set<uint64_t> named;
    for (const TraceThread& thread : run.threads)
    {
        if (named.insert(thread.id).second)
        {
            metadata.push_back(Metadata("thread_name", thread.id, "name", thread.name));
            metadata.push_back(Metadata("thread_sort_index", thread.id, "sort_index", named.size()));
        }
    }
    for (const Event& event : timeline.events)
    {
        uint64_t threadId = event.body["tid"].get<uint64_t>();
        if (named.insert(threadId).second)
        {
            metadata.push_back(Metadata("thread_name", threadId, "name", "thread " + std::to_string(threadId)));
            metadata.push_back(Metadata("thread_sort_index", threadId, "sort_index", named.size()));
        }
    }
    return metadata;
}

/// Time order; at one instant the longer slice first, so that a parent precedes what it holds.
void SortEvents(std::vector<Event>& events)
{
    std::stable_sort(events.begin(), events.end(),
                     [](const Event& a, const Event& b)
                     {
                         if (a.ns != b.ns)
                         {
                             return a.ns < b.ns;
                         }
                         if (a.slice != b.slice)
                         {
                             return a.slice;
                         }
                         return a.durNs > b.durNs;
                     });
}

std::string Dump(const Json& value)
{
    return value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

} // namespace

void WriteChromeTrace(const RunResult& run, std::ostream& out)
{
    Timeline timeline;
    timeline.originNs = OriginOf(run);
    // Steps first: a step and the section it wraps can share both ends.
    AddSteps(run, timeline);
    AddSections(run, timeline);
    AddDecisionsAndNotes(run, timeline);
    AddDeliveries(run, timeline);
    SortEvents(timeline.events);

    Json other;
    other["scenario"]           = run.scenario;
    other["clock"]              = "CLOCK_MONOTONIC";
    other["monotonicOriginNs"]  = timeline.originNs;
    other["sectionsWithoutEnd"] = timeline.sectionsWithoutEnd;
    other["endsWithoutBegin"]   = timeline.endsWithoutBegin;
    out << "{\"displayTimeUnit\":\"ns\",\"otherData\":" << Dump(other) << ",\"traceEvents\":[";
    const char* separator = "\n";
    for (const Json& metadata : MetadataOf(run, timeline))
    {
        out << separator << Dump(metadata);
        separator = ",\n";
    }
    for (const Event& event : timeline.events)
    {
        out << separator << Dump(event.body);
        separator = ",\n";
    }
    out << "\n]}\n";
}

} // namespace zslsim
