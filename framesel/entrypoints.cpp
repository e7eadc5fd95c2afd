// The five exported entry points of libframeSelectGyroOIS.so and the registry of live instances.
#include <algorithm>
#include <cmath>
#include <mutex>
#include <new>
#include <string>
#include <type_traits>
#include <vector>

#include "algo/zslframeselect.h"
#include "config.h"
#include "eyes.h"
#include "motion.h"
#include "selection.h"

#define FRAMESEL_EXPORT extern "C" __attribute__((visibility("default")))

FRAMESEL_EXPORT int FindsharpframeInit(void** handle);
FRAMESEL_EXPORT int FindsharpframeProcess(void* handle, const char* xmlPath, ZSLImageInfo* pImageInfo,
                                          ZSLGyroInfo* pGyroInfo, ZSLOisInfo* pOisInfo, int frameCount, void* work);
FRAMESEL_EXPORT int FindsharpframeProcessWithEyeOpen(void* handle, const char* xmlPath, ZSLImageInfo* pImageInfo,
                                                     ZSLGyroInfo* pGyroInfo, ZSLOisInfo* pOisInfo, int frameCount,
                                                     int faceCount, ZSLFaceRect* faceRectangles,
                                                     ZSLFaceAngle* faceAngles, int orientation, void* rawPixels,
                                                     int rawBit, int bayerPattern, void* eyeWork);
FRAMESEL_EXPORT int FindsharpframeProcessSencond(void* handle, ZSLJitterCall* callBlock);
FRAMESEL_EXPORT int FindsharpframeDeinit(void** handle);

// The holder calls through these pointer types: the definitions must match them exactly.
static_assert(std::is_same<decltype(&FindsharpframeInit), FindsharpframeInitFunc>::value, "init signature");
static_assert(std::is_same<decltype(&FindsharpframeProcess), FindsharpframeProcessFunc>::value, "process signature");
static_assert(std::is_same<decltype(&FindsharpframeProcessWithEyeOpen), FindsharpframeProcessWithEyeOpenFunc>::value,
              "eye-open signature");
static_assert(std::is_same<decltype(&FindsharpframeProcessSencond), FindsharpframeProcessSencondFunc>::value,
              "jitter signature");
static_assert(std::is_same<decltype(&FindsharpframeDeinit), FindsharpframeDeinitFunc>::value, "deinit signature");

/// Answers of FindsharpframeProcessSencond besides 0 (success).
static const int JitterBadCallBlock = 1; ///< null call block, result block or image record
static const int JitterBadHandle    = 2; ///< the handle names no live instance

namespace framesel
{
namespace
{

/// One library instance: its configuration (read on first use and whenever the path changes) and its
/// running selection.
struct Instance
{
    Config      config;
    std::string configPath;
    bool        configLoaded = false;
    Selection   selection;
};

// Every live instance. A handle is looked up here before it is used, so a stale or foreign handle is
// refused instead of followed. The lock is held for a whole call: calls are cheap, and it keeps a
// deinit on one thread from freeing an instance that another thread is scoring with.
std::mutex             g_lock;
std::vector<Instance*> g_instances; // guarded by g_lock

// An instance nobody ended (a caller that found no end entry leaves it to the library) is freed when
// the library is unloaded. Defined after the list, so that it is destroyed before it.
struct InstancesFreedAtUnload
{
    ~InstancesFreedAtUnload()
    {
        std::lock_guard<std::mutex> lock(g_lock);
        for (Instance* pInstance : g_instances)
        {
            delete pInstance;
        }
        g_instances.clear();
    }
} g_instancesFreedAtUnload;

/// The live instance behind `handle`, or null. Call with g_lock held.
Instance* FindLocked(void* handle)
{
    for (Instance* pInstance : g_instances)
    {
        if (pInstance == handle)
        {
            return pInstance;
        }
    }
    return nullptr;
}

const Config& ConfigOf(Instance& instance, const char* pXmlPath)
{
    std::string path = (pXmlPath != nullptr) ? pXmlPath : "";
    if (!instance.configLoaded || path != instance.configPath)
    {
        instance.config       = LoadConfig(pXmlPath);
        instance.configPath   = path;
        instance.configLoaded = true;
    }
    return instance.config;
}

Candidate CandidateOf(const ZSLImageInfo& image, const MotionEstimate& motion)
{
    Candidate candidate;
    candidate.frameNo         = image.frameNo;
    candidate.frameStamp      = image.frameStamp;
    candidate.sensortimestamp = image.sensortimestamp;
    candidate.blurMrad        = motion.blurMrad;
    candidate.focus           = (std::isfinite(image.focusValue) && image.focusValue > 0.0f) ? image.focusValue : 0.0;
    return candidate;
}

/// One scoring call of either offset entry point. Without a usable instance the candidate is its own
/// best; without an image record there is nothing to name and the answer is 0.
int Score(void* handle, const char* pXmlPath, const ZSLImageInfo* pImage, const ZSLGyroInfo* pGyro,
          const ZSLOisInfo* pOis, int frameCount, const EyeEstimate* pEyes)
{
    if (pImage == nullptr)
    {
        return 0;
    }
    std::lock_guard<std::mutex> lock(g_lock);
    Instance*                   pInstance = FindLocked(handle);
    if (pInstance == nullptr)
    {
        return pImage->frameNo;
    }
    const Config& config    = ConfigOf(*pInstance, pXmlPath);
    Candidate     candidate = CandidateOf(*pImage, EstimateMotion(*pImage, pGyro, pOis, config));
    if (pEyes != nullptr)
    {
        candidate.eyes = *pEyes;
    }
    return pInstance->selection.Add(candidate, frameCount, pImage->apkcaptime, config);
}

ZSLJitterResult JitterOf(const MotionEstimate& motion)
{
    ZSLJitterResult result = {};
    result.rawBlurMrad     = static_cast<float>(motion.rawBlurMrad);
    result.maxRowBlurMrad  = static_cast<float>(motion.maxRowBlurMrad);
    result.peakRate        = static_cast<float>(motion.peakRate);
    result.meanRate        = static_cast<float>(motion.meanRate);
    result.gyroSamples     = motion.gyroSamples;
    result.oisSamples      = motion.oisSamples;
    result.windowUs        = motion.windowUs;
    result.jitterScore     = static_cast<float>(motion.blurMrad);
    return result;
}

} // namespace
} // namespace framesel

/// Non-zero with a new instance in *handle; 0 (nothing stored) for a null handle pointer or when
/// memory runs out.
FRAMESEL_EXPORT int FindsharpframeInit(void** handle)
{
    if (handle == nullptr)
    {
        return 0;
    }
    framesel::Instance* pInstance = new (std::nothrow) framesel::Instance();
    if (pInstance == nullptr)
    {
        return 0;
    }
    std::lock_guard<std::mutex> lock(framesel::g_lock);
    framesel::g_instances.push_back(pInstance);
    *handle = pInstance;
    return 1;
}

/// Scores one candidate on motion and focus; answers the best frameNo of the running selection.
FRAMESEL_EXPORT int FindsharpframeProcess(void* handle, const char* xmlPath, ZSLImageInfo* pImageInfo,
                                          ZSLGyroInfo* pGyroInfo, ZSLOisInfo* pOisInfo, int frameCount, void* work)
{
    (void)work; // no scratch memory needed
    return framesel::Score(handle, xmlPath, pImageInfo, pGyroInfo, pOisInfo, frameCount, nullptr);
}

/// As FindsharpframeProcess, with how open the faces' eyes look as a third criterion.
FRAMESEL_EXPORT int FindsharpframeProcessWithEyeOpen(void* handle, const char* xmlPath, ZSLImageInfo* pImageInfo,
                                                     ZSLGyroInfo* pGyroInfo, ZSLOisInfo* pOisInfo, int frameCount,
                                                     int faceCount, ZSLFaceRect* faceRectangles,
                                                     ZSLFaceAngle* faceAngles, int orientation, void* rawPixels,
                                                     int rawBit, int bayerPattern, void* eyeWork)
{
    (void)bayerPattern; // same-colour neighbours are compared, whatever the pattern
    (void)eyeWork;
    framesel::EyeEstimate eyes;
    if (pImageInfo != nullptr)
    {
        framesel::RawView raw(rawPixels, pImageInfo->imageW, pImageInfo->imageH, rawBit);
        eyes = framesel::EstimateEyes(raw, faceCount, faceRectangles, faceAngles, orientation);
    }
    return framesel::Score(handle, xmlPath, pImageInfo, pGyroInfo, pOisInfo, frameCount, &eyes);
}

/// Rates one frame's shake into callBlock->pResult (see ZSLJitterResult). 0 on success; the frame
/// takes no part in the running selection.
FRAMESEL_EXPORT int FindsharpframeProcessSencond(void* handle, ZSLJitterCall* callBlock)
{
    if (callBlock == nullptr || callBlock->pResult == nullptr || callBlock->input.pImageInfo == nullptr)
    {
        return JitterBadCallBlock;
    }
    std::lock_guard<std::mutex> lock(framesel::g_lock);
    framesel::Instance*         pInstance = framesel::FindLocked(handle);
    if (pInstance == nullptr)
    {
        return JitterBadHandle;
    }
    const ZSLJitterInput&    input  = callBlock->input;
    const framesel::Config&  config = framesel::ConfigOf(*pInstance, input.xmlPath);
    framesel::MotionEstimate motion =
        framesel::EstimateMotion(*input.pImageInfo, input.pGyroInfo, input.pOisInfo, config);
    *callBlock->pResult = framesel::JitterOf(motion);
    return 0;
}

/// Frees the instance in *handle and clears *handle: 1. 0 for a null pointer, a null handle, or a
/// handle that names no live instance (nothing is freed then).
FRAMESEL_EXPORT int FindsharpframeDeinit(void** handle)
{
    if (handle == nullptr || *handle == nullptr)
    {
        return 0;
    }
    framesel::Instance* pInstance = nullptr;
    {
        std::lock_guard<std::mutex> lock(framesel::g_lock);
        pInstance = framesel::FindLocked(*handle);
        if (pInstance == nullptr)
        {
            return 0;
        }
        framesel::g_instances.erase(std::find(framesel::g_instances.begin(), framesel::g_instances.end(), pInstance));
    }
    delete pInstance;
    *handle = nullptr;
    return 1;
}
