// Counts the heap allocations the process makes (malloc, calloc, realloc, aligned forms and every
// operator new), on every thread, so that a benchmark can report what one road allocates.
#pragma once

#include <cstdint>

namespace bench
{

/// True when this build counts; a sanitizer build keeps its own allocator and counts nothing.
bool AllocationsCounted();

/// Allocations made by the process so far.
uint64_t Allocations();

} // namespace bench
