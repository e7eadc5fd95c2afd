// ChiTBMHolder's holds on the selected frames, their releases, the one-shot fetch for post-processing
// and the small accessors around the selection result.
#define CHX_LOG_FILE "chiselectzslframes"

#include "common/chxlog.h"
#include "select/framepeek.h"
#include "tbmholder/chitbmholder.h"

namespace
{
/// Capture exposure type of HDR captures, whose frames come as a main and a sub image.
const UINT8 kHdrExposureType = 4;

/// The sub image TBM, or the main one when the camera has none.
CHITargetBufferManager* SubImageOrMain(const ChiTBMHolder& holder)
{
    return (holder.m_pSubImageTargetBufferManager != nullptr) ? holder.m_pSubImageTargetBufferManager
                                                              : holder.m_pImageTargetBufferManager;
}
} // namespace

VOID ChiTBMHolder::HoldSelectedZslFrame(UINT8 captureExposureType)
{
    // The main image TBM whatever m_isSHDRMode says: post-processing wants the long frame first.
    for (UINT32 sequenceId : m_zslFinalList)
    {
        CHITARGETBUFFERINFOHANDLE hImage = HoldFrame(m_pImageTargetBufferManager, sequenceId);
        m_zslFinaLlistBufferHandle.push_back(hImage);
        if (captureExposureType != kHdrExposureType)
        {
            CHX_LOG_INFO("m_zslFinalList hold frame HANDLE: %p", hImage);
            continue;
        }
        CHX_LOG_INFO("m_zslFinaLlistBufferHandle hold frame HANDLE: %p", hImage);
        CHITARGETBUFFERINFOHANDLE hSubImage = HoldFrame(SubImageOrMain(*this), sequenceId);
        m_zslSubFinaLlistBufferHandle.push_back(hSubImage);
        CHX_LOG_INFO("m_zslSubFinaLlistBufferHandle hold frame HANDLE: %p", hSubImage);
    }
}

VOID ChiTBMHolder::HoldSelectedZslFrameMetadata()
{
    for (UINT32 sequenceId : m_zslFinalList)
    {
        CHITARGETBUFFERINFOHANDLE hMetadata = HoldFrame(m_pMetadataTargetBufferManager, sequenceId);
        m_zslFinalListMetaBufferHandle.push_back(hMetadata);
        CHX_LOG_INFO("m_zslFinalList hold frameMetadata HANDLE: %p", hMetadata);
    }
}

VOID ChiTBMHolder::ReleaseSelectedZslFrame()
{
    for (CHITARGETBUFFERINFOHANDLE hImage : m_zslFinaLlistBufferHandle)
    {
        CHX_LOG_INFO("m_zslFinalList release frame HANDLE: %p", hImage);
        ReleaseTargetBuffer(hImage);
    }
    m_zslFinaLlistBufferHandle.clear();
    for (CHITARGETBUFFERINFOHANDLE hSubImage : m_zslSubFinaLlistBufferHandle)
    {
        CHX_LOG_INFO("m_zslSubFinaLlistBufferHandle release frame HANDLE: %p", hSubImage);
        ReleaseTargetBuffer(hSubImage);
    }
    m_zslSubFinaLlistBufferHandle.clear();
}

VOID ChiTBMHolder::ReleaseSelectedZslFrameMetadata()
{
    for (CHITARGETBUFFERINFOHANDLE hMetadata : m_zslFinalListMetaBufferHandle)
    {
        CHX_LOG_INFO("m_zslFinalList release frameMetadata HANDLE: %p", hMetadata);
        ReleaseMetadataTargetBuffer(hMetadata);
    }
    m_zslFinalListMetaBufferHandle.clear();
}

VOID ChiTBMHolder::ReleaseFrameAndMetadata()
{
    ReleaseSelectedZslFrameMetadata();
    ReleaseSelectedZslFrame();
}

VOID ChiTBMHolder::GetSelectedZSLFramesForPostPP(UINT8 captureExposureType, INT32 seqId,
                                                 std::vector<CHITARGETBUFFERINFOHANDLE>& handles,
                                                 CHITARGETBUFFERINFOHANDLE& metaHandle, std::vector<UINT64>& keys,
                                                 UINT32& metadataTargetId)
{
    handles.clear();
    keys.clear();
    UINT32                    sequenceId = static_cast<UINT32>(seqId);
    CHITARGETBUFFERINFOHANDLE hImage     = HoldFrame(m_pImageTargetBufferManager, sequenceId);
    handles.push_back(hImage);
    keys.push_back(reinterpret_cast<UINT64>(m_pImageStream));
    if (captureExposureType == kHdrExposureType)
    {
        CHX_LOG_INFO("get bufferhandle %p", hImage);
        CHITARGETBUFFERINFOHANDLE hSubImage = HoldFrame(SubImageOrMain(*this), sequenceId);
        handles.push_back(hSubImage);
        keys.push_back(reinterpret_cast<UINT64>(m_pSubImageStream));
        CHX_LOG_INFO("get sub bufferhandle %p", hSubImage);
    }
    else
    {
        CHX_LOG_INFO("seqid: %d, get bufferhandle %p", seqId, hImage);
    }

    metadataTargetId = m_metadataTargetId;
    if (m_pMetadataTargetBufferManager != nullptr)
    {
        metaHandle = HoldFrame(m_pMetadataTargetBufferManager, sequenceId);
    }
    CHX_LOG_INFO("seqid: %d, metaHandles get HANDLE: %p", seqId, metaHandle);
}

VOID ChiTBMHolder::ReleaseBuffer(CHITARGETBUFFERINFOHANDLE imageHandle, CHITARGETBUFFERINFOHANDLE metaHandle)
{
    CHX_LOG_INFO("release frameimgdata HANDLE: %p metahandle: %p", imageHandle, metaHandle);
    if (imageHandle != nullptr)
    {
        ReleaseTargetBuffer(imageHandle);
    }
    if (metaHandle != nullptr)
    {
        ReleaseMetadataTargetBuffer(metaHandle);
    }
}

INT ChiTBMHolder::GetSelectedZSLFrames(std::vector<UINT32>& frames)
{
    if (&frames != &m_zslFinalList)
    {
        frames = m_zslFinalList;
    }
    return 0;
}

VOID ChiTBMHolder::SetLastZSLFrameinTBM(UINT32 frameNumber)
{
    m_lastZSLFrameNumber = frameNumber;
}
