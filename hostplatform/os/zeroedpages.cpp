// Zeroed memory on the host: fresh anonymous pages for large blocks, calloc for small ones and
// whenever AddressSanitizer watches (its allocator maps large blocks fresh too, and keeps redzones).
#include <sys/mman.h>

#include <cstdlib>

#include "os/hostos.h"
#include "os/zeroedpages.h"

namespace
{
#if defined(__SANITIZE_ADDRESS__)
const bool kSanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
const bool kSanitized = true;
#else
const bool kSanitized = false;
#endif
#else
const bool kSanitized = false;
#endif

/// Below this, clearing costs less than a mapping.
const size_t kPageBlockSize = 16 * 1024;

bool UsesPages(size_t size)
{
    return !kSanitized && size >= kPageBlockSize;
}
} // namespace

namespace host
{
namespace os
{
void* ZeroedAllocate(size_t size)
{
    if (size == 0)
    {
        return nullptr;
    }
    if (!UsesPages(size))
    {
        return std::calloc(1, size);
    }
    void* pMemory = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    return (pMemory == MAP_FAILED) ? nullptr : pMemory;
}

void ZeroedFree(void* pMemory, size_t size)
{
    if (pMemory == nullptr)
    {
        return;
    }
    if (!UsesPages(size))
    {
        std::free(pMemory);
        return;
    }
    munmap(pMemory, size);
}
} // namespace os
} // namespace host
