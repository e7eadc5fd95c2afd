// Test and tool access to what the holder reported through its trace points.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "trace/holdertrace.h"

namespace host
{

/// One reported event, in the order the recorder received them.
struct TraceEvent
{
    enum class Type : uint8_t
    {
        Begin,    ///< a section opened
        End,      ///< a section closed
        Decision, ///< a walk decided a frame
        Note,     ///< a fact of a selection or lookup
    };
    Type                 type;
    uint64_t             timeNs;   ///< monotonic clock
    uint64_t             threadId; ///< the reporting thread (the kernel's id)
    HolderTrace::Section section;  ///< Begin and End
    uint64_t             argument; ///< Begin: the section's argument; Note: its first value
    uint64_t             second;   ///< Note: its second value
    HolderTrace::Note    note;     ///< Note
    HolderTrace::Walk    walk;     ///< Decision
    uint32_t             sequenceId;
    bool                 taken;
    HolderTrace::Reason  reason;
};

/// Events the recorder keeps; later events are counted in DroppedTraceEvents and not kept.
constexpr size_t kTraceCapacity = 65536;

/// Turns the holder's trace points on or off (off after ResetPlatform). Enabling reserves the
/// recorder's memory once, so that recording an event allocates nothing.
void EnableTrace(bool on);

/// A copy of the events kept since the last ClearTrace (or ResetPlatform).
std::vector<TraceEvent> TraceEvents();

/// Events reported since the last clear that did not fit.
size_t DroppedTraceEvents();

/// Forgets the events kept; tracing stays as it is.
void ClearTrace();

} // namespace host
