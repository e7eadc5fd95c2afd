// Frame accessors that check their pointer or index, copy whole records or log.
#include <cstring>

#include "frame/frameimpl.h"
#include "frame/framelog.h"

namespace VxCamera
{

// Gives access to single properties of a frame, mostly by plain copy. The getters that check their
// output pointer log a null one or return an error, and leave the output unwritten. Some values
// are members of the frame itself; others, such as the jitter data, the TNR matrix and the JPEG
// name, sit in a separate record block that setters reach through Records() and getters through
// RecordsRead(). Nothing here takes a lock, so callers must order their own reads and writes.
VOID FrameImpl::getDropFlagForJpeg(bool* pDrop)
{
    if (pDrop == nullptr)
    {
        VEV_FRAME_LOGE("input ptr is null");
        return;
    }
    *pDrop = m_dropFlagForJpeg;
}

VOID FrameImpl::getDualMatchFlag(bool* pMismatch)
{
    if (pMismatch == nullptr)
    {
        VEV_FRAME_LOGE("input ptr is null");
        return;
    }
    *pMismatch = m_dualMatchFlag;
}

VOID FrameImpl::GetSensorModeIndex(UINT32* pIndex)
{
    if (pIndex == nullptr)
    {
        VEV_FRAME_LOGE("input ptr is null");
        return;
    }
    *pIndex = m_sensorModeIndex;
}

VOID FrameImpl::GetColorFilterArrayType(UINT32* pType)
{
    if (pType == nullptr)
    {
        VEV_FRAME_LOGE("input ptr is null");
        return;
    }
    *pType = m_colorFilterArrayType;
}

VOID FrameImpl::GetSensorStageMode(INT* pMode)
{
    if (pMode == nullptr)
    {
        VEV_FRAME_LOGE("input ptr is null");
        return;
    }
    *pMode = m_sensorStageMode;
}

VOID FrameImpl::GetidcgDgainType(bool* pType)
{
    if (pType == nullptr)
    {
        VEV_FRAME_LOGE("input idcgDgainType is null");
        return;
    }
    *pType = m_idcgDgainType;
}

VOID FrameImpl::GetBpp(UINT32* pBpp)
{
    if (pBpp == nullptr)
    {
        VEV_FRAME_LOGE("input pBpp is null");
        return;
    }
    *pBpp = m_bpp;
}

VOID FrameImpl::GetVideoInsensorzoomType(bool* pType)
{
    if (pType == nullptr)
    {
        VEV_FRAME_LOGE("input videoInsensorzoomTag is null");
        return;
    }
    *pType = m_videoInsensorzoomType;
}

VOID FrameImpl::GetBshutterCapintent(UINT32* pIntent)
{
    if (pIntent == nullptr)
    {
        VEV_FRAME_LOGE("input bshutterIntent is null");
        return;
    }
    *pIntent = m_bshutterCapintent;
}

// Unlike the void getters above, reports a null pointer to the caller with -1 as well as in the
// log.
INT FrameImpl::getDropFlag(UINT32* pFlag)
{
    if (pFlag == nullptr)
    {
        VEV_FRAME_LOGE("input ptr is null");
        return -1;
    }
    *pFlag = m_dropFlag;
    return 0;
}

// Looks up an entry of the physical camera mask list. A null pointer or an index outside 0 to size
// - 1 gives -1 without a log line, and the output keeps its value.
INT FrameImpl::getBufferSensorId(INT* pSensorId, INT index)
{
    const std::vector<UINT32>& rMask = RecordsRead().physicalCameraMask;
    if (pSensorId == nullptr || index < 0 || static_cast<size_t>(index) >= rMask.size())
    {
        return -1;
    }
    *pSensorId = static_cast<INT>(rMask[static_cast<size_t>(index)]);
    return 0;
}

// Returns 0 for an index out of range, so a caller that must tell this from a stored id of 0 has
// to check the index itself.
UINT32 FrameImpl::GetPhysicalCameraID(INT index)
{
    if (index < 0 || static_cast<size_t>(index) >= m_physicalCameraIds.size())
    {
        VEV_FRAME_LOGE("%s error index(%d), physicalid size is %d", __func__, index,
                       static_cast<INT>(m_physicalCameraIds.size()));
        return 0;
    }
    return m_physicalCameraIds[static_cast<size_t>(index)];
}

// Takes over exifs.data, which must come from new[] because it is released with delete[]. Passing
// the pointer already held keeps that buffer and just updates the rest; passing a null pointer
// frees the old buffer.
VOID FrameImpl::SetCaptureExifs(capture_exif_info exifs)
{
    // The frame owns the data it was given: data it is given in place of it must not leak.
    if (m_captureExifs.data != exifs.data)
    {
        delete[] m_captureExifs.data;
    }
    m_captureExifs = exifs;
}

// With a size of 0 the pointer is left untouched, so callers must look at rSize first. Otherwise
// it points to the frame's own buffer, which the caller must not free and which goes away when
// SetCaptureExifs brings in a different one.
VOID FrameImpl::GetCaptureExifs(UINT8** ppData, UINT32& rSize)
{
    rSize = m_captureExifs.size;
    if (rSize != 0)
    {
        *ppData = m_captureExifs.data;
    }
}

VOID FrameImpl::SetSelectThumbNailTime(UINT64 time)
{
    // The cast matches the argument to %lld whatever type UINT64 is built on; the stored value
    // stays unsigned.
    VEV_FRAME_LOGI("%s : %lld", __func__, static_cast<long long>(time));
    m_selectThumbNailTime = time;
}

UINT64 FrameImpl::GetSelectThumbNailTime()
{
    VEV_FRAME_LOGI("%s : %lld", __func__, static_cast<long long>(m_selectThumbNailTime));
    return m_selectThumbNailTime;
}

// No length is passed: pData must be non-null and provide at least FrameJitterDataBytes bytes.
VOID FrameImpl::SetJitterData(VOID* pData)
{
    std::memcpy(Records().jitterData, pData, FrameJitterDataBytes);
}

// The caller's buffer must have room for FrameJitterDataBytes bytes, as the full block is copied
// each time.
VOID FrameImpl::GetJitterData(VOID* pData)
{
    std::memcpy(pData, RecordsRead().jitterData, FrameJitterDataBytes);
}

VOID FrameImpl::SetTnrMatrix(HMatrixBetweenFrames matrix)
{
    std::memcpy(&Records().tnrMatrix, &matrix, sizeof(HMatrixBetweenFrames));
}

VOID FrameImpl::GetTnrMatrix(HMatrixBetweenFrames& rMatrix) const
{
    std::memcpy(&rMatrix, &RecordsRead().tnrMatrix, sizeof(HMatrixBetweenFrames));
}

// The size is taken from the member here and in GetEISWorkModes, so both directions copy the same
// number of bytes.
VOID FrameImpl::SetEISWorkModes(vx::HardwareModulesWorkMode& rModes)
{
    std::memcpy(&m_eisWorkModes, &rModes, sizeof(m_eisWorkModes));
}

INT FrameImpl::GetEISWorkModes(vx::HardwareModulesWorkMode& rModes)
{
    std::memcpy(&rModes, &m_eisWorkModes, sizeof(m_eisWorkModes));
    return 0;
}

// The status flag is raised after the copy and is not lowered here. attachBuffers carries the flag
// over together with the info.
VOID FrameImpl::SetFacePortraitInfo(fDResultForPortraitInfoN info)
{
    std::memcpy(&Records().facePortraitInfo, &info, sizeof(fDResultForPortraitInfoN));
    m_facePortraitInfoStatus = true;
}

// There are two slots, 0 and 1; any other index reads as null, just like a slot holding a null
// pointer.
VOID* FrameImpl::getExParamsData(INT index)
{
    if (index == 0)
    {
        return m_pExParams0;
    }
    return index == 1 ? m_pExParams1 : nullptr;
}

// Stores the pointer and not the data behind it, so that data must outlive its readers. An index
// other than 0 or 1 is ignored.
VOID FrameImpl::setExParamsData(INT index, VOID* pData)
{
    if (index == 0)
    {
        m_pExParams0 = pData;
    }
    else if (index == 1)
    {
        m_pExParams1 = pData;
    }
}

INT FrameImpl::getJpegName(std::string& rName) const
{
    rName = RecordsRead().jpegName;
    return 0;
}

INT FrameImpl::getRefindexSeqId(INT& rSeqId)
{
    rSeqId = m_refindexSeqId;
    return 0;
}

INT FrameImpl::getSeqId(INT& rSeqId)
{
    rSeqId = m_seqId;
    return 0;
}

INT FrameImpl::GetZoomRatio(FLOAT& rRatio)
{
    rRatio = m_zoomRatio;
    return 0;
}

// The pointer is written unchecked and must be valid; the result is 0 in every case.
INT FrameImpl::GetsensorsetModeId(INT* pModeId)
{
    *pModeId = m_sensorsetModeId;
    return 0;
}

// All four pointers must be valid, since each is written without a check.
INT FrameImpl::GetframeDimension(UINT32* pLeft, UINT32* pTop, UINT32* pWidth, UINT32* pHeight)
{
    *pLeft   = m_frameDimension.left;
    *pTop    = m_frameDimension.top;
    *pWidth  = m_frameDimension.width;
    *pHeight = m_frameDimension.height;
    return 0;
}

// Has the same contract as GetframeDimension, but reports the crop rectangle.
INT FrameImpl::GetcropInfo(UINT32* pLeft, UINT32* pTop, UINT32* pWidth, UINT32* pHeight)
{
    *pLeft   = m_cropInfo.left;
    *pTop    = m_cropInfo.top;
    *pWidth  = m_cropInfo.width;
    *pHeight = m_cropInfo.height;
    return 0;
}

} // namespace VxCamera
