// ChiTBMHolder::CalcZSLOffSets: the selection list by the fixed oldest-first rule instead of a selection.
#define CHX_LOG_FILE "chitbmholder"

#include "common/chxlog.h"
#include "tbmholder/chitbmholder.h"

namespace
{
// The two lists are logged with their own texts: a format chosen at run time would escape the format checks.
VOID LogConsumerList(const std::vector<UINT32>& list)
{
    for (UINT32 sequenceId : list)
    {
        CHX_LOG_INFO("Current Consumer list %d", static_cast<INT32>(sequenceId));
    }
}

VOID LogProducerList(const std::vector<UINT32>& list)
{
    for (UINT32 sequenceId : list)
    {
        CHX_LOG_INFO("Current Producer list %d", static_cast<INT32>(sequenceId));
    }
}

/// The capture's frame count; a count above MaxCaptureFrames is no capture description's and is read as
/// MaxCaptureFrames, so that a corrupt record cannot make the walk run for billions of rounds.
INT32 FrameCountOf(const ChiVEVCaptureDataInfo& captureInfo)
{
    INT32 count = static_cast<INT32>(captureInfo.dependencyCount);
    if (count > static_cast<INT32>(MaxCaptureFrames))
    {
        CHX_LOG_ERROR("dependencyCount %d above %u, %u used", count, MaxCaptureFrames, MaxCaptureFrames);
        return static_cast<INT32>(MaxCaptureFrames);
    }
    return count;
}
} // namespace

INT ChiTBMHolder::CalcZSLOffSets(VOID* pRequest)
{
    if (pRequest == nullptr)
    {
        CHX_LOG_ERROR("input params error, request %p", pRequest);
        return -1;
    }
    const ChiVEVCaptureDataInfo* pCaptureInfo = static_cast<ZSLSelectRequest*>(pRequest)->vevCaptureInfo;
    if (pCaptureInfo == nullptr)
    {
        CHX_LOG_ERROR("input params error, vevCaptureInfo %p", static_cast<const VOID*>(pCaptureInfo));
        return -1;
    }
    INT32 frameCount = FrameCountOf(*pCaptureInfo);

    std::vector<UINT32> consumerList = GetAllSequenceId(SearchOptionConsumer);
    LogConsumerList(consumerList);
    std::vector<UINT32> producerList = GetAllSequenceId(SearchOptionProducer);
    LogProducerList(producerList);

    m_zslFinalList.clear();
    m_zslFinalList.reserve((frameCount > 0) ? static_cast<size_t>(frameCount) : 0);

    INT64 consumerCount = static_cast<INT64>(consumerList.size());
    INT64 producerCount = static_cast<INT64>(producerList.size());
    INT64 offset        = -consumerCount;
    for (INT32 round = 0; round < frameCount; round++, offset++)
    {
        CHX_LOG_INFO("offset %d, consumer %d, producer %d", static_cast<INT32>(offset),
                     static_cast<INT32>(consumerCount), static_cast<INT32>(producerCount));
        UINT32 sequenceId = 0;
        if (offset < 0)
        {
            sequenceId = consumerList[static_cast<size_t>(consumerCount + offset)];
        }
        else if (offset < producerCount)
        {
            sequenceId = producerList[static_cast<size_t>(offset)];
        }
        else
        {
            continue;
        }
        m_zslFinalList.push_back(sequenceId);
        CHX_LOG_INFO("Pushing element to ZSL Queue %d", static_cast<INT32>(sequenceId));
    }
    return 0;
}
