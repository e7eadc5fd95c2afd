// The files of the RAW and metadata dumps.
#define CHX_LOG_FILE "chiselectzslframes"

#include "scoring/dumpfiles.h"

#include <cstdio>
#include <cstring>

#include "chi/cdkutils.h"
#include "common/chxlog.h"
#include "device/devicepath.h"
#include "os/wallclock.h"
#include "scoring/samplebounds.h"

namespace
{
// Sizes of the stack buffers for the header text and for one sample line. They are passed to
// SNPrintF as the limit, so a longer format or new fields need a look at these values.
const SIZE_T kHeaderSize = 512;
const SIZE_T kLineSize   = 256;

/// Writes the text in `pText` without its NUL.
VOID WriteText(FILE* pFile, const CHAR* pText)
{
    // The length comes from strlen, so the text must be NUL-terminated; this is for text only, not
    // for raw data.
    fwrite(pText, 1, strlen(pText), pFile);
}

// Lets a header without a sensor name be written: passing null for %s would be undefined.
const CHAR* TextOrEmpty(const CHAR* pText)
{
    return (pText != nullptr) ? pText : "";
}

// The sensor names bring their own newline, which is why no \n follows their %s in the format.
// With a null name, the next label continues on the same line. The values after frontflag and
// shutterlagtime are the constants 0.0 and 100.0, not header fields.
VOID WriteHeader(FILE* pFile, const MetaDumpHeader& header)
{
    CHAR text[kHeaderSize];
    CdkUtils::SNPrintF(text, sizeof(text),
                       "Frame no %d\ngyro_Sensor %sois_Sensor %sdevicetype %d\nfrontflag %f\nCameraID %d\n"
                       "shutterlagtime %f\nae_changeflag %d\nwidth:%d, height %d\nexposure time: %d\n"
                       "rolling shutter: %d\ncaptrue time: %lu\nframeTimeStamp: %lu,\nsensorTimestamp: %lu,\n"
                       "focusvalue: %f\r\n",
                       header.offset, TextOrEmpty(header.pGyroSensorName), TextOrEmpty(header.pOisSensorName),
                       header.deviceType, 0.0, static_cast<INT32>(header.cameraId), 100.0, header.aeChangeFlag,
                       static_cast<INT32>(header.width), static_cast<INT32>(header.height),
                       static_cast<INT32>(header.exposureTime), static_cast<INT32>(header.rollingShutterSkew),
                       header.apkcaptime, header.frameTimeStamp, header.sensorTimestamp,
                       static_cast<DOUBLE>(header.focusValue));
    WriteText(pFile, text);
}

// Formats and writes one line at a time, so a single small buffer serves any number of samples.
// The count is bounded first, because it indexes the record's arrays.
VOID WriteGyroLines(FILE* pFile, const gyrodata_s& gyroData)
{
    INT32 count = BoundedCount(gyroData.count, MaxFrameSamples, "gyro sample");
    for (INT32 j = 0; j < count; j++)
    {
        CHAR line[kLineSize];
        CdkUtils::SNPrintF(line, sizeof(line), "gyro[%d] x: %f, y: %f, z: %f, TimeStamp: %ld\r\n", j,
                           static_cast<DOUBLE>(gyroData.x[j]), static_cast<DOUBLE>(gyroData.y[j]),
                           static_cast<DOUBLE>(gyroData.z[j]), static_cast<INT64>(gyroData.timestamp[j]));
        WriteText(pFile, line);
    }
}

// Works like WriteGyroLines, with the additional value w. Both number their lines from 0, so only
// the prefix tells the two kinds apart.
VOID WriteOisLines(FILE* pFile, const oisdata_s& oisData)
{
    INT32 count = BoundedCount(oisData.count, MaxFrameSamples, "OIS sample");
    for (INT32 j = 0; j < count; j++)
    {
        CHAR line[kLineSize];
        CdkUtils::SNPrintF(line, sizeof(line), "ois[%d] x: %f, y: %f, z: %f, w: %f, TimeStamp: %ld\r\n", j,
                           static_cast<DOUBLE>(oisData.x[j]), static_cast<DOUBLE>(oisData.y[j]),
                           static_cast<DOUBLE>(oisData.z[j]), static_cast<DOUBLE>(oisData.w[j]),
                           static_cast<INT64>(oisData.timestamp[j]));
        WriteText(pFile, line);
    }
}
} // namespace

VOID DumpTimeText(CHAR* pText, SIZE_T size)
{
    std::tm localTime    = {};
    long    microseconds = 0;
    WallClock::Now(localTime, microseconds);
    // tm_year counts from 1900 and tm_mon from 0, hence the additions: a tm_mon of 0 prints as 01.
    // %03ld sets a minimum width only, so 7 microseconds print as 007 while 123456 prints all six
    // digits; the caller's buffer must have room for that.
    CdkUtils::SNPrintF(pText, size, "%04d_%02d_%02d_%02d_%02d_%02d_%03ld", localTime.tm_year + 1900,
                       localTime.tm_mon + 1, localTime.tm_mday, localTime.tm_hour, localTime.tm_min, localTime.tm_sec,
                       microseconds);
}

bool WriteDumpFile(const CHAR* pPath, const VOID* pData, SIZE_T size)
{
    // Mode "wb" empties an existing file of the same name, and writes the bytes without any
    // newline translation.
    FILE* pFile = DevicePath::OpenFile(pPath, "wb");
    if (pFile == nullptr)
    {
        return false;
    }
    fwrite(pData, 1, size, pFile);
    // Closing also flushes what fwrite still holds in its buffer, so it has to happen before the
    // path is read by anyone else.
    fclose(pFile);
    return true;
}

// Each call writes a complete file for one frame. The sample lines do not name the frame; only the
// header, written first, carries its offset and timestamps.
bool WriteMetaDumpFile(const CHAR* pPath, const MetaDumpHeader& header, const gyrodata_s& gyroData,
                       const oisdata_s& oisData)
{
    FILE* pFile = DevicePath::OpenFile(pPath, "wb");
    if (pFile == nullptr)
    {
        // Leaves before the writers run, since they use the file without checking it.
        return false;
    }
    WriteHeader(pFile, header);
    WriteGyroLines(pFile, gyroData);
    WriteOisLines(pFile, oisData);
    fclose(pFile);
    return true;
}
