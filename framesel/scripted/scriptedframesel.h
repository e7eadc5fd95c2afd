// The scripted frame-selection library's control interface: answers a test sets, and a copy of what
// every call was handed. Tests dlopen the copy the holder loads and resolve these functions by name.
#pragma once

#include <cstdint>

#include "algo/zslframeselect.h"

/// Which entry point a recorded call went to.
enum ScriptedFrameselEntry : int32_t
{
    ScriptedFrameselProcess = 1, ///< FindsharpframeProcess
    ScriptedFrameselEyeOpen = 2, ///< FindsharpframeProcessWithEyeOpen
    ScriptedFrameselJitter  = 3, ///< FindsharpframeProcessSencond
};

/// Sizes of a recorded call; longer sample arrays and names are cut (the counts stay as passed).
static const int32_t ScriptedFrameselMaxSamples = 512;
static const int32_t ScriptedFrameselNameBytes  = 32;
static const int32_t ScriptedFrameselPathBytes  = 128;

/// Calls beyond this many are counted but not recorded.
static const int32_t ScriptedFrameselMaxRecordedCalls = 512;

/// What a failing FindsharpframeInit writes into *handle, as a careless library might.
#define SCRIPTED_FRAMESEL_POISON_HANDLE (reinterpret_cast<void*>(static_cast<uintptr_t>(0xDEADBEEF)))

/// One recorded call: copies of the records, taken before the call answered.
struct ScriptedFrameselCall
{
    int32_t entry;  ///< ScriptedFrameselEntry
    int32_t answer; ///< what the call returned
    void*   handle;
    int32_t hasXmlPath;                         ///< 0 when xmlPath was null
    char    xmlPath[ScriptedFrameselPathBytes]; ///< NUL-terminated, possibly cut
    int32_t frameCount;                         ///< offset entries only

    int32_t      hasImage; ///< 0 when the image record pointer was null
    ZSLImageInfo image;

    int32_t         hasGyro;
    char            gyroName[ScriptedFrameselNameBytes];
    int32_t         gyroCount; ///< as passed
    ZSLSensorSample gyro[ScriptedFrameselMaxSamples];
    int32_t         hasOis;
    char            oisName[ScriptedFrameselNameBytes];
    int32_t         oisCount;
    ZSLSensorSample ois[ScriptedFrameselMaxSamples];

    // Eye-open entry only.
    int32_t      faceCount;
    ZSLFaceRect  faceRects[ZSLMaxFaces];  ///< the whole block, beyond faceCount too
    ZSLFaceAngle faceAngles[ZSLMaxFaces]; ///< the whole block
    int32_t      orientation;
    int32_t      rawBit;
    int32_t      bayerPattern;
    const void*  rawPixels;
    uint64_t     rawBytes;    ///< (imageW × imageH × 2 × rawBit) / 16 in 32 bits: the bytes read
    uint64_t     rawChecksum; ///< FNV-1a over those bytes; 0 without pixels

    // Work blocks: all of each was read, then filled with 0xA5 to show that nothing is read back.
    // For the jitter entry, `work` is the result block, checked for zero but left as it was.
    const void* work;          ///< the block as passed (plain entry: 128 bytes; eye-open: 384; jitter: 32)
    int32_t     workZeroed;    ///< 1 when the block was zero as required (its area pointer aside)
    const void* eyeArea;       ///< eye-open: the block's first 8 bytes
    int32_t     eyeAreaZeroed; ///< eye-open: 1 when the 128-byte area was zero
};

// Control functions, exported unmangled by every variant of the library, as tests resolve them.
/// Back to the start state: no answers, no records, init and deinit succeed, counts zero.
typedef void (*ScriptedFramesel_ResetFunc)(void);
/// The offset entries answer answers[0], answers[1], ... in call order; once they run out, a call
/// answers its own image's frameNo (0 without one). Replaces earlier answers; count ≤ 0 clears.
typedef void (*ScriptedFramesel_SetAnswersFunc)(const int* answers, int count);
/// The jitter entry writes results[i] and returns returns[i] on its i-th call (either array may be
/// null: block left as passed, answer 0); after count calls: block left as passed, answer 0.
typedef void (*ScriptedFramesel_SetJitterAnswersFunc)(const ZSLJitterResult* results, const int* returns, int count);
/// The next `count` FindsharpframeInit calls answer 0 and write SCRIPTED_FRAMESEL_POISON_HANDLE.
typedef void (*ScriptedFramesel_FailInitsFunc)(int count);
/// What FindsharpframeDeinit answers for a live instance (default 1). A 0 still frees the instance.
typedef void (*ScriptedFramesel_SetDeinitResultFunc)(int result);
/// Calls of the two offset entries.
typedef int (*ScriptedFramesel_CallCountFunc)(void);
/// Calls of the jitter entry; of init; of deinit; instances made and not yet freed.
typedef int (*ScriptedFramesel_JitterCallCountFunc)(void);
typedef int (*ScriptedFramesel_InitCallCountFunc)(void);
typedef int (*ScriptedFramesel_DeinitCallCountFunc)(void);
typedef int (*ScriptedFramesel_LiveInstancesFunc)(void);
/// Copies recorded call `index` (0 = first, all three scoring entries in one sequence): 1, or 0
/// when there is no such record or pCall is null.
typedef int (*ScriptedFramesel_GetCallFunc)(int index, ScriptedFrameselCall* pCall);
/// Recorded calls (at most ScriptedFrameselMaxRecordedCalls).
typedef int (*ScriptedFramesel_RecordedCallsFunc)(void);
/// The image record of the last recorded call: 1, or 0 when there is none.
typedef int (*ScriptedFramesel_LastImageInfoFunc)(ZSLImageInfo* pInfo);
/// The value *handle held when FindsharpframeDeinit was last called (null before any call).
typedef void* (*ScriptedFramesel_LastDeinitHandleFunc)(void);
