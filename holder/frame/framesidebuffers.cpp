// Side buffers attached to a frame: depth, RGB-D pair, luma, reference buffers and warp data.
#include "frame/frameimpl.h"
#include "frame/framelog.h"

namespace VxCamera
{
namespace
{
// Lets the getters report an unattached buffer as a null address instead of calling through an
// empty pointer.
VOID* AddressOf(const CameraBufferPtr& pBuffer)
{
    return pBuffer == nullptr ? nullptr : pBuffer->getCpuAddress();
}
} // namespace

// Stores a copy of the caller's bytes, whereas the other attach methods here keep a reference to
// the buffer they are given.
VOID FrameImpl::attachDepthBuffer(VOID* pData, INT size)
{
    if (pData == nullptr || size <= 0)
    {
        VEV_FRAME_LOGE("%s() paras error!", __func__);
        return;
    }
    bool allocated = false;
    // The old depth buffer is replaced whatever happens, so a failed attach leaves the frame with
    // none. A null result has two causes, and `allocated` tells them apart for the log: false
    // means no memory, true with a null buffer means the copy failed.
    m_depthBuffer  = AllocateCopy(pData, size, "DepthBuffer", &allocated);
    if (!allocated)
    {
        VEV_FRAME_LOGE("%s() alloc depthBuffer failed", __func__);
    }
    else if (m_depthBuffer == nullptr)
    {
        VEV_FRAME_LOGE("%s() memcpy_s error!", __func__);
    }
}

// The address is borrowed from the frame and must not be used after another attach replaces the
// buffer. The size comes from getWidth(), not from getSize() as for the RGB-D pair.
VOID FrameImpl::getDepthBuffer(VOID** ppData, INT* pSize)
{
    if (ppData == nullptr || pSize == nullptr)
    {
        VEV_FRAME_LOGE("%s() paras error!", __func__);
        return;
    }
    *ppData = AddressOf(m_depthBuffer);
    *pSize  = m_depthBuffer == nullptr ? 0 : static_cast<INT>(m_depthBuffer->getWidth());
}

VOID FrameImpl::attachRGBDBuffer(CameraBufferPtr first, CameraBufferPtr second, INT /*index*/)
{
    // The pair is taken whole or not at all: if either one is null, the buffers attached before
    // stay in place.
    if (first == nullptr || second == nullptr)
    {
        VEV_FRAME_LOGE("%s() paras error!", __func__);
        return;
    }
    m_rgbdBuffer0 = first;
    m_rgbdBuffer1 = second;
}

VOID FrameImpl::detachRGBDBuffer()
{
    m_rgbdBuffer0.reset();
    m_rgbdBuffer1.reset();
}

// Null output pointers are refused before anything is written. A pair that was never attached, or
// was detached, gives two null addresses and size 0.
VOID FrameImpl::getRGBDBuffer(VOID** ppFirst, VOID** ppSecond, INT* pSize)
{
    if (ppFirst == nullptr || ppSecond == nullptr || pSize == nullptr)
    {
        VEV_FRAME_LOGE("%s() paras error!", __func__);
        return;
    }
    *ppFirst  = AddressOf(m_rgbdBuffer0);
    *ppSecond = AddressOf(m_rgbdBuffer1);
    // One size output for two buffers: the second one's size is what the caller sees.
    *pSize = m_rgbdBuffer0 == nullptr ? 0 : static_cast<INT>(m_rgbdBuffer0->getSize());
    *pSize = m_rgbdBuffer1 == nullptr ? 0 : static_cast<INT>(m_rgbdBuffer1->getSize());
}

VOID FrameImpl::AttachLumBuffer(CameraBufferPtr buffer, INT size)
{
    if (buffer == nullptr)
    {
        VEV_FRAME_LOGE("%s() paras error!", __func__);
        return;
    }
    m_lumBuffer    = buffer;
    // The size is the caller's figure, kept beside the buffer and not compared with the buffer's
    // own size. Both change together, so a rejected null buffer leaves the earlier pair intact.
    m_lumaJpegSize = size;
}

VOID FrameImpl::GetLumBuffer(VOID** ppData, INT* pSize)
{
    if (ppData == nullptr || pSize == nullptr)
    {
        VEV_FRAME_LOGE("%s() paras error!", __func__);
        return;
    }
    // Without a luma buffer there is no address to give: null, as for the other side buffers.
    *ppData = AddressOf(m_lumBuffer);
    *pSize  = m_lumaJpegSize;
}

// Null is refused rather than taken as a detach, so an earlier buffer stays attached; the two
// methods below follow the same rule.
VOID FrameImpl::AttachRefYuvBuffer(CameraBufferPtr buffer)
{
    if (buffer == nullptr)
    {
        VEV_FRAME_LOGE("%s() paras error!", __func__);
        return;
    }
    m_refYuvBuffer = buffer;
}

VOID FrameImpl::AttachRefRawBuffer(CameraBufferPtr buffer)
{
    if (buffer == nullptr)
    {
        VEV_FRAME_LOGE("%s() paras error!", __func__);
        return;
    }
    m_refRawBuffer = buffer;
}

VOID FrameImpl::AttachRefBodyMaskBuffer(CameraBufferPtr buffer)
{
    if (buffer == nullptr)
    {
        VEV_FRAME_LOGE("%s() paras error!", __func__);
        return;
    }
    m_refBodyMaskBuffer = buffer;
}

VOID FrameImpl::AttachWarpInfo(std::shared_ptr<vdh_warp_info> info, std::shared_ptr<vdh_warp_roi> roi, INT /*index*/)
{
    if (info == nullptr)
    {
        VEV_FRAME_LOGE("frame %p, %s: attach warp info is null", static_cast<VOID*>(this), __func__);
        return;
    }
    // Records() allocates the result records on first use, so the null check comes first and a
    // rejected call costs no allocation. Only info is required; a null roi is stored as it is.
    Records().warpInfo = info;
    Records().warpRoi  = roi;
}

VOID FrameImpl::DetachWarpInfo(INT /*index*/)
{
    // Tests m_records directly, because going through Records() would allocate the block merely to
    // clear it.
    if (m_records != nullptr)
    {
        m_records->warpInfo.reset();
        m_records->warpRoi.reset();
    }
}

VOID FrameImpl::GetWarpInfo(std::shared_ptr<vdh_warp_info>& rInfo, std::shared_ptr<vdh_warp_roi>& rRoi, INT /*index*/)
{
    // Reading through RecordsRead() gives empty pointers for a frame without records, so both
    // outputs are always overwritten. The caller shares ownership, and its pointers stay valid
    // after DetachWarpInfo.
    rInfo = RecordsRead().warpInfo;
    rRoi  = RecordsRead().warpRoi;
}

} // namespace VxCamera
