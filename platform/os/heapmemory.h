// The device C library's malloc and free, for blocks that cross the frame-selection library's boundary.
#pragma once

#include <cstddef>

namespace HeapMemory
{
/// malloc(size): null when the heap has no such block.
void* Allocate(size_t size);

/// free(pBlock) of a block from Allocate; null is ignored.
void Free(void* pBlock);
} // namespace HeapMemory
