// A holder's lookups: the frame that carries a buffer handle, and the frames around a sensor timestamp.
#define CHX_LOG_FILE "chitbmholder"

#include <algorithm>

#include "common/chxlog.h"
#include "tbmholder/chitbmholder.h"
#include "tbmholder/tbmholderrecords.h"
#include "timestampsearch.h"
#include "trace/holdertrace.h"

namespace
{
bool HoldsSequenceId(CHITargetBufferManager* pTBM, UINT32 sequenceId)
{
    std::vector<UINT32> all = pTBM->GetAllSequenceId(SearchOptionAll, 1);
    return std::find(all.begin(), all.end(), sequenceId) != all.end();
}

VOID LogSearchEnd()
{
    CHX_LOG_INFO("-----------------------------------------------------");
}

/// Acquires the chosen frames and reports their sequence ids: 1 found, 0 not found.
INT AcquireChosenFrames(ChiTBMHolder& holder, const std::vector<UINT32>& sequenceIds,
                        CHITARGETBUFFERINFOHANDLE* phTBMHandles, UINT32* pSequenceIds, UINT32 timeout,
                        TargetBufferRequestInfo* pRequestInfo)
{
    INT       count  = 0;
    CDKResult result = holder.GetTargetBuffersFromTBM(phTBMHandles, sequenceIds, count, timeout, pRequestInfo);
    CHX_LOG_CONFIG("bufferSize:%d", count);
    // A fetch that answers success without a handle acquired nothing: that frame was not found.
    bool missingHandle = std::find(phTBMHandles, phTBMHandles + count, nullptr) != phTBMHandles + count;
    if (result != CDKResultSuccess || missingHandle)
    {
        CHX_LOG_ERROR("GetTargetBuffers failed! tbm %p", holder.m_pImageTargetBufferManager);
        LogSearchEnd();
        return 0;
    }
    // Nothing acquired is nothing found: the caller would read and give back entries never written.
    if (count == 0)
    {
        LogSearchEnd();
        return 0;
    }
    for (INT index = 0; index < count; index++)
    {
        pSequenceIds[index] = CHITargetBufferManager::GetSequenceId(phTBMHandles[index]);
        CHX_LOG_CONFIG("     [%d] seqId %u tbmInfo %p", index, pSequenceIds[index], phTBMHandles[index]);
    }
    // The long and short RAW of one frame must come first.
    if (pRequestInfo != nullptr && count >= 2 && pSequenceIds[0] != pSequenceIds[1])
    {
        CHX_LOG_CONFIG("hdrmode longframe mismatch shortframe");
        return 0;
    }
    LogSearchEnd();
    return 1;
}
} // namespace

bool ChiTBMHolder::FindChiBufferFromImageTBM(CHITargetBufferManager* pTBM, ChiStream* pStream,
                                             CHIBUFFERHANDLE bufferHandle, UINT32 sequenceId, VOID*& hTargetBuffer)
{
    if (!HoldsSequenceId(pTBM, sequenceId))
    {
        return false;
    }
    CHITARGETBUFFERINFOHANDLE hBuffer = nullptr;
    CDKResult                 result  = CDKResultEFailed;
    {
        HOLDER_TRACE_SECTION(TbmFetch, sequenceId);
        result =
            pTBM->GetTargetBuffers(sequenceId, 1, &hBuffer, 1, nullptr, 0, TargetBufferAcquire, TargetBufferTimeoutMs);
    }
    // A null handle names no frame: there is nothing to compare and nothing to give back.
    if (result != CDKResultSuccess || hBuffer == nullptr)
    {
        CHX_LOG_ERROR("GetTargetBuffers failed! tbm %p, seqId %u", pTBM, sequenceId);
        return false;
    }
    CHX_LOG_INFO("compare chiBufferHandle %p, seqId %d, targetBufferInfo %p", bufferHandle, sequenceId, hBuffer);

    ChiStreamBuffer streamBuffer = {};
    GetStreamBuffer(hBuffer, reinterpret_cast<UINT64>(pStream), &streamBuffer);
    // A stream buffer that could not be read stays zeroed: it carries no buffer handle, not a null one.
    CHIBUFFERHANDLE carried = streamBuffer.bufferInfo.phBufferHandle;
    if (carried != nullptr && carried == bufferHandle)
    {
        CHX_LOG_INFO("TBM %p found chiBufferHandle %p, seqId %d, targetBufferInfo %p", pTBM, bufferHandle, sequenceId,
                     hBuffer);
        hTargetBuffer = hBuffer;
        return true;
    }
    pTBM->ReleaseTargetBuffer(hBuffer, 1);
    return false;
}

bool ChiTBMHolder::FindChiBufferHandle(CHIBUFFERHANDLE bufferHandle, UINT32& sequenceId, VOID*& hTargetBuffer)
{
    if (m_pImageTargetBufferManager == nullptr && m_pSubImageTargetBufferManager == nullptr)
    {
        CHX_LOG_ERROR("ImageTargetBufferManager is NULL");
        return false;
    }
    if (m_pImageTargetBufferManager == nullptr)
    {
        return false;
    }
    for (UINT32 candidate : m_pImageTargetBufferManager->GetAllSequenceId(SearchOptionAll, 1))
    {
        bool found = FindChiBufferFromImageTBM(m_pImageTargetBufferManager, m_pImageStream, bufferHandle, candidate,
                                               hTargetBuffer);
        if (!found && m_pSubImageTargetBufferManager != nullptr)
        {
            found = FindChiBufferFromImageTBM(m_pSubImageTargetBufferManager, m_pSubImageStream, bufferHandle,
                                              candidate, hTargetBuffer);
        }
        if (found)
        {
            sequenceId = candidate;
            return true;
        }
    }
    return false;
}

INT ChiTBMHolder::FindBySensorTimestamp(UINT64 sensorTimestamp, UINT32 numBuffers,
                                        CHITARGETBUFFERINFOHANDLE* phTBMHandles, UINT32* pSequenceIds, UINT32 timeout,
                                        TargetBufferRequestInfo* pRequestInfo)
{
    CHX_LOG_INFO("+++++++++++++++++++++++++++++++++++++++++++");
    if (m_pMetadataTargetBufferManager == nullptr)
    {
        CHX_LOG_ERROR("Metadata tbm is null!");
        return 0;
    }
    if (m_pImageTargetBufferManager == nullptr)
    {
        return 0;
    }
    // The window needs at least one slot, and the caller sized its arrays for none.
    if (numBuffers == 0)
    {
        CHX_LOG_ERROR("numBuffers is 0, nothing to find");
        LogSearchEnd();
        return 0;
    }
    CHX_LOG_CONFIG("Target Timestamp %lu, numBuffers %u", sensorTimestamp, numBuffers);
    for (UINT32 sequenceId : m_pImageTargetBufferManager->GetAllSequenceId(SearchOptionConsumer, 1))
    {
        CHX_LOG_INFO("Current Consumer list %d", sequenceId);
    }
    for (UINT32 sequenceId : m_pImageTargetBufferManager->GetAllSequenceId(SearchOptionProducer, 1))
    {
        CHX_LOG_INFO("Current Producer list %d", sequenceId);
    }

    TimestampSearch     search(*this, sensorTimestamp, numBuffers, timeout);
    std::vector<UINT32> sequenceIds = search.ChooseFrames();
    if (sequenceIds.empty())
    {
        LogSearchEnd();
        return 0;
    }
    search.PutAnchorFirst(sequenceIds);
    return AcquireChosenFrames(*this, sequenceIds, phTBMHandles, pSequenceIds, timeout, pRequestInfo);
}
