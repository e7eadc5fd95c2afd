// The bounded memory functions of the device's C library.
#pragma once

#include <cstddef>

extern "C"
{
    /// Sets `count` bytes of `pDest` (which holds `destMax` bytes) to `value`. 0 on success; non-zero
    /// when `pDest` is null or `count` exceeds `destMax`, in which case at most `destMax` bytes are set.
    int memset_s(void* pDest, size_t destMax, int value, size_t count);

    /// Copies `count` bytes from `pSrc` to `pDest` (which holds `destMax` bytes). 0 on success;
    /// non-zero, copying nothing, when a pointer is null, `count` exceeds `destMax` or the areas overlap.
    int memcpy_s(void* pDest, size_t destMax, const void* pSrc, size_t count);
}
