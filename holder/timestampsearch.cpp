// The frame choice of a lookup by sensor timestamp: the wait for the target, the consumer window, the fill.
#define CHX_LOG_FILE "chitbmholder"

#include "timestampsearch.h"

#include <algorithm>
#include <cstring>

#include "chi/chimetadata.h"
#include "common/cdkresultnames.h"
#include "common/chxlog.h"
#include "trace/holdertrace.h"

namespace
{
/// The newest `limit` entries of an oldest-first list (the complete frames that offsets reach).
VOID KeepNewest(std::vector<UINT32>& list, UINT32 limit)
{
    if (list.size() > limit)
    {
        CHX_LOG_ERROR("Consumer list has %zu entries, only the newest %u are searched", list.size(), limit);
        list.erase(list.begin(), list.end() - limit);
    }
}

/// The oldest `limit` entries of an oldest-first list (the produced frames that offsets reach).
VOID KeepOldest(std::vector<UINT32>& list, UINT32 limit)
{
    if (list.size() > limit)
    {
        CHX_LOG_ERROR("Producer list has %zu entries, only the oldest %u are searched", list.size(), limit);
        list.resize(limit);
    }
}
} // namespace

TimestampSearch::TimestampSearch(const ChiTBMHolder& holder, UINT64 targetTimestamp, UINT32 numBuffers, UINT32 timeout)
    : m_pImageTBM(holder.m_pImageTargetBufferManager), m_pMetadataTBM(holder.m_pMetadataTargetBufferManager),
      m_metadataTargetId(holder.m_metadataTargetId), m_target(targetTimestamp), m_numBuffers(numBuffers),
      m_timeout(timeout)
{
}

std::vector<UINT32> TimestampSearch::ChooseFrames()
{
    WaitForTarget();
    bool windowFull = false;
    if (m_numBuffers <= m_consumerCount && m_consumerCount > 0)
    {
        windowFull = SlideConsumerWindow();
    }
    if (!windowFull)
    {
        FillForward();
    }
    HOLDER_TRACE_NOTE(LookupAnchor, m_matched ? 1 : 0, m_anchorFrame);
    HOLDER_TRACE_NOTE(LookupWindow, windowFull ? 0 : 1, m_window.size());
    return WindowSequenceIds();
}

VOID TimestampSearch::PutAnchorFirst(std::vector<UINT32>& sequenceIds) const
{
    if (!m_matched)
    {
        CHX_LOG_CONFIG("Didnot found anchor frame");
        return;
    }
    auto last = std::find(sequenceIds.rbegin(), sequenceIds.rend(), m_anchorFrame);
    if (last != sequenceIds.rend() && last != sequenceIds.rend() - 1)
    {
        std::iter_swap(last, sequenceIds.begin());
    }
}

VOID TimestampSearch::WaitForTarget()
{
    // Each pass reads only the frames completed since the last one: sensor timestamps grow frame by
    // frame, so every completed wait brings a newer frame into the consumer list.
    for (;;)
    {
        FetchLists();
        bool allOlder = true;
        bool matched  = ExamineNewConsumerFrames(allOlder);
        m_matched     = matched;
        // Decided on every pass, also when newer frames end the wait: a window must not slide towards
        // an anchor that no frame carries.
        m_noExactMatch = !matched;
        if (matched || !allOlder)
        {
            return;
        }
        if (m_producerCount == 0)
        {
            CHX_LOG_ERROR("Producer is empty");
            return;
        }
        if (!WaitForOldestProducer())
        {
            return;
        }
    }
}

VOID TimestampSearch::FetchLists()
{
    m_consumer = m_pImageTBM->GetAllSequenceId(SearchOptionConsumer, 1);
    m_producer = m_pImageTBM->GetAllSequenceId(SearchOptionProducer, 1);
    KeepNewest(m_consumer, MaxListEntries);
    KeepOldest(m_producer, MaxListEntries);
    m_consumerCount = static_cast<UINT8>(m_consumer.size());
    m_producerCount = static_cast<UINT8>(m_producer.size());
    // One test of the statements' group bit instead of one per entry of two lists of up to 255 entries.
    if (!CHX_LOG_TBM_ON(ChxLogLevelCoreCfg))
    {
        return;
    }
    for (UINT32 sequenceId : m_consumer)
    {
        CHX_LOG_CONFIG("Current Consumer list %d", sequenceId);
    }
    for (UINT32 sequenceId : m_producer)
    {
        CHX_LOG_CONFIG("Current Producer list %d", sequenceId);
    }
}

bool TimestampSearch::MarkExamined(UINT32 sequenceId)
{
    // A flat sorted list: one block for the whole search instead of one tree node per frame read.
    auto place = std::lower_bound(m_examined.begin(), m_examined.end(), sequenceId);
    if (place != m_examined.end() && *place == sequenceId)
    {
        return false;
    }
    m_examined.insert(place, sequenceId);
    return true;
}

bool TimestampSearch::ExamineNewConsumerFrames(bool& allOlder)
{
    bool matched = false;
    m_examined.reserve(m_examined.size() + m_consumerCount);
    for (INT32 offset = -1; offset >= -static_cast<INT32>(m_consumerCount); offset--)
    {
        UINT32 sequenceId = ConsumerAt(offset);
        if (!MarkExamined(sequenceId))
        {
            break;
        }
        UINT64 timestamp = 0;
        if (!PeekSensorTimestamp(sequenceId, timestamp))
        {
            continue;
        }
        matched  = matched || (timestamp == m_target);
        allOlder = allOlder && (timestamp <= m_target);
        CHX_LOG_CONFIG("Consumer Sensor Timestamp %lu, anchorOffset %d", timestamp, m_anchorOffset);
    }
    return matched;
}

bool TimestampSearch::WaitForOldestProducer()
{
    UINT32 sequenceId = m_producer.front();
    CHX_LOG_CONFIG("Waiting frame %d into consumer...", sequenceId);
    CHITARGETBUFFERINFOHANDLE hBuffer = nullptr;
    CDKResult                 result  = CDKResultEFailed;
    {
        HOLDER_TRACE_SECTION(LookupWait, sequenceId);
        result = m_pImageTBM->GetTargetBuffers(sequenceId, 1, &hBuffer, 1, nullptr, 0, TargetBufferPeek, m_timeout);
    }
    if (result != CDKResultSuccess || hBuffer == nullptr)
    {
        CHX_LOG_ERROR("GetTargetBuffers %d failed", sequenceId);
        m_noExactMatch = true;
        return false;
    }
    CHX_LOG_CONFIG("Waiting frame %d into consumer done.", sequenceId);
    m_pImageTBM->ReleaseTargetBuffer(hBuffer);
    return true;
}

bool TimestampSearch::SlideConsumerWindow()
{
    // The window keeps the numBuffers newest frames when the anchor is among them, and otherwise
    // slides back until its oldest frame is the anchor; without an exact match the first full window wins.
    m_free = m_numBuffers;
    m_window.clear();
    m_window.reserve(std::min<size_t>(m_numBuffers, m_consumerCount) + 1);
    for (INT32 offset = -1; offset >= -static_cast<INT32>(m_consumerCount); offset--)
    {
        UINT32 sequenceId = ConsumerAt(offset);
        UINT64 timestamp  = 0;
        if (!PeekSensorTimestamp(sequenceId, timestamp))
        {
            continue;
        }
        if (m_target == 0)
        {
            CHX_LOG_CONFIG("sensorTimestamp is 0, get first consumer buffer");
            m_target = timestamp;
        }
        if (timestamp == m_target)
        {
            m_anchorOffset = offset;
            m_anchorFrame  = sequenceId;
        }
        if (m_free > 0)
        {
            m_free--;
        }
        else
        {
            m_window.erase(m_window.begin());
        }
        m_window.push_back(offset);
        CHX_LOG_CONFIG("Consumer Sensor Timestamp %lu, anchorOffset %d, anchorFrameNumber %d", timestamp,
                       m_anchorOffset, m_anchorFrame);
        if (m_free == 0 && (m_anchorOffset != NoAnchorOffset || m_noExactMatch))
        {
            CHX_LOG_CONFIG("Got enough buffer anchorOffset %d", m_anchorOffset);
            return true;
        }
    }
    return m_free == 0;
}

VOID TimestampSearch::FillForward()
{
    // Every slot reopens with the window: the fill starts again from the oldest complete frame.
    m_window.clear();
    m_window.reserve(std::min<size_t>(m_numBuffers, static_cast<size_t>(m_consumerCount) + m_producerCount));
    m_free           = m_numBuffers;
    INT32 offset     = -static_cast<INT32>(m_consumerCount);
    INT32 stepsCount = static_cast<INT32>(m_consumerCount) + static_cast<INT32>(m_producerCount);
    for (INT32 step = 0; step < stepsCount && m_free > 0; step++, offset++)
    {
        if (offset < 0)
        {
            UINT32 sequenceId = ConsumerAt(offset);
            UINT64 timestamp  = 0;
            if (!PeekSensorTimestamp(sequenceId, timestamp))
            {
                continue;
            }
            if (timestamp == m_target)
            {
                m_matched      = true;
                m_anchorOffset = offset;
                m_anchorFrame  = sequenceId;
            }
            CHX_LOG_CONFIG("Consumer ts %lu, cur %u, anchor %u", timestamp, sequenceId, m_anchorFrame);
        }
        else
        {
            CHX_LOG_INFO("Matching offset found %d anchorOffset %d", offset, m_anchorOffset);
        }
        // A produced frame takes a slot too: the caller sized its arrays for numBuffers frames.
        m_window.push_back(offset);
        m_free--;
    }
}

std::vector<UINT32> TimestampSearch::WindowSequenceIds()
{
    std::sort(m_window.begin(), m_window.end());
    std::vector<UINT32> sequenceIds;
    sequenceIds.reserve(m_window.size());
    for (INT32 offset : m_window)
    {
        CHX_LOG_CONFIG("offset %d, consumer %d, producer %d", offset, m_consumerCount, m_producerCount);
        if (offset >= 0 && offset >= static_cast<INT32>(m_producerCount))
        {
            continue;
        }
        UINT32 sequenceId = (offset >= 0) ? m_producer[static_cast<SIZE_T>(offset)] : ConsumerAt(offset);
        CHX_LOG_CONFIG("Pushing element to ZSL Queue %d", sequenceId);
        sequenceIds.push_back(sequenceId);
    }
    return sequenceIds;
}

UINT32 TimestampSearch::ConsumerAt(INT32 offset) const
{
    // Offsets come from -1 .. -m_consumerCount, and the list holds exactly m_consumerCount entries.
    return m_consumer[static_cast<SIZE_T>(static_cast<INT32>(m_consumerCount) + offset)];
}

bool TimestampSearch::PeekSensorTimestamp(UINT32 sequenceId, UINT64& timestamp) const
{
    CHITARGETBUFFERINFOHANDLE hBuffer = nullptr;
    CDKResult                 result =
        m_pMetadataTBM->GetTargetBuffers(sequenceId, 1, &hBuffer, 1, nullptr, 0, TargetBufferPeek, m_timeout);
    if (result != CDKResultSuccess || hBuffer == nullptr)
    {
        CHX_LOG_ERROR("Unable to get target buffer for frame %d, result=%s, hBuffer=%p", sequenceId,
                      CdkResultName(result), hBuffer);
        return false;
    }
    const ChiMetadata* pMetadata =
        static_cast<const ChiMetadata*>(m_pMetadataTBM->GetTarget(hBuffer, m_metadataTargetId));
    if (pMetadata == nullptr)
    {
        CHX_LOG_ERROR("Unable to get metadata buffer for frame %d", sequenceId);
        m_pMetadataTBM->ReleaseTargetBuffer(hBuffer);
        return false;
    }
    const VOID* pValue = pMetadata->GetTag(ChiTagSensorTimestamp, 0);
    if (pValue != nullptr)
    {
        std::memcpy(&timestamp, pValue, sizeof(timestamp));
    }
    m_pMetadataTBM->ReleaseTargetBuffer(hBuffer);
    return pValue != nullptr;
}
