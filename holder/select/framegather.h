// What the three selection walks share: the per-frame data they gather, the AE state tags and the
// selection window.
#pragma once

#include "chi/chimetadata.h"
#include "select/zslselectrecords.h"
#include "tbmholder/chitbmholder.h"

/// Section of the phone's capture tags that the walks read.
static const CHAR SelectCaptureSection[] = "com.tavorin.capture.metadata";

/// The image TBM whose sequence ids a selection walks: the sub image TBM in staggered-HDR mode.
inline CHITargetBufferManager* SelectionImageTbm(const ChiTBMHolder& holder)
{
    return (holder.m_isSHDRMode == 1) ? holder.m_pSubImageTargetBufferManager : holder.m_pImageTargetBufferManager;
}

/// The target key of SelectionImageTbm's stream buffers.
inline UINT64 SelectionImageKey(const ChiTBMHolder& holder)
{
    return reinterpret_cast<UINT64>((holder.m_isSHDRMode == 1) ? holder.m_pSubImageStream : holder.m_pImageStream);
}

/// True when the platform asks for per-frame data and best-shot ordering
/// (EnableMFNRAnchorSelectionAlgorithmType 0).
bool CollectsFrameData();

/// Fills `slot` of the timing and motion lists from the frame's metadata, in this order: gyro and OIS
/// samples, focus value, sensor timestamp (`*pSensorTimestamp` when given, else read), exposure time,
/// rolling-shutter skew and QTimer time. A slot outside the lists is refused with an ERROR line.
/// Opens one sensor connection per sensor; selection thread.
VOID GatherFrameData(const ChiTBMHolder& holder, ChiMetadata* pMetadata, const UINT64* pSensorTimestamp, INT32 slot,
                     FrameSelectFrameParameter& parameter);

/// True when `slot` names a slot of every list of `parameter`.
bool HasSlot(const FrameSelectFrameParameter& parameter, INT32 slot);

/// The uint64 AE state tag `pTagName` of the capture section; false when absent or without metadata.
bool ReadAeState(const ChiMetadata* pMetadata, const CHAR* pTagName, UINT64& state);

/// AE states 2 and 3 count as settled.
inline bool IsSettledAeState(UINT64 state)
{
    return state == 2 || state == 3;
}

/// The frames a consumer walk may take, by sensor timestamp: (lastShutter - endTime, lastShutter -
/// startTime]. A far bound beyond lastShutter saturates at 0; a near bound beyond it admits nothing.
class SelectionWindow
{
public:
    SelectionWindow(UINT64 lastShutter, UINT64 startTime, UINT64 endTime)
        : m_after((endTime >= lastShutter) ? 0 : lastShutter - endTime),
          m_upTo((startTime > lastShutter) ? 0 : lastShutter - startTime), m_empty(startTime > lastShutter)
    {
    }

    bool Contains(UINT64 timestamp) const { return !m_empty && timestamp > m_after && timestamp <= m_upTo; }

    UINT64 After() const { return m_after; } ///< exclusive
    UINT64 UpTo() const { return m_upTo; }   ///< inclusive; 0 for a window that holds nothing

private:
    UINT64 m_after; ///< exclusive
    UINT64 m_upTo;  ///< inclusive
    bool   m_empty;
};
