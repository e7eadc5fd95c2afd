// HeapMemory on the host: malloc and free, every block out recorded in the ledger; the fault switch fails an
// allocation.
#include "os/heapmemory.h"

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "control/hostheap.h"
#include "internal/ledgerrecord.h"
#include "os/hostos.h"

namespace
{
std::atomic<uint32_t> g_allocations{0};
} // namespace

namespace host
{
namespace os
{
void* HeapAllocate(FaultPoint fault, size_t size)
{
    g_allocations.fetch_add(1);
    if (fault.Fails())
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
uint32_t HeapAllocationCount()
{
    return g_allocations.load();
}

namespace detail
{
void ResetHeap()
{
    g_allocations.store(0);
}
} // namespace detail
} // namespace host
