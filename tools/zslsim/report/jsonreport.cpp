// The JSON report of a run: its schema version, the frames as streamed, one object per step with the
// keys of its kind's expectations and what the library's trace told of it, the ledger counts, in a stable key order so
// that machines and diffs can rely on it.
#include <cstdio>
#include <cstdlib>

#include <nlohmann/json.hpp>

#include "report/report.h"

namespace zslsim
{
namespace
{
using Json = nlohmann::ordered_json;

/// Raised whenever a key changes meaning or goes; 2 added the frames (with a rendered frame's
/// sharpness), the walk's full reasons, the selection's counts, outcome and window, and a lookup's
/// anchor, waits and fill; 3 the run's device tree and each step's dump files.
constexpr int kReportSchemaVersion = 3;

/// A float score as the shortest decimal a reader expects (0.93, not 0.9300000071525879).
double ScoreValue(float score)
{
    char text[32];
    std::snprintf(text, sizeof(text), "%.6g", static_cast<double>(score));
    return std::strtod(text, nullptr);
}

Json IdArray(const std::vector<uint32_t>& ids)
{
    Json array = Json::array();
    for (uint32_t id : ids)
    {
        array.push_back(id);
    }
    return array;
}

Json ResultValue(const StepResult& step)
{
    return step.result.has_value() ? Json(*step.result) : Json(nullptr);
}

/// A mismatch's sides are JSON text; they go in as values so that [5, 4] stays an array. Text that
/// does not parse goes in as a string.
Json ValueOfJsonText(const std::string& text)
{
    Json value = Json::parse(text, nullptr, false);
    if (value.is_discarded())
    {
        return Json(text);
    }
    return value;
}

Json MismatchArray(const std::vector<Mismatch>& mismatches)
{
    Json array = Json::array();
    for (const Mismatch& mismatch : mismatches)
    {
        Json entry;
        entry["key"]      = mismatch.key;
        entry["expected"] = ValueOfJsonText(mismatch.expected);
        entry["actual"]   = ValueOfJsonText(mismatch.actual);
        array.push_back(std::move(entry));
    }
    return array;
}

void AddSelectKeys(const StepResult& step, Json& object)
{
    object["result"]                  = ResultValue(step);
    object["zslFinalList"]            = IdArray(step.zslFinalList);
    object["selectedFrameNumber"]     = step.selectedFrameNumber;
    object["selectedSensorTimestamp"] = step.selectedSensorTimestamp;
    Json duv                          = Json::array();
    for (const DuvEntry& entry : step.duv)
    {
        duv.push_back(Json{{"key", entry.key}, {"size", entry.size}});
    }
    object["duv"] = std::move(duv);
    if (step.zslRequests >= 0)
    {
        object["zslRequests"]    = step.zslRequests;
        object["nonZslRequests"] = step.nonZslRequests;
    }
    if (!step.outcome.empty())
    {
        object["outcome"] = step.outcome;
    }
    if (step.windowFromNs != 0 || step.windowToNs != 0)
    {
        object["window"] =
            Json{{"fromNs", step.windowFromNs}, {"toNs", step.windowToNs}, {"lastShutterNs", step.lastShutterNs}};
    }
    Json reasons = Json::array();
    for (const WalkReason& reason : step.reasons)
    {
        reasons.push_back(Json{{"seq", reason.seq},
                               {"walk", reason.walk},
                               {"taken", reason.taken},
                               {"reason", reason.reason},
                               {"rule", reason.rule}});
    }
    object["reasons"] = std::move(reasons);
}

void AddFindKeys(const StepResult& step, Json& object)
{
    object["result"]      = ResultValue(step);
    object["sequenceIds"] = IdArray(step.sequenceIds);
    if (step.kind != StepKind::Find)
    {
        return;
    }
    if (step.matched.has_value())
    {
        object["matched"] = *step.matched;
    }
    if (!step.fillPhase.empty())
    {
        object["fillPhase"] = step.fillPhase;
    }
    Json waits = Json::array();
    for (const LookupWait& wait : step.waits)
    {
        waits.push_back(Json{{"seq", wait.seq}, {"durationNs", wait.durationNs}});
    }
    object["waits"] = std::move(waits);
}

/// Each frame as streamed, with the scores the jitter steps gave it (step index and score).
Json FrameArray(const RunResult& run)
{
    Json frames = Json::array();
    for (const FrameRow& frame : run.frames)
    {
        Json scores = Json::array();
        for (const StepResult& step : run.steps)
        {
            for (const auto& [seq, score] : step.jitter)
            {
                if (seq == frame.seq)
                {
                    scores.push_back(Json{{"step", step.index + 1}, {"score", ScoreValue(score)}});
                }
            }
        }
        frames.push_back(Json{{"seq", frame.seq},
                              {"list", NameOfFrameList(frame.list)},
                              {"sensorTimestampNs", frame.sensorTimestampNs},
                              {"qtimerNs", frame.qtimerNs},
                              {"exposureNs", frame.exposureNs},
                              {"rollingShutterSkewNs", frame.rollingShutterSkewNs},
                              {"hasMetadata", frame.hasMetadata},
                              {"aeState", frame.aeState},
                              {"aeStateForZsl", frame.aeStateForZsl},
                              {"frameType", frame.frameType},
                              {"focusValue", ScoreValue(frame.focusValue)},
                              {"motionMrad", frame.motionMrad},
                              {"streamedLater", frame.streamedLater},
                              {"scores", std::move(scores)}});
        if (frame.sharpness.has_value())
        {
            frames.back()["sharpness"] = *frame.sharpness; // measured on the rendered pixels
        }
    }
    return frames;
}

void AddKindKeys(const StepResult& step, Json& object)
{
    switch (step.kind)
    {
    case StepKind::Select:
        AddSelectKeys(step, object);
        break;
    case StepKind::Find:
    case StepKind::FindHandle:
        AddFindKeys(step, object);
        break;
    case StepKind::AfStatus:
        object["status"] = step.status;
        break;
    case StepKind::ZslOffsets:
        object["zslFinalList"] = IdArray(step.zslFinalList);
        break;
    case StepKind::Jitter:
    {
        Json jitter = Json::array();
        for (const auto& [seq, score] : step.jitter)
        {
            jitter.push_back(Json{{"seq", seq}, {"score", ScoreValue(score)}});
        }
        object["jitter"] = std::move(jitter);
        break;
    }
    case StepKind::Advance:
        object["completed"] = step.framesCompleted;
        object["streamed"]  = step.framesStreamed;
        break;
    }
}

Json StepObject(const StepResult& step)
{
    Json object;
    object["do"] = NameOfStepKind(step.kind);
    AddKindKeys(step, object);
    if (!step.dumps.empty())
    {
        Json dumps = Json::array();
        for (const DumpFile& file : step.dumps)
        {
            dumps.push_back(Json{{"devicePath", file.devicePath}, {"bytes", file.bytes}});
        }
        object["dumps"] = std::move(dumps);
    }
    if (!step.mismatches.empty())
    {
        object["mismatches"] = MismatchArray(step.mismatches);
    }
    return object;
}

} // namespace

void WriteJsonReport(const RunResult& run, std::ostream& out)
{
    Json report;
    report["schemaVersion"] = kReportSchemaVersion;
    report["scenario"]      = run.scenario;
    if (!run.error.empty())
    {
        report["error"] = run.error; // nothing else of the run is valid then
    }
    if (run.ShowsDeviceTree())
    {
        // A dump's host path is hostPath followed by its device path.
        report["deviceTree"] = Json{{"hostPath", run.deviceTree}, {"kept", run.deviceTreeKept}};
    }
    Json steps = Json::array();
    for (const StepResult& step : run.steps)
    {
        steps.push_back(StepObject(step));
    }
    report["frames"]           = FrameArray(run);
    report["steps"]            = std::move(steps);
    report["ledgers"]          = Json{{"handles", run.ledgers.handles},
                             {"mappings", run.ledgers.mappings},
                             {"sensors", run.ledgers.sensors},
                             {"violations", run.ledgers.violations}};
    report["expectationsHeld"] = run.ExpectationsHeld();
    // Replace, not throw, on a name that is not UTF-8: a report must always come out.
    out << report.dump(2, ' ', false, Json::error_handler_t::replace) << '\n';
}

} // namespace zslsim
