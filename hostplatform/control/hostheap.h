// Test control of the host heap behind HeapMemory: allocation faults; every block out is in the ledger.
#pragma once

#include <cstdint>

namespace host
{
/// After `after` more successful HeapMemory::Allocate calls, the next `count` calls answer null.
void FailNextHeapAllocations(uint32_t count, uint32_t after = 0);

/// HeapMemory::Allocate calls since the last reset, failed ones included.
uint32_t HeapAllocationCount();

namespace detail
{
/// No pending faults, count zero. Blocks still out stay allocated (the ledger reset forgets them).
void ResetHeap();
} // namespace detail
} // namespace host
