// The records the jitter rating hands the frame-selection library: image, gyro and OIS information of a frame.
#define CHX_LOG_FILE "chiselectzslframes"

#include <cstring>

#include "common/chxlog.h"
#include "os/heapmemory.h"
#include "scoring/bestshotsensors.h"
#include "scoring/samplebounds.h"
#include "tbmholder/chitbmholder.h"

namespace
{
/// Constant values of a jitter image record.
const FLOAT kShutterLagTime = 100.0f;
const INT32 kAeChangeFlag   = 1;

// Yields null when the buffer manager or the handle is missing, so GetTarget is called only with
// both present. GetImageInfo takes null as the sign to leave its record alone.
ChiMetadata* MetadataOfHandle(const ChiTBMHolder& holder, VOID* pMetadataHandle)
{
    if (holder.m_pMetadataTargetBufferManager == nullptr || pMetadataHandle == nullptr)
    {
        return nullptr;
    }
    return static_cast<ChiMetadata*>(
        holder.m_pMetadataTargetBufferManager->GetTarget(pMetadataHandle, holder.m_metadataTargetId));
}

/// The stream of the main image behind `pImageHandle`; null without a handle, a stream buffer or a stream.
const ChiStream* ImageStreamOf(const ChiTBMHolder& holder, VOID* pImageHandle)
{
    if (holder.m_pImageTargetBufferManager == nullptr || pImageHandle == nullptr)
    {
        return nullptr;
    }
    // The image target's id is the stream pointer itself, cast to an integer, whereas the metadata
    // target has an id member of its own.
    const ChiStreamBuffer* pBuffer = static_cast<const ChiStreamBuffer*>(
        holder.m_pImageTargetBufferManager->GetTarget(pImageHandle, reinterpret_cast<UINT64>(holder.m_pImageStream)));
    return (pBuffer != nullptr) ? pBuffer->pStream : nullptr;
}

/// The frame number a caller without one relies on: the first word of the image handle; 0 without a handle.
INT32 FrameNumberOfHandle(const VOID* pImageHandle)
{
    INT32 frameNo = 0;
    if (pImageHandle != nullptr)
    {
        // The handle is an untyped pointer, and memcpy reads its first four bytes without assuming
        // their alignment or type. They have to be readable whenever the handle is not null.
        std::memcpy(&frameNo, pImageHandle, sizeof(frameNo));
    }
    return frameNo;
}

/// {timestamp, x, y, z} of every sample of `samples` in a new HeapMemory block; no block for no samples.
/// False when the block cannot be had (then no samples).
template <typename Record>
bool CopySamples(const Record& samples, const CHAR* pWhat, ZSLSensorSample*& pData, int32_t& count)
{
    // Cleared first, so that the early returns leave a null pointer together with a count of 0.
    pData           = nullptr;
    count           = 0;
    INT32 samplesIn = BoundedCount(samples.count, MaxFrameSamples, pWhat);
    if (samplesIn == 0)
    {
        return true;
    }
    // The block passes to the caller through `pData` and has to be released with HeapMemory::Free.
    // In CalcJitterData the SampleBlocks guard does this.
    pData =
        static_cast<ZSLSensorSample*>(HeapMemory::Allocate(static_cast<size_t>(samplesIn) * sizeof(ZSLSensorSample)));
    if (pData == nullptr)
    {
        return false;
    }
    for (INT32 i = 0; i < samplesIn; i++)
    {
        // Only three axes fit the record, so the `w` of an OIS sample is not carried over here.
        pData[i] = ZSLSensorSample{samples.timestamp[i], samples.x[i], samples.y[i], samples.z[i]};
    }
    // Set only after the block is filled, so a non-zero count goes with a block of that many valid
    // samples.
    count = samplesIn;
    return true;
}
} // namespace

VOID ChiTBMHolder::GetImageInfo(VOID* pMetadataHandle, VOID* pImageHandle, ZSLImageInfo& info, UINT64 apkcaptime,
                                INT frameNo, UINT32 exposureSelector)
{
    // Without metadata the record stays exactly as the caller prepared it. Nothing is returned to
    // say so, and CalcJitterData goes on with its zeroed record.
    ChiMetadata* pMetadata = MetadataOfHandle(*this, pMetadataHandle);
    if (pMetadata == nullptr)
    {
        CHX_LOG_ERROR("pmetadata is nullptr");
        return;
    }
    const ChiStream* pStream = ImageStreamOf(*this, pImageHandle);
    // A missing stream costs only the image size, which becomes 0 by 0; the remaining fields are
    // still filled.
    info.imageW              = (pStream != nullptr) ? static_cast<INT32>(pStream->width) : 0;
    info.imageH              = (pStream != nullptr) ? static_cast<INT32>(pStream->height) : 0;
    // -1 stands for a device type not yet determined, so GetDeviceType has to run before
    // m_deviceType is copied below.
    if (m_deviceType == -1)
    {
        GetDeviceType();
    }
    // 0 counts as "no frame number": a caller passing 17 gets 17, while one passing 0 gets the
    // number held by the image handle, or 0 without a handle.
    info.frameNo         = (frameNo != 0) ? frameNo : FrameNumberOfHandle(pImageHandle);
    info.cameraID        = static_cast<FLOAT>(m_phyCameraId);
    info.deviceType      = static_cast<FLOAT>(m_deviceType);
    info.frontFlag       = 0.0f;
    info.shutterlagTime  = kShutterLagTime;
    info.aeChangeFlag    = kAeChangeFlag;
    info.rsTime          = static_cast<FLOAT>(GetRollingShutterSkew(pMetadata));
    info.frameStamp      = static_cast<int64_t>(GetFrameTimeStamp(pMetadata));
    info.focusValue      = GetfocusValue(pMetadata);
    info.apkcaptime      = apkcaptime;
    info.sensortimestamp = static_cast<int64_t>(GetSensorTimestamp(pMetadata));
    // The selector goes to GetExposureTime unchanged; GetFrameJitterData passes 0 for its frames.
    info.exposureTime    = static_cast<int32_t>(GetExposureTime(pMetadata, exposureSelector));
    CHX_LOG_INFO(
        "frameNo: %d, imageH: %d, imageW: %d, deviceType: %f, cameraID: %f, frontFlag: %f, shutterlagTime: %f, "
        "rsTime: %f, frameStamp: %lld, focusValue: %f, sensortimestamp: %lld, exposureTime: %d",
        info.frameNo, info.imageH, info.imageW, static_cast<DOUBLE>(info.deviceType),
        static_cast<DOUBLE>(info.cameraID), static_cast<DOUBLE>(info.frontFlag),
        static_cast<DOUBLE>(info.shutterlagTime), static_cast<DOUBLE>(info.rsTime),
        static_cast<long long>(info.frameStamp), static_cast<DOUBLE>(info.focusValue),
        static_cast<long long>(info.sensortimestamp), info.exposureTime);
}

VOID ChiTBMHolder::GetGyroInfo(ChiMetadata* pMetadata, ZSLGyroInfo& info)
{
    if (pMetadata == nullptr)
    {
        CHX_LOG_ERROR("pmetadata is nullptr");
        return;
    }
    ReadGyroSensorName(m_accInfo);
    info.sensorName    = m_accInfo;
    gyrodata_s samples = {};
    // A failed read is turned into an empty sample set. CopySamples then allocates nothing, and
    // the rating continues without gyro samples instead of using a partly filled set.
    if (CalGyroData(pMetadata, samples) != 0)
    {
        CHX_LOG_ERROR("get gyrodata failed");
        samples.count = 0;
    }
    // A failed allocation is only logged, since `info` already holds a null pointer and a count of
    // 0.
    if (!CopySamples(samples, "gyro sample", info.data, info.count))
    {
        CHX_LOG_ERROR("malloc gyroInfo data failed");
    }
}

// Takes the same path as GetGyroInfo, with two differences: the sensor name is read for the
// physical camera in m_phyCameraId, and failures are logged as warnings, not errors. Null metadata
// leaves the record untouched, so its data pointer has to be null beforehand if the caller frees
// it afterwards, as CalcJitterData does.
VOID ChiTBMHolder::GetOisInfo(ChiMetadata* pMetadata, ZSLOisInfo& info)
{
    if (pMetadata == nullptr)
    {
        CHX_LOG_WARN("pmetadata is nullptr");
        return;
    }
    ReadOisSensorName(m_phyCameraId, m_oisInfo);
    info.sensorName   = m_oisInfo;
    oisdata_s samples = {};
    if (CalOisData(pMetadata, samples) != 0)
    {
        CHX_LOG_WARN("get ois data fail");
        // Samples left behind by a failed read are dropped, so the record ends up with no block
        // and a count of 0.
        samples.count = 0;
    }
    if (!CopySamples(samples, "ois sample", info.data, info.count))
    {
        CHX_LOG_WARN("malloc oisInfo data failed");
    }
}
