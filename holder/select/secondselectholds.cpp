// ChiTBMHolder's range hold for a second selection: holding every id of a range, testing whether the
// held set is still usable, releasing it, and the caller's second-select record.
#define CHX_LOG_FILE "chiselectzslframes"

#include <algorithm>

#include "common/chxlog.h"
#include "select/framepeek.h"
#include "select/heldlists.h"
#include "tbmholder/chitbmholder.h"

namespace
{
/// A missing TBM holds no id.
bool IdExists(CHITargetBufferManager* pTBM, UINT32 sequenceId)
{
    return pTBM != nullptr && pTBM->CheckSequenceIdExists(sequenceId) != 0;
}
} // namespace

VOID ChiTBMHolder::HoldSelectSeqIdBuffer(UINT8 captureExposureType, INT32 first, INT32 last)
{
    // A 64-bit counter: a range that ends at INT32_MAX must end, not wrap.
    for (INT64 id = first; id <= last; id++)
    {
        UINT32 sequenceId = static_cast<UINT32>(id);
        HoldListed(m_pImageTargetBufferManager, sequenceId, m_zslHoldSelectBufferHandle,
                   "m_zslHoldSelectBufferHandle hold frame", CHX_LOG_HERE);
        if (captureExposureType == kHdrExposureType)
        {
            HoldListed(SubImageOrMain(*this), sequenceId, m_zslHoldSelectBufferHandle,
                       "m_zslHoldSelectBufferHandle hold frame", CHX_LOG_HERE);
        }
        HoldListed(m_pMetadataTargetBufferManager, sequenceId, m_zslHoldSelectMetaBufferHandle,
                   "m_zslHoldSelectMetaBufferHandle hold frameMetadata", CHX_LOG_HERE);
    }
}

VOID ChiTBMHolder::ReleaseSelectSeqIdBuffer()
{
    ReleaseListed(*this, &ChiTBMHolder::ReleaseTargetBuffer, m_zslHoldSelectBufferHandle, "release frame",
                  CHX_LOG_HERE);
    ReleaseListed(*this, &ChiTBMHolder::ReleaseMetadataTargetBuffer, m_zslHoldSelectMetaBufferHandle,
                  "release frameMetadata", CHX_LOG_HERE);
}

INT ChiTBMHolder::CheckHoldSeqIdExists(INT32 first, INT32 last, UINT8 captureExposureType)
{
    for (INT64 id = first; id <= last; id++)
    {
        UINT32 sequenceId = static_cast<UINT32>(id);
        bool   present =
            IdExists(m_pImageTargetBufferManager, sequenceId) &&
            (captureExposureType != kHdrExposureType || IdExists(m_pSubImageTargetBufferManager, sequenceId)) &&
            IdExists(m_pMetadataTargetBufferManager, sequenceId);
        if (!present)
        {
            ReleaseSelectSeqIdBuffer();
            return 0;
        }
    }
    return 1;
}

INT ChiTBMHolder::IsHoldBuffersForSecondSelect(const UINT8& required)
{
    // Only handles that came count: a null entry (a TBM that was missing or a fetch that failed) holds
    // no frame, and a range reported usable must really be held.
    size_t held =
        static_cast<size_t>(std::count_if(m_zslHoldSelectBufferHandle.begin(), m_zslHoldSelectBufferHandle.end(),
                                          [](CHITARGETBUFFERINFOHANDLE handle) { return handle != nullptr; }));
    if (held == 0 || required > held)
    {
        ReleaseSelectSeqIdBuffer();
        return 0;
    }
    return 1;
}

VOID ChiTBMHolder::SetInfoForSecondSelectFrame(INT32 startOffset, INT32 endOffset, INT32 anchorOffset,
                                               UINT32 frameNumber)
{
    m_infoForSecondSelect.startOffset  = startOffset;
    m_infoForSecondSelect.endOffset    = endOffset;
    m_infoForSecondSelect.anchorOffset = anchorOffset;
    m_infoForSecondSelect.frameNumber  = frameNumber;
}

VOID ChiTBMHolder::GetInfoForSecondSelectFrame(InfoForSecondSelectFrame& info)
{
    info = m_infoForSecondSelect;
}
