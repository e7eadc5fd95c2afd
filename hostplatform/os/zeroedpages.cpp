// Zeroed memory on the host: fresh anonymous pages for large blocks, calloc for small ones and
// whenever AddressSanitizer watches (its allocator maps large blocks fresh too, and keeps redzones).
#include <sys/mman.h>

#include <cstdlib>

#include "os/zeroedpages.h"
#include "replay/recordhooks.h"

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

namespace ZeroedPages
{
void* Allocate(size_t size)
{
    if (host::detail::RecordingThisCall())
    {
        using namespace host::detail;
        return RunRecorded([=] { return Allocate(size); }, [=](void* pMemory)
                           { RecordCall(CallKind::ZeroedAllocate, {Val(size)}, Out(pMemory, size)); });
    }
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

void Free(void* pMemory, size_t size)
{
    if (host::detail::RecordingThisCall())
    {
        using namespace host::detail;
        RunRecorded([=] { Free(pMemory, size); },
                    [=]() {
                        RecordCall(CallKind::ZeroedFree, {Rel(pMemory), Val(size)}, AnswerIn());
                    });
        return;
    }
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
} // namespace ZeroedPages
