// What a step's trace tells: the library's own events, read into the run record. The reasons, counts,
// windows and endings come only from these events, never from the library's log text.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "hostplatform/control/hosttrace.h"
#include "report/runresult.h"

namespace zslsim
{

/// The events of one step as records of the run, each marked with `step`.
std::vector<TraceRecord> ToTraceRecords(const std::vector<host::TraceEvent>& events, size_t step);

/// "taken", "AE not settled", "taken, not kept: best-shot ranked other frames higher", ...
std::string WordsOfReason(HolderTrace::Reason reason);

/// "consumer", "producer", "AE-gated", "ordering".
std::string WordsOfWalk(HolderTrace::Walk walk);

/// What the trace of one select step tells.
struct SelectionTrace
{
    /// One per frame a walk examined, in walk order; a frame the ordering left out keeps its walk's
    /// entry with the ordering's reason.
    std::vector<WalkReason> reasons;
    int64_t                 zslRequests    = -1;
    int64_t                 nonZslRequests = -1;
    std::optional<uint64_t> lastShutterNs;
    bool                    windowKnown  = false; ///< the consumer walk ran and applied its window
    uint64_t                windowFromNs = 0;     ///< exclusive
    uint64_t                windowToNs   = 0;     ///< inclusive
    std::string             outcome;              ///< why the selection took what it took, in words
};

/// Reads the events of one SelectZSLFrames call (on `threadId`, the caller's thread).
SelectionTrace ReadSelectionTrace(const std::vector<host::TraceEvent>& events, uint64_t threadId);

/// What the trace of one lookup step tells.
struct LookupTrace
{
    std::optional<bool>     matched;
    std::vector<LookupWait> waits;
    /// "slid over the newest complete frames", "filled forward from the oldest complete frame"
    std::string fillPhase;
};

/// Reads the events of one lookup (on `threadId`).
LookupTrace ReadLookupTrace(const std::vector<host::TraceEvent>& events, uint64_t threadId);

} // namespace zslsim
