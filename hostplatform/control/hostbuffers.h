// Test control of host buffers: real memory behind buffer handles and its bytes.
#pragma once

#include <vector>

#include "chi/chibuffermanager.h"
#include "chi/chistream.h"

/// The host CHIBufferManager. GetCPUAddress answers the buffer's own memory and records the mapping
/// (address, size, buffer) in the ledger; it answers null, recording a violation, for a null buffer
/// info, a handle that names no live buffer, or a size beyond the buffer; and null without one for
/// size 0 or a fault of the switch (CallSite::CpuMap, control/hostinjection.h). PutCPUAddress removes
/// one matching mapping; a size other than the mapped one (the mapping is still removed), an address
/// not mapped, a null buffer info, or a null address that GetCPUAddress did not answer for that buffer
/// are violations. Thread safe; the buffer lock is taken before the ledger's.
namespace host
{

/// A new zero-filled host buffer of `size` bytes (at least 1) that CHIBufferManager maps. Its memory
/// is an ordinary heap block, so ASan reports any access past its end. The returned info's
/// phBufferHandle is also the buffer's gralloc handle slot (what GetGrallocHandle answers), as on the
/// device. Owned by the host platform until FreeBuffer or ResetPlatform. Thread safe.
ChiBufferInfo AllocateBuffer(SIZE_T size, UINT32 bufferType = ChiGralloc);

/// Frees the memory of a buffer from AllocateBuffer. Its handle stays known (never reused before
/// ResetPlatform), but no longer maps. False when `info` names no live buffer.
bool FreeBuffer(const ChiBufferInfo& info);

/// The memory of a live buffer, for tests that fill or inspect it; null when `info` names none.
UINT8* BufferData(const ChiBufferInfo& info);

/// The size of a live buffer; 0 when `info` names none.
SIZE_T BufferSize(const ChiBufferInfo& info);

/// A copy of a live buffer's bytes; empty when `info` names none.
std::vector<UINT8> ReadBuffer(const ChiBufferInfo& info);

/// Number of buffers allocated and not freed (TBM frame buffers included).
UINT32 LiveBufferCount();

/// The buffer handle behind a gralloc handle value (`*GetGrallocHandle(info)`), or behind a file
/// descriptor from GetFileDescriptor; null when no live buffer has it. For the host camera-buffer library.
CHIBUFFERHANDLE BufferOfGrallocHandle(buffer_handle_t grallocHandle);
CHIBUFFERHANDLE BufferOfFileDescriptor(INT fd);

/// File descriptors from GetFileDescriptor are fake: distinct positive numbers starting here, one per
/// buffer, never open in the process. Do not close, read or mmap them.
static const INT FirstFakeBufferFd = 1000;

} // namespace host
