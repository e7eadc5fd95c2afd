// ChiTBMHolder::SelectFromProducer: tops a selection up with frames still being produced.
#define CHX_LOG_FILE "chiselectzslframes"

#include "common/chxlog.h"
#include "select/framegather.h"
#include "select/framepeek.h"
#include "tbmholder/chitbmholder.h"
#include "trace/holdertrace.h"

namespace
{
/// The producer list must hold at least this many entries more than the frames still missing.
const INT64 kProducerReserve = 2;

/// Looks at producer entry `index`; true when it is taken. A frame whose buffers are not available yet
/// is taken on trust: it is still being produced and will be complete when post-processing asks.
bool TakeProducerFrame(ChiTBMHolder& holder, FrameSelectFrameParameter& parameter, UINT8 consumerCount, UINT32 index,
                       UINT32 sequenceId, bool collect)
{
    FramePeek metadata(holder.m_pMetadataTargetBufferManager, sequenceId);
    if (metadata.Handle() == nullptr)
    {
        HOLDER_TRACE_TAKEN(Producer, sequenceId, TakenUnchecked);
        return true;
    }
    ChiMetadata* pMetadata = static_cast<ChiMetadata*>(metadata.Target(holder.m_metadataTargetId));
    if (pMetadata == nullptr)
    {
        HOLDER_TRACE_TAKEN(Producer, sequenceId, TakenUnchecked);
        return true;
    }
    if (collect)
    {
        GatherFrameData(holder, pMetadata, nullptr, FrameSlot(consumerCount, static_cast<INT32>(index)), parameter);
    }
    if (holder.NeedDropFrame(pMetadata) != 0)
    {
        CHX_LOG_CONFIG(" frameNumber %d is dropped", static_cast<INT32>(sequenceId));
        HOLDER_TRACE_PASSED(Producer, sequenceId, ManualExposure);
        return false;
    }
    HOLDER_TRACE_TAKEN(Producer, sequenceId, Taken);
    return true;
}
} // namespace

VOID ChiTBMHolder::SelectFromProducer(FrameSelectRequestInfo& info, FrameSelectFrameParameter& parameter)
{
    HOLDER_TRACE_SECTION(ProducerWalk, info.numZSLRequests);
    if (SelectionImageTbm(*this) == nullptr || m_pMetadataTargetBufferManager == nullptr)
    {
        CHX_LOG_ERROR(" Cannot find port data for provided settings port");
        return;
    }
    UINT8 consumerCount = ListCount(info.consumerList);
    UINT8 producerCount = ListCount(info.producerList);
    // 64-bit: a request count beyond INT32_MAX must not pass as a negative shortfall.
    if (static_cast<INT64>(producerCount) - static_cast<INT64>(info.numZSLRequests) < kProducerReserve)
    {
        CHX_LOG_ERROR("Cannot select frame from Producer, consumerListSize: %u, producerListSize: %u, "
                      "numZSLRequests: %u",
                      static_cast<UINT32>(consumerCount), static_cast<UINT32>(producerCount), info.numZSLRequests);
        HOLDER_TRACE_NOTE(ProducerListShort, producerCount, info.numZSLRequests);
        return;
    }
    if (info.numZSLRequests == 0)
    {
        return;
    }
    bool collect = CollectsFrameData();
    // Exactly numZSLRequests entries are looked at, taken or not; the count itself is not lowered here.
    for (UINT8 index = 0; index < info.numZSLRequests; index++)
    {
        UINT32 sequenceId = info.producerList[index];
        CHX_LOG_INFO("SelectFromProducer frameNumber IN rProducerList %d", static_cast<INT32>(sequenceId));
        if (sequenceId <= m_lastZSLFrameNumber)
        {
            HOLDER_TRACE_PASSED(Producer, sequenceId, AlreadyUsed);
            continue;
        }
        if (TakeProducerFrame(*this, parameter, consumerCount, index, sequenceId, collect))
        {
            CHX_LOG_CONFIG("Matching offset found %d frameNumber %u lastZSLFrame %d", static_cast<INT32>(index),
                           sequenceId, static_cast<INT32>(m_lastZSLFrameNumber));
            info.offsets.insert(info.offsets.begin(), static_cast<INT32>(index));
        }
    }
}
