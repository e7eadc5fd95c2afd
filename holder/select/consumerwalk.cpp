// ChiTBMHolder::SelectFromConsumer: the walk over the complete frames, newest first, that accepts
// intact, settled, automatic-exposure frames of the selection window.
#define CHX_LOG_FILE "chiselectzslframes"

#include "chi/chitbmname.h"
#include "common/cdkresultnames.h"
#include "common/chxlog.h"
#include "select/framegather.h"
#include "select/framepeek.h"
#include "tbmholder/chitbmholder.h"
#include "trace/holdertrace.h"

namespace
{
/// What the walk does after a frame.
enum class WalkStep
{
    Next,         ///< go on with the next older frame
    NextIfNeeded, ///< go on unless every frame wanted was found
    End,          ///< stop the walk
};

/// The slot's focus value for the log, 0 for a slot the lists do not have. Evaluated only when the
/// statement prints.
FLOAT FocusValueOf(const FrameSelectFrameParameter& parameter, INT32 slot)
{
    return HasSlot(parameter, slot) ? parameter.focusValue[static_cast<size_t>(slot)] : 0.0f;
}

/// The first candidate rule a frame fails, in the order the walk tests them; Taken when it passes them
/// all. A frame that is not pickable but has a nonzero status was fetched and reported corrupt; one
/// with status 0 (or not fetched at all) is not intact.
HolderTrace::Reason CandidateRuleFailed(bool enough, bool used, bool inWindow, bool pickable, UINT32 status)
{
    if (enough)
    {
        return HolderTrace::Reason::EnoughFrames;
    }
    if (used)
    {
        return HolderTrace::Reason::AlreadyUsed;
    }
    if (!inWindow)
    {
        return HolderTrace::Reason::OutsideWindow;
    }
    if (pickable && status != 0)
    {
        return HolderTrace::Reason::Taken;
    }
    return (status != 0) ? HolderTrace::Reason::Corrupt : HolderTrace::Reason::NotIntact;
}

/// One consumer walk. References the caller's records; lives for one SelectFromConsumer call.
class ConsumerWalk
{
public:
    ConsumerWalk(ChiTBMHolder& holder, FrameSelectRequestInfo& info, FrameSelectFrameParameter& parameter,
                 UINT64 lastShutter, UINT64 startTime, UINT64 endTime)
        : m_holder(holder), m_info(info), m_parameter(parameter), m_window(lastShutter, startTime, endTime),
          m_lastShutter(lastShutter), m_startTime(startTime), m_endTime(endTime),
          m_consumerCount(ListCount(info.consumerList)), m_collect(CollectsFrameData()),
          m_pImageTBM(SelectionImageTbm(holder)), m_imageKey(SelectionImageKey(holder))
    {
    }

    bool HasTbms() const { return m_pImageTBM != nullptr && m_holder.m_pMetadataTargetBufferManager != nullptr; }

    const SelectionWindow& Window() const { return m_window; }

    VOID Run()
    {
        for (INT32 offset = -1; offset >= -static_cast<INT32>(m_consumerCount); offset--)
        {
            WalkStep step = Visit(offset);
            if (step == WalkStep::End || (step == WalkStep::NextIfNeeded && m_info.numZSLRequests == 0))
            {
                return;
            }
        }
    }

private:
    /// Whether the image buffer may be picked: fetched, and not reported corrupt. `status` is the
    /// status word the TBM wrote, 0 when the frame could not be fetched.
    bool CanBePicked(UINT32 sequenceId, UINT32& status) const
    {
        status = 0;
        FramePeek image(m_pImageTBM, sequenceId);
        if (!image.Succeeded())
        {
            return false;
        }
        CDKResult query = m_pImageTBM->GetTargetStreamBufferStatus(image.Handle(), m_imageKey, &status);
        if (query == TargetStreamBufferStatusValid && status != 0)
        {
            CHX_LOG_WARN("dropping corrupt ZSL frame %d TBM %s", static_cast<INT32>(sequenceId),
                         GetTargetBufferManagerName(m_holder.m_pImageTargetBufferManager));
            return false;
        }
        return true;
    }

    WalkStep Visit(INT32 offset)
    {
        INT32  slot       = FrameSlot(m_consumerCount, offset);
        UINT32 sequenceId = m_info.consumerList[static_cast<size_t>(slot)];
        UINT32 status     = 0;
        bool   pickable   = CanBePicked(sequenceId, status);

        FramePeek metadata(m_holder.m_pMetadataTargetBufferManager, sequenceId);
        if (!metadata.Succeeded())
        {
            CHX_LOG_ERROR("Unable to get target buffer for frame %d, result=%s, hBuffer=%p",
                          static_cast<INT32>(sequenceId), CdkResultName(metadata.Result()), metadata.Handle());
            HOLDER_TRACE_PASSED(Consumer, sequenceId, FetchFailed);
            return WalkStep::Next;
        }
        ChiMetadata* pMetadata = static_cast<ChiMetadata*>(metadata.Target(m_holder.m_metadataTargetId));
        if (pMetadata == nullptr)
        {
            CHX_LOG_ERROR("Unable to get metadata buffer for frame %d", static_cast<INT32>(sequenceId));
            HOLDER_TRACE_PASSED(Consumer, sequenceId, NoMetadata);
            return WalkStep::NextIfNeeded;
        }
        const UINT64* pTimestamp = static_cast<const UINT64*>(pMetadata->GetTag(ChiTagSensorTimestamp, 0));
        if (pTimestamp == nullptr)
        {
            CHX_LOG_WARN("Unable to get timestamp for frame %d", static_cast<INT32>(sequenceId));
            HOLDER_TRACE_PASSED(Consumer, sequenceId, NoTimestamp);
            return WalkStep::NextIfNeeded;
        }
        UINT64 timestamp = *pTimestamp;
        CHX_LOG_INFO("numZSLRequests %d, frameNumber %d, m_lastZSLFrameNumber %d, tbmTargetStatus %d, "
                     "bufferCanBePicked %d, Timestamp %lu, Offset %d, lastShutter %lu, startTime %lu, endTime %lu",
                     static_cast<INT32>(m_info.numZSLRequests), static_cast<INT32>(sequenceId),
                     static_cast<INT32>(m_holder.m_lastZSLFrameNumber), static_cast<INT32>(status), pickable ? 1 : 0,
                     timestamp, offset, m_lastShutter, m_startTime, m_endTime);

        HolderTrace::Reason rule =
            CandidateRuleFailed(m_info.numZSLRequests == 0, sequenceId <= m_holder.m_lastZSLFrameNumber,
                                m_window.Contains(timestamp), pickable, status);
        if (rule != HolderTrace::Reason::Taken)
        {
            CHX_LOG_FULL("Timestamp %luOffset %d lastShutter %lu", timestamp, offset, m_lastShutter);
            HOLDER_TRACE_DECISION(HolderTrace::Walk::Consumer, sequenceId, false, rule);
            return WalkStep::NextIfNeeded;
        }
        return VisitCandidate(offset, sequenceId, pMetadata, timestamp);
    }

    /// Gathers the candidate's data, then applies the AE and manual-exposure rules. The caller's peek
    /// still holds the frame, so the metadata stays valid throughout.
    WalkStep VisitCandidate(INT32 offset, UINT32 sequenceId, ChiMetadata* pMetadata, UINT64 timestamp)
    {
        INT32 slot = FrameSlot(m_consumerCount, offset);
        if (!m_collect)
        {
            CHX_LOG_ERROR("EnableMFNRAnchorSelectionAlgorithmType not zero");
        }
        else
        {
            GatherFrameData(m_holder, pMetadata, &timestamp, slot, m_parameter);
            m_holder.DealFaceInfo(offset, sequenceId, pMetadata, m_info.consumerList, m_parameter.faceInfo,
                                  m_parameter.faceRolls, m_parameter.eulerAngles, m_parameter.orientation,
                                  m_parameter.bayerPattern);
        }
        UINT64 aeState    = 0;
        bool   hasAeState = ReadAeState(pMetadata, "AEState", aeState);
        if (hasAeState)
        {
            CHX_LOG_CONFIG("AEState pAeData: %u, offset: %d", static_cast<UINT32>(aeState), offset);
        }
        CHX_LOG_CONFIG("Matching offset found %d lastZSLFrame %d, focusValue %f, frameNumber %d", offset,
                       static_cast<INT32>(m_holder.m_lastZSLFrameNumber),
                       static_cast<DOUBLE>(FocusValueOf(m_parameter, slot)), static_cast<INT32>(sequenceId));

        if (m_aeCheckArmed && hasAeState && !IsSettledAeState(aeState))
        {
            // Until a frame is taken, an unsettled third-newest frame means AE is still moving: stop there.
            HOLDER_TRACE_PASSED(Consumer, sequenceId, AeNotSettled);
            return (offset == -3) ? WalkStep::End : WalkStep::Next;
        }
        m_aeCheckArmed = false;
        if (m_holder.NeedDropFrame(pMetadata) != 0)
        {
            CHX_LOG_CONFIG(" frameNumber %d is dropped", static_cast<INT32>(sequenceId));
            HOLDER_TRACE_PASSED(Consumer, sequenceId, ManualExposure);
            return WalkStep::Next;
        }
        HOLDER_TRACE_TAKEN(Consumer, sequenceId, Taken);
        m_info.offsets.push_back(offset);
        m_info.numZSLRequests--;
        return WalkStep::NextIfNeeded;
    }

    ChiTBMHolder&                 m_holder;
    FrameSelectRequestInfo&       m_info;
    FrameSelectFrameParameter&    m_parameter;
    const SelectionWindow         m_window;
    const UINT64                  m_lastShutter;
    const UINT64                  m_startTime;
    const UINT64                  m_endTime;
    const UINT8                   m_consumerCount; ///< the list length modulo 256, as every slot uses it
    const bool                    m_collect;
    CHITargetBufferManager* const m_pImageTBM; ///< the image TBM of the walk's sequence ids
    const UINT64                  m_imageKey;
    bool                          m_aeCheckArmed = true;
};
} // namespace

VOID ChiTBMHolder::SelectFromConsumer(FrameSelectRequestInfo& info, FrameSelectFrameParameter& parameter,
                                      UINT64 lastShutter, UINT64 startTime, UINT64 endTime)
{
    HOLDER_TRACE_SECTION(ConsumerWalk, info.numZSLRequests);
    ConsumerWalk walk(*this, info, parameter, lastShutter, startTime, endTime);
    if (!walk.HasTbms())
    {
        CHX_LOG_ERROR("Cannot find port data for provided settings port");
        return;
    }
    HOLDER_TRACE_NOTE(Window, walk.Window().After(), walk.Window().UpTo());
    walk.Run();
}
