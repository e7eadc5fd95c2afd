// The post-processing framework's camera-buffer library: wraps mapped stream buffers and allocates
// buffers of its own.
#pragma once

#include <memory>
#include <string>

#include "chi/chibuffermanager.h"
#include "chi/chistream.h"
#include "framework/icamerabuffer.h"

namespace VxCamera
{
/// Format code of a plain byte buffer from AllocCamBuffer.
static const INT32 CamBufferFormatBlob = 0x101;

/// Usage flags of a buffer that only the CPU touches.
static const UINT64 CamBufferUsageCpu = 0x1000000000ull;

class CameraBufferConvert
{
public:
    /// A camera buffer that describes an already mapped stream buffer: `pCpuAddress` and `length`
    /// are reported back unchanged by getCpuAddress and getSize. The buffer does not own the
    /// mapping. Empty when the stream buffer cannot be described. Thread safe.
    static std::shared_ptr<ICameraBuffer> ConvertChiStreamBufferToCameraBuffer(const ChiStreamBuffer& rStreamBuffer,
                                                                               VOID* pCpuAddress, UINT64 length, INT fd,
                                                                               buffer_handle_t* phGralloc,
                                                                               CHIBUFFERHANDLE hBuffer, INT bufferType,
                                                                               const std::string& name);
};

class CameraBufferInterface
{
public:
    /// A new buffer with memory of its own, `width` x `height` elements of `format`; empty when
    /// none can be made. The memory lives as long as the buffer. Thread safe.
    static std::shared_ptr<ICameraBuffer> AllocCamBuffer(UINT32 width, UINT32 height, INT32 format, UINT64 usage,
                                                         const CHAR* pName);
};
} // namespace VxCamera
