// A frame-selection library for tests: it answers what the test scripted and records what it was
// handed. Variants leave out entry points (SCRIPTED_FRAMESEL_OMIT_INIT, _PROCESS, _EYE_OPEN, _SECOND,
// _DEINIT) so that tests can drive a library that lacks one.
#include "scriptedframesel.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <type_traits>
#include <vector>

#define SCRIPTED_EXPORT extern "C" __attribute__((visibility("default")))

namespace
{

const int kMaxInstances = 64;

/// Everything the library remembers; guarded by g_lock.
struct State
{
    std::vector<int>                  answers;
    size_t                            nextAnswer = 0;
    std::vector<ZSLJitterResult>      jitterResults;
    std::vector<int>                  jitterReturns;
    size_t                            jitterAnswersCount  = 0;
    size_t                            nextJitter          = 0;
    int                               initFailures        = 0;
    int                               deinitResult        = 1;
    int                               processCalls        = 0;
    int                               jitterCalls         = 0;
    int                               initCalls           = 0;
    int                               deinitCalls         = 0;
    void*                             lastDeinitHandle    = nullptr;
    bool                              live[kMaxInstances] = {};
    std::vector<ScriptedFrameselCall> calls;
};

std::mutex g_lock;
State      g_state;                // guarded by g_lock
char       g_slots[kMaxInstances]; // instance handles are addresses of these bytes

void CopyText(char* pOut, size_t outSize, const char* pText)
{
    std::memset(pOut, 0, outSize);
    if (pText != nullptr)
    {
        std::strncpy(pOut, pText, outSize - 1);
    }
}

void CopySamples(ZSLSensorSample* pOut, const ZSLSensorSample* pData, int32_t count)
{
    int32_t copied = (pData == nullptr) ? 0 : std::max(0, std::min(count, ScriptedFrameselMaxSamples));
    if (copied > 0)
    {
        std::memcpy(pOut, pData, sizeof(ZSLSensorSample) * static_cast<size_t>(copied));
    }
}

/// A fresh record of the parts every scoring entry has.
ScriptedFrameselCall* NewCallLocked(int32_t entry, void* handle, const char* pXmlPath, const ZSLImageInfo* pImage,
                                    const ZSLGyroInfo* pGyro, const ZSLOisInfo* pOis)
{
    if (g_state.calls.size() >= static_cast<size_t>(ScriptedFrameselMaxRecordedCalls))
    {
        return nullptr;
    }
    g_state.calls.emplace_back();
    ScriptedFrameselCall* pCall = &g_state.calls.back();
    std::memset(pCall, 0, sizeof(*pCall));
    pCall->entry      = entry;
    pCall->handle     = handle;
    pCall->hasXmlPath = (pXmlPath != nullptr) ? 1 : 0;
    CopyText(pCall->xmlPath, sizeof(pCall->xmlPath), pXmlPath);
    pCall->hasImage = (pImage != nullptr) ? 1 : 0;
    if (pImage != nullptr)
    {
        pCall->image = *pImage;
    }
    pCall->hasGyro = (pGyro != nullptr) ? 1 : 0;
    if (pGyro != nullptr)
    {
        CopyText(pCall->gyroName, sizeof(pCall->gyroName), pGyro->sensorName);
        pCall->gyroCount = pGyro->count;
        CopySamples(pCall->gyro, pGyro->data, pGyro->count);
    }
    pCall->hasOis = (pOis != nullptr) ? 1 : 0;
    if (pOis != nullptr)
    {
        CopyText(pCall->oisName, sizeof(pCall->oisName), pOis->sensorName);
        pCall->oisCount = pOis->count;
        CopySamples(pCall->ois, pOis->data, pOis->count);
    }
    return pCall;
}

/// True when `size` bytes at pBlock are zero, `skip` leading bytes aside; then fills them with 0xA5.
[[maybe_unused]] int32_t CheckAndScribble(void* pBlock, size_t size, size_t skip)
{
    if (pBlock == nullptr)
    {
        return 0;
    }
    uint8_t* pBytes = static_cast<uint8_t*>(pBlock);
    bool     zero   = true;
    for (size_t i = skip; i < size; i++)
    {
        zero = zero && pBytes[i] == 0;
    }
    std::memset(pBytes + skip, 0xA5, size - skip);
    return zero ? 1 : 0;
}

/// Reads every byte the holder maps for the image, so that a short mapping shows under ASan.
[[maybe_unused]] void ChecksumPixels(ScriptedFrameselCall& call, const void* pPixels, int rawBit)
{
    call.rawPixels = pPixels;
    if (pPixels == nullptr || !call.hasImage || call.image.imageW <= 0 || call.image.imageH <= 0 || rawBit <= 0 ||
        rawBit > 32)
    {
        return;
    }
    uint32_t bytes = (static_cast<uint32_t>(call.image.imageW) * static_cast<uint32_t>(call.image.imageH) * 2u *
                      static_cast<uint32_t>(rawBit)) /
                     16u;
    const uint8_t* p    = static_cast<const uint8_t*>(pPixels);
    uint64_t       hash = 14695981039346656037ull;
    for (uint32_t i = 0; i < bytes; i++)
    {
        hash = (hash ^ p[i]) * 1099511628211ull;
    }
    call.rawBytes    = bytes;
    call.rawChecksum = hash;
}

[[maybe_unused]] int NextAnswerLocked(const ZSLImageInfo* pImage)
{
    g_state.processCalls++;
    if (g_state.nextAnswer < g_state.answers.size())
    {
        return g_state.answers[g_state.nextAnswer++];
    }
    return (pImage != nullptr) ? pImage->frameNo : 0;
}

[[maybe_unused]] int SlotOf(void* handle)
{
    for (int i = 0; i < kMaxInstances; i++)
    {
        if (handle == &g_slots[i])
        {
            return i;
        }
    }
    return -1;
}

} // namespace

#ifndef SCRIPTED_FRAMESEL_OMIT_INIT
SCRIPTED_EXPORT int FindsharpframeInit(void** handle)
{
    static_assert(std::is_same<decltype(&FindsharpframeInit), FindsharpframeInitFunc>::value, "init signature");
    std::lock_guard<std::mutex> lock(g_lock);
    g_state.initCalls++;
    if (handle == nullptr)
    {
        return 0;
    }
    if (g_state.initFailures > 0)
    {
        g_state.initFailures--;
        *handle = SCRIPTED_FRAMESEL_POISON_HANDLE;
        return 0;
    }
    for (int i = 0; i < kMaxInstances; i++)
    {
        if (!g_state.live[i])
        {
            g_state.live[i] = true;
            *handle         = &g_slots[i];
            return 1;
        }
    }
    return 0;
}
#endif

#ifndef SCRIPTED_FRAMESEL_OMIT_PROCESS
SCRIPTED_EXPORT int FindsharpframeProcess(void* handle, const char* xmlPath, ZSLImageInfo* pImageInfo,
                                          ZSLGyroInfo* pGyroInfo, ZSLOisInfo* pOisInfo, int frameCount, void* work)
{
    static_assert(std::is_same<decltype(&FindsharpframeProcess), FindsharpframeProcessFunc>::value,
                  "process signature");
    std::lock_guard<std::mutex> lock(g_lock);
    ScriptedFrameselCall*       pCall =
        NewCallLocked(ScriptedFrameselProcess, handle, xmlPath, pImageInfo, pGyroInfo, pOisInfo);
    int     answer = NextAnswerLocked(pImageInfo);
    int32_t zeroed = CheckAndScribble(work, ZSLProcessWorkBytes, 0);
    if (pCall != nullptr)
    {
        pCall->frameCount = frameCount;
        pCall->work       = work;
        pCall->workZeroed = zeroed;
        pCall->answer     = answer;
    }
    return answer;
}
#endif

#ifndef SCRIPTED_FRAMESEL_OMIT_EYE_OPEN
SCRIPTED_EXPORT int FindsharpframeProcessWithEyeOpen(void* handle, const char* xmlPath, ZSLImageInfo* pImageInfo,
                                                     ZSLGyroInfo* pGyroInfo, ZSLOisInfo* pOisInfo, int frameCount,
                                                     int faceCount, ZSLFaceRect* faceRectangles,
                                                     ZSLFaceAngle* faceAngles, int orientation, void* rawPixels,
                                                     int rawBit, int bayerPattern, void* eyeWork)
{
    static_assert(
        std::is_same<decltype(&FindsharpframeProcessWithEyeOpen), FindsharpframeProcessWithEyeOpenFunc>::value,
        "eye-open signature");
    std::lock_guard<std::mutex> lock(g_lock);
    ScriptedFrameselCall*       pCall =
        NewCallLocked(ScriptedFrameselEyeOpen, handle, xmlPath, pImageInfo, pGyroInfo, pOisInfo);
    int                   answer  = NextAnswerLocked(pImageInfo);
    ScriptedFrameselCall  scratch = {};
    ScriptedFrameselCall& call    = (pCall != nullptr) ? *pCall : scratch;
    call.frameCount               = frameCount;
    call.faceCount                = faceCount;
    if (faceRectangles != nullptr)
    {
        std::memcpy(call.faceRects, faceRectangles, sizeof(call.faceRects));
    }
    if (faceAngles != nullptr)
    {
        std::memcpy(call.faceAngles, faceAngles, sizeof(call.faceAngles));
    }
    call.orientation  = orientation;
    call.rawBit       = rawBit;
    call.bayerPattern = bayerPattern;
    ChecksumPixels(call, rawPixels, rawBit);
    call.work = eyeWork;
    if (eyeWork != nullptr)
    {
        std::memcpy(&call.eyeArea, eyeWork, sizeof(void*));
        call.workZeroed    = CheckAndScribble(eyeWork, ZSLEyeOpenWorkBytes, sizeof(void*));
        call.eyeAreaZeroed = CheckAndScribble(const_cast<void*>(call.eyeArea), ZSLEyeOpenAreaBytes, 0);
    }
    call.answer = answer;
    return answer;
}
#endif

#ifndef SCRIPTED_FRAMESEL_OMIT_SECOND
SCRIPTED_EXPORT int FindsharpframeProcessSencond(void* handle, ZSLJitterCall* callBlock)
{
    static_assert(std::is_same<decltype(&FindsharpframeProcessSencond), FindsharpframeProcessSencondFunc>::value,
                  "jitter signature");
    std::lock_guard<std::mutex> lock(g_lock);
    g_state.jitterCalls++;
    const ZSLJitterInput* pInput = (callBlock != nullptr) ? &callBlock->input : nullptr;
    ScriptedFrameselCall* pCall  = NewCallLocked(
         ScriptedFrameselJitter, handle, pInput ? pInput->xmlPath : nullptr, pInput ? pInput->pImageInfo : nullptr,
        pInput ? pInput->pGyroInfo : nullptr, pInput ? pInput->pOisInfo : nullptr);
    int answer = 0;
    if (pCall != nullptr && callBlock != nullptr && callBlock->pResult != nullptr)
    {
        ZSLJitterResult zero = {};
        pCall->work          = callBlock->pResult;
        pCall->workZeroed    = (std::memcmp(callBlock->pResult, &zero, sizeof(zero)) == 0) ? 1 : 0;
    }
    if (g_state.nextJitter < g_state.jitterAnswersCount)
    {
        size_t index = g_state.nextJitter++;
        if (!g_state.jitterResults.empty() && callBlock != nullptr && callBlock->pResult != nullptr)
        {
            *callBlock->pResult = g_state.jitterResults[index];
        }
        answer = g_state.jitterReturns.empty() ? 0 : g_state.jitterReturns[index];
    }
    if (pCall != nullptr)
    {
        pCall->answer = answer;
    }
    return answer;
}
#endif

#ifndef SCRIPTED_FRAMESEL_OMIT_DEINIT
SCRIPTED_EXPORT int FindsharpframeDeinit(void** handle)
{
    static_assert(std::is_same<decltype(&FindsharpframeDeinit), FindsharpframeDeinitFunc>::value, "deinit signature");
    std::lock_guard<std::mutex> lock(g_lock);
    g_state.deinitCalls++;
    g_state.lastDeinitHandle = (handle != nullptr) ? *handle : nullptr;
    int slot                 = (handle != nullptr) ? SlotOf(*handle) : -1;
    if (slot < 0 || !g_state.live[slot])
    {
        return 0;
    }
    g_state.live[slot] = false;
    *handle            = nullptr;
    return g_state.deinitResult;
}
#endif

SCRIPTED_EXPORT void ScriptedFramesel_Reset(void)
{
    std::lock_guard<std::mutex> lock(g_lock);
    g_state = State();
}

SCRIPTED_EXPORT void ScriptedFramesel_SetAnswers(const int* answers, int count)
{
    std::lock_guard<std::mutex> lock(g_lock);
    g_state.answers.assign(answers, (answers != nullptr && count > 0) ? answers + count : answers);
    g_state.nextAnswer = 0;
}

SCRIPTED_EXPORT void ScriptedFramesel_SetJitterAnswers(const ZSLJitterResult* results, const int* returns, int count)
{
    std::lock_guard<std::mutex> lock(g_lock);
    size_t                      n = (count > 0) ? static_cast<size_t>(count) : 0;
    g_state.jitterResults.assign(results, (results != nullptr) ? results + n : results);
    g_state.jitterReturns.assign(returns, (returns != nullptr) ? returns + n : returns);
    g_state.jitterAnswersCount = n;
    g_state.nextJitter         = 0;
}

SCRIPTED_EXPORT void ScriptedFramesel_FailInits(int count)
{
    std::lock_guard<std::mutex> lock(g_lock);
    g_state.initFailures = std::max(0, count);
}

SCRIPTED_EXPORT void ScriptedFramesel_SetDeinitResult(int result)
{
    std::lock_guard<std::mutex> lock(g_lock);
    g_state.deinitResult = result;
}

SCRIPTED_EXPORT int ScriptedFramesel_CallCount(void)
{
    std::lock_guard<std::mutex> lock(g_lock);
    return g_state.processCalls;
}

SCRIPTED_EXPORT int ScriptedFramesel_JitterCallCount(void)
{
    std::lock_guard<std::mutex> lock(g_lock);
    return g_state.jitterCalls;
}

SCRIPTED_EXPORT int ScriptedFramesel_InitCallCount(void)
{
    std::lock_guard<std::mutex> lock(g_lock);
    return g_state.initCalls;
}

SCRIPTED_EXPORT int ScriptedFramesel_DeinitCallCount(void)
{
    std::lock_guard<std::mutex> lock(g_lock);
    return g_state.deinitCalls;
}

SCRIPTED_EXPORT int ScriptedFramesel_LiveInstances(void)
{
    std::lock_guard<std::mutex> lock(g_lock);
    return static_cast<int>(std::count(std::begin(g_state.live), std::end(g_state.live), true));
}

SCRIPTED_EXPORT int ScriptedFramesel_GetCall(int index, ScriptedFrameselCall* pCall)
{
    std::lock_guard<std::mutex> lock(g_lock);
    if (pCall == nullptr || index < 0 || static_cast<size_t>(index) >= g_state.calls.size())
    {
        return 0;
    }
    *pCall = g_state.calls[static_cast<size_t>(index)];
    return 1;
}

SCRIPTED_EXPORT int ScriptedFramesel_RecordedCalls(void)
{
    std::lock_guard<std::mutex> lock(g_lock);
    return static_cast<int>(g_state.calls.size());
}

SCRIPTED_EXPORT int ScriptedFramesel_LastImageInfo(ZSLImageInfo* pInfo)
{
    std::lock_guard<std::mutex> lock(g_lock);
    if (pInfo == nullptr || g_state.calls.empty())
    {
        return 0;
    }
    *pInfo = g_state.calls.back().image;
    return 1;
}

SCRIPTED_EXPORT void* ScriptedFramesel_LastDeinitHandle(void)
{
    std::lock_guard<std::mutex> lock(g_lock);
    return g_state.lastDeinitHandle;
}

// The control functions match the pointer types tests resolve them as.
static_assert(std::is_same<decltype(&ScriptedFramesel_SetAnswers), ScriptedFramesel_SetAnswersFunc>::value, "");
static_assert(std::is_same<decltype(&ScriptedFramesel_SetJitterAnswers), ScriptedFramesel_SetJitterAnswersFunc>::value,
              "");
static_assert(std::is_same<decltype(&ScriptedFramesel_GetCall), ScriptedFramesel_GetCallFunc>::value, "");
static_assert(std::is_same<decltype(&ScriptedFramesel_LastImageInfo), ScriptedFramesel_LastImageInfoFunc>::value, "");
static_assert(std::is_same<decltype(&ScriptedFramesel_LastDeinitHandle), ScriptedFramesel_LastDeinitHandleFunc>::value,
              "");
