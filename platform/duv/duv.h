// The DUV service: receives the motion samples and ids of a selection, as packed records.
#pragma once

#include <cstddef>

#include "chi/chitypes.h"

namespace DUV
{
/// Frames one publication record describes.
static const UINT32 MaxPublishedFrames = 6;
/// Samples kept per frame.
static const UINT32 MaxPublishedSamples = 10;

#pragma pack(push, 4)
/// Gyro samples and frame data of one selected frame.
struct FrameGyroEntry
{
    FLOAT  x[MaxPublishedSamples];
    FLOAT  y[MaxPublishedSamples];
    FLOAT  z[MaxPublishedSamples];
    INT64  timestamp[MaxPublishedSamples]; ///< microseconds, QTimer time base
    INT32  count;                          ///< the frame's total gyro sample count, not the number kept
    UINT32 frameNumber;                    ///< sequence id
    FLOAT  focusValue;
    INT64  sensorTimestamp;    ///< nanoseconds
    INT32  exposureTime;       ///< microseconds
    INT32  rollingShutterSkew; ///< microseconds
    INT64  frameTimeStamp;     ///< microseconds
};

struct FrameGyroData
{
    FrameGyroEntry frames[MaxPublishedFrames];
    INT32          frameCount; ///< entries filled, 0 ... 6
};

/// OIS samples of one selected frame.
struct FrameOisEntry
{
    FLOAT  x[MaxPublishedSamples];
    FLOAT  y[MaxPublishedSamples];
    FLOAT  z[MaxPublishedSamples];
    FLOAT  w[MaxPublishedSamples];
    INT64  timestamp[MaxPublishedSamples]; ///< microseconds
    INT32  count;                          ///< the frame's total OIS sample count
    UINT32 frameNumber;
};

struct FrameOisData
{
    FrameOisEntry frames[MaxPublishedFrames];
    INT32         frameCount;
};
#pragma pack(pop)

static_assert(sizeof(FrameGyroEntry) == 236, "FrameGyroEntry layout");
static_assert(offsetof(FrameGyroEntry, timestamp) == 120, "FrameGyroEntry::timestamp offset");
static_assert(offsetof(FrameGyroEntry, count) == 200, "FrameGyroEntry::count offset");
static_assert(offsetof(FrameGyroEntry, frameNumber) == 204, "FrameGyroEntry::frameNumber offset");
static_assert(offsetof(FrameGyroEntry, focusValue) == 208, "FrameGyroEntry::focusValue offset");
static_assert(offsetof(FrameGyroEntry, sensorTimestamp) == 212, "FrameGyroEntry::sensorTimestamp offset");
static_assert(offsetof(FrameGyroEntry, exposureTime) == 220, "FrameGyroEntry::exposureTime offset");
static_assert(offsetof(FrameGyroEntry, rollingShutterSkew) == 224, "FrameGyroEntry::rollingShutterSkew offset");
static_assert(offsetof(FrameGyroEntry, frameTimeStamp) == 228, "FrameGyroEntry::frameTimeStamp offset");
static_assert(sizeof(FrameGyroData) == 1420, "FrameGyroData layout");
static_assert(offsetof(FrameGyroData, frameCount) == 1416, "FrameGyroData::frameCount offset");
static_assert(sizeof(FrameOisEntry) == 248, "FrameOisEntry layout");
static_assert(offsetof(FrameOisEntry, w) == 120, "FrameOisEntry::w offset");
static_assert(offsetof(FrameOisEntry, timestamp) == 160, "FrameOisEntry::timestamp offset");
static_assert(offsetof(FrameOisEntry, count) == 240, "FrameOisEntry::count offset");
static_assert(offsetof(FrameOisEntry, frameNumber) == 244, "FrameOisEntry::frameNumber offset");
static_assert(sizeof(FrameOisData) == 1492, "FrameOisData layout");
static_assert(offsetof(FrameOisData, frameCount) == 1488, "FrameOisData::frameCount offset");

/// Keys of a selection's publications, sent in this order: one PublishKeySelectedFrame per selected
/// frame (its uint32 sequence id), the gyro record, the OIS record, then PublishKeySelectionEnd with
/// a byte count of 8 and no data.
static const UINT32 PublishKeySelectionEnd  = 5;
static const UINT32 PublishKeySelectedFrame = 8;
static const UINT32 PublishKeyGyroData      = 12;
static const UINT32 PublishKeyOisData       = 13;

/// The service object. Thread safe on the device; callers do not rely on its result.
class DUVService
{
public:
    /// Publishes `*pSize` bytes at `pData` (which may be null) under `key`.
    INT32 PublishData(UINT32 key, const UINT16* pSize, const VOID* pData);
};

/// The service, or null when the device has none.
DUVService* GetDUVInstance();
} // namespace DUV
