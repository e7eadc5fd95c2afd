// Runs a scenario against the real libtbmholder.so on the host platform, the way a phone drives it:
// the feature graph announces the camera's TBMs, the sensor streams frames and motion samples, and
// the post-processing client registers, runs the scenario's steps, builds and drops frame objects for
// a selection, releases, advances the last ZSL frame and unregisters; then the TBMs are destroyed and
// the ledgers read.
#pragma once

#include <functional>
#include <string>

#include "report/runresult.h"
#include "scenario/scenario.h"

namespace zslsim
{

struct RunOptions
{
    bool captureLog = false; ///< keep the library's log lines in RunResult::logLines
    bool liveLog    = false; ///< print the library's lines of `logLevels` on stderr as they come (host live log)
    /// The library's levels that are logged (g_enableChxLogs), and shown when captured or live; the
    /// reports' reasons come from the library's trace, so "off" changes no report.
    std::string logLevels = "all"; ///< in the live log's grammar (hostplatform/control/logcapture.h)
    bool        quiet     = false; ///< no progress lines on stderr
    /// Where the run's device tree is made and left (it must not exist or be an empty directory, see
    /// WhyNotDeviceDirectory); empty: a temporary tree, removed when the run ends.
    std::string keepDevice;
    /// Optional, for drivers that watch only the library's part of a run (fault injection): called
    /// after the rig is built, before the client registers; and after the client unregistered and the
    /// graph tore the camera down, before the ledgers are read (also when the run is abandoned).
    std::function<void()> onStepsBegin;
    std::function<void()> onStepsEnd;
    /// Optional: called right after each selection returned, while its holds are still listed.
    std::function<void(const StepResult&)> onSelected;
};

/// One run. Resets the host platform first and leaves it reset afterwards; not reentrant (the
/// platform is process-wide). A scenario that cannot be set up gives RunResult::error.
RunResult RunScenario(const Scenario& scenario, const RunOptions& options = RunOptions());

/// Where the reference scoring library is: beside the simulator's build (framesel/), or the path the
/// build recorded; empty when not found.
std::string ReferenceScoringLibrary();

} // namespace zslsim
