// Fault injection on the simulator's roads: the default capture, an HDR capture, lookups by timestamp
// and a jitter range, each a whole RunScenario with the library's calls counted from the client's
// registration to the camera's tear-down.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "chi/chitargetbuffermanager.h"
#include "faultharness.h"
#include "hostplatform/control/hostservices.h"
#include "hostplatform/control/ledger.h"
#include "run/simulator.h"
#include "scenario/scenarioparse.h"

namespace faultinjection
{
namespace
{

using zslsim::RunResult;
using zslsim::Scenario;
using zslsim::StepKind;
using zslsim::StepResult;

bool EndsWith(const std::string& text, const std::string& tail)
{
    return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

/// True when an acquired handle of `seq` is out on a TBM whose name ends with one of `tails`.
bool HandleOut(const std::vector<host::OutstandingHandle>& handles, UINT32 seq, const std::vector<std::string>& tails)
{
    for (const host::OutstandingHandle& handle : handles)
    {
        for (const std::string& tail : tails)
        {
            if (handle.sequenceId == seq && handle.mode == TargetBufferAcquire && EndsWith(handle.tbmName, tail))
            {
                return true;
            }
        }
    }
    return false;
}

std::string Ids(const std::vector<uint32_t>& ids)
{
    std::ostringstream text;
    for (size_t index = 0; index < ids.size(); ++index)
    {
        text << (index == 0 ? "" : ",") << ids[index];
    }
    return text.str();
}

bool Unique(const std::vector<uint32_t>& ids)
{
    return std::set<uint32_t>(ids.begin(), ids.end()).size() == ids.size();
}

/// A selection that answered 0 must have held the image buffer of every selected frame, and of the short
/// image too on an HDR camera's type-4 capture.
std::string CheckSelectionHeld(const Scenario& scenario, const StepResult& step)
{
    if (step.result.value_or(1) != 0)
    {
        return "";
    }
    if (!Unique(step.zslFinalList))
    {
        return "selected ids " + Ids(step.zslFinalList) + " repeat a frame";
    }
    const zslsim::Capture& capture = step.index < scenario.steps.size() && scenario.steps[step.index].capture
                                         ? *scenario.steps[step.index].capture
                                         : scenario.capture;
    std::vector<host::OutstandingHandle> handles = host::Ledger::Get().OutstandingHandles();
    for (uint32_t seq : step.zslFinalList)
    {
        if (!HandleOut(handles, seq, {"-image", "-long"}))
        {
            return "frame " + std::to_string(seq) + " was selected but its image buffer is not held";
        }
        if (scenario.hdr && capture.exposureType == 4 && !HandleOut(handles, seq, {"-short"}))
        {
            return "frame " + std::to_string(seq) + " was selected but its short image buffer is not held";
        }
    }
    return "";
}

/// The outcome of one step against what the library may answer under a failing platform call.
std::string CheckStep(const RunResult& run, const StepResult& step)
{
    std::set<uint32_t> streamed;
    for (const zslsim::FrameRow& row : run.frames)
    {
        streamed.insert(row.seq);
    }
    std::string where  = "step " + std::to_string(step.index + 1) + " (" + zslsim::NameOfStepKind(step.kind) + "): ";
    int64_t     result = step.result.value_or(0);
    switch (step.kind)
    {
    case StepKind::Select:
        if (result != 0 && result != 1)
        {
            return where + "result " + std::to_string(result);
        }
        if (result == 1 && !step.zslFinalList.empty())
        {
            return where + "nothing selected, yet the final list holds " + Ids(step.zslFinalList);
        }
        for (uint32_t seq : step.zslFinalList)
        {
            if (streamed.count(seq) == 0)
            {
                return where + "selected frame " + std::to_string(seq) + " was never streamed";
            }
        }
        if (result == 0 && step.framesBuilt > step.zslFinalList.size())
        {
            return where + "more frames built than selected";
        }
        return "";
    case StepKind::Find:
    case StepKind::FindHandle:
        if (result != 0 && result != 6)
        {
            return where + "result " + std::to_string(result);
        }
        if (result == 0 && (step.sequenceIds.empty() || !Unique(step.sequenceIds)))
        {
            return where + "found, with ids '" + Ids(step.sequenceIds) + "'";
        }
        for (uint32_t seq : step.sequenceIds)
        {
            if (streamed.count(seq) == 0)
            {
                return where + "found frame " + std::to_string(seq) + " was never streamed";
            }
        }
        return "";
    case StepKind::Jitter:
        for (const auto& rating : step.jitter)
        {
            if (streamed.count(rating.first) == 0)
            {
                return where + "rated frame " + std::to_string(rating.first) + " was never streamed";
            }
        }
        if (result == 0 && step.jitter.empty())
        {
            return where + "success without a rated frame";
        }
        return "";
    default:
        return "";
    }
}

/// `prepare`, when set, runs on the built rig before the counted part (the test's own set-up).
std::string RunScenarioRoad(const Scenario& scenario, RoadProbe& probe, const std::function<void()>& prepare = {})
{
    std::string        problem;
    zslsim::RunOptions options;
    options.quiet        = true;
    options.logLevels    = "error";
    options.onStepsBegin = [&probe, &prepare]
    {
        if (prepare)
        {
            prepare();
        }
        probe.Begin();
    };
    options.onStepsEnd = [&probe] { probe.End(); };
    options.onSelected = [&problem, &scenario](const StepResult& step)
    {
        std::string held = CheckSelectionHeld(scenario, step);
        if (problem.empty() && !held.empty())
        {
            problem = "step " + std::to_string(step.index + 1) + ": " + held;
        }
    };
    RunResult run = zslsim::RunScenario(scenario, options);
    if (!run.error.empty())
    {
        // A registration the library refuses is its documented answer; the simulator then abandons the run.
        bool refused = probe.FailAt() > 0 && run.error.rfind("no holder for camera", 0) == 0;
        return refused ? problem : "run error: " + run.error;
    }
    for (const StepResult& step : run.steps)
    {
        std::string stepProblem = CheckStep(run, step);
        if (problem.empty() && !stepProblem.empty())
        {
            problem = stepProblem;
        }
    }
    if (probe.FailAt() == 0 && problem.empty() && !run.ExpectationsHeld())
    {
        problem = "the unfaulted run missed its expectations";
    }
    return problem;
}

Scenario LoadScenario(const std::string& file)
{
    Scenario    scenario;
    std::string error;
    EXPECT_TRUE(zslsim::LoadScenarioFile(std::string(TBM_SCENARIO_DIR) + "/" + file, scenario, error)) << error;
    return scenario;
}

void RunRoad(const std::string& name, const Scenario& scenario, const std::function<void()>& prepare = {})
{
    ExpectAllHeld(RunEveryFailure(name, [&scenario, &prepare](RoadProbe& probe)
                                  { return RunScenarioRoad(scenario, probe, prepare); }));
}

TEST(FaultInjection, DefaultCapture)
{
    RunRoad("default capture", zslsim::DefaultScenario());
}

TEST(FaultInjection, DefaultCaptureWithDumps)
{
    // The same capture with the raw and metadata dumps on: their directories and files are platform calls too.
    Scenario scenario                                         = zslsim::DefaultScenario();
    scenario.properties["vendor.debug.camera.zsldump.enable"] = "1";
    // The device has its dump root; the library makes the directories below it.
    RunRoad("default capture, dumps on", scenario,
            [] { std::filesystem::create_directories(host::DeviceRoot() + "/data/vendor/camera"); });
}

TEST(FaultInjection, HdrCapture)
{
    RunRoad("HDR capture", LoadScenario("select-hdr-capture.json"));
}

TEST(FaultInjection, LookupByTimestamp)
{
    RunRoad("lookup by timestamp", LoadScenario("find-by-timestamp.json"));
}

TEST(FaultInjection, JitterRange)
{
    // The default stream (shake, scoring by the reference library) rated over five frames.
    Scenario scenario = zslsim::DefaultScenario();
    scenario.name     = "jitter range";
    zslsim::Step jitter;
    jitter.kind    = StepKind::Jitter;
    jitter.first   = 30;
    jitter.last    = 34;
    scenario.steps = {jitter};
    RunRoad("jitter range", scenario);
}

} // namespace
} // namespace faultinjection
