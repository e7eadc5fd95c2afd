// The frame-selection library's boundary: the records it reads, the entry points resolved by name,
// and the device paths of the library and of its configuration file.
#pragma once

#include <cstddef>
#include <cstdint>

// The library is a separate shared object, possibly built by someone else: this header uses the
// standard fixed-width types only, so that it compiles without the rest of the platform.

/// Where the holder finds the library and the configuration it hands to every scoring call. The
/// library wrapper keeps the path pointer, which these arrays outlive.
static constexpr const char ZSLFrameSelectLibraryPath[] = "/odm/lib64/libframeSelectGyroOIS.so";
static constexpr const char ZSLFrameSelectXmlPath[]     = "/odm/etc/camera/zslFrameSelect/frameSelect.xml";

/// Names of the library's entry points.
static constexpr const char ZSLFindsharpframeInitName[]               = "FindsharpframeInit";
static constexpr const char ZSLFindsharpframeProcessName[]            = "FindsharpframeProcess";
static constexpr const char ZSLFindsharpframeProcessWithEyeOpenName[] = "FindsharpframeProcessWithEyeOpen";
static constexpr const char ZSLFindsharpframeProcessSencondName[]     = "FindsharpframeProcessSencond";
static constexpr const char ZSLFindsharpframeDeinitName[]             = "FindsharpframeDeinit";

// The library reads these records with 4-byte packing: a 64-bit member may sit at an offset that is
// only a multiple of 4.
#pragma pack(push, 4)

/// One candidate frame. Exposure, rolling-shutter skew and frameStamp are microseconds on the
/// QTimer time base (the gyro samples' base); sensortimestamp is nanoseconds.
struct ZSLImageInfo
{
    int32_t  frameNo;         ///< the frame's ZSL offset; scoring calls answer one of these
    int64_t  frameStamp;      ///< QTimer time of the frame, µs
    int32_t  exposureTime;    ///< µs
    float    rsTime;          ///< rolling-shutter skew, µs
    int32_t  imageW;          ///< RAW width, 0 without image
    int32_t  imageH;          ///< RAW height, 0 without image
    float    cameraID;        ///< physical camera id
    float    deviceType;      ///< the camera's device type
    float    frontFlag;       ///< always 0
    float    focusValue;      ///< larger is sharper
    uint8_t  reserved[4];     ///< zero
    float    shutterlagTime;  ///< 100
    int32_t  aeChangeFlag;    ///< 1 when the capture also has non-ZSL frames
    int64_t  sensortimestamp; ///< ns; moved to the wall clock by best-shot scoring
    uint64_t apkcaptime;      ///< the application's capture time, passed through
};

/// One gyro sample (angular rate) or OIS sample; timestamp in µs on the QTimer time base.
struct ZSLSensorSample
{
    uint64_t timestamp;
    float    x;
    float    y;
    float    z;
};

#pragma pack(pop)

static_assert(sizeof(void*) == 8 && sizeof(uint64_t) == 8, "the library boundary assumes an LP64 ABI");

static_assert(sizeof(ZSLImageInfo) == 72, "ZSLImageInfo layout");
static_assert(offsetof(ZSLImageInfo, frameNo) == 0, "ZSLImageInfo::frameNo");
static_assert(offsetof(ZSLImageInfo, frameStamp) == 4, "ZSLImageInfo::frameStamp");
static_assert(offsetof(ZSLImageInfo, exposureTime) == 12, "ZSLImageInfo::exposureTime");
static_assert(offsetof(ZSLImageInfo, rsTime) == 16, "ZSLImageInfo::rsTime");
static_assert(offsetof(ZSLImageInfo, imageW) == 20, "ZSLImageInfo::imageW");
static_assert(offsetof(ZSLImageInfo, imageH) == 24, "ZSLImageInfo::imageH");
static_assert(offsetof(ZSLImageInfo, cameraID) == 28, "ZSLImageInfo::cameraID");
static_assert(offsetof(ZSLImageInfo, deviceType) == 32, "ZSLImageInfo::deviceType");
static_assert(offsetof(ZSLImageInfo, frontFlag) == 36, "ZSLImageInfo::frontFlag");
static_assert(offsetof(ZSLImageInfo, focusValue) == 40, "ZSLImageInfo::focusValue");
static_assert(offsetof(ZSLImageInfo, reserved) == 44, "ZSLImageInfo::reserved");
static_assert(offsetof(ZSLImageInfo, shutterlagTime) == 48, "ZSLImageInfo::shutterlagTime");
static_assert(offsetof(ZSLImageInfo, aeChangeFlag) == 52, "ZSLImageInfo::aeChangeFlag");
static_assert(offsetof(ZSLImageInfo, sensortimestamp) == 56, "ZSLImageInfo::sensortimestamp");
static_assert(offsetof(ZSLImageInfo, apkcaptime) == 64, "ZSLImageInfo::apkcaptime");

static_assert(sizeof(ZSLSensorSample) == 20, "ZSLSensorSample layout");
static_assert(offsetof(ZSLSensorSample, timestamp) == 0, "ZSLSensorSample::timestamp");
static_assert(offsetof(ZSLSensorSample, x) == 8, "ZSLSensorSample::x");
static_assert(offsetof(ZSLSensorSample, y) == 12, "ZSLSensorSample::y");
static_assert(offsetof(ZSLSensorSample, z) == 16, "ZSLSensorSample::z");

/// A frame's gyro samples, natural alignment. Whoever fills it allocates `data` with malloc and
/// frees it; the library only reads `count` samples from it.
struct ZSLGyroInfo
{
    const char*      sensorName; ///< NUL-terminated vendor name
    ZSLSensorSample* data;
    int32_t          count;
};

/// A frame's OIS samples; the same layout as ZSLGyroInfo.
struct ZSLOisInfo
{
    const char*      sensorName;
    ZSLSensorSample* data;
    int32_t          count;
};

static_assert(sizeof(ZSLGyroInfo) == 24, "ZSLGyroInfo layout");
static_assert(offsetof(ZSLGyroInfo, sensorName) == 0, "ZSLGyroInfo::sensorName");
static_assert(offsetof(ZSLGyroInfo, data) == 8, "ZSLGyroInfo::data");
static_assert(offsetof(ZSLGyroInfo, count) == 16, "ZSLGyroInfo::count");
static_assert(sizeof(ZSLOisInfo) == 24, "ZSLOisInfo layout");
static_assert(offsetof(ZSLOisInfo, sensorName) == 0, "ZSLOisInfo::sensorName");
static_assert(offsetof(ZSLOisInfo, data) == 8, "ZSLOisInfo::data");
static_assert(offsetof(ZSLOisInfo, count) == 16, "ZSLOisInfo::count");

/// Entries of the face blocks of the eye-open entry point; both blocks are zero beyond faceCount.
static const int32_t ZSLMaxFaces = 10;

/// One face rectangle, in the RAW image's pixel coordinates.
struct ZSLFaceRect
{
    int32_t left;
    int32_t top;
    int32_t right;
    int32_t bottom;
};

/// One face's pose: roll as the face detector gives it, pitch and yaw in degrees.
struct ZSLFaceAngle
{
    int32_t roll;
    float   pitch;
    float   yaw;
};

static_assert(sizeof(ZSLFaceRect) == 16 && offsetof(ZSLFaceRect, bottom) == 12, "ZSLFaceRect layout");
static_assert(sizeof(ZSLFaceAngle) == 12 && offsetof(ZSLFaceAngle, pitch) == 4 && offsetof(ZSLFaceAngle, yaw) == 8,
              "ZSLFaceAngle layout");
static_assert(sizeof(ZSLFaceRect) * ZSLMaxFaces == 160, "face rectangle block");
static_assert(sizeof(ZSLFaceAngle) * ZSLMaxFaces == 120, "face angle block");

/// Work blocks the library may scribble on; nothing written there is read back. The plain entry
/// point gets ZSLProcessWorkBytes zeroed bytes; the eye-open entry point a ZSLEyeOpenWork whose
/// pArea points to ZSLEyeOpenAreaBytes zeroed bytes.
static const size_t ZSLProcessWorkBytes = 128;
static const size_t ZSLEyeOpenWorkBytes = 384;
static const size_t ZSLEyeOpenAreaBytes = 128;

struct ZSLEyeOpenWork
{
    void*   pArea;
    uint8_t reserved[ZSLEyeOpenWorkBytes - sizeof(void*)];
};

static_assert(sizeof(ZSLEyeOpenWork) == ZSLEyeOpenWorkBytes && offsetof(ZSLEyeOpenWork, pArea) == 0,
              "ZSLEyeOpenWork layout");

/// Inputs of one jitter rating.
struct ZSLJitterInput
{
    const char*   xmlPath;
    ZSLImageInfo* pImageInfo;
    ZSLGyroInfo*  pGyroInfo;
    ZSLOisInfo*   pOisInfo;
};

/// What the library writes for one rated frame; the caller zero-fills it first. Only jitterScore is
/// fixed by the holder's contract (it is the key the frames are ordered by); the other fields are
/// this library family's diagnostics. Angles are the blur an image row collects over the exposure.
struct ZSLJitterResult
{
    float   rawBlurMrad;    ///< mean row blur before OIS compensation, milliradians
    float   maxRowBlurMrad; ///< worst row's blur after OIS compensation, milliradians
    float   peakRate;       ///< largest angular rate inside the exposure window, rad/s
    float   meanRate;       ///< mean angular rate inside the exposure window, rad/s
    int32_t gyroSamples;    ///< gyro samples inside the exposure window; 0 = motion unknown
    int32_t oisSamples;     ///< OIS samples inside the exposure window
    int32_t windowUs;       ///< exposure plus rolling-shutter time, µs
    float   jitterScore;    ///< mean row blur after OIS compensation, milliradians; grows with shake
};

/// The block FindsharpframeProcessSencond receives: the inputs, then the result block.
struct ZSLJitterCall
{
    ZSLJitterInput   input;
    ZSLJitterResult* pResult;
};

static const size_t ZSLJitterResultBytes = 32;

static_assert(sizeof(ZSLJitterInput) == 32, "ZSLJitterInput layout");
static_assert(offsetof(ZSLJitterInput, pImageInfo) == 8 && offsetof(ZSLJitterInput, pOisInfo) == 24,
              "ZSLJitterInput offsets");
static_assert(sizeof(ZSLJitterResult) == ZSLJitterResultBytes, "ZSLJitterResult layout");
static_assert(offsetof(ZSLJitterResult, gyroSamples) == 16, "ZSLJitterResult::gyroSamples");
static_assert(offsetof(ZSLJitterResult, jitterScore) == ZSLJitterResultBytes - sizeof(float),
              "the jitter score is the block's last float");
static_assert(sizeof(ZSLJitterCall) == 40 && offsetof(ZSLJitterCall, pResult) == 32, "ZSLJitterCall layout");

// Entry points, as the holder calls them. The instance handle is pointer-sized: the holder keeps it
// as a 64-bit value (m_algoHandle), hands its address to init and deinit as void**, and passes the
// value, as void*, to the scoring entries.

/// Creates an instance into *handle. Non-zero on success; 0 when no instance could be made.
typedef int (*FindsharpframeInitFunc)(void** handle);

/// Scores one candidate of a selection of frameCount candidates; answers the frameNo of the best
/// candidate of the selection so far (the answer after the last candidate is the one that counts).
typedef int (*FindsharpframeProcessFunc)(void* handle, const char* xmlPath, ZSLImageInfo* pImageInfo,
                                         ZSLGyroInfo* pGyroInfo, ZSLOisInfo* pOisInfo, int frameCount, void* work);

/// As FindsharpframeProcessFunc, for a frame with faces: faceCount entries of the face blocks are
/// valid; rawPixels is the mapped RAW image (imageW × imageH pixels of rawBit bits) or null.
typedef int (*FindsharpframeProcessWithEyeOpenFunc)(void* handle, const char* xmlPath, ZSLImageInfo* pImageInfo,
                                                    ZSLGyroInfo* pGyroInfo, ZSLOisInfo* pOisInfo, int frameCount,
                                                    int faceCount, ZSLFaceRect* faceRectangles,
                                                    ZSLFaceAngle* faceAngles, int orientation, void* rawPixels,
                                                    int rawBit, int bayerPattern, void* eyeWork);

/// Rates one frame's shake into callBlock->pResult. 0 on success.
typedef int (*FindsharpframeProcessSencondFunc)(void* handle, ZSLJitterCall* callBlock);

/// Frees the instance in *handle and clears it. 0 means failure.
typedef int (*FindsharpframeDeinitFunc)(void** handle);
