// The frame choice of a lookup by sensor timestamp: the wait for the target, the consumer window, the fill.
#pragma once

#include <vector>

#include "tbmholder/chitbmholder.h"

/// Chooses, for one FindBySensorTimestamp call, the run of frames of a holder's image TBM around the
/// frame with a sensor timestamp (the anchor). Frames are named by offsets: -1 is the newest complete
/// frame, -n the n-th newest, 0 the oldest frame still being produced. Lives for one call on the caller's
/// thread and takes no lock; every handle it takes to peek or to wait is given back before it returns.
/// Lists are cut to MaxListEntries entries (the newest complete frames, the oldest produced ones) so that
/// offsets held in 8 bits always name an entry.
class TimestampSearch
{
public:
    /// Longest list the search works on: list lengths are held as unsigned 8-bit counts.
    static constexpr UINT32 MaxListEntries = 255;

    /// Offset that means that no anchor has been found.
    static constexpr INT32 NoAnchorOffset = -1000;

    /// `holder` must have an image and a metadata TBM; `numBuffers` is at least 1.
    TimestampSearch(const ChiTBMHolder& holder, UINT64 targetTimestamp, UINT32 numBuffers, UINT32 timeout);

    /// Waits until the target frame is complete (or no wait can bring it), then chooses at most
    /// `numBuffers` frames; their sequence ids, oldest first. Empty when there is no frame to choose.
    std::vector<UINT32> ChooseFrames();

    /// Moves the anchor frame to the front of `sequenceIds` when the exact timestamp was seen.
    VOID PutAnchorFirst(std::vector<UINT32>& sequenceIds) const;

    TimestampSearch(const TimestampSearch&)            = delete;
    TimestampSearch& operator=(const TimestampSearch&) = delete;

private:
    VOID                WaitForTarget();
    VOID                FetchLists();
    bool                ExamineNewConsumerFrames(bool& allOlder);
    bool                MarkExamined(UINT32 sequenceId);
    bool                WaitForOldestProducer();
    bool                SlideConsumerWindow();
    VOID                FillForward();
    std::vector<UINT32> WindowSequenceIds();

    UINT32 ConsumerAt(INT32 offset) const;
    bool   PeekSensorTimestamp(UINT32 sequenceId, UINT64& timestamp) const;

    CHITargetBufferManager* const m_pImageTBM;
    CHITargetBufferManager* const m_pMetadataTBM;
    const UINT32                  m_metadataTargetId;
    UINT64                        m_target;
    const UINT32                  m_numBuffers;
    const UINT32                  m_timeout;

    std::vector<UINT32> m_examined; ///< sequence ids whose metadata the wait has read, ascending
    std::vector<UINT32> m_consumer; ///< complete frames, oldest first, of the last fetch
    std::vector<UINT32> m_producer; ///< frames being produced, oldest first, of the last fetch
    UINT8               m_consumerCount = 0;
    UINT8               m_producerCount = 0;
    std::vector<INT32>  m_window;           ///< chosen offsets
    UINT32              m_free         = 0; ///< slots of the window still open
    INT32               m_anchorOffset = NoAnchorOffset;
    UINT32              m_anchorFrame  = 0;
    bool                m_matched      = false; ///< a frame with exactly the target timestamp was seen
    bool                m_noExactMatch = false; ///< the wait ended without seeing the target
};
