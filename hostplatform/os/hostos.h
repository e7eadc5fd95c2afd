// The host's OS services as plain components; seam/osseam.cpp puts each behind its platform symbol.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <ctime>

#include "internal/faultpoint.h"
#include "internal/formatarguments.h"

namespace host
{
namespace os
{

int64_t BootTimeNs();
int64_t RealTimeNs();
void    WallClockNow(std::tm& localTime, long& microseconds);

/// malloc with a ledger entry; null when `fault` fails or the test's heap switch says so.
void* HeapAllocate(FaultPoint fault, size_t size);
void  HeapFree(void* pBlock);

void* ZeroedAllocate(size_t size);
void  ZeroedFree(void* pMemory, size_t size);

/// vsnprintf of a printf-like symbol's arguments.
int PrintFormatted(char* pDst, size_t sizeDst, const char* pFormat, const FormatArguments& arguments);

int MemsetS(void* pDest, size_t destMax, int value, size_t count);
int MemcpyS(void* pDest, size_t destMax, const void* pSrc, size_t count);

int     PropertyGet(const char* pKey, char* pValue, const char* pDefault);
int32_t PropertyGetInt32(const char* pKey, int32_t defaultValue);

bool  ResolvePath(const char* pDevicePath, char* pOut, size_t outSize);
void* OpenLibrary(const char* pDevicePath, int flags);
void* LookupSymbol(void* pLibrary, const char* pName);
/// fopen under the device root; an open that creates or writes asks `fault` whether it fails.
FILE* OpenFile(FaultPoint fault, const char* pDevicePath, const char* pMode);
int   MakeDirectory(const char* pDevicePath, unsigned int mode);

} // namespace os
} // namespace host
