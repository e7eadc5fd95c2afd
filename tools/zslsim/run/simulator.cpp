// RunScenario: one run from the rig's build to the ledgers, with the client's road in between.
#include "run/simulator.h"

#include <iostream>
#include <map>
#include <string>
#include <vector>

#include "hostplatform/control/hosttrace.h"
#include "hostplatform/control/ledger.h"
#include "hostplatform/control/logcapture.h"
#include "run/camerarig.h"
#include "run/road.h"
#include "support/logsetup.h"
#include "tbmholder/tbmholderintf.h"

namespace zslsim
{
namespace
{

/// The ledgers as counts. Other outstanding platform resources are counted with the ledger they
/// belong to: sensor data blocks with the sensor connections, platform heap blocks with the mappings
/// (memory the library holds), so that a clean count means a clean report.
Ledgers ReadLedgers()
{
    const host::Ledger& ledger = host::Ledger::Get();
    Ledgers             counts;
    counts.handles    = ledger.OutstandingHandles().size();
    counts.mappings   = ledger.OutstandingMappings().size();
    counts.sensors    = ledger.OpenSensorConnections();
    counts.violations = ledger.Violations().size();
    for (const host::OutstandingEntry& entry : ledger.OutstandingEntries())
    {
        if (entry.kind == host::LedgerKind::SensorDataBlock)
        {
            counts.sensors++;
        }
        else
        {
            counts.mappings++;
        }
    }
    counts.report = ledger.Report();
    return counts;
}

/// The frames as the report shows them: where each was at the first step, and the frames streamed
/// later as they are at the end.
std::vector<FrameRow> MergeRows(const std::vector<FrameRow>& firstRows, const std::vector<FrameRow>& lastRows)
{
    std::map<uint32_t, FrameRow> rows;
    for (const FrameRow& row : lastRows)
    {
        rows[row.seq] = row;
    }
    for (const FrameRow& row : firstRows)
    {
        rows[row.seq] = row;
    }
    std::vector<FrameRow> merged;
    merged.reserve(rows.size());
    for (const auto& entry : rows)
    {
        merged.push_back(entry.second);
    }
    return merged;
}

/// The run's end when the holder could not be had: the graph tears the camera down, the platform is reset.
RunResult Abandon(RunResult run, CameraRig& rig, const std::string& error, const RunOptions& options)
{
    rig.TearDown();
    if (options.onStepsEnd)
    {
        options.onStepsEnd();
    }
    host::ResetPlatform();
    run.error = error;
    return run;
}

} // namespace

RunResult RunScenario(const Scenario& scenario, const RunOptions& options)
{
    RunResult run;
    run.scenario        = scenario.name;
    run.frameIntervalNs = scenario.frameIntervalNs;

    LogFilter filter;
    filter.Parse(options.logLevels);
    CameraRig   rig;
    std::string error;
    // The build's reset goes back to TBMHOLDER_LOG's live log; --log replaces it from the first announcement on.
    auto liveLog = [&options]
    {
        if (options.liveLog)
        {
            host::SetLiveLog(options.logLevels);
        }
    };
    rig.KeepDeviceAt(options.keepDevice);
    bool built         = rig.Build(scenario, error, liveLog);
    run.deviceTree     = rig.DeviceTree();
    run.deviceTreeKept = rig.DeviceTreeKept() && !run.deviceTree.empty();
    if (!built)
    {
        return Abandon(run, rig, error, RunOptions());
    }
    // The build reset the platform's masks to its defaults and turned tracing off: the report's
    // reasons come from the trace, the captured and live logs need their own levels.
    filter.ApplyCaptureMasks();
    host::EnableLiveLogMasks();
    host::EnableTrace(true);
    LogCollector log(options.captureLog, filter);

    if (options.onStepsBegin)
    {
        options.onStepsBegin();
    }
    ChiTBMHolder* pHolder = TBMHolder_Register(static_cast<INT>(scenario.cameraId));
    if (pHolder == nullptr)
    {
        return Abandon(run, rig, "no holder for camera " + std::to_string(scenario.cameraId), options);
    }
    if (scenario.lastZSLFrameNumber.has_value())
    {
        pHolder->SetLastZSLFrameinTBM(*scenario.lastZSLFrameNumber);
    }
    std::vector<FrameRow> firstRows = rig.Rows();

    ClientRoad road(scenario, rig, pHolder, log, options.onSelected);
    for (size_t index = 0; index < scenario.steps.size(); index++)
    {
        const Step& step = scenario.steps[index];
        if (!options.quiet)
        {
            std::cerr << "zslsim: step " << (index + 1) << "/" << scenario.steps.size() << " ("
                      << NameOfStepKind(step.kind) << ")\n";
        }
        run.steps.push_back(road.Run(step, index));
    }
    TBMHolder_Unregister(pHolder);
    run.trace                      = road.TakeTrace();
    run.threads                    = road.Threads();
    std::vector<FrameRow> lastRows = rig.Rows();
    rig.TearDown();
    // After the tear-down the delivery thread is gone: every frame it completed is recorded.
    run.deliveries = rig.Deliveries();
    if (rig.SensorThreadId() != 0)
    {
        run.threads.push_back(TraceThread{rig.SensorThreadId(), "sensor"});
    }
    if (options.onStepsEnd)
    {
        options.onStepsEnd();
    }

    run.ledgers       = ReadLedgers();
    run.frames        = MergeRows(firstRows, lastRows);
    run.gyroMagnitude = rig.GyroMagnitude();
    log.Drain();
    run.logLines = log.TakeLines();
    host::ResetPlatform();
    return run;
}

} // namespace zslsim
