// The exported frame functions: assembly of frames from held buffers and their release callbacks.
#define CHX_LOG_FILE "chitbmholderintf"

#include "tbmholder/tbmholderframeintf.h"

#include <array>
#include <memory>
#include <utility>

#include "chi/extensionmodule.h"
#include "common/chxlog.h"
#include "frame/frameimpl.h"
#include "frame/framemetadatacopy.h"
#include "frame/sharedblock.h"
#include "framework/vevframemetadata.h"
#include "tbmholder/tbmholderintf.h"
#include "trace/holdertrace.h"

namespace
{
const UINT32 InvalidFrameNumber = 0xFFFFFFFF;

const CHAR HdrFeatureModeSection[] = "org.quic.camera.hdrfeaturemode";
const CHAR HdrFeatureModeTag[]     = "HDRFeatureMode";

/// One camera's share of a frame: the handle it holds and the registration it carries.
struct ReleasePair
{
    CHITARGETBUFFERINFOHANDLE hTargetBuffer;
    ChiTBMHolder*             pHolder;
};

/// Where ...FrameDo leaves the handle it acquired for the caller to read.
typedef std::array<CHITARGETBUFFERINFOHANDLE, 1> HandleSlot;

/// A frame from ...FrameDo. It carries the slot that the request's `handles` points at, so that the
/// slot lives exactly as long as the frame, in the frame's own block.
class DoFrame : public VxCamera::FrameImpl
{
public:
    using VxCamera::FrameImpl::FrameImpl;

    HandleSlot m_slot = {};
};

/// The room a frame from ...FrameDo, its metadata record and the record's one entry take in the
/// block they share. About 1 KiB: grown past 1032 bytes, the block would leave glibc's per-thread
/// cache of small blocks and cost the heap several times what the three blocks it replaces did.
const UINT32 DoFrameBlockBytes = VxCamera::SharedBlock::RoomFor<DoFrame>() +
                                 VxCamera::SharedBlock::RoomFor<VxCamera::VevFrameMetadata>() +
                                 VxCamera::SharedBlock::RoomFor<VxCamera::ChiMetaInfo>();

/// An empty metadata record made with `allocator`, with room for `cameras` metadata entries, so that
/// its list allocates once.
template <typename Allocator>
std::shared_ptr<VxCamera::VevFrameMetadata> NewFrameMetadata(const Allocator& allocator, UINT32 frameNumber,
                                                             size_t cameras)
{
    std::shared_ptr<VxCamera::VevFrameMetadata> pMetadata = std::allocate_shared<VxCamera::VevFrameMetadata>(allocator);
    pMetadata->m_frameNumber                              = frameNumber;
    pMetadata->m_chiMetaInfos.reserve(cameras);
    return pMetadata;
}

std::shared_ptr<VxCamera::VevFrameMetadata> NewFrameMetadata(UINT32 frameNumber, size_t cameras)
{
    return NewFrameMetadata(std::allocator<VxCamera::VevFrameMetadata>(), frameNumber, cameras);
}

/// Unmaps each buffer that `pHolder` mapped; the result of the last one's release.
CDKResult ReleaseBuffers(ChiTBMHolder* pHolder, const VxCamera::CameraBufferPtr* pBuffers, size_t count)
{
    CDKResult result = CDKResultSuccess;
    for (size_t index = 0; index < count; index++)
    {
        result = pHolder->ReleaseVxCameraBuffer(pBuffers[index]);
        if (result != CDKResultSuccess)
        {
            CHX_LOG_ERROR("ReleaseVxCameraBuffer failed %d!", result);
        }
    }
    return result;
}

/// Unmaps the frame's buffers, gives the handle back and the registration: a frame's last duty.
/// Only frames built here carry the callbacks that come here, so the frame is one of ours.
VOID GiveBack(VxCamera::Frame& rFrame, ChiTBMHolder* pHolder, CHITARGETBUFFERINFOHANDLE hTargetBuffer)
{
    // The request id is the sequence id the frame was built for; the app frame number may be unset.
    HOLDER_TRACE_SECTION(FrameRelease, rFrame.GetRequestID());
    const VxCamera::CameraBufferList& rBuffers = static_cast<VxCamera::FrameImpl&>(rFrame).Buffers();
    ReleaseBuffers(pHolder, rBuffers.data(), rBuffers.size());
    TBMHolder_ReleaseTargetBuffer(pHolder, hTargetBuffer);
    TBMHolder_Unregister(pHolder);
}

VOID ReleaseEx1Frame(VxCamera::Frame& rFrame, CHITARGETBUFFERINFOHANDLE hTargetBuffer, ChiTBMHolder* pHolder)
{
    CHX_LOG_WARN("release target appFrameNum %d, handle %p, hTBMInfo %p", rFrame.getFrameNum(0),
                 static_cast<VOID*>(pHolder), hTargetBuffer);
    GiveBack(rFrame, pHolder, hTargetBuffer);
}

VOID ReleaseDualFrame(VxCamera::Frame& rFrame, const std::vector<ReleasePair>& pairs)
{
    // Each holder unmaps only the buffers it mapped, so every buffer is unmapped once.
    for (const ReleasePair& pair : pairs)
    {
        GiveBack(rFrame, pair.pHolder, pair.hTargetBuffer);
    }
}

VOID ReleaseDoFrame(VxCamera::Frame& rFrame, ChiTBMHolder* pHolder, CHITARGETBUFFERINFOHANDLE hTargetBuffer)
{
    CHX_LOG_INFO("release appFrameNum %d, tBMHolderHandle %p, tbmHolderTBInfoHandle %p", rFrame.getFrameNum(0),
                 static_cast<VOID*>(pHolder), hTargetBuffer);
    GiveBack(rFrame, pHolder, hTargetBuffer);
}

/// The delete callback of a frame from ...FrameDo: two words, which the callback keeps in place
/// instead of on the heap.
struct DoRelease
{
    ChiTBMHolder*             pHolder;
    CHITARGETBUFFERINFOHANDLE hTargetBuffer;

    VOID operator()(VxCamera::Frame& rFrame) const { ReleaseDoFrame(rFrame, pHolder, hTargetBuffer); }
};

/// Writes HDRFeatureMode 1 into the first camera's metadata copy when the extension module has
/// the HDR feature mode on for `cameraId`. An id past the module's table is refused: it has no entry.
VOID MarkHdrFeatureMode(UINT32 cameraId, const VxCamera::VevFrameMetadata& rMetadata)
{
    if (cameraId >= ExtensionMaxCameras)
    {
        CHX_LOG_ERROR("Invalid cameraId %u, the extension module knows cameras 0..%u", cameraId,
                      ExtensionMaxCameras - 1);
        return;
    }
    const ExtensionCameraInfo* pTable = ExtensionModule::GetInstance()->GetCameraInfoTable();
    if (pTable[cameraId].hdrFeatureMode == 0 || rMetadata.m_chiMetaInfos.empty())
    {
        return;
    }
    const std::shared_ptr<VxCamera::ChiMetaInfo>& pFirst = rMetadata.m_chiMetaInfos.front();
    if (pFirst != nullptr && pFirst->m_pChiMetadata != nullptr)
    {
        UINT32 on = 1;
        pFirst->m_pChiMetadata->SetTag(HdrFeatureModeSection, HdrFeatureModeTag, &on, 1, 0);
    }
}

/// The lists are taken by value so that a caller's temporaries move into the frame instead of being copied.
std::shared_ptr<VxCamera::FrameImpl> NewFrame(std::vector<VxCamera::CameraBufferPtr>             buffers,
                                              const std::shared_ptr<VxCamera::VevFrameMetadata>& pMetadata,
                                              std::vector<UINT32>                                physicalIds)
{
    return std::make_shared<VxCamera::FrameImpl>(std::move(buffers), pMetadata, std::move(physicalIds));
}

/// What a dual frame is assembled from, one entry per holder.
struct DualParts
{
    std::vector<VxCamera::CameraBufferPtr> buffers;
    std::vector<UINT32>                    physicalIds;
    std::vector<ReleasePair>               pairs;
    bool                                   mismatch = false;
};

/// Unmaps what an abandoned dual assembly mapped: no frame will ever give it back.
VOID UnmapParts(const DualParts& parts)
{
    for (size_t i = 0; i < parts.pairs.size(); i++)
    {
        if (parts.buffers[i] != nullptr)
        {
            parts.pairs[i].pHolder->ReleaseVxCameraBuffer(parts.buffers[i]);
        }
    }
}

/// Maps holder `index`'s buffer and adds its metadata; compares the first two sequence ids.
VOID AddDualPart(ChiTBMHolder* pHolder, size_t index, TBMHolderFrameRequest& rRequest,
                 std::shared_ptr<VxCamera::VevFrameMetadata>& rMetadata, DualParts& rParts, UINT32& rFirstSequenceId)
{
    CHITARGETBUFFERINFOHANDLE hTargetBuffer = rRequest.handles[index];
    VxCamera::CameraBufferPtr pBuffer       = pHolder->GetVxCameraBuffer(hTargetBuffer);
    pHolder->GetVevFrameMetadata(rRequest.cameraId, rRequest.frameNumber, rRequest.colorFilterType,
                                 rRequest.sensorModeIndex, rMetadata);
    rParts.physicalIds.push_back(pHolder->m_phyCameraId);
    rParts.buffers.push_back(pBuffer);
    rParts.pairs.push_back(ReleasePair{hTargetBuffer, pHolder});
    if (index == 0)
    {
        rFirstSequenceId = CHITargetBufferManager::GetSequenceId(hTargetBuffer);
    }
    else if (index == 1 && CHITargetBufferManager::GetSequenceId(hTargetBuffer) != rFirstSequenceId)
    {
        rParts.mismatch = true;
    }
}

/// Acquires frame `frameNumber` of the holder's image TBM into `rSlot`; false when none came.
bool AcquireFrame(ChiTBMHolder* pHolder, UINT32 frameNumber, HandleSlot& rSlot)
{
    TBMHolderBufferRequest request = {};
    request.sequenceId             = frameNumber;
    request.count                  = 1;
    request.phTargetBuffers        = rSlot.data();
    request.flag                   = 1;
    CDKResult result               = TBMHolder_GetTargetBuffers(pHolder, &request);
    if (result == CDKResultSuccess)
    {
        CHX_LOG_INFO("pHandle %p  handle[0] %p", static_cast<VOID*>(request.phTargetBuffers), rSlot[0]);
    }
    if (result != CDKResultSuccess || rSlot[0] == nullptr)
    {
        CHX_LOG_ERROR("Invalid pointer %p", rSlot[0]);
        return false;
    }
    return true;
}

} // namespace

INT32 TBMHolderGetVxCameraFrameEx1(TBMHolderFrameRequest* pRequest, VxaIppFrameList* pFrames)
{
    HOLDER_TRACE_SECTION(FrameBuild, (pRequest == nullptr) ? 0u : pRequest->frameNumber);
    CHITARGETBUFFERINFOHANDLE* pHandles = pRequest == nullptr ? nullptr : pRequest->handles;
    if (pRequest == nullptr || pFrames == nullptr || pHandles == nullptr)
    {
        CHX_LOG_ERROR("Invalid pointer %p %p %p", static_cast<VOID*>(pRequest), static_cast<VOID*>(pHandles),
                      static_cast<VOID*>(pFrames));
        return CDKResultEInvalidPointer;
    }
    std::shared_ptr<VxCamera::VevFrameMetadata> pMetadata = NewFrameMetadata(pRequest->frameNumber, 1);
    ChiTBMHolder*                               pHolder   = TBMHolder_Register(static_cast<INT>(pRequest->phyCamId));
    if (pHolder == nullptr)
    {
        CHX_LOG_ERROR("TBMHolderRegister error, phyCamId %d", static_cast<INT>(pRequest->phyCamId));
        return -1;
    }
    pRequest->sensorModeIndex               = -1;
    CHITARGETBUFFERINFOHANDLE hTargetBuffer = pHandles[0];
    VxCamera::CameraBufferPtr pBuffer       = pHolder->GetVxCameraBuffer(hTargetBuffer);
    pHolder->GetVevFrameMetadata(pRequest->cameraId, pRequest->frameNumber, pRequest->colorFilterType,
                                 pRequest->sensorModeIndex, pMetadata);
    MarkHdrFeatureMode(pRequest->cameraId, *pMetadata);

    std::shared_ptr<VxCamera::FrameImpl> pFrame =
        std::make_shared<VxCamera::FrameImpl>(std::move(pBuffer), pMetadata, pHolder->m_phyCameraId);
    pFrame->SetSensorModeIndex(static_cast<UINT32>(pRequest->sensorModeIndex));
    pFrame->SetColorFilterArrayType(static_cast<UINT32>(pRequest->colorFilterType));
    pFrame->SetDeleteCallback([hTargetBuffer, pHolder](VxCamera::Frame& rFrame)
                              { ReleaseEx1Frame(rFrame, hTargetBuffer, pHolder); });
    pFrames->push_back(pFrame);
    return CDKResultSuccess;
}

INT32 TBMHolderGetVxCameraFrameDual(TBMHolderFrameRequest* pRequest, std::vector<ChiTBMHolder*>* pHolders,
                                    VxaIppFrameList* pFrames)
{
    HOLDER_TRACE_SECTION(FrameBuild, (pRequest == nullptr) ? 0u : pRequest->frameNumber);
    CHITARGETBUFFERINFOHANDLE* pHandles = pRequest == nullptr ? nullptr : pRequest->handles;
    // The holder list is read like the rest: a missing one is a missing pointer too.
    if (pRequest == nullptr || pFrames == nullptr || pHandles == nullptr || pHolders == nullptr)
    {
        CHX_LOG_ERROR("Invalid pointer %p %p %p", static_cast<VOID*>(pRequest), static_cast<VOID*>(pHandles),
                      static_cast<VOID*>(pFrames));
        return CDKResultEInvalidPointer;
    }
    std::shared_ptr<VxCamera::VevFrameMetadata> pMetadata = NewFrameMetadata(pRequest->frameNumber, pHolders->size());
    pRequest->sensorModeIndex                             = -1;

    DualParts parts;
    UINT32    firstSequenceId = 0;
    for (size_t index = 0; index < pHolders->size(); index++)
    {
        ChiTBMHolder* pHolder = (*pHolders)[index];
        if (pHolder == nullptr)
        {
            CHX_LOG_ERROR("Invalid pointer %p %p %p", static_cast<VOID*>(pHolder), static_cast<VOID*>(pRequest),
                          pHandles[index]);
            UnmapParts(parts);
            return CDKResultEInvalidPointer;
        }
        AddDualPart(pHolder, index, *pRequest, pMetadata, parts, firstSequenceId);
    }
    MarkHdrFeatureMode(pRequest->cameraId, *pMetadata);

    std::shared_ptr<VxCamera::FrameImpl> pFrame = NewFrame(parts.buffers, pMetadata, parts.physicalIds);
    pFrame->SetSensorModeIndex(static_cast<UINT32>(pRequest->sensorModeIndex));
    pFrame->SetColorFilterArrayType(static_cast<UINT32>(pRequest->colorFilterType));
    pFrame->setDualMatchFlag(parts.mismatch);
    pFrame->SetDeleteCallback([pairs = parts.pairs](VxCamera::Frame& rFrame) { ReleaseDualFrame(rFrame, pairs); });
    pFrames->push_back(pFrame);
    return CDKResultSuccess;
}

INT32 TBMHolderGetVxCameraFrameDo(ChiTBMHolder* pHolder, TBMHolderFrameRequest* pRequest)
{
    HOLDER_TRACE_SECTION(FrameBuild, (pRequest == nullptr) ? 0u : pRequest->frameNumber);
    if (pHolder == nullptr || pRequest == nullptr)
    {
        CHX_LOG_ERROR("Invalid pointer %p %p", static_cast<VOID*>(pHolder), static_cast<VOID*>(pRequest));
        return CDKResultEInvalidPointer;
    }
    if (pRequest->frameNumber == InvalidFrameNumber)
    {
        CHX_LOG_ERROR("Invalid frameNumber %d", static_cast<INT>(pRequest->frameNumber));
        return CDKResultEFailed;
    }
    // The frame, its metadata record and the record's entry share one heap block; each still dies
    // with its own last reference.
    VxCamera::SharedBlockHold                   block(VxCamera::SharedBlock::New(DoFrameBlockBytes));
    std::shared_ptr<VxCamera::VevFrameMetadata> pMetadata = NewFrameMetadata(
        VxCamera::SharedBlockAllocator<VxCamera::VevFrameMetadata>(block.get()), pRequest->frameNumber, 1);
    HandleSlot slot = {};
    if (!AcquireFrame(pHolder, pRequest->frameNumber, slot))
    {
        return CDKResultEInvalidPointer;
    }
    CHITARGETBUFFERINFOHANDLE hTargetBuffer = slot[0];

    // The caller's sensor mode index decides whether the metadata's value is taken.
    VxCamera::CameraBufferPtr pBuffer = pHolder->GetVxCameraBuffer(hTargetBuffer);
    AddFrameMetadataCopy(*pHolder, pRequest->cameraId, pRequest->frameNumber, pRequest->colorFilterType,
                         pRequest->sensorModeIndex, pMetadata, block.get());
    std::shared_ptr<DoFrame> pFrame =
        std::allocate_shared<DoFrame>(VxCamera::SharedBlockAllocator<DoFrame>(block.get()), std::move(pBuffer),
                                      std::move(pMetadata), pHolder->m_phyCameraId);
    DoFrame* pMade    = pFrame.get();
    pMade->m_slot     = slot;
    pRequest->handles = pMade->m_slot.data();
    pRequest->frame   = std::move(pFrame);
    if (pRequest->frame == nullptr)
    {
        CHX_LOG_ERROR("Invalid pointer %p", static_cast<VOID*>(pRequest->frame.get()));
        return CDKResultEInvalidPointer;
    }
    // The request's reference keeps the frame alive from here on.
    pMade->SetDeleteCallback(DoRelease{pHolder, hTargetBuffer});
    return CDKResultSuccess;
}

INT32 TBMHolderReleaseVxCameraFrame(ChiTBMHolder* pHolder, VxCamera::Frame** ppFrame)
{
    VxCamera::Frame* pFrame = ppFrame == nullptr ? nullptr : *ppFrame;
    if (pHolder == nullptr || pFrame == nullptr)
    {
        CHX_LOG_ERROR("Invalid pointer %p %p %p", static_cast<VOID*>(pHolder), static_cast<VOID*>(ppFrame),
                      static_cast<VOID*>(pFrame));
        return CDKResultEInvalidPointer;
    }
    const VxCamera::FrameImpl* pImpl = dynamic_cast<const VxCamera::FrameImpl*>(pFrame);
    if (pImpl != nullptr)
    {
        // One of ours: its list is read in place instead of copied.
        return ReleaseBuffers(pHolder, pImpl->Buffers().data(), pImpl->Buffers().size());
    }
    std::vector<VxCamera::CameraBufferPtr> buffers = pFrame->getCameraBuffers();
    return ReleaseBuffers(pHolder, buffers.data(), buffers.size());
}
