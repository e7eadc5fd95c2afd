// Why a selection took or passed over each frame, read back from the library's own log lines.
#pragma once

#include <cstdint>
#include <vector>

#include "hostplatform/control/logcapture.h"
#include "report/runresult.h"
#include "scenario/scenario.h"

namespace zslsim
{

/// What the log lines of one select step tell.
struct SelectionLog
{
    std::vector<WalkReason> reasons; ///< one per frame the walks examined, in walk order
    bool                    hasLastShutter = false;
    uint64_t                lastShutter    = 0;     ///< QTimer ns of the newest consumer frame, as logged
    bool                    windowApplies  = false; ///< the consumer walk, which applies the window, saw a frame
};

/// Reads the lines of one select step, captured with every level the walks log at (error, warn,
/// config, info, full). A frame the walks took that the ordering left out of `zslFinalList` reads
/// "taken, not kept". Where the log is silent (the AE-gated walk logs nothing for a frame it could not
/// fetch, nor for one it takes), the frame's own values in `scenario` decide.
SelectionLog ReadSelectionLog(const std::vector<host::LogLine>& lines, const Scenario& scenario,
                              const std::vector<uint32_t>& zslFinalList);

} // namespace zslsim
