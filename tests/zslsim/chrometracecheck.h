// Reads a written Chrome trace back and says what is wrong with it as a viewer would meet it: its
// shape, the tracks' names, time order per thread, slices that cross instead of nesting, decisions
// outside their walk, deliveries off the sensor's track, client events outside every step.
#pragma once

#include <cmath>
#include <cstdint>
#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <vector>

namespace zslsim::test
{

/// One event of the file, its times in ns from the trace's origin.
struct TraceItem
{
    std::string    name;
    std::string    category;
    std::string    phase;
    uint64_t       threadId = 0;
    int64_t        tsNs     = 0;
    int64_t        durNs    = 0; ///< X only
    nlohmann::json args;

    int64_t EndNs() const { return tsNs + durNs; }
    bool    Holds(int64_t ns) const { return tsNs <= ns && ns <= EndNs(); }
};

/// A trace as read back; `problems` names what kept an event from being read.
struct TraceView
{
    bool                                       parsed = false;
    nlohmann::json                             document;
    std::set<uint64_t>                         processIds;
    bool                                       processNamed = false;
    std::map<uint64_t, std::string>            threadNames;
    std::map<uint64_t, std::vector<TraceItem>> byThread; ///< file order
    std::vector<std::string>                   problems;

    /// Every event named `name`, over all threads.
    std::vector<TraceItem> Named(const std::string& name) const
    {
        std::vector<TraceItem> found;
        for (const auto& entry : byThread)
        {
            for (const TraceItem& item : entry.second)
            {
                if (item.name == name)
                {
                    found.push_back(item);
                }
            }
        }
        return found;
    }

    /// The id of the thread named `name`; 0 when none is.
    uint64_t ThreadNamed(const std::string& name) const
    {
        for (const auto& entry : threadNames)
        {
            if (entry.second == name)
            {
                return entry.first;
            }
        }
        return 0;
    }
};

inline int64_t NsOfMicros(const nlohmann::json& value)
{
    return static_cast<int64_t>(std::llround(value.get<double>() * 1000.0));
}

/// Reads one event; false with a problem when it is not an event this writer makes.
inline bool ReadItem(const nlohmann::json& event, TraceView& view, TraceItem& item)
{
    if (!event.is_object() || !event.contains("name") || !event["name"].is_string() || !event.contains("ph") ||
        !event["ph"].is_string() || !event.contains("pid") || !event["pid"].is_number_unsigned() ||
        !event.contains("tid") || !event["tid"].is_number_unsigned())
    {
        view.problems.push_back("event without name, ph, pid or tid: " + event.dump());
        return false;
    }
    item.name     = event["name"].get<std::string>();
    item.phase    = event["ph"].get<std::string>();
    item.threadId = event["tid"].get<uint64_t>();
    item.category = event.value("cat", "");
    item.args     = event.value("args", nlohmann::json::object());
    view.processIds.insert(event["pid"].get<uint64_t>());
    if (item.phase == "M")
    {
        return true;
    }
    bool timed = event.contains("ts") && event["ts"].is_number() && event["ts"].get<double>() >= 0.0;
    bool sized = item.phase != "X" || (event.contains("dur") && event["dur"].is_number() && event["dur"] >= 0.0);
    bool known = item.phase == "X" || (item.phase == "i" && event.value("s", "") == "t");
    if (!timed || !sized || !known)
    {
        view.problems.push_back("not a timed X or thread-scoped i event: " + event.dump());
        return false;
    }
    item.tsNs  = NsOfMicros(event["ts"]);
    item.durNs = item.phase == "X" ? NsOfMicros(event["dur"]) : 0;
    return true;
}

inline void ReadMetadata(const TraceItem& item, TraceView& view)
{
    if (item.name == "process_name")
    {
        view.processNamed = true;
    }
    else if (item.name == "thread_name" && item.args.contains("name") && item.args["name"].is_string())
    {
        view.threadNames[item.threadId] = item.args["name"].get<std::string>();
    }
}

inline TraceView ReadTrace(const std::string& text)
{
    TraceView view;
    view.document = nlohmann::json::parse(text, nullptr, false);
    if (view.document.is_discarded() || !view.document.is_object() || !view.document.contains("traceEvents") ||
        !view.document["traceEvents"].is_array())
    {
        view.problems.push_back("not a JSON object with a traceEvents array");
        return view;
    }
    view.parsed = true;
    for (const nlohmann::json& event : view.document["traceEvents"])
    {
        TraceItem item;
        if (!ReadItem(event, view, item))
        {
            continue;
        }
        if (item.phase == "M")
        {
            ReadMetadata(item, view);
        }
        else
        {
            view.byThread[item.threadId].push_back(item);
        }
    }
    return view;
}

inline void CheckNames(const TraceView& view, std::vector<std::string>& problems)
{
    if (view.processIds.size() > 1)
    {
        problems.push_back("events of " + std::to_string(view.processIds.size()) + " processes");
    }
    if (!view.processNamed)
    {
        problems.push_back("no process_name");
    }
    for (const auto& entry : view.byThread)
    {
        if (view.threadNames.count(entry.first) == 0)
        {
            problems.push_back("thread " + std::to_string(entry.first) + " has events but no thread_name");
        }
    }
}

/// Each thread's events in non-decreasing ts; each slice within the slice it starts in.
inline void CheckOrderAndNesting(const TraceView& view, std::vector<std::string>& problems)
{
    for (const auto& entry : view.byThread)
    {
        std::vector<const TraceItem*> open;
        int64_t                       lastNs = INT64_MIN;
        for (const TraceItem& item : entry.second)
        {
            if (item.tsNs < lastNs)
            {
                problems.push_back("'" + item.name + "' on thread " + std::to_string(entry.first) +
                                   " is earlier than the event before it");
            }
            lastNs = std::max(lastNs, item.tsNs);
            if (item.phase != "X")
            {
                continue;
            }
            // A slice that starts where the open one ends and goes on is its sibling, not its child.
            while (!open.empty() && (open.back()->EndNs() < item.tsNs ||
                                     (open.back()->EndNs() == item.tsNs && item.EndNs() > item.tsNs)))
            {
                open.pop_back();
            }
            if (!open.empty() && item.EndNs() > open.back()->EndNs())
            {
                problems.push_back("'" + item.name + "' crosses the end of '" + open.back()->name + "' on thread " +
                                   std::to_string(entry.first));
            }
            open.push_back(&item);
        }
    }
}

/// The section a decision of `walk` is made in.
inline std::string SectionOfWalk(const std::string& walk)
{
    if (walk == "consumer")
    {
        return "ConsumerWalk";
    }
    if (walk == "producer")
    {
        return "ProducerWalk";
    }
    if (walk == "AE-gated")
    {
        return "AeGatedWalk";
    }
    return walk == "ordering" ? "Selection" : "?";
}

/// The innermost slice of `slices` that holds `ns` and has one of `names`; null when none does.
inline const TraceItem* InnermostOf(const std::vector<TraceItem>& slices, int64_t ns,
                                    const std::set<std::string>& names)
{
    const TraceItem* pInner = nullptr;
    for (const TraceItem& slice : slices)
    {
        if (slice.phase == "X" && names.count(slice.name) != 0 && slice.Holds(ns) &&
            (pInner == nullptr || slice.tsNs > pInner->tsNs ||
             (slice.tsNs == pInner->tsNs && slice.durNs < pInner->durNs)))
        {
            pInner = &slice;
        }
    }
    return pInner;
}

inline void CheckDecisions(const TraceView& view, std::vector<std::string>& problems)
{
    const std::set<std::string> walks = {"Selection", "ConsumerWalk", "ProducerWalk", "AeGatedWalk"};
    for (const auto& entry : view.byThread)
    {
        for (const TraceItem& item : entry.second)
        {
            if (item.category != "decision")
            {
                continue;
            }
            std::string      walk   = item.args.value("walk", "");
            const TraceItem* pInner = InnermostOf(entry.second, item.tsNs, walks);
            if (pInner == nullptr || pInner->name != SectionOfWalk(walk))
            {
                problems.push_back("'" + item.name + "' of the " + walk + " walk lies in " +
                                   (pInner == nullptr ? std::string("no walk") : pInner->name));
            }
        }
    }
}

/// Deliveries on the sensor's track; the client's events within its steps.
inline void CheckTracks(const TraceView& view, std::vector<std::string>& problems)
{
    uint64_t sensor = view.ThreadNamed("sensor");
    uint64_t client = view.ThreadNamed("client");
    for (const auto& entry : view.byThread)
    {
        for (const TraceItem& item : entry.second)
        {
            if (item.category == "delivery" && (entry.first != sensor || sensor == 0))
            {
                problems.push_back("'" + item.name + "' is not on the sensor's track");
            }
            if (item.category == "step" && entry.first != client)
            {
                problems.push_back("'" + item.name + "' is not on the client's track");
            }
            if (entry.first == client && item.category != "step")
            {
                bool inStep = false;
                for (const TraceItem& step : entry.second)
                {
                    inStep = inStep || (step.category == "step" && step.Holds(item.tsNs) && step.Holds(item.EndNs()));
                }
                if (!inStep)
                {
                    problems.push_back("'" + item.name + "' on the client's track lies outside every step");
                }
            }
        }
    }
}

/// Everything wrong with the trace; empty when a viewer shows it as written.
inline std::vector<std::string> TraceProblems(const TraceView& view)
{
    std::vector<std::string> problems = view.problems;
    if (!view.parsed)
    {
        return problems;
    }
    CheckNames(view, problems);
    CheckOrderAndNesting(view, problems);
    CheckDecisions(view, problems);
    CheckTracks(view, problems);
    return problems;
}

} // namespace zslsim::test
