// The end of a successful selection: the result in the holder, the request's outputs and the DUV
// publications.
#define CHX_LOG_FILE "chiselectzslframes"

#include <string>

#include "common/chxlog.h"
#include "duv/duv.h"
#include "select/framegather.h"
#include "select/framepeek.h"
#include "select/selectionsteps.h"

// The sign of the offset picks the list, and 0 belongs to the producer side. sequenceId is left
// untouched when the answer is false.
bool ResolveOffset(const FrameSelectRequestInfo& info, INT32 offset, UINT32& sequenceId)
{
    if (offset < 0)
    {
        // Signed 64-bit arithmetic lets the sum fall below zero instead of wrapping. With 5
        // consumer frames, -1 gives index 4, the newest, -5 gives index 0, and -6 gives -1, which
        // names no frame.
        INT64 index = static_cast<INT64>(info.consumerList.size()) + offset;
        if (index < 0)
        {
            return false;
        }
        sequenceId = info.consumerList[static_cast<size_t>(index)];
        return true;
    }
    if (static_cast<size_t>(offset) >= info.producerList.size())
    {
        return false;
    }
    sequenceId = info.producerList[static_cast<size_t>(offset)];
    return true;
}

namespace
{
/// The sensor timestamp of the first selected frame: its slot's, or, when no walk gathered it (the
/// platform orders the frames itself), the complete frame's own. A producer frame taken on trust has
/// none to read without waiting, and reports 0.
UINT64 SelectedSensorTimestamp(ChiTBMHolder& holder, const FrameSelectFrameParameter& parameter, INT32 firstOffset,
                               INT32 firstSlot)
{
    // HasSlot comes first because it guards the index into sensorTimestamp.
    UINT64 timestamp = HasSlot(parameter, firstSlot) ? parameter.sensorTimestamp[static_cast<size_t>(firstSlot)] : 0;
    if (timestamp != 0 || firstOffset >= 0)
    {
        return timestamp;
    }
    // front() needs a non-empty list; PublishSelection returns before the report when no offset
    // was resolved.
    FramePeek metadata(holder.m_pMetadataTargetBufferManager, holder.m_zslFinalList.front());
    return holder.GetSensorTimestamp(static_cast<ChiMetadata*>(metadata.Target(holder.m_metadataTargetId)));
}

// Without a DUV service nothing is published and the selection goes on. The size is a by-value
// parameter because PublishData wants an address, which a sizeof constant does not have.
VOID Publish(DUV::DUVService* pDuv, UINT32 key, UINT16 size, const VOID* pData)
{
    if (pDuv != nullptr)
    {
        pDuv->PublishData(key, &size, pData);
    }
}

/// Step of the report: every id to DUV, the request's outputs, the selection text, the motion records.
VOID ReportSelection(ChiTBMHolder& holder, const FrameSelectFrameParameter& parameter, INT32 firstOffset,
                     INT32 firstSlot, ZSLSelectRequest& request)
{
    DUV::DUVService* pDuv = DUV::GetDUVInstance();
    // The id text is built only for a statement that prints it.
    bool        listed = CHX_LOG_TBM_ON(ChxLogLevelCoreCfg);
    std::string text;
    for (const UINT32& sequenceId : holder.m_zslFinalList)
    {
        Publish(pDuv, DUV::PublishKeySelectedFrame, sizeof(UINT32), &sequenceId);
        if (listed)
        {
            text += std::to_string(sequenceId) + ",";
        }
    }
    INT32  firstId                  = static_cast<INT32>(holder.m_zslFinalList.front());
    UINT64 timestamp                = SelectedSensorTimestamp(holder, parameter, firstOffset, firstSlot);
    request.selectedFrameNumber     = firstId;
    request.selectedSensorTimestamp = timestamp;
    CHX_LOG_INFO("m_zslFinalList frame %d ( offset[0] = %d, sensorTimestamp %lu), m_lastZSLFrameNumber %d", firstId,
                 firstOffset, timestamp, static_cast<INT32>(holder.m_lastZSLFrameNumber));
    if (listed)
    {
        // The first id closes the text a second time: ids 7, 8 and 9 print as "7,8,9,7".
        text += std::to_string(firstId);
        CHX_LOG_CONFIG("selectZSLFrameList : %s", text.c_str());
    }

    // Both motion records go out at full size whatever their frameCount, after the ids and before
    // the end key, which comes last.
    Publish(pDuv, DUV::PublishKeyGyroData, sizeof(DUV::FrameGyroData), holder.m_pFrameGyroData.get());
    Publish(pDuv, DUV::PublishKeyOisData, sizeof(DUV::FrameOisData), holder.m_pFrameOisData.get());
    Publish(pDuv, DUV::PublishKeySelectionEnd, sizeof(UINT64), nullptr);
}
} // namespace

// Runs after the offsets are ordered and cut to size, because their order becomes that of
// m_zslFinalList, and before HoldSelection, which holds exactly the ids listed here. On false,
// SelectZSLFrames goes through NoSelection, which sets the request's outputs to "no frame".
bool PublishSelection(ChiTBMHolder& holder, const FrameSelectRequestInfo& info, FrameSelectFrameParameter& parameter,
                      ZSLSelectRequest& request)
{
    holder.m_zslFinalList.clear();
    holder.m_zslFinalList.reserve(info.offsets.size());
    // Offsets kept from an earlier selection would not fit the new list, so the second-select
    // record starts empty.
    holder.m_infoForSecondSelect = InfoForSecondSelectFrame{};
    if (holder.m_pFrameGyroData != nullptr && holder.m_pFrameOisData != nullptr)
    {
        holder.m_pFrameGyroData->frameCount = 0;
        holder.m_pFrameOisData->frameCount  = 0;
    }
    UINT8 consumerCount = ListCount(info.consumerList);
    bool  haveFirst     = false;
    INT32 firstOffset   = 0;
    for (INT32 offset : info.offsets)
    {
        UINT32 sequenceId = 0;
        if (!ResolveOffset(info, offset, sequenceId))
        {
            CHX_LOG_ERROR("offset %d names none of the %zu consumer and %zu producer frames, not selected", offset,
                          info.consumerList.size(), info.producerList.size());
            // One bad offset does not end the selection; the others are still published, so
            // m_zslFinalList may be shorter than info.offsets.
            continue;
        }
        // The first offset that resolves, not simply offsets.front(), so that it matches
        // m_zslFinalList.front(). With 4 consumer frames and offsets -5 and -2, -5 is skipped and
        // firstOffset is -2. A separate flag is needed because 0 is itself a valid offset.
        if (!haveFirst)
        {
            haveFirst   = true;
            firstOffset = offset;
        }
        holder.m_zslFinalList.push_back(sequenceId);
        holder.SetOisAndGyro(sequenceId, consumerCount, offset, parameter);
        CHX_LOG_CONFIG("Pushing element to ZSL Queue %d", static_cast<INT32>(sequenceId));
    }
    if (!haveFirst)
    {
        return false;
    }
    ReportSelection(holder, parameter, firstOffset, FrameSlot(consumerCount, firstOffset), request);
    return true;
}
