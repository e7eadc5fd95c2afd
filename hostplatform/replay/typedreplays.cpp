// The replays the seam lines register for their ReplayTyped kinds, and their dispatch.
#include <atomic>

#include "replay/replaygroups.h"
#include "seam/replaybytype.h"

namespace host
{
namespace detail
{
namespace
{

// Constant-initialised: the seam's registrations run while the library loads, in any order.
TypedReplayFn         g_typedReplays[static_cast<size_t>(CallKind::Count)] = {};
std::atomic<uint32_t> g_conflicts{0};

} // namespace

bool RegisterTypedReplay(CallKind kind, TypedReplayFn replay)
{
    if (kind >= CallKind::Count)
    {
        return false;
    }
    TypedReplayFn& entry = g_typedReplays[static_cast<size_t>(kind)];
    if (entry != nullptr && entry != replay)
    {
        g_conflicts.fetch_add(1);
        return false;
    }
    entry = replay;
    return true;
}

TypedReplayFn TypedReplayOf(CallKind kind)
{
    return kind < CallKind::Count ? g_typedReplays[static_cast<size_t>(kind)] : nullptr;
}

uint32_t TypedReplayConflicts()
{
    return g_conflicts.load();
}

VOID ReplayTyped(const ReplayArgs& args, ReplayAnswer& answer)
{
    TypedReplayFn replay = TypedReplayOf(args.Call().kind);
    if (replay != nullptr)
    {
        replay(args, answer);
    }
}

} // namespace detail
} // namespace host
