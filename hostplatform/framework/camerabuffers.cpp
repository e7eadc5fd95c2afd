// The host camera-buffer library: camera buffers over real memory, the stream-buffer conversion
// and AllocCamBuffer with the defects a device's allocator can have.
#include <atomic>
#include <memory>

#include "control/hostframework.h"
#include "framework/camerabufferlibrary.h"
#include "framework/frameworkcomponents.h"
#include "framework/frameworkreset.h"
#include "seam/frameworkseam.h"

namespace host
{
namespace
{

// Builds camera buffers along three paths that meet in NewBuffer: a plain description, a mapped
// stream buffer, and an allocation that can fail or come out defective. NewBuffer decides whether
// the buffer borrows its address or owns memory, and HostCameraBuffer then answers its getters
// from the stored description. Three process-wide atomics carry the state: buffers alive,
// allocation attempts, and the defect that AllocateCameraBuffer applies. The count of live buffers
// rises in the constructor and falls in ForgetCameraBuffer, so the two must stay paired.
std::atomic<UINT32>          g_liveBuffers{0};
std::atomic<UINT32>          g_allocations{0};
std::atomic<CamBufferDefect> g_defect{CamBufferDefect::None};

/// A camera buffer reporting a fixed description; owns `memory` when given.
class HostCameraBuffer : public VxCamera::ICameraBuffer
{
public:
    HostCameraBuffer(const CameraBufferDescription& description, std::unique_ptr<UINT8[]> memory)
        : m_description(description), m_memory(std::move(memory))
    {
        // Owned memory replaces the description's address. Without it the address stays as given,
        // is borrowed, and must outlive this buffer.
        if (m_memory != nullptr)
        {
            m_description.pAddress = m_memory.get();
        }
        g_liveBuffers.fetch_add(1);
    }

    // The live count is not lowered here directly; the subtraction sits in ForgetCameraBuffer, so
    // doing it here as well would risk counting one buffer twice.
    ~HostCameraBuffer() override
    {
        // Letting a camera buffer go is the library's call.
        seam::ReleaseCameraBuffer(this);
    }

    // Copying is ruled out because a copy would be destroyed without having been counted by the
    // constructor above.
    HostCameraBuffer(const HostCameraBuffer&)            = delete;
    HostCameraBuffer& operator=(const HostCameraBuffer&) = delete;

    UINT32 getWidth() const override { return m_description.width; }
    UINT32 getHeight() const override { return m_description.height; }
    UINT64 getSize() const override { return m_description.size; }
    UINT32 getStride() const override { return m_description.stride; }
    UINT32 getSliceHeight() const override { return m_description.sliceHeight; }
    INT32  getFormat() const override { return m_description.format; }
    INT    getFd() const override { return m_description.fd; }
    VOID*  getCpuAddress() const override { return m_description.pAddress; }
    UINT64 getUsage() const override { return m_description.usage; }
    INT32  needHandBack() const override { return m_description.handBack; }

    // Set only by ConvertStreamBuffer. While it is false, m_origin holds nothing meaningful and
    // OriginOf refuses to report it.
    bool                  m_converted = false;
    ConvertedBufferOrigin m_origin;

private:
    CameraBufferDescription  m_description;
    std::unique_ptr<UINT8[]> m_memory;
};

std::shared_ptr<HostCameraBuffer> NewBuffer(const CameraBufferDescription& description)
{
    std::unique_ptr<UINT8[]> memory;
    // Memory is made only when no address was given and the size is above zero. A description with
    // neither address nor size therefore yields a buffer whose address is null.
    if (description.pAddress == nullptr && description.size > 0)
    {
        // The trailing parentheses zero the bytes, so a new buffer has known contents.
        memory.reset(new UINT8[description.size]());
    }
    return std::make_shared<HostCameraBuffer>(description, std::move(memory));
}

} // namespace

std::shared_ptr<VxCamera::ICameraBuffer> MakeCameraBuffer(const CameraBufferDescription& description)
{
    return NewBuffer(description);
}

UINT32 LiveCameraBufferCount()
{
    return g_liveBuffers.load();
}

// Returns false and leaves *pOrigin untouched for another ICameraBuffer implementation or for a
// buffer that was not converted. On the true path pOrigin is written without a check, so it must
// not be null.
bool OriginOf(const VxCamera::ICameraBuffer& buffer, ConvertedBufferOrigin* pOrigin)
{
    const HostCameraBuffer* pHost = dynamic_cast<const HostCameraBuffer*>(&buffer);
    if (pHost == nullptr || !pHost->m_converted)
    {
        return false;
    }
    *pOrigin = pHost->m_origin;
    return true;
}

INT32 CameraBufferFormatOf(UINT32 streamFormat)
{
    switch (streamFormat)
    {
    case ChiStreamFormatRaw16:
        return 276;
    case ChiStreamFormatRaw12:
        return 274;
    case ChiStreamFormatRaw10:
        return 270;
    case ChiStreamFormatYCbCr420_888:
        return 266;
    case ChiStreamFormatBlob:
        return 1022;
    // Formats without a case give 0, the same value ConvertStreamBuffer uses when there is no
    // stream.
    default:
        return 0;
    }
}

VOID SetCamBufferDefect(CamBufferDefect defect)
{
    g_defect.store(defect);
}

UINT32 CamBufferAllocationCount()
{
    return g_allocations.load();
}

namespace detail
{
VOID ResetCameraBuffers()
{
    // The live count is left alone: buffers still held will lower it when they go, and a zeroed
    // unsigned counter would then wrap around.
    SetCamBufferDefect(CamBufferDefect::None);
    g_allocations.store(0);
}
} // namespace detail

namespace framework
{

VOID ForgetCameraBuffer(const VxCamera::ICameraBuffer* /*pBuffer*/)
{
    g_liveBuffers.fetch_sub(1);
}

std::shared_ptr<VxCamera::ICameraBuffer> ConvertStreamBuffer(const ChiStreamBuffer& rStreamBuffer, VOID* pCpuAddress,
                                                             UINT64 length, INT fd, buffer_handle_t* phGralloc,
                                                             CHIBUFFERHANDLE hBuffer, INT bufferType,
                                                             const std::string& name)
{
    const ChiStream*              pStream = rStreamBuffer.pStream;
    host::CameraBufferDescription description;
    // A null stream is accepted and gives zero width, height and format; length, fd and address
    // still come from the caller.
    description.width       = pStream == nullptr ? 0 : pStream->width;
    description.height      = pStream == nullptr ? 0 : pStream->height;
    description.stride      = description.width;
    description.sliceHeight = description.height;
    description.format      = pStream == nullptr ? 0 : host::CameraBufferFormatOf(pStream->format);
    description.size        = length;
    description.fd          = fd;
    description.pAddress    = pCpuAddress;

    // Kept as the concrete type until the conversion fields are filled, since the returned
    // interface does not expose them.
    std::shared_ptr<host::HostCameraBuffer> pBuffer = host::NewBuffer(description);
    pBuffer->m_converted                            = true;
    pBuffer->m_origin = host::ConvertedBufferOrigin{pStream, hBuffer, phGralloc, bufferType, fd, name};
    return pBuffer;
}

std::shared_ptr<VxCamera::ICameraBuffer> AllocateCameraBuffer(FaultPoint faultPoint, UINT32 width, UINT32 height,
                                                              INT32 format, UINT64 usage, const CHAR* /*pName*/)
{
    // Counted before the fault check, so failed attempts are included: three calls of which one
    // fails give a count of 3. Buffers from MakeCameraBuffer and ConvertStreamBuffer are not
    // counted.
    host::g_allocations.fetch_add(1);
    if (faultPoint.Fails())
    {
        return nullptr;
    }
    host::CameraBufferDescription description;
    description.width       = width;
    description.height      = height;
    description.stride      = width;
    description.sliceHeight = height;
    description.format      = format;
    description.usage       = usage;
    // Widening before the multiplication keeps large sizes intact: 65536 by 65536 is 4294967296,
    // which would become 0 in 32 bits.
    description.size        = static_cast<UINT64>(width) * height;

    host::CamBufferDefect defect = host::g_defect.load();
    // One byte less than width times height, so 640 by 480 reports and owns 307199 bytes instead
    // of 307200. The check for zero keeps the unsigned size from wrapping to a huge allocation.
    if (defect == host::CamBufferDefect::ShortBuffer && description.size > 0)
    {
        description.size -= 1;
    }
    if (defect == host::CamBufferDefect::NoAddress)
    {
        description.size = 0; // no memory behind it: the address stays null
    }
    return host::NewBuffer(description);
}

} // namespace framework
} // namespace host
