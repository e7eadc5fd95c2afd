// The replay of the holder's trace points: the same report, so that a traced road and its replay
// pay for the same events.
#include "replay/replaygroups.h"
#include "trace/holdertrace.h"

namespace host
{
namespace detail
{

VOID ReplayTrace(const ReplayArgs& args, ReplayAnswer& answer)
{
    (void)answer;
    switch (args.Call().kind)
    {
    case CallKind::TraceBegin:
        HolderTrace::BeginSection(static_cast<HolderTrace::Section>(args.Value(0)), args.Value(1));
        break;
    case CallKind::TraceEnd:
        HolderTrace::EndSection(static_cast<HolderTrace::Section>(args.Value(0)));
        break;
    case CallKind::TraceDecision:
        HolderTrace::Decision(static_cast<HolderTrace::Walk>(args.Value(0)), static_cast<UINT32>(args.Value(1)),
                              args.Value(2) != 0, static_cast<HolderTrace::Reason>(args.Value(3)));
        break;
    case CallKind::TraceNote:
        HolderTrace::Report(static_cast<HolderTrace::Note>(args.Value(0)), args.Value(1), args.Value(2));
        break;
    default:
        break;
    }
}

} // namespace detail
} // namespace host
