// Sensor vendor names from the device tree, and sensor timestamps moved to the wall clock.
#define CHX_LOG_FILE "chiselectzslframes"

#include "scoring/bestshotsensors.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "common/chxlog.h"
#include "device/devicepath.h"
#include "os/clocks.h"

namespace
{
/// Reads the start of `pPath` into the zero-filled `name`. One byte always stays NUL: the name is
/// printed with %s and handed to the library as a C string. False when the file cannot be opened.
bool ReadNameFile(const CHAR* pPath, CHAR (&name)[SensorNameBytes])
{
    FILE* pFile = DevicePath::OpenFile(pPath, "r");
    if (pFile == nullptr)
    {
        return false;
    }
    size_t read = fread(name, 1, SensorNameBytes - 1, pFile);
    name[read]  = '\0';
    fclose(pFile);
    return true;
}

VOID NewlineWhenEmpty(CHAR (&name)[SensorNameBytes])
{
    if (name[0] == '\0')
    {
        name[0] = '\n';
        name[1] = '\0';
    }
}

const CHAR* OisNamePathOf(UINT32 cameraId)
{
    if (cameraId == 0 || cameraId == 1)
    {
        return OisMainSensorNamePath;
    }
    return (cameraId == 2) ? OisTeleSensorNamePath : nullptr;
}
} // namespace

VOID ReadGyroSensorName(CHAR (&name)[SensorNameBytes])
{
    std::memset(name, 0, sizeof(name));
    ReadNameFile(GyroSensorNamePath, name);
    NewlineWhenEmpty(name);
}

VOID ReadOisSensorName(UINT32 cameraId, CHAR (&name)[SensorNameBytes])
{
    std::memset(name, 0, sizeof(name));
    const CHAR* pPath = OisNamePathOf(cameraId);
    if (pPath == nullptr || !ReadNameFile(pPath, name))
    {
        CHX_LOG_CONFIG("oisSensorPath is not exist");
    }
    NewlineWhenEmpty(name);
}

std::vector<UINT64> CopyTimestamps(const ZeroedSlots<UINT64>& sensorTimestamps)
{
    return std::vector<UINT64>(sensorTimestamps.begin(), sensorTimestamps.end());
}

VOID MoveToWallClock(std::vector<UINT64>& timestamps, const std::vector<INT32>& offsets, UINT8 consumerCount)
{
    std::vector<size_t> slots;
    slots.reserve(offsets.size());
    for (INT32 offset : offsets)
    {
        INT32 slot = FrameSlot(consumerCount, offset);
        if (slot >= 0 && static_cast<size_t>(slot) < timestamps.size())
        {
            slots.push_back(static_cast<size_t>(slot));
        }
    }
    std::sort(slots.begin(), slots.end());
    slots.erase(std::unique(slots.begin(), slots.end()), slots.end());
    for (size_t slot : slots)
    {
        UINT64 bootNs = static_cast<UINT64>(Clocks::BootTimeNs());
        UINT64 realNs = static_cast<UINT64>(Clocks::RealTimeNs());
        timestamps[slot] += realNs - bootNs;
    }
}
