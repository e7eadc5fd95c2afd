// Memory that the system hands out already zeroed, so that untouched bytes cost nothing.
#pragma once

#include <cstddef>

namespace ZeroedPages
{
/// `size` bytes (size > 0) that read as zero, aligned for any scalar type; the pages are taken from
/// the system only where written. Null when the system has none.
void* Allocate(size_t size);

/// Gives back memory from Allocate, with the size it was allocated with.
void Free(void* pMemory, size_t size);
} // namespace ZeroedPages
