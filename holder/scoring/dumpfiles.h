// The files of the RAW and metadata dumps: names, time text, and their writing.
#pragma once

#include "chi/chitypes.h"
#include "select/framerecords.h"

/// Where the dumps go on the device.
static const CHAR DumpDirectory[] = "/data/vendor/camera";

/// The current local time as "%04d_%02d_%02d_%02d_%02d_%02d_%03ld" (year ... second, microseconds).
VOID DumpTimeText(CHAR* pText, SIZE_T size);

/// Writes `size` bytes at `pData` to the device path `pPath`; false when it cannot be opened.
bool WriteDumpFile(const CHAR* pPath, const VOID* pData, SIZE_T size);

/// The header values of a frame's metadata text.
struct MetaDumpHeader
{
    INT32       offset;
    const CHAR* pGyroSensorName; ///< ends with a newline
    const CHAR* pOisSensorName;  ///< ends with a newline
    INT32       deviceType;
    UINT32      cameraId;
    INT32       aeChangeFlag;
    UINT32      width;
    UINT32      height;
    UINT32      exposureTime;       ///< µs
    UINT32      rollingShutterSkew; ///< µs
    UINT64      apkcaptime;
    UINT64      frameTimeStamp;  ///< µs
    UINT64      sensorTimestamp; ///< wall clock, ns
    FLOAT       focusValue;
};

/// Writes the metadata text of one frame (header, gyro lines, OIS lines) to the device path `pPath`;
/// false when it cannot be opened. Sample counts beyond the records are clamped with an ERROR line.
bool WriteMetaDumpFile(const CHAR* pPath, const MetaDumpHeader& header, const gyrodata_s& gyroData,
                       const oisdata_s& oisData);
