// The holder's TBM pointers and stream keys: written by the manager, read by frame assembly, both under
// the holder lock, so that frames built on any thread see a consistent set while the graph re-announces.
#define CHX_LOG_FILE "chitbmholder"

#include "common/chxlog.h"
#include "common/scopedmutex.h"
#include "tbmholder/chitbmholder.h"

VOID ChiTBMHolder::SetImageTarget(CHITargetBufferManager* pTBM, ChiStream* pStream)
{
    ScopedMutex lock(m_pLock);
    m_pImageTargetBufferManager = pTBM;
    m_pImageStream              = pStream;
}

VOID ChiTBMHolder::SetSubImageTarget(CHITargetBufferManager* pTBM, ChiStream* pStream)
{
    ScopedMutex lock(m_pLock);
    m_pSubImageTargetBufferManager = pTBM;
    m_pSubImageStream              = pStream;
}

VOID ChiTBMHolder::SetMetadataTarget(CHITargetBufferManager* pTBM, UINT32 metadataTargetId)
{
    ScopedMutex lock(m_pLock);
    m_pMetadataTargetBufferManager = pTBM;
    m_metadataTargetId             = metadataTargetId;
}

VOID ChiTBMHolder::LetGoOfTbm(const CHITargetBufferManager* pTBM)
{
    if (pTBM == nullptr)
    {
        return;
    }
    ScopedMutex lock(m_pLock);
    if (m_pMetadataTargetBufferManager == pTBM)
    {
        CHX_LOG_INFO("clear metadata TBM %p", pTBM);
        m_pMetadataTargetBufferManager = nullptr;
    }
    // A TBM this holder took over is its own to destroy; any other is gone once its caller destroys it.
    if (m_pImageTargetBufferManager == pTBM && m_imageTBMDestroyFlag == 0)
    {
        CHX_LOG_INFO("holder %p lets go of image TBM %p", this, pTBM);
        m_pImageTargetBufferManager = nullptr;
    }
    if (m_pSubImageTargetBufferManager == pTBM && m_subImageTBMDestroyFlag == 0)
    {
        CHX_LOG_INFO("holder %p lets go of sub image TBM %p", this, pTBM);
        m_pSubImageTargetBufferManager = nullptr;
    }
}

ChiTBMHolder::FrameTargets ChiTBMHolder::TargetsForFrames() const
{
    ScopedMutex  lock(m_pLock);
    FrameTargets targets;
    targets.pImageTBM        = m_pImageTargetBufferManager;
    targets.pMetadataTBM     = m_pMetadataTargetBufferManager;
    targets.metadataTargetId = m_metadataTargetId;
    targets.pImageStream     = m_pImageStream;
    targets.pSubImageStream  = m_pSubImageStream;
    return targets;
}
