// The post-processing framework's camera buffer: one image buffer as the pipeline sees it.
#pragma once

#include "chi/chitypes.h"

namespace VxCamera
{
/// A buffer of the post-processing pipeline. Made by the camera-buffer library
/// (camerabufferlibrary.h) and shared between frames by shared pointers; the queries are constant
/// for the buffer's life and may be asked from any thread.
class ICameraBuffer
{
public:
    virtual ~ICameraBuffer() = default;

    virtual UINT32 getWidth() const       = 0;
    virtual UINT32 getHeight() const      = 0;
    virtual UINT64 getSize() const        = 0; ///< bytes
    virtual UINT32 getStride() const      = 0;
    virtual UINT32 getSliceHeight() const = 0;
    virtual INT32  getFormat() const      = 0; ///< the library's format code
    virtual INT    getFd() const          = 0; ///< shareable file descriptor
    virtual VOID*  getCpuAddress() const  = 0; ///< where the CPU reads and writes it; may be null
    virtual UINT64 getUsage() const       = 0; ///< the usage flags it was made with
    /// 1 when the buffer must be handed back to its producer when a frame lets it go.
    virtual INT32 needHandBack() const = 0;
};
} // namespace VxCamera
