// CPU mapping and handle queries for stream buffers.
#pragma once

#include "chi/chistream.h"

struct native_handle;
typedef const native_handle* buffer_handle_t;

class CHIBufferManager
{
public:
    /// Maps `size` bytes of the buffer into the CPU; null when it cannot be mapped.
    static VOID* GetCPUAddress(const ChiBufferInfo* pBufferInfo, SIZE_T size);

    /// Unmaps an address from GetCPUAddress, with the size it was mapped with.
    static VOID PutCPUAddress(const ChiBufferInfo* pBufferInfo, SIZE_T size, VOID* pAddress);

    /// The gralloc handle of the buffer.
    static buffer_handle_t* GetGrallocHandle(const ChiBufferInfo* pBufferInfo);

    /// A file descriptor of the buffer's memory, or -1.
    static INT GetFileDescriptor(const ChiBufferInfo* pBufferInfo);
};
