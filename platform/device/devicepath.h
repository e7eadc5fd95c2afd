// Access to the device's file system: absolute device paths and the relative "sys/..." paths
// resolve under the device root (on a phone the root is "/").
#pragma once

#include <cstddef>
#include <cstdio>

namespace DevicePath
{
/// Writes the host path of `pDevicePath` into `pOut` (`outSize` bytes). Returns false when the
/// result does not fit or the path climbs out of the root with "..".
bool Resolve(const char* pDevicePath, char* pOut, size_t outSize);

/// dlopen of a device path.
void* OpenLibrary(const char* pDevicePath, int flags);

/// dlsym in a library from OpenLibrary; null when the symbol is missing or cannot be resolved.
void* LookupSymbol(void* pLibrary, const char* pName);

/// fopen of a device path; null when it cannot be resolved or opened.
FILE* OpenFile(const char* pDevicePath, const char* pMode);

/// mkdir of a device path; 0 on success or when it exists, -1 otherwise.
int MakeDirectory(const char* pDevicePath, unsigned int mode);
} // namespace DevicePath
