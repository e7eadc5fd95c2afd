// Construction and destruction of the frame object.
#include "frame/frameimpl.h"

#include <cstring>
#include <utility>

#include "framework/vevproxy.h"

namespace VxCamera
{

FrameImpl::FrameImpl(const std::vector<CameraBufferPtr>& buffers, std::shared_ptr<VevFrameMetadata> halMeta,
                     const std::vector<UINT32>& physicalCameraIds)
    : m_buffers(buffers), m_halMeta(std::move(halMeta)), m_physicalCameraIds(physicalCameraIds)
{
    FinishConstruction();
}

FrameImpl::FrameImpl(std::vector<CameraBufferPtr>&& buffers, std::shared_ptr<VevFrameMetadata> halMeta,
                     std::vector<UINT32>&& physicalCameraIds)
    : m_buffers(std::move(buffers)), m_halMeta(std::move(halMeta)), m_physicalCameraIds(std::move(physicalCameraIds))
{
    FinishConstruction();
}

FrameImpl::FrameImpl(CameraBufferPtr buffer, std::shared_ptr<VevFrameMetadata> halMeta, UINT32 physicalCameraId)
    : m_buffers(std::move(buffer)), m_halMeta(std::move(halMeta)), m_physicalCameraIds(physicalCameraId)
{
    FinishConstruction();
}

VOID FrameImpl::FinishConstruction()
{
    Vev::Adapter::Common::VEVProxy* pProxy = Vev::Adapter::Common::VEVProxy::GetInstance();
    if (pProxy != nullptr && pProxy->m_pInitMetadataOps != nullptr)
    {
        // Only two of the table's 64 operations are ever used: the frame keeps those, not 512 bytes.
        // The table goes to the device zeroed, as a table it may read before it writes.
        VevMetadataOps ops = {};
        pProxy->m_pInitMetadataOps(&ops);
        m_pGetVendorTagBase    = ops.pGetVendorTagBase;
        m_pGetMetadataByHandle = ops.pGetMetadataByHandle;
    }
}

FrameResultRecords& FrameImpl::Records()
{
    if (m_records == nullptr)
    {
        m_records.reset(new FrameResultRecords());
    }
    return *m_records;
}

const FrameResultRecords& FrameImpl::RecordsRead() const
{
    static const FrameResultRecords none;
    return m_records == nullptr ? none : *m_records;
}

FrameImpl::~FrameImpl()
{
    // No other reference exists any more: no lock is needed, and InvalidateFrame below must not wait.
    m_busy = false;

    delete[] m_captureExifs.data;
    m_captureExifs = {};

    // Buffers, side buffers and metadata are all still in place for the callback.
    if (m_deleteCallback)
    {
        m_deleteCallback(*this);
    }
    m_halMeta.reset();
    // What InvalidateFrame does to an idle frame, without its lock: nobody else can reach this one.
    m_valid = false;
}

} // namespace VxCamera
