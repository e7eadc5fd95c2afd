// The exported TBMHolder_* functions: pointer checks, log lines, and the one method each forwards to.
#define CHX_LOG_FILE "chitbmholderintf"

#include "tbmholder/tbmholderintf.h"

#include "common/chxlog.h"

namespace
{
/// The sequence id a by-handle lookup starts from, reported when nothing is found.
const UINT32 InvalidSequenceId = 0xFFFFFFFF;

// Values of TBMHolderFindRequest::option; TBMHolder_FindAndGetTargetBuffers picks the lookup by
// them.
const UINT32 FindByBufferHandle    = 0;
const UINT32 FindBySensorTimestamp = 1;

// Both output arrays are needed whatever the option. pBufferHandle is required only for
// FindByBufferHandle, the one lookup that dereferences it, so a timestamp request may leave it
// null.
bool HasFindPointers(const ChiTBMHolder* pHolder, const TBMHolderFindRequest& request)
{
    return pHolder != nullptr && request.phTBMHandles != nullptr && request.pSequenceIds != nullptr &&
           (request.option != FindByBufferHandle || request.pBufferHandle != nullptr);
}

// Dereferences pBufferHandle and both output arrays, so HasFindPointers must have passed first.
// One handle names one frame: only entry 0 of each array is written, whatever numBuffers says, and
// a failed lookup leaves both arrays as the caller had them.
CDKResult FindByHandle(ChiTBMHolder* pHolder, const TBMHolderFindRequest& request)
{
    UINT32 sequenceId    = InvalidSequenceId;
    VOID*  hTargetBuffer = nullptr;
    if (!pHolder->FindChiBufferHandle(*request.pBufferHandle, sequenceId, hTargetBuffer))
    {
        return CDKResultENoSuch;
    }
    request.phTBMHandles[0] = hTargetBuffer;
    request.pSequenceIds[0] = sequenceId;
    return CDKResultSuccess;
}

// Hands the caller's arrays straight to the holder, so they must have room for numBuffers entries.
// Only an answer of 0 becomes CDKResultENoSuch; how many frames were found is not passed on.
CDKResult FindByTimestamp(ChiTBMHolder* pHolder, const TBMHolderFindRequest& request)
{
    INT found = pHolder->FindBySensorTimestamp(request.targetTimestamp, request.numBuffers, request.phTBMHandles,
                                               request.pSequenceIds, request.timeout, request.pRequestInfo);
    if (found == 0)
    {
        return CDKResultENoSuch;
    }
    CHX_LOG_INFO("Found %p", request.phTBMHandles[0]);
    return CDKResultSuccess;
}
} // namespace

// Passes on the manager's pointer unchecked; the other functions here that take a holder test it
// for null themselves.
ChiTBMHolder* TBMHolder_Register(INT cameraId)
{
    ChiTBMHolder* pHolder = ChiTBMHolderManager::GetInstance()->Register(cameraId);
    CHX_LOG_INFO("pHolder = %p", pHolder);
    return pHolder;
}

VOID TBMHolder_Unregister(ChiTBMHolder* pHolder)
{
    if (pHolder == nullptr)
    {
        CHX_LOG_ERROR("Invalid pointer %p", pHolder);
        return;
    }
    CHX_LOG_INFO("++++++++++++++++++++++++++");
    ChiTBMHolderManager::GetInstance()->Unregister(pHolder);
    CHX_LOG_INFO("--------------------------");
}

VOID TBMHolder_GetAllSequenceId(ChiTBMHolder* pHolder, TBMHolderSequenceIdRequest* pRequest)
{
    if (pHolder == nullptr || pRequest == nullptr)
    {
        CHX_LOG_ERROR("Invalid pointer %p", (pHolder == nullptr) ? static_cast<VOID*>(pHolder) : pRequest);
        return;
    }
    // The holder's list replaces whatever sequenceIds held. On a null pointer the early return
    // above leaves the request's old list in place, and the caller gets no result code to tell the
    // two apart.
    pRequest->sequenceIds = pHolder->GetAllSequenceId(static_cast<SearchOption>(pRequest->option));
}

CDKResult TBMHolder_GetTargetBuffers(ChiTBMHolder* pHolder, TBMHolderBufferRequest* pRequest)
{
    if (pHolder == nullptr || pRequest == nullptr || pRequest->phTargetBuffers == nullptr)
    {
        CHX_LOG_ERROR("Invalid pointer %p %p", pHolder, pRequest);
        return CDKResultEInvalidPointer;
    }
    // Frames are built through here on any thread while the graph may re-announce the camera.
    CHITargetBufferManager* pImageTBM = pHolder->TargetsForFrames().pImageTBM;
    // Without an image TBM the call still answers success and phTargetBuffers keeps its old
    // content, so callers that test the handles must set them to null beforehand.
    if (pImageTBM != nullptr)
    {
        // The TBM's own result is dropped: callers test the handles they receive.
        pImageTBM->GetTargetBuffers(pRequest->sequenceId, pRequest->count, pRequest->phTargetBuffers, pRequest->flag,
                                    nullptr, 0, TargetBufferAcquire, TargetBufferTimeoutMs);
    }
    return CDKResultSuccess;
}

CDKResult TBMHolder_FindAndGetTargetBuffers(ChiTBMHolder* pHolder, TBMHolderFindRequest* pRequest)
{
    // Without the request there is nothing to read, not even the option.
    if (pRequest == nullptr)
    {
        CHX_LOG_ERROR("Invalid pointer %p %p", pHolder, pRequest);
        return CDKResultEInvalidPointer;
    }
    // HasFindPointers takes the request by reference, so the null test above has to come first.
    if (!HasFindPointers(pHolder, *pRequest))
    {
        CHX_LOG_ERROR("Invalid pointer option %d, %p %p %p %p", pRequest->option, pHolder, pRequest->pBufferHandle,
                      pRequest->phTBMHandles, pRequest->pSequenceIds);
        return CDKResultEInvalidPointer;
    }
    CHX_LOG_INFO("option %d, hanlde %p, %p %p ", pRequest->option, pHolder, pRequest->phTBMHandles,
                 pRequest->pSequenceIds);
    switch (pRequest->option)
    {
    case FindBySensorTimestamp:
        return FindByTimestamp(pHolder, *pRequest);
    case FindByBufferHandle:
        return FindByHandle(pHolder, *pRequest);
    // Any other option, 2 for example, answers success without a lookup and with the output arrays
    // untouched.
    default:
        return CDKResultSuccess;
    }
}

CDKResult TBMHolder_ReleaseTargetBuffer(ChiTBMHolder* pHolder, CHITARGETBUFFERINFOHANDLE hHandle)
{
    // A null handle, such as one left by a fetch that filled nothing, is refused here with a
    // warning and never reaches the holder.
    if (pHolder == nullptr || hHandle == nullptr)
    {
        CHX_LOG_WARN("Invalid pointer %p %p", pHolder, hHandle);
        return CDKResultEInvalidPointer;
    }
    return pHolder->ReleaseTargetBuffer(hHandle);
}

CDKResult TBMHolder_QueryMemoryInfo(UINT64* pTotalSize)
{
    // Zeroed first, so a total the manager does not fill in reads as 0. The query runs even when
    // pTotalSize is null, and the result is success either way.
    ChiTBMHolderManager::MemoryStat stat = {};
    ChiTBMHolderManager::GetInstance()->QueryMemoryStat(stat);
    if (pTotalSize != nullptr)
    {
        *pTotalSize = stat.totalSize;
    }
    return CDKResultSuccess;
}

UINT32 TBMHolder_GetTBMQueueSize(ChiTBMHolder* pHolder)
{
    if (pHolder == nullptr)
    {
        CHX_LOG_ERROR("TBMHolderRegister error");
        // A null holder reads as a queue size of 0; only the log line tells the two cases apart.
        return 0;
    }
    return pHolder->GetTBMQueueSize();
}
