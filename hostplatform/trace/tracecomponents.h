// The host trace recorder as plain components; seam/traceseam.cpp puts each behind its symbol.
#pragma once

#include "trace/holdertrace.h"

namespace host
{
namespace trace
{

using HolderTrace::Reason;
using HolderTrace::Section;
using HolderTrace::Walk;

/// Each keeps one stamped event (time, thread) in the bounded log; a full log counts it dropped.
VOID Begin(Section section, UINT64 argument);
VOID End(Section section);
VOID Decision(Walk walk, UINT32 sequenceId, bool taken, Reason reason);
VOID Note(HolderTrace::Note note, UINT64 first, UINT64 second);

} // namespace trace
} // namespace host
