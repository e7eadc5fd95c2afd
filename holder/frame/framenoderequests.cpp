// Frame metadata requests that go to the CHI node interface of the frame metadata, and the
// vendor-tag base lookup.
#include "frame/frameimpl.h"
#include "frame/framelog.h"
#include "frame/tagrequest.h"

namespace VxCamera
{
namespace
{
/// Sends a one-tag request to `op` of the node interface; null when there is none to ask.
VOID* AskNode(ChiNodeMetadataOp op, const VevFrameMetadata& meta, UINT32 tagId, ChiMetadataType type, UINT32 value)
{
    // Callers pass table entries unchecked, and this test lets them do so.
    if (op == nullptr)
    {
        return nullptr;
    }
    TagRequest request(meta.m_hChiHandle, meta.m_frameNumber, tagId, type, value);
    op(&request.record);
    return request.tagData.pData;
}
} // namespace

// Goes straight to the node interface: unlike GetMetaData it neither looks at the per-camera
// copies nor adds the realtime mark. The one error line covers all three missing pieces, be it the
// metadata, the interface or its operation.
VOID* FrameImpl::GetRealtimeMetaData(UINT32 tagId, ChiMetadataType type, UINT32 value)
{
    if (m_halMeta == nullptr || m_halMeta->m_pChiNodeInterface == nullptr ||
        m_halMeta->m_pChiNodeInterface->pGetMetadata == nullptr)
    {
        VEV_FRAME_LOGE("%s m_halMeta is null", __func__);
        return nullptr;
    }
    return AskNode(m_halMeta->m_pChiNodeInterface->pGetMetadata, *m_halMeta, tagId, type, value);
}

VOID* FrameImpl::GetDataList(UINT32 tagId, ChiMetadataType type, UINT32 value, UINT32 /*extra*/)
{
    if (m_halMeta == nullptr)
    {
        VEV_FRAME_LOGE("%s m_halMeta is null", __func__);
        return nullptr;
    }
    ChiNodeInterface* pNode = m_halMeta->m_pChiNodeInterface;
    // Only missing metadata is logged; a missing interface or operation gives a silent null, and
    // callers must expect it.
    return pNode == nullptr ? nullptr : AskNode(pNode->pGetDataList, *m_halMeta, tagId, type, value);
}

VOID* FrameImpl::GetDynamicMetaByCamId(UINT32 cameraId, ChiMetadataType type, UINT32 value, UINT32 /*extra*/)
{
    if (m_halMeta == nullptr)
    {
        VEV_FRAME_LOGE("%s m_halMeta is null", __func__);
        return nullptr;
    }
    ChiNodeInterface* pNode = m_halMeta->m_pChiNodeInterface;
    // The camera id travels in the slot where the other requests put their tag id.
    return pNode == nullptr ? nullptr : AskNode(pNode->pGetDynamicMetadataByCamId, *m_halMeta, cameraId, type, value);
}

// This operation takes its own record type, so the request is built by hand instead of through
// TagRequest.
VOID* FrameImpl::GetPSMetaData(UINT32 tagId, UINT32 psValue, UINT32 /*unused*/)
{
    if (m_halMeta == nullptr)
    {
        VEV_FRAME_LOGE("%s m_halMeta is null", __func__);
        return nullptr;
    }
    ChiNodeInterface* pNode = m_halMeta->m_pChiNodeInterface;
    if (pNode == nullptr || pNode->pGetPSMetadata == nullptr)
    {
        return nullptr;
    }
    // The record refers to this local and to tagData by address, so both must outlive the call.
    // The list has a single tag, which is why the address of one variable can serve as the array.
    UINT32               requestTag = tagId;
    ChiTagData           tagData    = {};
    ChiPSMetadataRequest request    = {};
    tagData.requestId               = m_halMeta->m_frameNumber;
    request.size                    = sizeof(ChiPSMetadataRequest);
    request.hChiHandle              = m_halMeta->m_hChiHandle;
    request.psValue                 = psValue;
    request.tagCount                = 1;
    request.pTagList                = &requestTag;
    request.pTagData                = &tagData;
    pNode->pGetPSMetadata(&request);
    // tagData started zeroed, so this is null if the operation filled nothing in.
    return tagData.pData;
}

// Runs the request in the opposite direction: the caller's pointer and count are placed in tagData
// before the call, and the operation's own result is returned.
CDKResult FrameImpl::SetMetaData(UINT32 tagId, VOID* pData, UINT32 count)
{
    if (m_halMeta == nullptr)
    {
        VEV_FRAME_LOGE("%s m_halMeta is null", __func__);
        return CDKResultEFailed;
    }
    // Nothing was written without a node interface: that is not a success.
    ChiNodeInterface* pNode = m_halMeta->m_pChiNodeInterface;
    if (pNode == nullptr || pNode->pSetMetadata == nullptr)
    {
        return CDKResultEFailed;
    }
    TagRequest request(m_halMeta->m_hChiHandle, m_halMeta->m_frameNumber, tagId, ChiMetadataStatic, 0);
    // These assignments replace what the TagRequest constructor set up, so they have to come after
    // it and before the call.
    request.record.pPrivateData = nullptr;
    request.tagData.pData       = pData;
    request.tagData.dataSize    = count;
    return pNode->pSetMetadata(&request.record);
}

UINT32 FrameImpl::GetCameraID()
{
    if (m_halMeta == nullptr)
    {
        VEV_FRAME_LOGE("%s m_halMeta is null", __func__);
        return 0;
    }
    ChiNodeInterface* pNode    = m_halMeta->m_pChiNodeInterface;
    // Stays 0 if there is nobody to ask, so a result of 0 does not prove that the camera was
    // found.
    UINT32            cameraId = 0;
    if (pNode != nullptr && pNode->pGetCameraId != nullptr)
    {
        pNode->pGetCameraId(m_halMeta->m_hChiHandle, &cameraId);
    }
    return cameraId;
}

// Writes the id into pInfo->vendorTagBase. On the paths that make no call pInfo is left untouched,
// so the caller should initialise it, as VendorTagValue does by zeroing the record.
VOID FrameImpl::GetVendorTagBase(ChiVendorTagBaseInfo* pInfo)
{
    if (m_halMeta == nullptr)
    {
        VEV_FRAME_LOGE("%s m_halMeta is null", __func__);
        return;
    }
    ChiNodeInterface* pNode = m_halMeta->m_pChiNodeInterface;
    if (pNode != nullptr)
    {
        if (pNode->pGetVendorTagBase != nullptr)
        {
            pNode->pGetVendorTagBase(pInfo);
        }
        // An existing node interface settles the matter: even if it lacks the operation, the
        // lookup by name below is not tried.
        return;
    }
    // Without a node interface, a frame that carries metadata copies resolves the name through
    // m_pGetVendorTagBase, the counterpart of the by-handle read in GetMetaData.
    if (!m_halMeta->m_chiMetaInfos.empty() && m_pGetVendorTagBase != nullptr)
    {
        // A separate zeroed variable receives the id, so vendorTagBase becomes 0 if the call
        // writes nothing.
        UINT32 base = 0;
        m_pGetVendorTagBase(pInfo->pComponentName, pInfo->pTagName, &base);
        pInfo->vendorTagBase = base;
    }
}

} // namespace VxCamera
