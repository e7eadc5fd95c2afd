// The per-frame data the selection walks gather, and the AE state tags they read.
#define CHX_LOG_FILE "chiselectzslframes"

#include "select/framegather.h"

#include "chi/extensionmodule.h"
#include "common/chxlog.h"

// Copies one frame's metadata into the parallel lists of the selection record, using one index for
// all of them, so a slot describes a single frame. The slot is checked before the first write, and
// a refused slot leaves the record untouched.
bool CollectsFrameData()
{
    return ExtensionModule::GetInstance()->EnableMFNRAnchorSelectionAlgorithmType() == 0;
}

bool HasSlot(const FrameSelectFrameParameter& parameter, INT32 slot)
{
    // With 5 slots, 4 passes while 5 and -1 fail; a negative slot is never cast to size_t.
    return slot >= 0 && static_cast<size_t>(slot) < parameter.SlotCount();
}

VOID GatherFrameData(const ChiTBMHolder& holder, ChiMetadata* pMetadata, const UINT64* pSensorTimestamp, INT32 slot,
                     FrameSelectFrameParameter& parameter)
{
    if (!HasSlot(parameter, slot))
    {
        CHX_LOG_ERROR("frame slot %d outside the %zu frame slots, no frame data gathered", slot, parameter.SlotCount());
        return;
    }
    size_t index = static_cast<size_t>(slot);
    holder.CalGyroData(pMetadata, parameter.gyroData[index]);
    holder.CalOisData(pMetadata, parameter.oisData[index]);
    parameter.focusValue[index] = holder.GetfocusValue(pMetadata);
    // The consumer walk hands in the timestamp it already read for its window test; the producer
    // walk passes null, so the tag is read here, and a missing tag stores 0.
    parameter.sensorTimestamp[index] =
        (pSensorTimestamp != nullptr) ? *pSensorTimestamp : holder.GetSensorTimestamp(pMetadata);
    // Exposure time, skew and QTimer time arrive divided by 1000, unlike the sensor timestamp,
    // which is stored unscaled.
    parameter.exposureTime[index]       = holder.GetExposureTime(pMetadata, 0);
    parameter.rollingShutterSkew[index] = holder.GetRollingShutterSkew(pMetadata);
    parameter.frameTimeStamp[index]     = holder.GetFrameTimeStamp(pMetadata);
}

bool ReadAeState(const ChiMetadata* pMetadata, const CHAR* pTagName, UINT64& state)
{
    if (pMetadata == nullptr)
    {
        return false;
    }
    const UINT64* pState = static_cast<const UINT64*>(pMetadata->GetTag(SelectCaptureSection, pTagName, 0));
    if (pState == nullptr)
    {
        return false;
    }
    // Written only on success, so after a false return the caller's value is unchanged.
    state = *pState;
    return true;
}
