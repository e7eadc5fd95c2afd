// The OS symbols the product links: mutex, clocks, memory, properties, device paths.
#include <cstdarg>

#include "android/properties.h"
#include "chi/cdkutils.h"
#include "chi/chimutex.h"
#include "device/devicepath.h"
#include "os/boundedmemory.h"
#include "os/clocks.h"
#include "os/heapmemory.h"
#include "os/hostmutex.h"
#include "os/hostos.h"
#include "os/wallclock.h"
#include "os/zeroedpages.h"
#include "seam/recorders.h"

using host::seam::Call;
using host::seam::CallKind;
namespace os = host::os;

// clang-format off
Mutex* Mutex::Create(const CHAR* pName) { return Call<CallKind::MutexCreate, &State::Create>(pName); }
VOID   Mutex::Lock()    { Call<CallKind::MutexLock, &State::Lock>(this); }
VOID   Mutex::Unlock()  { Call<CallKind::MutexUnlock, &State::Unlock>(this); }
// Ends the address's life in the record: a mutex created later at the same address counts as a new
// object.
VOID   Mutex::Destroy() { Call<CallKind::MutexDestroy, &State::Destroy>(this); }

int64_t Clocks::BootTimeNs() { return Call<CallKind::ClockBootTime, &os::BootTimeNs>(); }
int64_t Clocks::RealTimeNs() { return Call<CallKind::ClockRealTime, &os::RealTimeNs>(); }
// Both results leave through references and neither is written to the record, which notes only
// that the clock was read.
void    WallClock::Now(std::tm& localTime, long& microseconds) { Call<CallKind::WallClockNow, &os::WallClockNow>(localTime, microseconds); }

// The requested size is recorded as the block's extent as well as an argument, so that pointers
// into the middle of the block can be traced back to it.
void* HeapMemory::Allocate(size_t size) { return Call<CallKind::HeapAllocate, &os::HeapAllocate>(size); }
void  HeapMemory::Free(void* pBlock)    { Call<CallKind::HeapFree, &os::HeapFree>(pBlock); }
void* ZeroedPages::Allocate(size_t size)             { return Call<CallKind::ZeroedAllocate, &os::ZeroedAllocate>(size); }
// Unlike HeapMemory::Free, the caller must hand back the size too, and it is recorded beside the
// released pointer.
void  ZeroedPages::Free(void* pMemory, size_t size)  { Call<CallKind::ZeroedFree, &os::ZeroedFree>(pMemory, size); }

extern "C" int memset_s(void* pDest, size_t destMax, int value, size_t count) { return Call<CallKind::MemsetS, &os::MemsetS>(pDest, destMax, value, count); }
// C linkage keeps the plain symbol name the product links against. The recorder copies the source
// bytes after the call, so pSrc must still be readable then, but only when count fits in destMax.
extern "C" int memcpy_s(void* pDest, size_t destMax, const void* pSrc, size_t count) { return Call<CallKind::MemcpyS, &os::MemcpyS>(pDest, destMax, pSrc, count); }

// The returned length is recorded, not the text written to value; the default is recorded because
// the answer can depend on it.
extern "C" int property_get(const char* key, char* value, const char* default_value) { return Call<CallKind::PropertyGet, &os::PropertyGet>(key, value, default_value); }
extern "C" int32_t property_get_int32(const char* key, int32_t default_value) { return Call<CallKind::PropertyGetInt32, &os::PropertyGetInt32>(key, default_value); }

// The resolved path stays in pOut and is not recorded; the record has the device path, the size
// and a 1 or 0 for success.
bool  DevicePath::Resolve(const char* pDevicePath, char* pOut, size_t outSize) { return Call<CallKind::PathResolve, &os::ResolvePath>(pDevicePath, pOut, outSize); }
void* DevicePath::OpenLibrary(const char* pDevicePath, int flags) { return Call<CallKind::PathOpenLibrary, &os::OpenLibrary>(pDevicePath, flags); }
// While the scoring library is interposed, its entry points are answered by the recording forwarders.
void* DevicePath::LookupSymbol(void* pLibrary, const char* pName) { return host::detail::InterposedSymbol(pName, Call<CallKind::PathLookupSymbol, &os::LookupSymbol>(pLibrary, pName)); }
FILE* DevicePath::OpenFile(const char* pDevicePath, const char* pMode) { return Call<CallKind::PathOpenFile, &os::OpenFile>(pDevicePath, pMode); }
int   DevicePath::MakeDirectory(const char* pDevicePath, unsigned int mode) { return Call<CallKind::PathMakeDirectory, &os::MakeDirectory>(pDevicePath, mode); }
// clang-format on

// Variadic: the list is started here and handed on, read by the component and by the recorder.
INT CdkUtils::SNPrintF(CHAR* pDst, SIZE_T sizeDst, const CHAR* pFormat, ...)
{
    va_list args;
    va_start(args, pFormat);
    // FormatArguments lets the same list be read more than once: the component formats into pDst,
    // then the recorder formats the whole text for itself. Both readings happen inside Call, so
    // they fall between va_start and va_end, as they must.
    INT result = Call<CallKind::SNPrintF, &os::PrintFormatted>(pDst, sizeDst, pFormat, host::FormatArguments(args));
    // The answer is held in a local so that the list is closed before returning; returning the
    // call directly would skip this.
    va_end(args);
    return result;
}
