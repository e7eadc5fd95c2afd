// The bounded memory functions, which the host C library lacks.
#include <cstdint>
#include <cstring>

#include "os/hostos.h"

namespace host
{
namespace os
{
// Fill and copy that check the count against the destination's size and answer 0 or -1; an
// oversized fill still sets destMax bytes, while a refused copy writes nothing.
int MemsetS(void* pDest, size_t destMax, int value, size_t count)
{
    if (pDest == nullptr)
    {
        return -1;
    }
    if (count > destMax)
    {
        std::memset(pDest, value, destMax);
        return -1;
    }
    std::memset(pDest, value, count);
    return 0;
}

int MemcpyS(void* pDest, size_t destMax, const void* pSrc, size_t count)
{
    if (pDest == nullptr || pSrc == nullptr || count > destMax)
    {
        return -1;
    }
    uintptr_t dest = reinterpret_cast<uintptr_t>(pDest);
    uintptr_t src  = reinterpret_cast<uintptr_t>(pSrc);
    // Half-open ranges: 8 bytes from 100 to 104 overlap and are refused, to 108 they only touch
    // and pass.
    if ((dest < src + count) && (src < dest + count))
    {
        return -1;
    }
    std::memcpy(pDest, pSrc, count);
    return 0;
}
} // namespace os
} // namespace host
