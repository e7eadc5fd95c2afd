// Helpers of the frame-selection tests: a library installed at the device path and reached the way
// the holder reaches it, and candidate frames with gyro samples drawn from a motion profile.
#pragma once

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <vector>

#include "algo/selectsupport.h"
#include "algo/zslframeselect.h"
#include "support/devicetree.h"
#include "support/holdertest.h"
#include "vx/libwrapper.h"

// The build tells the tests where the libraries are (framesel_test_libraries); without it the
// frame-selection tests compile to nothing but a notice.
#if defined(TBM_FRAMESEL_LIBRARY) && defined(TBM_SCRIPTED_FRAMESEL_LIBRARY)
#define TBM_FRAMESEL_TESTS 1
#else
#define TBM_FRAMESEL_TESTS 0
#endif

namespace test
{

/// Angular rate (rad/s) at a time in µs.
struct AngularRate
{
    float x;
    float y;
    float z;
};
using MotionProfile = std::function<AngularRate(double timeUs)>;

/// A hand shaking at a few hertz with `amplitude` rad/s, perfectly still during [stillFromUs, stillToUs).
inline MotionProfile ShakeWithStill(double amplitude, double stillFromUs = 0.0, double stillToUs = 0.0)
{
    return [=](double timeUs)
    {
        if (timeUs >= stillFromUs && timeUs < stillToUs)
        {
            return AngularRate{0.0f, 0.0f, 0.0f};
        }
        const double kTwoPi = 6.283185307179586;
        double       s      = timeUs * 1e-6;
        return AngularRate{
            static_cast<float>(amplitude * (std::sin(kTwoPi * 6.0 * s) + 0.3 * std::sin(kTwoPi * 17.0 * s))),
            static_cast<float>(amplitude * std::cos(kTwoPi * 4.0 * s + 0.5)),
            static_cast<float>(0.2 * amplitude * std::sin(kTwoPi * 9.0 * s))};
    };
}

/// The same rate all the time: a steady pan.
inline MotionProfile SteadyPan(float x, float y, float z)
{
    return [=](double) { return AngularRate{x, y, z}; };
}

/// A tremor of `frequencyHz` with a peak rate of `amplitude` rad/s along (x, y, z) (a unit vector),
/// phase 0 at `zeroUs`: the angle swings over 2 · amplitude / (2π · frequencyHz) and back.
inline MotionProfile Tremor(double frequencyHz, double amplitude, AngularRate axis, double zeroUs = 0.0)
{
    return [=](double timeUs)
    {
        const double kTwoPi = 6.283185307179586;
        double       rate   = amplitude * std::sin(kTwoPi * frequencyHz * (timeUs - zeroUs) * 1e-6);
        return AngularRate{static_cast<float>(rate * axis.x), static_cast<float>(rate * axis.y),
                           static_cast<float>(rate * axis.z)};
    };
}

/// `motion` without its roll: what a lens-shift OIS can take back entirely.
inline MotionProfile WithoutRoll(const MotionProfile& motion)
{
    return [=](double timeUs)
    {
        AngularRate rate = motion(timeUs);
        rate.z           = 0.0f;
        return rate;
    };
}

/// `motion` with only its roll.
inline MotionProfile RollOnly(const MotionProfile& motion)
{
    return [=](double timeUs)
    {
        AngularRate rate = motion(timeUs);
        return AngularRate{0.0f, 0.0f, rate.z};
    };
}

/// `motion` as it happens `delayUs` later: a later frame sees what an earlier one saw.
inline MotionProfile Delayed(const MotionProfile& motion, double delayUs)
{
    return [=](double timeUs) { return motion(timeUs - delayUs); };
}

/// One candidate as the holder hands it over: the image record and the gyro and OIS records with
/// their sample arrays. Not copyable once bound (the records point into the vectors).
struct CandidateFrame
{
    ZSLImageInfo                 image = {};
    std::vector<ZSLSensorSample> gyroSamples;
    std::vector<ZSLSensorSample> oisSamples;
    ZSLGyroInfo                  gyro = {};
    ZSLOisInfo                   ois  = {};

    /// Points the records at the sample vectors; call after changing them.
    void Bind()
    {
        gyro.sensorName = "host-gyro";
        gyro.data       = gyroSamples.empty() ? nullptr : gyroSamples.data();
        gyro.count      = static_cast<int32_t>(gyroSamples.size());
        ois.sensorName  = "host-ois";
        ois.data        = oisSamples.empty() ? nullptr : oisSamples.data();
        ois.count       = static_cast<int32_t>(oisSamples.size());
    }
};

struct FrameTiming
{
    int64_t frameStampUs = 1000000;
    int32_t exposureUs   = 20000;
    float   skewUs       = 8000.0f;
};

/// 30 frames a second.
static const int64_t FramePeriodUs = 33333;

/// A candidate with gyro samples every millisecond over the window the holder fetches for a frame,
/// [T − 2E, T + 2S], and, when `withOis`, OIS samples over the same window from a lens resting
/// off-centre.
inline CandidateFrame MakeCandidate(int32_t frameNo, const FrameTiming& timing, float focus,
                                    const MotionProfile& motion, bool withOis = false, uint64_t apkcaptime = 42)
{
    CandidateFrame frame;
    frame.image.frameNo         = frameNo;
    frame.image.frameStamp      = timing.frameStampUs;
    frame.image.exposureTime    = timing.exposureUs;
    frame.image.rsTime          = timing.skewUs;
    frame.image.focusValue      = focus;
    frame.image.shutterlagTime  = 100.0f;
    frame.image.sensortimestamp = timing.frameStampUs * 1000;
    frame.image.apkcaptime      = apkcaptime;
    int64_t from                = timing.frameStampUs - 2 * timing.exposureUs;
    int64_t to                  = timing.frameStampUs + 2 * static_cast<int64_t>(timing.skewUs);
    for (int64_t t = from; t <= to; t += 1000)
    {
        AngularRate rate = motion(static_cast<double>(t));
        frame.gyroSamples.push_back({static_cast<uint64_t>(t), rate.x, rate.y, rate.z});
        if (withOis)
        {
            frame.oisSamples.push_back({static_cast<uint64_t>(t), 0.01f, -0.01f, 0.0f});
        }
    }
    frame.Bind();
    return frame;
}

/// Focal length, in the unit of the OIS lens shift, that the reference library assumes when its
/// configuration names none.
static const double DefaultOisFocalLength = 4000.0;

/// Replaces the frame's OIS samples with lens shifts, at its gyro sample times, that take back
/// `share` of the pitch and yaw the gyro measured since its first sample: 0 is a lens that stays
/// centred, 1 one that follows the shake exactly, for a lens of `focalLength` in the shift's unit.
inline void FollowWithOis(CandidateFrame& frame, double share, double focalLength = DefaultOisFocalLength)
{
    frame.oisSamples.clear();
    double x = 0.0;
    double y = 0.0;
    for (size_t i = 0; i < frame.gyroSamples.size(); i++)
    {
        const ZSLSensorSample& rate = frame.gyroSamples[i];
        if (i > 0)
        {
            const ZSLSensorSample& before = frame.gyroSamples[i - 1];
            double                 dt     = static_cast<double>(rate.timestamp - before.timestamp) * 1e-6;
            x += 0.5 * (static_cast<double>(before.x) + rate.x) * dt;
            y += 0.5 * (static_cast<double>(before.y) + rate.y) * dt;
        }
        frame.oisSamples.push_back({rate.timestamp, static_cast<float>(share * focalLength * x),
                                    static_cast<float>(share * focalLength * y), 0.0f});
    }
    frame.Bind();
}

/// A burst of `count` frames at 30 fps with offsets −count … −1 (oldest first), all under `motion`.
inline std::vector<CandidateFrame> MakeBurst(int count, const MotionProfile& motion, const std::vector<float>& focus,
                                             bool withOis = false, uint64_t apkcaptime = 42)
{
    std::vector<CandidateFrame> burst;
    burst.reserve(static_cast<size_t>(count));
    for (int i = 0; i < count; i++)
    {
        FrameTiming timing;
        timing.frameStampUs = 1000000 + i * FramePeriodUs;
        float value         = focus.empty() ? 100.0f : focus[static_cast<size_t>(i) % focus.size()];
        burst.push_back(MakeCandidate(i - count, timing, value, motion, withOis, apkcaptime));
    }
    for (CandidateFrame& frame : burst)
    {
        frame.Bind(); // the vector no longer moves
    }
    return burst;
}

/// The exposure window of burst frame `index` with a 2 ms margin: the still moment that makes it
/// the only steady frame of a MakeBurst burst.
inline std::pair<double, double> StillMomentOf(int index)
{
    FrameTiming timing;
    double      stamp = static_cast<double>(1000000 + index * FramePeriodUs);
    return {stamp - timing.exposureUs - 2000.0, stamp + timing.skewUs + 2000.0};
}

/// A frame-selection library installed at its device path under a temporary device root, reached
/// through a library wrapper and the platform's selection support exactly as a holder reaches it.
/// The instance is freed through the library's deinit at the end of the test.
class FrameselTest : public HolderTest
{
protected:
    void SetUp() override
    {
        HolderTest::SetUp();
        unsetenv("FRAMESEL_CONFIG");
    }

    void TearDown() override
    {
        Close();
        unsetenv("FRAMESEL_CONFIG");
        HolderTest::TearDown();
    }

    void Install(const char* pHostLibrary) { m_tree.InstallLibrary(pHostLibrary, ZSLFrameSelectLibraryPath); }

    /// Makes the wrapper (once) and an instance; true when InitFindSharpFrameInit succeeded.
    bool Open()
    {
        if (m_pLib == nullptr)
        {
            m_pLib = vx::CreateLibWrapper(ZSLFrameSelectLibraryPath);
        }
        InitSelectAllocator();
        m_handle = nullptr;
        return InitFindSharpFrameInit(m_pLib, &m_handle) != 0;
    }

    /// Deinit of the instance (when there is one and the library has the entry), then the wrapper.
    void Close()
    {
        if (m_pLib != nullptr && m_handle != nullptr)
        {
            FindsharpframeDeinitFunc pDeinit = Entry<FindsharpframeDeinitFunc>(ZSLFindsharpframeDeinitName);
            if (pDeinit != nullptr)
            {
                EXPECT_NE(pDeinit(&m_handle), 0);
            }
        }
        m_handle = nullptr;
        vx::ReleaseLibWrapper(m_pLib);
        m_pLib = nullptr;
    }

    template <typename Function> Function Entry(const char* pName)
    {
        return (m_pLib == nullptr) ? nullptr : reinterpret_cast<Function>(m_pLib->preFetchFunction(pName));
    }

    /// One plain scoring call for `frame`, as the holder makes it: a fresh zeroed work block.
    int Process(CandidateFrame& frame, int frameCount, const char* pXmlPath = ZSLFrameSelectXmlPath)
    {
        FindsharpframeProcessFunc pProcess = Entry<FindsharpframeProcessFunc>(ZSLFindsharpframeProcessName);
        EXPECT_NE(pProcess, nullptr);
        if (pProcess == nullptr)
        {
            return INT32_MIN;
        }
        uint8_t work[ZSLProcessWorkBytes] = {};
        return pProcess(m_handle, pXmlPath, &frame.image, &frame.gyro, &frame.ois, frameCount, work);
    }

    /// One jitter rating of `frame` as the holder asks for it: a zeroed result block behind the
    /// inputs. The entry's answer, or -1 without the entry.
    int RateJitter(CandidateFrame& frame, ZSLJitterResult& result, const char* pXmlPath = ZSLFrameSelectXmlPath)
    {
        FindsharpframeProcessSencondFunc pRate =
            Entry<FindsharpframeProcessSencondFunc>(ZSLFindsharpframeProcessSencondName);
        EXPECT_NE(pRate, nullptr);
        if (pRate == nullptr)
        {
            return -1;
        }
        result             = {};
        ZSLJitterCall call = {{pXmlPath, &frame.image, &frame.gyro, &frame.ois}, &result};
        return pRate(m_handle, &call);
    }

    /// Scores a whole burst with the plain entry point; the answer after each call.
    std::vector<int> ProcessAll(std::vector<CandidateFrame>& burst, const char* pXmlPath = ZSLFrameSelectXmlPath)
    {
        std::vector<int> answers;
        for (CandidateFrame& frame : burst)
        {
            answers.push_back(Process(frame, static_cast<int>(burst.size()), pXmlPath));
        }
        return answers;
    }

    DeviceTree      m_tree;
    vx::LibWrapper* m_pLib   = nullptr;
    void*           m_handle = nullptr;
};

/// A library loaded by its host path, for the scripted library's control functions: the same path
/// as the wrapper's, so the same loaded copy.
class LoadedLibrary
{
public:
    explicit LoadedLibrary(const std::string& hostPath) : m_pHandle(dlopen(hostPath.c_str(), RTLD_NOW)) {}
    ~LoadedLibrary()
    {
        if (m_pHandle != nullptr)
        {
            dlclose(m_pHandle);
        }
    }

    bool Loaded() const { return m_pHandle != nullptr; }

    template <typename Function> Function Get(const char* pName) const
    {
        return (m_pHandle == nullptr) ? nullptr : reinterpret_cast<Function>(dlsym(m_pHandle, pName));
    }

    LoadedLibrary(const LoadedLibrary&)            = delete;
    LoadedLibrary& operator=(const LoadedLibrary&) = delete;

private:
    void* m_pHandle;
};

} // namespace test
