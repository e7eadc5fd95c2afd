// Test control of the host post-processing framework: camera buffers over real memory, the
// camera-buffer library's faults, the VEV proxy's metadata operations and a CHI node interface
// that tests attach to a frame's metadata.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "chi/chibuffermanager.h"
#include "chi/chimetadata.h"
#include "chi/chistream.h"
#include "framework/chinodeinterface.h"
#include "framework/icamerabuffer.h"

namespace host
{

// ---- Camera buffers ----

/// What a test buffer reports. With a null `pAddress` the buffer owns zeroed memory of `size` bytes
/// (none when `size` is 0); otherwise it describes memory it does not own.
struct CameraBufferDescription
{
    UINT32 width       = 0;
    UINT32 height      = 0;
    UINT64 size        = 0;
    UINT32 stride      = 0;
    UINT32 sliceHeight = 0;
    INT32  format      = 0;
    INT    fd          = -1;
    VOID*  pAddress    = nullptr;
    UINT64 usage       = 0;
    INT32  handBack    = 0; ///< what needHandBack answers
};

std::shared_ptr<VxCamera::ICameraBuffer> MakeCameraBuffer(const CameraBufferDescription& description);

/// Host camera buffers alive now (made by MakeCameraBuffer, the conversion or AllocCamBuffer).
UINT32 LiveCameraBufferCount();

/// What ConvertChiStreamBufferToCameraBuffer was given for a buffer it made.
struct ConvertedBufferOrigin
{
    const ChiStream* pStream    = nullptr; ///< the stream buffer's stream
    CHIBUFFERHANDLE  hBuffer    = nullptr;
    buffer_handle_t* phGralloc  = nullptr;
    INT              bufferType = -1;
    INT              fd         = -1;
    std::string      name;
};

/// False when `buffer` was not made by the conversion.
bool OriginOf(const VxCamera::ICameraBuffer& buffer, ConvertedBufferOrigin* pOrigin);

/// The format code the conversion gives a buffer of a stream format: RAW16 276, RAW12 274,
/// RAW10 270, YCbCr 420 266, blob 1022; any other format 0.
INT32 CameraBufferFormatOf(UINT32 streamFormat);

/// The buffers AllocCamBuffer hands out. A device whose allocator misbehaves still answers a buffer,
/// a wrong one; an allocation that fails (an empty pointer) goes through the fault switch instead
/// (CallSite::CamBufferAlloc, control/hostinjection.h).
enum class CamBufferDefect : UINT32
{
    None,        ///< the size asked for, with a CPU address
    NoAddress,   ///< no CPU address (and size 0)
    ShortBuffer, ///< one byte less than asked for
};

/// Every AllocCamBuffer from now on answers a buffer with `defect`, until another is set or
/// ResetFramework.
VOID SetCamBufferDefect(CamBufferDefect defect);

/// AllocCamBuffer calls since the last ResetFramework.
UINT32 CamBufferAllocationCount();

// ---- VEV proxy ----

/// With false the proxy offers no metadata-operations initialiser: frames made afterwards carry
/// an empty operations table. Default true.
VOID SetMetadataOpsAvailable(bool available);

/// One call of the proxy's metadata operations.
struct MetadataOpsCall
{
    UINT32      entry     = 0; ///< 4 (vendor-tag base) or 8 (read by handle)
    UINT64      handle    = 0;
    UINT32      tagId     = 0; ///< as asked, realtime mark included
    UINT32      flags     = 0;
    UINT64      requestId = 0;
    std::string section;
    std::string tagName;
};

std::vector<MetadataOpsCall> MetadataOpsCalls();

// ---- Node interface ----

/// A node interface whose get requests answer from the metadata set with
/// SetNodeInterfaceMetadata (the realtime mark 0x8000000 of a tag id is ignored), whose set
/// request stores into it, whose vendor-tag lookup uses the host registry and whose camera id is
/// SetNodeInterfaceCameraId's. Every call is recorded. Thread safe.
ChiNodeInterface* NodeInterface();

/// The metadata the node interface reads and writes; not owned, null for none.
VOID SetNodeInterfaceMetadata(ChiMetadata* pMetadata);

VOID SetNodeInterfaceCameraId(UINT32 cameraId);

/// One call of the node interface, with what its request record carried.
struct NodeInterfaceCall
{
    UINT32      entry           = 0; ///< the table index called
    UINT32      requestSize     = 0;
    UINT64      chiHandle       = 0;
    UINT32      tagCount        = 0;
    UINT32      tagId           = 0;
    UINT64      requestId       = 0;
    UINT32      metadataType    = 0;
    bool        hasPrivateValue = false;
    UINT32      privateValue    = 0;
    UINT32      psValue         = 0;
    const VOID* pData           = nullptr; ///< of a set
    UINT64      dataSize        = 0;       ///< of a set
    std::string section;                   ///< of a vendor-tag lookup
    std::string tagName;
};

std::vector<NodeInterfaceCall> NodeInterfaceCalls();

/// Forgets recorded calls, faults, counters and the node interface's metadata; restores the
/// proxy's initialiser.
VOID ResetFramework();

} // namespace host
