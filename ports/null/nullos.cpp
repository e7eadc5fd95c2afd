// The operating system of the null port: no memory, no clock, no file, no library, no property.
#include "algo/selectsupport.h"
#include "android/properties.h"
#include "device/devicepath.h"
#include "os/boundedmemory.h"
#include "os/clocks.h"
#include "os/heapmemory.h"
#include "os/wallclock.h"
#include "os/zeroedpages.h"

#include <cstring>

// Replaces the operating system calls with ones that obtain nothing: allocations, libraries and
// files come back null, bounded copies report -1 and the clocks stand at zero. Both Free functions
// are empty because the matching Allocate never hands out memory. Only property_get does real
// work, copying the caller's default.
int memset_s(void*, size_t, int, size_t)
{
    return -1;
}

int memcpy_s(void*, size_t, const void*, size_t)
{
    return -1;
}

int64_t Clocks::BootTimeNs()
{
    return 0;
}

int64_t Clocks::RealTimeNs()
{
    return 0;
}

void* HeapMemory::Allocate(size_t)
{
    return nullptr;
}

void HeapMemory::Free(void*) {}

void* ZeroedPages::Allocate(size_t)
{
    return nullptr;
}

void ZeroedPages::Free(void*, size_t) {}

void WallClock::Now(std::tm& localTime, long& microseconds)
{
    localTime    = std::tm{};
    microseconds = 0;
}

// The output becomes an empty string before the refusal, so a caller that overlooks false still
// holds a terminated text.
bool DevicePath::Resolve(const char*, char* pOut, size_t outSize)
{
    if (pOut != nullptr && outSize > 0)
    {
        pOut[0] = '\0';
    }
    return false;
}

void* DevicePath::OpenLibrary(const char*, int)
{
    return nullptr;
}

void* DevicePath::LookupSymbol(void*, const char*)
{
    return nullptr;
}

FILE* DevicePath::OpenFile(const char*, const char*)
{
    return nullptr;
}

int DevicePath::MakeDirectory(const char*, unsigned int)
{
    return -1;
}

// No property is set: every key reads as its default.
int property_get(const char*, char* value, const char* default_value)
{
    if (value == nullptr)
    {
        return 0;
    }
    const char* pText = (default_value != nullptr) ? default_value : "";
    // The cap leaves one byte for the terminator: with a PROPERTY_VALUE_MAX of 92, a default of
    // 100 characters is cut to 91, the terminator lands in value[91] and 91 is returned.
    size_t      count = strnlen(pText, PROPERTY_VALUE_MAX - 1);
    memcpy(value, pText, count);
    value[count] = '\0';
    return static_cast<int>(count);
}

int32_t property_get_int32(const char*, int32_t default_value)
{
    return default_value;
}

int InitSelectAllocator()
{
    return 0;
}

// Answers 0 together with a null handle, so the handle and not the return value tells the caller
// that there is nothing to use.
int InitFindSharpFrameInit(vx::LibWrapper*, void** ppHandle)
{
    if (ppHandle != nullptr)
    {
        *ppHandle = nullptr;
    }
    return 0;
}
