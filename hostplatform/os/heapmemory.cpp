// HeapMemory on the host: malloc and free, every block out recorded in the ledger, with injectable faults.
#include "os/heapmemory.h"

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <string>

#include "control/hostheap.h"
#include "control/hostinjection.h"
#include "internal/ledgerrecord.h"
#include "os/hostos.h"

namespace
{

std::mutex            g_faultMutex;
uint32_t              g_successesBeforeFailure = 0; // guarded by g_faultMutex
uint32_t              g_pendingFailures        = 0; // guarded by g_faultMutex
std::atomic<uint32_t> g_allocations{0};

bool ConsumeFailure()
{
    std::lock_guard<std::mutex> lock(g_faultMutex);
    if (g_pendingFailures == 0)
    {
        return false;
    }
    if (g_successesBeforeFailure > 0)
    {
        g_successesBeforeFailure--;
        return false;
    }
    g_pendingFailures--;
    return true;
}
} // namespace

namespace host
{
namespace os
{
void* HeapAllocate(FaultPoint fault, size_t size)
{
    g_allocations.fetch_add(1);
    if (fault.Fails() || ConsumeFailure())
    {
        return nullptr;
    }
    void* pBlock = std::malloc(size);
    if (pBlock != nullptr)
    {
        host::detail::LedgerAddEntry(host::LedgerKind::HeapBlock, reinterpret_cast<uintptr_t>(pBlock),
                                     std::to_string(size) + " bytes from HeapMemory::Allocate");
    }
    return pBlock;
}

void HeapFree(void* pBlock)
{
    if (pBlock == nullptr)
    {
        return;
    }
    if (!host::detail::LedgerRemoveEntry(host::LedgerKind::HeapBlock, reinterpret_cast<uintptr_t>(pBlock)))
    {
        // Freeing a block the heap did not hand out (or freeing twice) would corrupt it: record, keep.
        host::detail::LedgerViolation("HeapMemory::Free of %p, which is not a block out", pBlock);
        return;
    }
    std::free(pBlock);
}
} // namespace os
} // namespace host

namespace host
{
void FailNextHeapAllocations(uint32_t count, uint32_t after)
{
    std::lock_guard<std::mutex> lock(g_faultMutex);
    g_pendingFailures        = count;
    g_successesBeforeFailure = after;
}

uint32_t HeapAllocationCount()
{
    return g_allocations.load();
}

namespace detail
{
void ResetHeap()
{
    FailNextHeapAllocations(0, 0);
    g_allocations.store(0);
}
} // namespace detail
} // namespace host
