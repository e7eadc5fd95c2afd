// The bounded memory functions, which the host C library lacks.
#include <cstdint>
#include <cstring>

#include "os/boundedmemory.h"
#include "replay/recordhooks.h"

extern "C" int memset_s(void* pDest, size_t destMax, int value, size_t count)
{
    if (host::detail::RecordingThisCall())
    {
        using namespace host::detail;
        return RunRecorded([=] { return memset_s(pDest, destMax, value, count); },
                           [=](int result)
                           {
                               RecordCall(CallKind::MemsetS,
                                          {Obj(pDest), Val(destMax), Val(static_cast<uint64_t>(value)), Val(count)},
                                          Code(result));
                           });
    }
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

extern "C" int memcpy_s(void* pDest, size_t destMax, const void* pSrc, size_t count)
{
    if (host::detail::RecordingThisCall())
    {
        using namespace host::detail;
        return RunRecorded(
            [=] { return memcpy_s(pDest, destMax, pSrc, count); },
            [=](int result)
            {
                // The source is copied too: the replay reads it where the road's memory is gone.
                RecordCall(CallKind::MemcpyS,
                           {Obj(pDest), Val(destMax), Obj(pSrc), Val(count), Bytes(pSrc, count <= destMax ? count : 0)},
                           Code(result));
            });
    }
    if (pDest == nullptr || pSrc == nullptr || count > destMax)
    {
        return -1;
    }
    uintptr_t dest = reinterpret_cast<uintptr_t>(pDest);
    uintptr_t src  = reinterpret_cast<uintptr_t>(pSrc);
    if ((dest < src + count) && (src < dest + count))
    {
        return -1;
    }
    std::memcpy(pDest, pSrc, count);
    return 0;
}
