// The post-processing client of a run: each scenario step through the library's exported functions.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "hostplatform/control/hosttrace.h"
#include "report/runresult.h"
#include "run/camerarig.h"
#include "run/framedropper.h"
#include "scenario/scenario.h"
#include "support/logsetup.h"
#include "tbmholder/chitbmholder.h"

namespace zslsim
{

/// Drives one registered holder through the steps of a scenario, as a client does between its
/// TBMHolder_Register and TBMHolder_Unregister. Every handle, frame and hold a step takes is given
/// back before the step ends, except what the library itself keeps listed. The client's thread, with
/// frames let go on the dropper's; the rig's delivery completes frames a fetch waits for.
class ClientRoad
{
public:
    /// `pHolder` is the client's registration; the road registers once more per frame object it builds
    /// (each frame's release unregisters once). Every argument must outlive the road.
    /// `onSelected`, when set, is called after each selection returned, before its holds are given back.
    ClientRoad(const Scenario& scenario, CameraRig& rig, ChiTBMHolder* pHolder, LogCollector& log,
               std::function<void(const StepResult&)> onSelected = {});

    /// Runs `step` (position `index` in the scenario) and checks its expectations.
    StepResult Run(const Step& step, size_t index);

    /// The trace of every step run so far, and the threads that reported it; handed over once.
    std::vector<TraceRecord>        TakeTrace() { return std::move(m_trace); }
    const std::vector<TraceThread>& Threads() const { return m_threads; }

private:
    void Select(const Step& step, StepResult& out);
    /// The selection's reasons, counts, window and ending, from the step's trace.
    void ReadSelection(const std::vector<host::TraceEvent>& events, StepResult& out);
    /// The lookup's anchor, waits and fill, from the step's trace.
    void ReadLookup(const std::vector<host::TraceEvent>& events, StepResult& out);
    void UseSelection(StepResult& out);
    bool BuildAndDropFrame(uint32_t sequenceId);
    void Find(const Step& step, StepResult& out);
    void FindHandle(const Step& step, StepResult& out);
    void AfStatus(StepResult& out);
    void ZslOffsets(const Step& step, StepResult& out);
    void Jitter(const Step& step, StepResult& out);
    void Advance(const Step& step, StepResult& out);

    /// Keeps the sequence ids written for the non-null handles and gives every non-null handle back.
    void CollectFound(const std::vector<CHITARGETBUFFERINFOHANDLE>& handles, const std::vector<UINT32>& ids,
                      StepResult& out);

    const Capture& CaptureOf(const Step& step) const;

    /// Reads the step's trace into `out` and keeps its events as records of the run.
    void ReadTrace(StepResult& out);

    const Scenario& m_scenario;
    CameraRig&      m_rig;
    ChiTBMHolder*   m_pHolder;
    LogCollector&   m_log;

    std::function<void(const StepResult&)> m_onSelected;

    FrameDropper             m_dropper;
    const uint64_t           m_clientThread;
    std::vector<TraceThread> m_threads;
    std::vector<TraceRecord> m_trace;
};

} // namespace zslsim
