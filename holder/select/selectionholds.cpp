// ChiTBMHolder's holds on the selected frames, their releases, the one-shot fetch for post-processing
// and the small accessors around the selection result.
#define CHX_LOG_FILE "chiselectzslframes"

#include "common/chxlog.h"
#include "select/framepeek.h"
#include "select/heldlists.h"
#include "tbmholder/chitbmholder.h"

// Appends one image hold per selected id, and for HDR one sub image hold as well, without clearing
// either list. HoldSelection notes both list sizes before the call and looks for null handles from
// there on, so new entries must stay at the end.
VOID ChiTBMHolder::HoldSelectedZslFrame(UINT8 captureExposureType)
{
    // The main image TBM whatever m_isSHDRMode says: post-processing wants the long frame first.
    bool hdr = captureExposureType == kHdrExposureType;
    for (UINT32 sequenceId : m_zslFinalList)
    {
        HoldListed(m_pImageTargetBufferManager, sequenceId, m_zslFinaLlistBufferHandle,
                   hdr ? "m_zslFinaLlistBufferHandle hold frame" : "m_zslFinalList hold frame", CHX_LOG_HERE);
        // Without HDR the sub image list gains nothing, so HoldSelection's null test has no sub
        // image entries to look at.
        if (hdr)
        {
            HoldListed(SubImageOrMain(*this), sequenceId, m_zslSubFinaLlistBufferHandle,
                       "m_zslSubFinaLlistBufferHandle hold frame", CHX_LOG_HERE);
        }
    }
}

// A null handle here does not end the selection: HoldSelection tests only the two image lists, but
// gives these holds back when an image hold fails.
VOID ChiTBMHolder::HoldSelectedZslFrameMetadata()
{
    for (UINT32 sequenceId : m_zslFinalList)
    {
        HoldListed(m_pMetadataTargetBufferManager, sequenceId, m_zslFinalListMetaBufferHandle,
                   "m_zslFinalList hold frameMetadata", CHX_LOG_HERE);
    }
}

// Releases whatever is listed, not only the latest selection: NoSelection leaves image handles
// listed for this call. It has no exposure type to go by, so it always handles both lists.
VOID ChiTBMHolder::ReleaseSelectedZslFrame()
{
    ReleaseListed(*this, &ChiTBMHolder::ReleaseTargetBuffer, m_zslFinaLlistBufferHandle, "m_zslFinalList release frame",
                  CHX_LOG_HERE);
    ReleaseListed(*this, &ChiTBMHolder::ReleaseTargetBuffer, m_zslSubFinaLlistBufferHandle,
                  "m_zslSubFinaLlistBufferHandle release frame", CHX_LOG_HERE);
}

// The exported TBMHolder_ReleaseSelectedZslFrame does not come here, so metadata holds need this
// call or ReleaseFrameAndMetadata.
VOID ChiTBMHolder::ReleaseSelectedZslFrameMetadata()
{
    ReleaseListed(*this, &ChiTBMHolder::ReleaseMetadataTargetBuffer, m_zslFinalListMetaBufferHandle,
                  "m_zslFinalList release frameMetadata", CHX_LOG_HERE);
}

// The range holds for a second selection are in other lists and stay held until
// ReleaseSelectSeqIdBuffer.
VOID ChiTBMHolder::ReleaseFrameAndMetadata()
{
    ReleaseSelectedZslFrameMetadata();
    ReleaseSelectedZslFrame();
}

// Takes holds that go into none of the holder's lists, so the list releases do not cover them: the
// caller owns them and gives them back, for instance through ReleaseBuffer. That takes one image
// handle a call, so an HDR pair needs a second call.
VOID ChiTBMHolder::GetSelectedZSLFramesForPostPP(UINT8 captureExposureType, INT32 seqId,
                                                 std::vector<CHITARGETBUFFERINFOHANDLE>& handles,
                                                 CHITARGETBUFFERINFOHANDLE& metaHandle, std::vector<UINT64>& keys,
                                                 UINT32& metadataTargetId)
{
    handles.clear();
    keys.clear();
    UINT32                    sequenceId = static_cast<UINT32>(seqId);
    CHITARGETBUFFERINFOHANDLE hImage     = HoldFrame(m_pImageTargetBufferManager, sequenceId);
    // Pushed without a null test, which keeps handles[i] and keys[i] paired: index 0 is the main
    // image, index 1 the HDR sub image.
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

// Each handle is tested on its own, so either one may be null, as when only an image is given
// back.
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
    // m_zslFinalList is reachable from outside the class, so a caller may pass that very list;
    // there is then nothing to copy.
    if (&frames != &m_zslFinalList)
    {
        frames = m_zslFinalList;
    }
    // Also 0 for an empty list, so only the size of frames tells whether anything is selected.
    return 0;
}

// RunAeGatedWalk takes only frames above this number, so a higher value narrows what the next such
// selection can find.
VOID ChiTBMHolder::SetLastZSLFrameinTBM(UINT32 frameNumber)
{
    m_lastZSLFrameNumber = frameNumber;
}
