// The trace points the product reports through.
#include "seam/seamcall.h"
#include "trace/tracecomponents.h"

using host::seam::Call;
using host::seam::CallKind;
namespace trace = host::trace;

// clang-format off
VOID HolderTrace::BeginSection(Section section, UINT64 argument) { Call<CallKind::TraceBegin, &trace::Begin>(section, argument); }
VOID HolderTrace::EndSection(Section section) { Call<CallKind::TraceEnd, &trace::End>(section); }
// Encode takes a bool through its integral overload, so taken = true is recorded as 1 and false as
// 0.
VOID HolderTrace::Decision(Walk walk, UINT32 sequenceId, bool taken, Reason reason) { Call<CallKind::TraceDecision, &trace::Decision>(walk, sequenceId, taken, reason); }
// `trace::Note` is the component and plain `Note` the parameter's type; the qualifier keeps them
// apart.
VOID HolderTrace::Report(Note note, UINT64 first, UINT64 second) { Call<CallKind::TraceNote, &trace::Note>(note, first, second); }
// clang-format on
