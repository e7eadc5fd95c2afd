// Test control of the host heap behind HeapMemory: every block out is in the ledger; an allocation
// fails through the fault switch (control/hostinjection.h, CallSite::HeapAllocate).
#pragma once

#include <cstdint>

namespace host
{
/// HeapMemory::Allocate calls since the last reset, failed ones included.
uint32_t HeapAllocationCount();

namespace detail
{
/// Count zero. Blocks still out stay allocated (the ledger reset forgets them).
void ResetHeap();
} // namespace detail
} // namespace host
