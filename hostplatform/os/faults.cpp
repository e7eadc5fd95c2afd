// Pending fault counts per call site.
#include <atomic>

#include "control/hostfaults.h"
#include "internal/resethooks.h"

namespace host
{
namespace
{
// Holds how many coming calls fail at each site: FailNext replaces the number, ConsumeFault spends
// one per call, ResetFaults clears them.
std::atomic<UINT32> g_pendingFaults[static_cast<UINT32>(FaultSite::Count)];
}

VOID FailNext(FaultSite site, UINT32 count)
{
    g_pendingFaults[static_cast<UINT32>(site)].store(count);
}

bool ConsumeFault(FaultSite site)
{
    std::atomic<UINT32>& pending = g_pendingFaults[static_cast<UINT32>(site)];
    UINT32               current = pending.load();
    while (current > 0)
    {
        // A failed exchange reloads current, so two threads racing for a count of 1 get one true
        // and one false.
        if (pending.compare_exchange_weak(current, current - 1))
        {
            return true;
        }
    }
    return false;
}

namespace detail
{
void ResetFaults()
{
    for (std::atomic<UINT32>& pending : g_pendingFaults)
    {
        pending.store(0);
    }
}
} // namespace detail
} // namespace host
