// OIS samples of a frame and attachBuffers, which copies a frame's properties onto another.
#include <algorithm>
#include <cstring>

#include "frame/frameimpl.h"
#include "frame/framelog.h"
#include "os/boundedmemory.h"

namespace VxCamera
{
namespace
{
// The parts of an input sample that a frame keeps: bytes 0-7 and 16-31.
const size_t OisKeptHeadBytes  = 8;
const size_t OisKeptBodyOffset = 16;
// Together with the head this leaves out bytes 8 to 15 of a sample.
const size_t OisKeptBodyBytes  = 16;
} // namespace

// Allocates the block on first use, and call_once makes concurrent first calls share one
// allocation. The trailing () zeroes the records, so a frame without samples reads as zeros.
FrameOisRecord* FrameImpl::OisRecords()
{
    std::call_once(m_oisRecordsMade, [this]() { m_oisRecords.reset(new FrameOisRecord[FrameMaxOisRecords]()); });
    return m_oisRecords.get();
}

// Null data or a count of 0 or less changes nothing: samples stored earlier and their count
// remain.
VOID FrameImpl::SetOISData(VOID* pData, INT count)
{
    if (pData == nullptr || count <= 0)
    {
        VEV_FRAME_LOGI("%s : no input ois data", __func__);
        return;
    }
    // Limits the count to the block's capacity, so surplus input samples are dropped from the end.
    m_oisRecordCount         = std::min(count, static_cast<INT>(FrameMaxOisRecords));
    FrameOisRecord* pRecords = OisRecords();
    // Clears the full block, so that a shorter set leaves no old samples behind it and the bytes
    // not copied below read as zero.
    if (memset_s(pRecords, FrameOisBytes, 0, FrameOisBytes) != 0)
    {
        VEV_FRAME_LOGE("%s : memset failed", __func__);
    }
    const FrameOisRecord* pInput = static_cast<const FrameOisRecord*>(pData);
    for (INT index = 0; index < m_oisRecordCount; index++)
    {
        std::memcpy(pRecords[index].bytes, pInput[index].bytes, OisKeptHeadBytes);
        std::memcpy(pRecords[index].bytes + OisKeptBodyOffset, pInput[index].bytes + OisKeptBodyOffset,
                    OisKeptBodyBytes);
    }
}

// Gives out the frame's own storage, not a copy, and a later SetOISData overwrites it. The pointer
// is set even when there are no samples, so rCount decides how many entries count.
VOID FrameImpl::GetOISData(VOID** ppData, INT& rCount)
{
    if (ppData == nullptr)
    {
        rCount = 0;
        return;
    }
    *ppData = OisRecords();
    rCount  = m_oisRecordCount;
}

// Copies in three steps: identity first without the lock, then capture and result properties while
// this frame's custom buffer lock is held. The image buffer list itself is not copied. Without
// copyOis, this frame keeps its own samples and count.
VOID FrameImpl::attachBuffers(vx::VxaIppFrame* pOther, bool copyOis)
{
    // Only a FrameImpl carries the fields copied here; anything else is refused like a null frame.
    FrameImpl* pSource = dynamic_cast<FrameImpl*>(pOther);
    if (pSource == nullptr)
    {
        VEV_FRAME_LOGE("%s() frameImpl is null!", __func__);
        return;
    }
    // Attaching a frame to itself has nothing to copy, and would pass one block as both source and
    // destination of the sample copy.
    if (pSource == this)
    {
        return;
    }
    CopyIdentityFrom(*pSource);

    std::lock_guard<std::mutex> lock(m_customBufferLock);
    CopyCapturePropertiesFromLocked(*pSource);
    if (copyOis)
    {
        // Asking both frames for their records allocates any block that is still absent, so the
        // full size can be copied whatever the sample count is.
        if (memcpy_s(OisRecords(), FrameOisBytes, pSource->OisRecords(), FrameOisBytes) != 0)
        {
            VEV_FRAME_LOGE("%s : memcpy_s failed", __func__);
        }
        m_oisRecordCount = pSource->m_oisRecordCount;
        VEV_FRAME_LOGD("%s() OisData size = %d!", __func__, m_oisRecordCount);
    }
    CopyResultPropertiesFromLocked(*pSource);
}

// Runs before attachBuffers takes the custom buffer lock, so nothing in here is protected by it.
VOID FrameImpl::CopyIdentityFrom(FrameImpl& rOther)
{
    m_frameNum       = rOther.m_frameNum;
    m_chiFrameNumber = rOther.m_chiFrameNumber;
    m_streamId       = rOther.m_streamId;
    std::shared_ptr<vdh_warp_info> pWarpInfo;
    std::shared_ptr<vdh_warp_roi>  pWarpRoi;
    // The warp data is fetched through the source's getter into local pointers, which then also
    // help decide whether the record block is needed.
    rOther.GetWarpInfo(pWarpInfo, pWarpRoi, 0);
    m_instanceId            = rOther.m_instanceId;
    m_halMeta               = rOther.m_halMeta;
    m_physicalCameraIds     = rOther.m_physicalCameraIds;
    m_magicMomentDeleteTime = rOther.m_magicMomentDeleteTime;
    m_magicCaptureTime      = rOther.m_magicCaptureTime;
    m_magicMomentTime       = rOther.m_magicMomentTime;
    // When neither frame has a record block and there is no warp data, the block is left alone. If
    // only this frame has one, its values are still overwritten, so nothing stale survives.
    if (m_records != nullptr || rOther.m_records != nullptr || pWarpInfo != nullptr || pWarpRoi != nullptr)
    {
        FrameResultRecords& rRecords = Records();
        rRecords.warpInfo            = std::move(pWarpInfo);
        rRecords.warpRoi             = std::move(pWarpRoi);
        rRecords.jpegName            = rOther.RecordsRead().jpegName;
        rRecords.snapshotType        = rOther.RecordsRead().snapshotType;
        rRecords.physicalCameraMask  = rOther.RecordsRead().physicalCameraMask;
    }
}

// The caller must hold this frame's m_customBufferLock, as attachBuffers does, because the custom
// buffer map is replaced as a whole.
VOID FrameImpl::CopyCapturePropertiesFromLocked(FrameImpl& rOther)
{
    // The source's map is read without its lock: the source must not change while it is copied.
    m_customBuffers         = rOther.m_customBuffers;
    m_colorFilterArrayType  = rOther.m_colorFilterArrayType;
    m_bpp                   = rOther.m_bpp;
    m_idcgDgainType         = rOther.m_idcgDgainType;
    m_videoInsensorzoomType = rOther.m_videoInsensorzoomType;
    m_bshutterCapintent     = rOther.m_bshutterCapintent;
    m_sensorModeIndex       = rOther.m_sensorModeIndex;
    m_precaptureFlag        = rOther.GetPrecaptureFlag();
    m_sensorsetModeId       = rOther.m_sensorsetModeId;
    m_frameDimension        = rOther.m_frameDimension;
    m_cropInfo              = rOther.m_cropInfo;
    m_currentVideoState     = rOther.m_currentVideoState;
    m_onOffStreamState      = rOther.m_onOffStreamState;
    m_frameCaptureType      = rOther.m_frameCaptureType;
    m_captureTimestamp      = rOther.m_captureTimestamp;
    m_livePhotoTimeStamp    = rOther.m_livePhotoTimeStamp;
    m_frameOffset           = rOther.m_frameOffset;
    m_remosaicFlag          = rOther.m_remosaicFlag;
}

// Also called with the lock held. The portrait status is copied in every case, while the portrait
// info follows only if either frame has a record block.
VOID FrameImpl::CopyResultPropertiesFromLocked(FrameImpl& rOther)
{
    m_selectThumbNailTime    = rOther.m_selectThumbNailTime;
    m_facePortraitInfoStatus = rOther.m_facePortraitInfoStatus;
    m_motionSpeed            = rOther.m_motionSpeed;
    m_streamGetOisDataStatus = rOther.m_streamGetOisDataStatus;
    m_stabFlag               = rOther.m_stabFlag;
    // The TNR matrix is the frame's own: it is not copied.
    if (m_records != nullptr || rOther.m_records != nullptr)
    {
        // Copies the fixed-size jitter block; a source without records supplies whatever its
        // RecordsRead() returns.
        std::memcpy(Records().jitterData, rOther.RecordsRead().jitterData, FrameJitterDataBytes);
        Records().facePortraitInfo = rOther.RecordsRead().facePortraitInfo;
        Records().postInstanceIds  = rOther.RecordsRead().postInstanceIds;
    }
}

} // namespace VxCamera
