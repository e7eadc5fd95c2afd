// The per-frame metadata readers of ChiTBMHolder and the device-type query.
#define CHX_LOG_FILE "chiselectzslframes"

#include "common/chxlog.h"
#include "tbmholder/chitbmholder.h"
#include "vev/vevcapability.h"

namespace
{
// Reads single values out of a frame's metadata for the selection walks. Each metadata reader
// takes the same path: null metadata gives zero silently, a missing tag gives zero after a log
// line, and a present value is returned by copy, so no tag pointer leaves the call. A zero can
// therefore be a real reading or mean no data. The device-type query stands apart: it asks the
// capability singleton and keeps the answer in the holder.
const CHAR kQtimerSection[]     = "org.quic.camera.qtimer";
const CHAR kQtimerTag[]         = "timestamp";
const CHAR kFocusValueSection[] = "org.quic.camera.focusvalue";
const CHAR kFocusValueTag[]     = "FocusValue";

/// Nanoseconds to microseconds as the selection records keep them: signed division truncating toward
/// zero, low 32 bits kept.
UINT32 NsToUs32(INT64 ns)
{
    // 33333333 ns gives 33333 and -1500 ns gives -1, which is kept as 4294967295. Durations from
    // 2^32 microseconds, about 4295 seconds, wrap around.
    return static_cast<UINT32>(static_cast<INT64>(ns / 1000));
}

/// The int64 value of `tagId`, or null.
const INT64* Int64Tag(const ChiMetadata* pMetadata, UINT32 tagId)
{
    // The cast is unchecked, so tagId must name a tag that really holds int64 data.
    return static_cast<const INT64*>(pMetadata->GetTag(tagId, 0));
}
} // namespace

FLOAT ChiTBMHolder::GetfocusValue(ChiMetadata* pMetadata) const
{
    if (pMetadata == nullptr)
    {
        return 0.0f;
    }
    const FLOAT* pValue = static_cast<const FLOAT*>(pMetadata->GetTag(kFocusValueSection, kFocusValueTag, 0));
    if (pValue == nullptr)
    {
        CHX_LOG_ERROR("get focusValue tag failed");
        return 0.0f;
    }
    CHX_LOG_INFO("get focusValue = %f", static_cast<DOUBLE>(*pValue));
    return *pValue;
}

UINT32 ChiTBMHolder::GetExposureTime(ChiMetadata* pMetadata, UINT32 second) const
{
    if (pMetadata == nullptr)
    {
        return 0;
    }
    // The caller's second argument goes straight into GetTag, where the other readers pass a fixed
    // 0; GatherFrameData also passes 0.
    const INT64* pValue = static_cast<const INT64*>(pMetadata->GetTag(ChiTagSensorExposureTime, second));
    if (pValue == nullptr)
    {
        CHX_LOG_WARN("get sensorExpTime tag failed");
        return 0;
    }
    UINT32 exposureUs = NsToUs32(*pValue);
    CHX_LOG_INFO("get exposureTime = %d", static_cast<INT32>(exposureUs));
    return exposureUs;
}

UINT32 ChiTBMHolder::GetRollingShutterSkew(ChiMetadata* pMetadata) const
{
    if (pMetadata == nullptr)
    {
        return 0;
    }
    const INT64* pValue = Int64Tag(pMetadata, ChiTagSensorRollingShutterSkew);
    if (pValue == nullptr)
    {
        CHX_LOG_WARN("get sensorRollingShutterSkewNano tag failed");
        return 0;
    }
    UINT32 skewUs = NsToUs32(*pValue);
    CHX_LOG_INFO("get sensorRollingShutterSkew = %d", static_cast<INT32>(skewUs));
    return skewUs;
}

UINT32 ChiTBMHolder::GetFrameTime(ChiMetadata* pMetadata) const
{
    if (pMetadata == nullptr)
    {
        return 0;
    }
    const INT64* pValue = Int64Tag(pMetadata, ChiTagSensorFrameDuration);
    if (pValue == nullptr)
    {
        CHX_LOG_WARN("get frameDuration tag failed");
        return 0;
    }
    UINT32 frameTimeUs = NsToUs32(*pValue);
    CHX_LOG_INFO("get frameTime = %d", static_cast<INT32>(frameTimeUs));
    return frameTimeUs;
}

UINT64 ChiTBMHolder::GetFrameTimeStamp(ChiMetadata* pMetadata) const
{
    if (pMetadata == nullptr)
    {
        return 0;
    }
    const UINT64* pValue = static_cast<const UINT64*>(pMetadata->GetTag(kQtimerSection, kQtimerTag, 0));
    if (pValue == nullptr)
    {
        CHX_LOG_WARN("get QTimer timestamp tag failed");
        return 0;
    }
    CHX_LOG_INFO("QTimer timestamp = %lu", *pValue);
    // The log line shows the raw value, the result is a thousandth of it: 1234567 returns 1234.
    // GetLastShutterTs returns the same tag undivided, so the two results differ in scale.
    return *pValue / 1000;
}

UINT64 ChiTBMHolder::GetSensorTimestamp(ChiMetadata* pMetadata) const
{
    if (pMetadata == nullptr)
    {
        return 0;
    }
    const UINT64* pValue = static_cast<const UINT64*>(pMetadata->GetTag(ChiTagSensorTimestamp, 0));
    if (pValue == nullptr)
    {
        CHX_LOG_WARN("get sensorTimestamp tag failed");
        return 0;
    }
    CHX_LOG_INFO("get sensorTimestamp = %lu", *pValue);
    // Left unscaled to match the timestamp that the consumer walk passes to GatherFrameData, so
    // sensorTimestamp slots share one unit whichever walk filled them.
    return *pValue;
}

INT8 ChiTBMHolder::GetDeviceType()
{
    Vev::Adapter::Common::VEVCapability* pCapability     = Vev::Adapter::Common::VEVCapability::GetInstance();
    uint32_t                             logicalCameraId = pCapability->GetLogicalCameraId();
    // The cast narrows the type to 8 bits, and every call overwrites the stored value.
    m_deviceType = static_cast<INT8>(pCapability->GetDeviceType(logicalCameraId));
    return m_deviceType;
}
