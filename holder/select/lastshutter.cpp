// ChiTBMHolder::GetLastShutterTs: the QTimer time of the newest complete frame, the anchor of the
// selection window.
#define CHX_LOG_FILE "chiselectzslframes"

#include "common/chxlog.h"
#include "select/framepeek.h"
#include "tbmholder/chitbmholder.h"

// Peeks at the last list entry and returns its QTimer tag unscaled, or 0 on any failure. A
// SelectionWindow anchored at 0 admits no frame.
UINT64 ChiTBMHolder::GetLastShutterTs(const std::vector<UINT32>& consumerList)
{
    if (consumerList.empty())
    {
        return 0;
    }
    FramePeek newest(m_pMetadataTargetBufferManager, consumerList.back());
    if (newest.Handle() == nullptr)
    {
        return 0;
    }
    const ChiMetadata* pMetadata = static_cast<const ChiMetadata*>(newest.Target(m_metadataTargetId));
    if (pMetadata == nullptr)
    {
        return 0;
    }
    const UINT64* pTimestamp = static_cast<const UINT64*>(pMetadata->GetTag("org.quic.camera.qtimer", "timestamp", 0));
    if (pTimestamp == nullptr)
    {
        CHX_LOG_WARN("get QTimer timestamp tag failed");
        return 0;
    }
    CHX_LOG_INFO(" QTimer timestamp = %lu", *pTimestamp);
    // The value is copied out before the destructor of newest releases the frame that pTimestamp
    // points into.
    return *pTimestamp;
}
