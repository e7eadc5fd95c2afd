// The motion-sensor vendor names handed to the frame-selection library, and the move of sensor
// timestamps from the boot-time clock to the wall clock.
#pragma once

#include <vector>

#include "chi/chitypes.h"
#include "select/zslselectrecords.h"

/// Bytes of a sensor-name buffer, its terminating NUL included.
static const SIZE_T SensorNameBytes = 30;

/// Device files that name the sensor vendors (relative: they resolve under the device root).
static const CHAR GyroSensorNamePath[]    = "sys/devices/platform/orvek_sensor/acc_info";
static const CHAR OisMainSensorNamePath[] = "sys/devices/platform/soc/ois-main/ois/ois_vendor";
static const CHAR OisTeleSensorNamePath[] = "sys/devices/platform/soc/ois-tele/ois/ois_vendor";

/// The gyro vendor name: the start of its file, NUL-terminated; "\n" when the file is missing or empty.
VOID ReadGyroSensorName(CHAR (&name)[SensorNameBytes]);

/// The OIS vendor name of camera `cameraId` (0 and 1 the main module, 2 the tele module, others none);
/// "\n" when there is no file (logged) or it is empty.
VOID ReadOisSensorName(UINT32 cameraId, CHAR (&name)[SensorNameBytes]);

/// A copy of the per-frame sensor timestamps (boot-time clock, ns), one entry per slot.
std::vector<UINT64> CopyTimestamps(const ZeroedSlots<UINT64>& sensorTimestamps);

/// Moves to the wall clock the entries that `offsets` name (slot = consumer count + offset), each once
/// and in slot order: both clocks are read again for every entry, which gains (real time - boot time) in
/// unsigned 64-bit arithmetic. The entries no offset names are never read afterwards and stay as they
/// were, so the cost follows the frames of the selection, not the length of the lists.
VOID MoveToWallClock(std::vector<UINT64>& timestamps, const std::vector<INT32>& offsets, UINT8 consumerCount);
