// The per-frame element records of a selection: motion samples, faces, and the IFE crop.
#pragma once

#include <cstddef>
#include <cstring>

#include "chi/chitypes.h"
#include "framework/vxframetypes.h"

/// Most motion samples one frame keeps.
static const INT32 MaxFrameSamples = 512;

/// Most faces one frame keeps.
static const UINT32 MaxFrameFaces = 10;

/// One frame's gyro samples: angular rates, sample i at index i, times in microseconds on the
/// QTimer time base.
struct gyrodata_s
{
    FLOAT  x[MaxFrameSamples];
    FLOAT  y[MaxFrameSamples];
    FLOAT  z[MaxFrameSamples];
    UINT64 timestamp[MaxFrameSamples];
    INT32  count; ///< valid samples, 0 ... MaxFrameSamples
};

/// One frame's OIS samples, times in microseconds.
struct oisdata_s
{
    FLOAT  x[MaxFrameSamples];
    FLOAT  y[MaxFrameSamples];
    FLOAT  z[MaxFrameSamples];
    FLOAT  w[MaxFrameSamples];
    UINT64 timestamp[MaxFrameSamples];
    INT32  count; ///< valid samples, 0 ... MaxFrameSamples
};

/// Zeroes a written gyro record. The sample fetch writes samples only below the count it sets, so the
/// samples from the count on are zero already; a count outside 0 ... MaxFrameSamples clears the whole
/// record.
inline void ClearSlotRecord(gyrodata_s& record)
{
    INT32 count = record.count;
    if (count < 0 || count > MaxFrameSamples)
    {
        std::memset(static_cast<void*>(&record), 0, sizeof(record));
        return;
    }
    size_t samples = static_cast<size_t>(count);
    std::memset(record.x, 0, samples * sizeof(record.x[0]));
    std::memset(record.y, 0, samples * sizeof(record.y[0]));
    std::memset(record.z, 0, samples * sizeof(record.z[0]));
    std::memset(record.timestamp, 0, samples * sizeof(record.timestamp[0]));
    record.count = 0;
}

/// Zeroes a written OIS record, as for the gyro record.
inline void ClearSlotRecord(oisdata_s& record)
{
    INT32 count = record.count;
    if (count < 0 || count > MaxFrameSamples)
    {
        std::memset(static_cast<void*>(&record), 0, sizeof(record));
        return;
    }
    size_t samples = static_cast<size_t>(count);
    std::memset(record.x, 0, samples * sizeof(record.x[0]));
    std::memset(record.y, 0, samples * sizeof(record.y[0]));
    std::memset(record.z, 0, samples * sizeof(record.z[0]));
    std::memset(record.w, 0, samples * sizeof(record.w[0]));
    std::memset(record.timestamp, 0, samples * sizeof(record.timestamp[0]));
    record.count = 0;
}

struct FaceRectInfo
{
    INT32 left;
    INT32 top;
    INT32 right;
    INT32 bottom;
};

/// The face data of the framework's portrait record (fDResultForPortraitInfoN): MaxFrameFaces
/// rectangles (left, top, right, bottom) from byte 0, then the uint32 face count (0 ... 10). Its other
/// bytes are not used here. Read and written by copy, so the record needs no particular alignment.
static const size_t PortraitFaceCountOffset = MaxFrameFaces * sizeof(FaceRectInfo);
static_assert(PortraitFaceCountOffset + sizeof(UINT32) <= sizeof(fDResultForPortraitInfoN),
              "fDResultForPortraitInfoN holds ten rectangles and a count");

inline UINT32 PortraitFaceCount(const fDResultForPortraitInfoN& record)
{
    UINT32 count = 0;
    std::memcpy(&count, reinterpret_cast<const BYTE*>(&record) + PortraitFaceCountOffset, sizeof(count));
    return count;
}

inline VOID SetPortraitFaceCount(fDResultForPortraitInfoN& record, UINT32 count)
{
    std::memcpy(reinterpret_cast<BYTE*>(&record) + PortraitFaceCountOffset, &count, sizeof(count));
}

/// Face `index` (below MaxFrameFaces).
inline FaceRectInfo PortraitFace(const fDResultForPortraitInfoN& record, UINT32 index)
{
    FaceRectInfo face = {};
    std::memcpy(&face, reinterpret_cast<const BYTE*>(&record) + index * sizeof(FaceRectInfo), sizeof(face));
    return face;
}

inline VOID SetPortraitFace(fDResultForPortraitInfoN& record, UINT32 index, const FaceRectInfo& face)
{
    std::memcpy(reinterpret_cast<BYTE*>(&record) + index * sizeof(FaceRectInfo), &face, sizeof(face));
}

struct faceRollsInfoResult
{
    INT32  roll[MaxFrameFaces];
    UINT32 count;
};

struct EulerAnglesInfo
{
    INT32 pitch;
    INT32 yaw;
    INT32 roll;
};

struct eulerAnglesInfoResult
{
    EulerAnglesInfo angles[MaxFrameFaces];
    UINT32          count;
};

/// The IFE crop rectangle, in sensor pixels.
struct pp_output_capture_info_t
{
    UINT32 left;
    UINT32 top;
    UINT32 width;
    UINT32 height;
};

static_assert(sizeof(gyrodata_s) == 10248, "gyrodata_s layout");
static_assert(offsetof(gyrodata_s, timestamp) == 6144, "gyrodata_s::timestamp offset");
static_assert(offsetof(gyrodata_s, count) == 10240, "gyrodata_s::count offset");
static_assert(sizeof(oisdata_s) == 12296, "oisdata_s layout");
static_assert(offsetof(oisdata_s, timestamp) == 8192, "oisdata_s::timestamp offset");
static_assert(offsetof(oisdata_s, count) == 12288, "oisdata_s::count offset");
static_assert(sizeof(FaceRectInfo) == 16, "FaceRectInfo layout");
static_assert(sizeof(faceRollsInfoResult) == 44, "faceRollsInfoResult layout");
static_assert(offsetof(faceRollsInfoResult, count) == 40, "faceRollsInfoResult::count offset");
static_assert(sizeof(eulerAnglesInfoResult) == 124, "eulerAnglesInfoResult layout");
static_assert(offsetof(eulerAnglesInfoResult, count) == 120, "eulerAnglesInfoResult::count offset");
static_assert(sizeof(pp_output_capture_info_t) == 16, "pp_output_capture_info_t layout");
