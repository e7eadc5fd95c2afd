// The host's selection support: instances made through the library wrapper, with call counts.
#include "algo/selectsupport.h"

#include <atomic>

#include "algo/zslframeselect.h"
#include "control/hostselectsupport.h"
#include "services/servicecomponents.h"
#include "vx/libwrapper.h"

namespace
{
// Counters only: on the host the library allocates from the ordinary heap, so there is no allocator
// state to set up. Atomic because holders of different cameras may score on different threads.
std::atomic<uint32_t> g_allocatorCalls{0};
std::atomic<uint32_t> g_initCalls{0};
std::atomic<uint32_t> g_instancesCreated{0};

/// The library's init entry, through the wrapper. preFetchFunction is virtual: the call goes through
/// the wrapper's own table, so the host platform needs no link to the product that defines it. The
/// sanitizer's type check of that call would need the wrapper's type information, which the product
/// keeps hidden, so it is left out here.
__attribute__((no_sanitize("vptr"))) FindsharpframeInitFunc ResolveInit(vx::LibWrapper* pLib)
{
    return reinterpret_cast<FindsharpframeInitFunc>(pLib->preFetchFunction(ZSLFindsharpframeInitName));
}
} // namespace

namespace host
{
namespace services
{
int SelectAllocatorInit()
{
    g_allocatorCalls.fetch_add(1);
    return 1;
}

int SelectInstanceInit(vx::LibWrapper* pLib, void** ppHandle)
{
    g_initCalls.fetch_add(1);
    if (ppHandle == nullptr)
    {
        return 0;
    }
    *ppHandle = nullptr;
    if (pLib == nullptr)
    {
        return 0;
    }
    FindsharpframeInitFunc pInit = ResolveInit(pLib);
    if (pInit == nullptr)
    {
        return 0;
    }
    if (pInit(ppHandle) == 0)
    {
        // What a failing entry point left behind is not an instance the caller may use or free.
        *ppHandle = nullptr;
        return 0;
    }
    g_instancesCreated.fetch_add(1);
    return 1;
}
} // namespace services
} // namespace host

namespace host
{
SelectSupportCalls SelectSupportCallCounts()
{
    SelectSupportCalls calls;
    calls.initSelectAllocator    = g_allocatorCalls.load();
    calls.initFindSharpFrameInit = g_initCalls.load();
    calls.instancesCreated       = g_instancesCreated.load();
    return calls;
}

namespace detail
{
void ResetSelectSupport()
{
    g_allocatorCalls.store(0);
    g_initCalls.store(0);
    g_instancesCreated.store(0);
}
} // namespace detail
} // namespace host
