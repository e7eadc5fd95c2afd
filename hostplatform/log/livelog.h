// The live log sink's hooks for the CHI log sink and the platform reset.
#pragma once

#include "control/logcapture.h"

namespace host
{
namespace detail
{
/// Prints `line` on stderr when the live log shows it; any thread.
void PrintLiveLine(const LogLine& line);

/// The live log goes back to what TBMHOLDER_LOG chose, and its levels are enabled in g_enableChxLogs.
void ApplyEnvironmentLiveLog();
} // namespace detail
} // namespace host
