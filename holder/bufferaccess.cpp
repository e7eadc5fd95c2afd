// A holder's access to its TBMs: sequence ids, fetch and release of handles, stream buffers, metadata.
#define CHX_LOG_FILE "chitbmholder"

#include "chi/chimetadata.h"
#include "common/cdkresultnames.h"
#include "common/chxlog.h"
#include "tbmholder/chitbmholder.h"
#include "tbmholder/tbmholderrecords.h"
#include "trace/holdertrace.h"

namespace
{
/// One acquired handle of `sequenceId` from `pTBM` into `hTargetBuffer` (null when the TBM gave none).
CDKResult AcquireOne(CHITargetBufferManager* pTBM, UINT32 sequenceId, UINT32 timeout,
                     CHITARGETBUFFERINFOHANDLE& hTargetBuffer)
{
    hTargetBuffer = nullptr;
    return pTBM->GetTargetBuffers(sequenceId, 1, &hTargetBuffer, 1, nullptr, 0, TargetBufferAcquire, timeout);
}

/// Group `index` of a request list; the caller has checked it against `groupCount`.
const TargetBufferRequestGroup* GroupOf(const TargetBufferRequestInfo* pRequestInfo, UINT32 index)
{
    // Pointer arithmetic on the variable-length tail: the record holds `groupCount` groups.
    return pRequestInfo->groups + index;
}

/// The entries of a group that are looked at: the first `entryCount`, never more than the two it has.
UINT32 EntriesToRead(const TargetBufferRequestGroup& group)
{
    if (group.entryCount < 1)
    {
        return 0;
    }
    UINT32 entryCount = static_cast<UINT32>(group.entryCount);
    return (entryCount > TargetBufferRequestEntriesPerGroup) ? TargetBufferRequestEntriesPerGroup : entryCount;
}

/// Acquires the enabled entries of one frame's group, appending at phTargetBuffers[count]. False when
/// a request of the group failed (a fetch result, or a TBM the entry names is missing).
bool AcquireGroup(CHITargetBufferManager* pImageTBM, CHITargetBufferManager* pSubImageTBM,
                  const TargetBufferRequestGroup& group, UINT32 sequenceId, UINT32 timeout,
                  CHITARGETBUFFERINFOHANDLE* phTargetBuffers, INT& count, CDKResult& result)
{
    bool   failed  = false;
    UINT32 entries = EntriesToRead(group);
    for (UINT32 entry = 0; entry < entries; entry++)
    {
        const TargetBufferRequestEntry& request = group.entries[entry];
        bool                            isImage = request.kind == TargetBufferRequestKindImage;
        if (request.enabled == 0 || (!isImage && request.kind != TargetBufferRequestKindSubImage))
        {
            continue;
        }
        CHITargetBufferManager* pTBM = isImage ? pImageTBM : pSubImageTBM;
        if (pTBM == nullptr)
        {
            result = CDKResultEFailed;
            failed = true;
            continue;
        }
        if (isImage)
        {
            CHX_LOG_CONFIG("m_pImageTargetBufferManager GetTargetBuffers, finalList[index]:%d", sequenceId);
        }
        else
        {
            CHX_LOG_CONFIG("m_pSubImageTargetBufferManager GetTargetBuffers, finalList[index]:%d", sequenceId);
        }
        CDKResult fetched = AcquireOne(pTBM, sequenceId, timeout, phTargetBuffers[count]);
        count++;
        result |= fetched;
        failed = failed || (fetched != CDKResultSuccess);
    }
    return !failed;
}
} // namespace

std::vector<UINT32> ChiTBMHolder::GetAllSequenceId(SearchOption option)
{
    if (m_isSHDRMode == 1)
    {
        if (m_pSubImageTargetBufferManager == nullptr)
        {
            return {};
        }
        CHX_LOG_INFO("short TBM = %p", m_pSubImageTargetBufferManager);
        return m_pSubImageTargetBufferManager->GetAllSequenceId(option, 1);
    }
    if (m_pImageTargetBufferManager == nullptr)
    {
        return {};
    }
    CHX_LOG_INFO("TBM = %p", m_pImageTargetBufferManager);
    return m_pImageTargetBufferManager->GetAllSequenceId(option, 1);
}

UINT32 ChiTBMHolder::GetTBMQueueSize()
{
    return static_cast<UINT32>(GetAllSequenceId(SearchOptionAll).size());
}

CDKResult ChiTBMHolder::GetTargetBuffers(UINT32 sequenceId, UINT32 count, CHITARGETBUFFERINFOHANDLE* phTargetBuffers,
                                         INT flag, CHITargetBufferManager* pTBM, VOID* /*pCallbackData*/,
                                         INT /*reserved*/)
{
    CHITargetBufferManager* pSource = (pTBM != nullptr) ? pTBM : m_pImageTargetBufferManager;
    if (pSource != nullptr)
    {
        HOLDER_TRACE_SECTION(TbmFetch, sequenceId);
        pSource->GetTargetBuffers(sequenceId, count, phTargetBuffers, flag, nullptr, 0, TargetBufferAcquire,
                                  TargetBufferTimeoutMs);
    }
    return CDKResultSuccess;
}

CDKResult ChiTBMHolder::GetMetadataTargetBuffers(UINT32 sequenceId, UINT32 count,
                                                 CHITARGETBUFFERINFOHANDLE* phTargetBuffers, INT flag,
                                                 VOID* /*pCallbackData*/, INT /*reserved*/)
{
    if (m_pMetadataTargetBufferManager != nullptr)
    {
        HOLDER_TRACE_SECTION(TbmFetch, sequenceId);
        m_pMetadataTargetBufferManager->GetTargetBuffers(sequenceId, count, phTargetBuffers, flag, nullptr, 0,
                                                         TargetBufferAcquire, TargetBufferTimeoutMs);
    }
    return CDKResultSuccess;
}

CDKResult ChiTBMHolder::GetTargetBuffersFromTBM(CHITARGETBUFFERINFOHANDLE* phTargetBuffers,
                                                std::vector<UINT32> sequenceIds, INT& count, UINT32 timeout,
                                                TargetBufferRequestInfo* pRequestInfo)
{
    count            = 0;
    CDKResult result = CDKResultSuccess;
    if (pRequestInfo == nullptr)
    {
        for (UINT32 sequenceId : sequenceIds)
        {
            if (m_pImageTargetBufferManager != nullptr)
            {
                result |= AcquireOne(m_pImageTargetBufferManager, sequenceId, timeout, phTargetBuffers[count]);
                count++;
            }
        }
        return result;
    }

    // Groups beyond the frames are ignored, and frames beyond the groups get nothing.
    SIZE_T groups = (pRequestInfo->groupCount < sequenceIds.size()) ? pRequestInfo->groupCount : sequenceIds.size();
    for (SIZE_T index = 0; index < groups; index++)
    {
        const TargetBufferRequestGroup& group = *GroupOf(pRequestInfo, static_cast<UINT32>(index));
        if (!AcquireGroup(m_pImageTargetBufferManager, m_pSubImageTargetBufferManager, group, sequenceIds[index],
                          timeout, phTargetBuffers, count, result))
        {
            break;
        }
    }
    return result;
}

CDKResult ChiTBMHolder::ReleaseTargetBuffer(CHITARGETBUFFERINFOHANDLE hTargetBufferInfo)
{
    // The owning TBM, not one of ours: handles of any camera are accepted.
    CHITargetBufferManager* pOwner = CHITargetBufferManager::GetTargetBufferManager(hTargetBufferInfo);
    if (pOwner == nullptr)
    {
        return CDKResultSuccess;
    }
    CHX_LOG_CONFIG("pTargetBufferManager %p release seqId %u, hTBMInfo %p, m_phyCameraId %d, holder %p", pOwner,
                   CHITargetBufferManager::GetSequenceId(hTargetBufferInfo), hTargetBufferInfo, m_phyCameraId, this);
    return pOwner->ReleaseTargetBuffer(hTargetBufferInfo, 1);
}

CDKResult ChiTBMHolder::ReleaseMetadataTargetBuffer(CHITARGETBUFFERINFOHANDLE hTargetBufferInfo)
{
    // A null handle (a hold whose fetch failed) names no frame: reading its sequence id would fault.
    if (m_pMetadataTargetBufferManager == nullptr || hTargetBufferInfo == nullptr)
    {
        return CDKResultSuccess;
    }
    CHX_LOG_INFO("release seqId %u, hTBMInfo %p", CHITargetBufferManager::GetSequenceId(hTargetBufferInfo),
                 hTargetBufferInfo);
    return m_pMetadataTargetBufferManager->ReleaseTargetBuffer(hTargetBufferInfo, 1);
}

CDKResult ChiTBMHolder::GetStreamBuffer(CHITARGETBUFFERINFOHANDLE hTargetBufferInfo, UINT64 sinkStream,
                                        ChiStreamBuffer* pStreamBuffer) const
{
    CHITargetBufferManager* pOwner = CHITargetBufferManager::GetTargetBufferManager(hTargetBufferInfo);
    if (pOwner == nullptr)
    {
        CHX_LOG_ERROR("Unable to get target buffer manager for handle %p", hTargetBufferInfo);
        return CDKResultEInvalidArg;
    }
    const ChiStreamBuffer* pTarget =
        static_cast<const ChiStreamBuffer*>(pOwner->GetTarget(hTargetBufferInfo, sinkStream));
    if (pTarget == nullptr)
    {
        CHX_LOG_ERROR("Unable to get buffer info for handle %p", hTargetBufferInfo);
        return CDKResultENoSuch;
    }
    *pStreamBuffer = *pTarget;

    const ChiStream* pSinkStream = reinterpret_cast<const ChiStream*>(sinkStream);
    if (pSinkStream == nullptr)
    {
        CHX_LOG_ERROR("Null pSinkStream, handle:%p!", hTargetBufferInfo);
        return CDKResultEInvalidArg;
    }
    CHX_LOG_VERBOSE("Buffer Private: %p pSinkStream: %p target buffer stream: %p sink private: %p",
                    pStreamBuffer->pPrivate, pSinkStream, pStreamBuffer->pStream, pSinkStream->pPrivateInfo);
    if (pSinkStream->pPrivateInfo != nullptr)
    {
        pStreamBuffer->pPrivate = pSinkStream->pPrivateInfo;
    }
    else if (pStreamBuffer->pPrivate == nullptr)
    {
        CHX_LOG_ERROR("Cannot get m_pStreamData!!!!!");
    }
    return CDKResultSuccess;
}

CDKResult ChiTBMHolder::GetVxStreamBuffer(CHITARGETBUFFERINFOHANDLE hTargetBufferInfo, ChiStream* pStream,
                                          ChiStreamBuffer* pStreamBuffer)
{
    return GetStreamBuffer(hTargetBufferInfo, reinterpret_cast<UINT64>(pStream), pStreamBuffer);
}

CDKResult ChiTBMHolder::GetChiMetadata(UINT32 frame, ChiMetadata** ppMetadata)
{
    CHX_LOG_INFO("E");
    // Frames are built on any thread while the graph may re-announce the camera: the metadata TBM and
    // its key are read once, together, under the lock; the fetch (which may wait) runs outside it.
    FrameTargets              targets = TargetsForFrames();
    CHITargetBufferManager*   pTBM    = targets.pMetadataTBM;
    CHITARGETBUFFERINFOHANDLE hBuffer = nullptr;
    CDKResult                 result  = CDKResultEInvalidState;
    if (pTBM != nullptr)
    {
        HOLDER_TRACE_SECTION(TbmFetch, frame);
        result = pTBM->GetTargetBuffers(frame, 1, &hBuffer, 1, nullptr, 0, TargetBufferPeek, TargetBufferTimeoutMs);
    }
    if (pTBM == nullptr || result != CDKResultSuccess || hBuffer == nullptr)
    {
        CHX_LOG_ERROR("Unable to get target buffer for frame %d, result=%s, hBuffer=%p", frame, CdkResultName(result),
                      hBuffer);
        CHX_LOG_INFO("X");
        return result;
    }

    ChiMetadata* pMetadata = static_cast<ChiMetadata*>(pTBM->GetTarget(hBuffer, targets.metadataTargetId));
    if (pMetadata == nullptr)
    {
        CHX_LOG_ERROR("Unable to get metadata buffer for frame %d", frame);
    }
    else
    {
        *ppMetadata = pMetadata;
    }
    // A peek handle: the frame is not held, the caller reads the metadata the TBM keeps.
    pTBM->ReleaseTargetBuffer(hBuffer);
    CHX_LOG_INFO("X");
    return CDKResultSuccess;
}

CDKResult ChiTBMHolder::ReleaseChiMetadata(UINT32 /*frame*/)
{
    return CDKResultENotImplemented;
}

CDKResult ChiTBMHolder::SetTagValue(std::shared_ptr<ChiMetadata> pMetadata, UINT32 tagId, const VOID* pData,
                                    UINT32 count, UINT32 typeId)
{
    if (pData == nullptr || pMetadata == nullptr)
    {
        CHX_LOG_ERROR("metadata SetTagValue failed !!!");
        return CDKResultEFailed;
    }
    CHX_LOG_INFO("tagID = %d, typeId = %d", tagId, typeId);
    // Passed on: a tag that was not written must not be reported as set.
    return pMetadata->SetTag(tagId, pData, count, typeId);
}
