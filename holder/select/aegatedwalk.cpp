// The AE-gated walk of a capture that mixes ZSL and fresh frames: the newest consumer frames whose AE
// state for ZSL has settled.
#define CHX_LOG_FILE "chiselectzslframes"

#include "common/chxlog.h"
#include "select/framegather.h"
#include "select/framepeek.h"
#include "select/selectionsteps.h"
#include "trace/holdertrace.h"

namespace
{
/// Looks at consumer frame `offset`; false when the walk ends with it. A frame at or below
/// m_lastZSLFrameNumber is passed over without a look and leaves the AE check as it was.
bool VisitAeGatedFrame(ChiTBMHolder& holder, FrameSelectRequestInfo& info, FrameSelectFrameParameter& parameter,
                       INT32 offset, bool collect, bool& aeCheckArmed)
{
    UINT8  consumerCount = ListCount(info.consumerList);
    INT32  slot          = FrameSlot(consumerCount, offset);
    UINT32 sequenceId    = info.consumerList[static_cast<size_t>(slot)];
    if (sequenceId <= holder.m_lastZSLFrameNumber)
    {
        // Used by an earlier capture: like the consumer walk, never choose it again.
        CHX_LOG_FULL("frameNumber %d not above m_lastZSLFrameNumber %d, offset %d", static_cast<INT32>(sequenceId),
                     static_cast<INT32>(holder.m_lastZSLFrameNumber), offset);
        HOLDER_TRACE_PASSED(AeGated, sequenceId, AlreadyUsed);
        return true;
    }
    FramePeek metadata(holder.m_pMetadataTargetBufferManager, sequenceId);
    if (metadata.Handle() == nullptr)
    {
        HOLDER_TRACE_PASSED(AeGated, sequenceId, FetchFailed);
        return true;
    }
    ChiMetadata* pMetadata  = static_cast<ChiMetadata*>(metadata.Target(holder.m_metadataTargetId));
    UINT64       aeState    = 0;
    bool         hasAeState = false;
    if (pMetadata != nullptr)
    {
        if (collect)
        {
            GatherFrameData(holder, pMetadata, nullptr, slot, parameter);
        }
        hasAeState = ReadAeState(pMetadata, "AEStateForZSL", aeState);
        if (hasAeState)
        {
            CHX_LOG_CONFIG("pAeData: %u, offset: %d", static_cast<UINT32>(aeState), offset);
        }
    }

    // Decided while the peek still holds the frame: the metadata belongs to the held buffer.
    if (aeCheckArmed && hasAeState && !IsSettledAeState(aeState))
    {
        HOLDER_TRACE_PASSED(AeGated, sequenceId, AeNotSettled);
        return offset != -3;
    }
    aeCheckArmed = false;
    if (holder.NeedDropFrame(pMetadata) != 0)
    {
        CHX_LOG_CONFIG(" frameNumber %d is dropped", static_cast<INT32>(sequenceId));
        HOLDER_TRACE_PASSED(AeGated, sequenceId, ManualExposure);
        return true;
    }
    // A buffer without metadata leaves the manual-exposure filter nothing to refuse.
    HOLDER_TRACE_DECISION(HolderTrace::Walk::AeGated, sequenceId, true,
                          (pMetadata == nullptr) ? HolderTrace::Reason::TakenUnchecked : HolderTrace::Reason::Taken);
    info.offsets.push_back(offset);
    info.numZSLRequests--;
    return info.numZSLRequests != 0;
}
} // namespace

VOID RunAeGatedWalk(ChiTBMHolder& holder, FrameSelectRequestInfo& info, FrameSelectFrameParameter& parameter)
{
    HOLDER_TRACE_SECTION(AeGatedWalk, info.numZSLRequests);
    INT32 consumerCount = ListCount(info.consumerList);
    bool  collect       = CollectsFrameData();
    bool  aeCheckArmed  = true;
    for (INT32 offset = -1; offset >= -consumerCount; offset--)
    {
        if (info.numZSLRequests == 0)
        {
            return;
        }
        if (holder.m_pMetadataTargetBufferManager == nullptr)
        {
            continue;
        }
        if (!VisitAeGatedFrame(holder, info, parameter, offset, collect, aeCheckArmed))
        {
            return;
        }
    }
}
