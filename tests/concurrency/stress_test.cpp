// Two cameras at once (one plain, one HDR) under a feature graph that keeps announcing and tearing down
// TBMs, clients that register, select with best-shot scoring and build frames, a prober that registers,
// and threads that drop the frames: nothing leaks, nothing is given back or destroyed twice.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include "algo/zslframeselect.h"
#include "hostplatform/control/hostmetadata.h"
#include "hostplatform/control/hostsensor.h"
#include "support/devicetree.h"
#include "support/holdertest.h"
#include "support/selectfixture.h"
#include "tbmholder/selectintf.h"
#include "tbmholder/tbmholderframeintf.h"
#include "tbmholder/tbmholderintf.h"
#include "vev/capturetags.h"

namespace
{
using test::TestCamera;

/// Rounds per camera: announce, fill the ring, serve one client session, tear down.
const UINT32 kRoundsPerCamera = 150;
/// Frames in the ring before the client starts, and frames streamed while it works.
const UINT32 kRingFrames   = 10;
const UINT32 kStreamFrames = 4;
/// Selections of one client session.
const UINT32 kSelectionsPerSession = 2;
/// Longest a thread waits for another before the run is declared stuck.
const std::chrono::seconds kStuckAfter(30);

/// Where a camera's round stands: Ready, Selected and Done follow in that order, Idle ends the round.
enum class Stage
{
    Idle,     ///< nothing announced for the round yet
    Ready,    ///< TBMs announced and the ring filled: the client may start
    Selected, ///< the client's first selection returned
    Done,     ///< the client gave its registration back; only its frames may still live
};

/// How a round's image TBMs are torn down, relative to the client.
enum class Teardown
{
    WhileSelecting, ///< right after the first selection: the holder takes the TBMs over
    AfterSession,   ///< after the client left, while its frames may still be alive
    AfterFrames,    ///< after the client's frames died too: usually destroyed at once
};

/// One camera's stage, shared by its graph, its client and the droppers of its frames.
struct Lane
{
    UINT32                   cameraId = 0;
    bool                     hdr      = false;
    std::mutex               mutex;
    std::condition_variable  changed;
    UINT32                   round      = 0;           ///< guarded by mutex
    Stage                    stage      = Stage::Idle; ///< guarded by mutex
    INT32                    liveFrames = 0;           ///< frames built and not yet dropped; guarded by mutex
    TestCamera*              pCamera    = nullptr;     ///< the round's camera; guarded by mutex
    std::vector<TestCamera*> cameras;                  ///< every round's camera; written by the graph thread only
};

/// Set when a wait took too long: every loop stops so that the test fails instead of hanging.
std::atomic<bool> g_stuck{false};

/// Waits on `lane` until `ready` holds; false (and the run stopped) when it did not in time.
template <typename Predicate> bool WaitOn(Lane& lane, std::unique_lock<std::mutex>& lock, Predicate ready)
{
    bool held = lane.changed.wait_for(lock, kStuckAfter, [&]() { return g_stuck.load() || ready(); });
    if (!held || g_stuck.load())
    {
        g_stuck = true;
        return false;
    }
    return true;
}

VOID Advance(Lane& lane, Stage stage)
{
    std::lock_guard<std::mutex> lock(lane.mutex);
    lane.stage = stage;
    lane.changed.notify_all();
}

/// A frame on its way to a dropping thread, with the lane that counts it.
struct DropItem
{
    std::shared_ptr<vx::VxaIppFrame> frame;
    Lane*                            pLane = nullptr;
};

/// Frames handed from the client threads that build them to the threads that drop them.
class DropQueue
{
public:
    VOID Push(DropItem item)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_items.push_back(std::move(item));
        m_changed.notify_one();
    }

    VOID Close()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_closed = true;
        m_changed.notify_all();
    }

    /// Drops frames until the queue is closed and empty; each frame's release callback runs here.
    VOID DropUntilClosed()
    {
        for (;;)
        {
            DropItem item;
            {
                std::unique_lock<std::mutex> lock(m_mutex);
                m_changed.wait(lock, [this]() { return m_closed || !m_items.empty(); });
                if (m_items.empty())
                {
                    return;
                }
                item = std::move(m_items.front());
                m_items.pop_front();
            }
            item.frame.reset();
            std::lock_guard<std::mutex> lock(item.pLane->mutex);
            item.pLane->liveFrames--;
            item.pLane->changed.notify_all();
        }
    }

private:
    std::mutex              m_mutex;
    std::condition_variable m_changed;
    std::deque<DropItem>    m_items;          ///< guarded by m_mutex
    bool                    m_closed = false; ///< guarded by m_mutex
};

/// A hand shaking gently: every frame gets gyro samples, so best-shot scoring runs to its answer.
host::ShakeProfile GentleShake()
{
    host::ShakeProfile profile;
    profile.firstNs    = test::kFirstFrameNs - 100000000;
    profile.intervalNs = 1000000;
    profile.axes       = [](UINT64 ns)
    {
        double s = static_cast<double>(ns) * 1e-9;
        return host::MotionAxes{static_cast<FLOAT>(0.3 * std::sin(37.7 * s)),
                                static_cast<FLOAT>(0.2 * std::cos(25.1 * s)), 0, 0};
    };
    return profile;
}

class StressConcurrencyTest : public test::HolderTest
{
protected:
    /// The reference frame-selection library at its device path: each holder opens it on its first
    /// scoring and closes it when destroyed, on whichever thread gives the last registration back.
    void SetUp() override
    {
        HolderTest::SetUp();
        unsetenv("FRAMESEL_CONFIG");
        m_tree.InstallLibrary(TBM_FRAMESEL_LIBRARY, ZSLFrameSelectLibraryPath);
        // Loaded once before the threads start: the loader serialises concurrent first opens with a lock
        // of its own that TSan cannot see, so it would report the library's static initialisers as
        // racing with its first use on another thread.
        m_pPreloaded = dlopen(m_tree.HostPath(ZSLFrameSelectLibraryPath).c_str(), RTLD_NOW);
        ASSERT_NE(m_pPreloaded, nullptr) << dlerror();
        host::SetSensorProfile(ChiNCSDataGyro, GentleShake());
    }

    void TearDown() override
    {
        HolderTest::TearDown();
        if (m_pPreloaded != nullptr)
        {
            dlclose(m_pPreloaded);
        }
    }

    /// The feature graph of one camera: every round announces fresh TBMs, fills the ring, streams more
    /// frames while the client works, and tears the TBMs down at the point the round's kind says.
    VOID RunGraph(Lane& lane)
    {
        for (UINT32 round = 0; round < kRoundsPerCamera && !g_stuck; round++)
        {
            TestCamera& camera = Announce(lane);
            lane.cameras.push_back(&camera);
            for (UINT32 n = 0; n < kRingFrames; n++)
            {
                AddZslFrame(camera, n);
            }
            {
                std::lock_guard<std::mutex> lock(lane.mutex);
                lane.round   = round;
                lane.pCamera = &camera;
                lane.stage   = Stage::Ready;
                lane.changed.notify_all();
            }
            for (UINT32 n = 0; n < kStreamFrames; n++)
            {
                AddZslFrame(camera, kRingFrames + n);
                std::this_thread::yield();
            }
            Teardown kind = static_cast<Teardown>(round % 3);
            if (!WaitForTeardownPoint(lane, kind == Teardown::WhileSelecting ? Stage::Selected : Stage::Done,
                                      kind == Teardown::AfterFrames))
            {
                return;
            }
            TearDownImages(camera);
            // The metadata TBM is never taken over: the client must be done reading it.
            if (!WaitForTeardownPoint(lane, Stage::Done, false))
            {
                return;
            }
            if (camera.Metadata() != nullptr)
            {
                TearDownTbm(camera, camera.Metadata());
            }
            Advance(lane, Stage::Idle);
        }
    }

    /// One client session per round: register, select and build frames from each selection, hand
    /// them to the droppers, give the selection back, move past the used frames, unregister.
    VOID RunClient(Lane& lane, DropQueue& queue)
    {
        for (UINT32 round = 0; round < kRoundsPerCamera; round++)
        {
            TestCamera* pCamera = nullptr;
            {
                std::unique_lock<std::mutex> lock(lane.mutex);
                if (!WaitOn(lane, lock, [&]() { return lane.round == round && lane.stage == Stage::Ready; }))
                {
                    return;
                }
                pCamera = lane.pCamera;
            }
            ChiTBMHolder* pHolder = TBMHolder_Register(static_cast<INT>(lane.cameraId));
            EXPECT_NE(pHolder, nullptr) << "camera " << lane.cameraId << " round " << round;
            if (pHolder != nullptr)
            {
                for (UINT32 selection = 0; selection < kSelectionsPerSession; selection++)
                {
                    SelectAndBuild(lane, *pCamera, pHolder, round + selection, queue);
                    if (selection == 0)
                    {
                        Advance(lane, Stage::Selected);
                    }
                }
                if (pHolder->m_algoInited != 0)
                {
                    m_scoringSessions++;
                }
                TBMHolder_Unregister(pHolder);
            }
            Advance(lane, Stage::Done);
        }
    }

    /// Registers and unregisters every camera in turn until `running` goes false: its last
    /// Unregister of a taken-over holder destroys it on this thread.
    static VOID RunProber(const std::atomic<bool>& running, std::atomic<UINT64>& registrations)
    {
        INT camera = 0;
        while (running.load())
        {
            ChiTBMHolder* pHolder = TBMHolder_Register(camera);
            if (pHolder != nullptr)
            {
                EXPECT_EQ(pHolder->m_phyCameraId, static_cast<UINT32>(camera));
                registrations++;
                std::this_thread::yield();
                TBMHolder_Unregister(pHolder);
            }
            camera = 1 - camera;
            std::this_thread::yield();
        }
    }

private:
    /// AnnounceCamera files the camera in the fixture's list, which both graphs share.
    TestCamera& Announce(const Lane& lane)
    {
        test::CameraOptions options;
        options.capacity = 12;
        options.hdr      = lane.hdr;
        std::lock_guard<std::mutex> lock(m_announceMutex);
        return AnnounceCamera(lane.cameraId, options);
    }

    /// The `n`-th frame of the round: every tag a selection reads, set before the frame completes.
    VOID AddZslFrame(TestCamera& camera, UINT32 n)
    {
        UINT64 timestamp = test::kFirstFrameNs + n * test::kFramePeriodNs;
        UINT32 seqId     = AddFrame(camera, timestamp, false);
        for (host::HostTbm* pImage : {camera.Image(), camera.SubImage()})
        {
            if (pImage != nullptr)
            {
                pImage->SetStreamBufferStatus(seqId, CDKResultSuccess, 1);
            }
        }
        ChiMetadata* pMetadata = camera.Metadata()->MetadataOf(seqId);
        if (pMetadata != nullptr)
        {
            TagSettledFrame(*pMetadata, timestamp);
        }
        CompleteFrame(camera, seqId);
    }

    static VOID TagSettledFrame(ChiMetadata& metadata, UINT64 timestamp)
    {
        UINT32 qtimer = host::FindVendorTag(host::QtimerSection, "timestamp");
        UINT32 focus  = host::FindVendorTag(host::FocusValueSection, "FocusValue");
        EXPECT_EQ(host::SetTagValue(metadata, qtimer, timestamp), CDKResultSuccess);
        EXPECT_EQ(host::SetTagValue(metadata, ChiTagSensorExposureTime, INT64(10000000)), CDKResultSuccess);
        EXPECT_EQ(host::SetTagValue(metadata, ChiTagSensorRollingShutterSkew, INT64(5000000)), CDKResultSuccess);
        EXPECT_EQ(host::SetTagValue(metadata, focus, FLOAT(100.0f)), CDKResultSuccess);
        for (const CHAR* pName : {"AEState", "AEStateForZSL"})
        {
            EXPECT_EQ(host::SetTagValue(metadata, host::FindVendorTag(CaptureMetadataSection, pName), UINT64(2)),
                      CDKResultSuccess);
        }
        EXPECT_EQ(host::SetTagValue(metadata, host::FindVendorTag(CaptureMetadataSection, "FrameType"), UINT32(0)),
                  CDKResultSuccess);
    }

    /// Waits until the client reached `stage` of the current round (and, with `framesGone`, its frames
    /// died); false when the run is stuck.
    static bool WaitForTeardownPoint(Lane& lane, Stage stage, bool framesGone)
    {
        std::unique_lock<std::mutex> lock(lane.mutex);
        return WaitOn(lane, lock, [&]() { return lane.stage >= stage && (!framesGone || lane.liveFrames == 0); });
    }

    VOID TearDownImages(TestCamera& camera)
    {
        for (host::HostTbm* pImage : {camera.Image(), camera.SubImage()})
        {
            if (pImage != nullptr)
            {
                TearDownTbm(camera, pImage);
            }
        }
    }

    /// One selection of 2 or 3 ZSL frames; every selected frame becomes a frame object (through Do or
    /// Ex1 in turn) that a dropping thread lets go.
    VOID SelectAndBuild(Lane& lane, TestCamera& camera, ChiTBMHolder* pHolder, UINT32 salt, DropQueue& queue)
    {
        ChiVEVCaptureDataInfo capture = test::CaptureOf(2 + salt % 2);
        ZSLSelectRequest      request = {};
        request.apkcaptime            = 42;
        request.vevCaptureInfo        = &capture;
        request.selectedFrameNumber   = 12345;
        INT                 result    = pHolder->SelectZSLFrames(&request);
        std::vector<UINT32> selected  = pHolder->m_zslFinalList;
        if (result != 0)
        {
            EXPECT_EQ(result, 1);
            EXPECT_EQ(request.selectedFrameNumber, -1);
            EXPECT_TRUE(selected.empty());
            pHolder->ReleaseFrameAndMetadata();
            return;
        }
        m_selections++;
        if (selected.empty())
        {
            ADD_FAILURE() << "a selection answered 0 without a frame";
            pHolder->ReleaseFrameAndMetadata();
            return;
        }
        EXPECT_LE(selected.size(), static_cast<size_t>(capture.dependencyCount));
        EXPECT_EQ(std::set<UINT32>(selected.begin(), selected.end()).size(), selected.size()) << "a frame twice";
        EXPECT_EQ(request.selectedFrameNumber, static_cast<INT32>(selected.front()));
        for (size_t index = 0; index < selected.size(); index++)
        {
            // A selected frame is held until the release below: it cannot have left the queue.
            EXPECT_GT(camera.Image()->PinCount(selected[index]), 0u) << "frame " << selected[index] << " not held";
            std::shared_ptr<vx::VxaIppFrame> frame =
                ((salt + index) % 2 == 0) ? BuildDo(lane, selected[index]) : BuildEx1(lane, pHolder, selected[index]);
            if (frame != nullptr)
            {
                {
                    std::lock_guard<std::mutex> lock(lane.mutex);
                    lane.liveFrames++;
                }
                m_framesBuilt++;
                queue.Push(DropItem{std::move(frame), &lane});
            }
        }
        pHolder->ReleaseFrameAndMetadata();
        pHolder->SetLastZSLFrameinTBM(*std::max_element(selected.begin(), selected.end()));
    }

    /// A frame through TBMHolderGetVxCameraFrameDo, with a registration of its own; null when the
    /// camera's holder has already left the table (its image TBM was torn down).
    std::shared_ptr<vx::VxaIppFrame> BuildDo(const Lane& lane, UINT32 seqId)
    {
        ChiTBMHolder* pFrameHolder = TBMHolder_Register(static_cast<INT>(lane.cameraId));
        if (pFrameHolder == nullptr)
        {
            m_refusedFrames++;
            return nullptr;
        }
        TBMHolderFrameRequest request = {};
        request.cameraId              = lane.cameraId;
        request.frameNumber           = seqId;
        request.sensorModeIndex       = -1;
        INT32 result                  = TBMHolderGetVxCameraFrameDo(pFrameHolder, &request);
        EXPECT_EQ(result, 0) << "a held frame must be obtainable";
        if (result != 0 || request.frame == nullptr)
        {
            // No frame, so no callback: the registration is ours to give back.
            TBMHolder_Unregister(pFrameHolder);
            return nullptr;
        }
        ExpectOneBuffer(*request.frame);
        return request.frame;
    }

    /// A frame through TBMHolderGetVxCameraFrameEx1 around a handle fetched from the client's holder;
    /// Ex1 registers by camera id, which fails once the holder has left the table.
    std::shared_ptr<vx::VxaIppFrame> BuildEx1(const Lane& lane, ChiTBMHolder* pHolder, UINT32 seqId)
    {
        CHITARGETBUFFERINFOHANDLE handle = nullptr;
        TBMHolderBufferRequest    fetch  = {seqId, 1, &handle, 1};
        EXPECT_EQ(TBMHolder_GetTargetBuffers(pHolder, &fetch), CDKResultSuccess);
        EXPECT_NE(handle, nullptr) << "a held frame must be obtainable";
        if (handle == nullptr)
        {
            return nullptr;
        }
        TBMHolderFrameRequest request = {};
        request.handles               = &handle;
        request.cameraId              = lane.cameraId;
        request.frameNumber           = seqId;
        request.phyCamId              = lane.cameraId;
        VxaIppFrameList frames;
        INT32           result = TBMHolderGetVxCameraFrameEx1(&request, &frames);
        if (result != 0)
        {
            EXPECT_EQ(result, -1);
            EXPECT_TRUE(frames.empty());
            m_refusedFrames++;
            EXPECT_EQ(TBMHolder_ReleaseTargetBuffer(pHolder, handle), CDKResultSuccess);
            return nullptr;
        }
        EXPECT_EQ(frames.size(), 1u);
        if (frames.empty())
        {
            return nullptr;
        }
        ExpectOneBuffer(*frames[0]);
        return frames[0];
    }

    static VOID ExpectOneBuffer(vx::VxaIppFrame& frame)
    {
        VxCamera::Frame* pFrame = dynamic_cast<VxCamera::Frame*>(&frame);
        ASSERT_NE(pFrame, nullptr);
        std::vector<VxCamera::CameraBufferPtr> buffers = pFrame->getCameraBuffers();
        ASSERT_EQ(buffers.size(), 1u);
        EXPECT_NE(buffers[0], nullptr) << "the held buffer was not mapped";
    }

    std::mutex       m_announceMutex;
    test::DeviceTree m_tree;
    VOID*            m_pPreloaded = nullptr; ///< the frame-selection library, open for the whole test

protected:
    std::atomic<UINT64> m_selections{0};
    std::atomic<UINT64> m_framesBuilt{0};
    std::atomic<UINT64> m_refusedFrames{0};
    std::atomic<UINT64> m_scoringSessions{0}; ///< sessions whose holder had the library's instance set up
};

TEST_F(StressConcurrencyTest, TwoCamerasChurningTbmsSelectionsAndFramesLeaveNothingBehind)
{
    g_stuck = false;
    Lane lanes[2];
    lanes[0].cameraId = 0;
    lanes[1].cameraId = 1;
    lanes[1].hdr      = true;

    DropQueue                queue;
    std::atomic<bool>        probing{true};
    std::atomic<UINT64>      probes{0};
    std::vector<std::thread> droppers;
    for (int i = 0; i < 2; i++)
    {
        droppers.emplace_back([&queue]() { queue.DropUntilClosed(); });
    }
    std::thread              prober([&]() { RunProber(probing, probes); });
    std::vector<std::thread> actors;
    for (Lane& lane : lanes)
    {
        actors.emplace_back([this, &lane]() { RunGraph(lane); });
        actors.emplace_back([this, &lane, &queue]() { RunClient(lane, queue); });
    }
    for (std::thread& actor : actors)
    {
        actor.join();
    }
    probing = false;
    prober.join();
    queue.Close();
    for (std::thread& dropper : droppers)
    {
        dropper.join();
    }

    ASSERT_FALSE(g_stuck.load()) << "a thread waited more than " << kStuckAfter.count() << " s for another";
    for (const Lane& lane : lanes)
    {
        for (const TestCamera* pCamera : lane.cameras)
        {
            for (const std::unique_ptr<test::TestPort>& pPort : pCamera->ports)
            {
                EXPECT_EQ(pPort->pTbm->DestroyCount(), 1u) << pPort->pTbm->Name() << " must be destroyed once";
            }
        }
    }
    ChiTBMHolderManager* pManager = Manager();
    EXPECT_TRUE(pManager->m_deferredTBMHolders.empty());
    for (ChiTBMHolder* pHolder : pManager->m_pTBMHolders)
    {
        EXPECT_EQ(pHolder, nullptr);
    }
    EXPECT_GT(m_selections.load(), 0u) << "no selection succeeded: the run stressed nothing";
    EXPECT_GT(m_framesBuilt.load(), 0u);
    EXPECT_GT(m_scoringSessions.load(), 0u) << "no holder ever opened the frame-selection library";
    std::printf("[ STRESS   ] %u rounds on each of 2 cameras: %llu selections (%llu sessions scoring through the "
                "library), %llu frames built and dropped elsewhere, %llu refused after a teardown, %llu prober "
                "registrations\n",
                kRoundsPerCamera, static_cast<unsigned long long>(m_selections.load()),
                static_cast<unsigned long long>(m_scoringSessions.load()),
                static_cast<unsigned long long>(m_framesBuilt.load()),
                static_cast<unsigned long long>(m_refusedFrames.load()),
                static_cast<unsigned long long>(probes.load()));
}

} // namespace
