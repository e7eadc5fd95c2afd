// Frames built from held buffers on several threads, and dropped on whichever thread lets them go last,
// while the camera's feature graph keeps re-announcing its ports: the same TBMs again, new TBMs in place
// of the old ones, and teardowns followed by a fresh set. Frame assembly reads the holder's TBM pointers
// and stream keys while the announcements write them.
//
// What keeps the run sound: a TBM the graph still owns is destroyed only after every thread has joined,
// so a frame never meets a destroyed TBM, whether its handle came from a TBM the holder took over
// (destroyed by the holder once the frame's registration ends) or from one the graph owns. The
// metadata TBM is never taken over, and nothing keeps it alive for a frame that is fetching from it:
// the graph must not destroy it while frames may still be built from it, hence the deferred destroy.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "frame/frameimpl.h"
#include "hostplatform/control/hostframework.h"
#include "hostplatform/control/hostmetadata.h"
#include "hostplatform/control/hostports.h"
#include "hostplatform/control/logcapture.h"
#include "support/casename.h"
#include "support/holdertest.h"
#include "tbmholder/tbmholderframeintf.h"
#include "tbmholder/tbmholderintf.h"

namespace
{

const UINT32 kCameraId = 2;
/// Frames in every TBM, with the same sequence ids in all of them, so that a frame number names a
/// frame whichever set the holder keeps at the moment.
const UINT32 kFramesPerTbm     = 6;
const UINT32 kBuilders         = 3;
const UINT32 kFramesPerBuilder = 200;
/// Frames built between two graph rounds that change TBMs; in between, the graph re-announces the
/// TBMs it already announced.
const UINT32 kFramesPerRound = 10;
/// Sets of TBMs the graph can announce after the first one.
const UINT32 kFreshSets = kBuilders * kFramesPerBuilder / kFramesPerRound;
/// Frames kept alive at once: the oldest is dropped by whichever builder pushes past this.
const size_t kLiveFrames = 8;
/// Longest a builder waits for the camera to come back before the run is declared stuck.
const std::chrono::seconds kStuckAfter(30);

const UINT64 kFirstFrameNs  = 1000000000;
const UINT64 kFramePeriodNs = 33000000;
/// Offsets in the sensor-mode record (vendor tag 51) that frame assembly reads.
const UINT32 kSensorModeRecordBytes  = 80;
const UINT32 kSensorModeIndexOffset  = 4;
const UINT32 kSensorModeFlagsOffset  = 65;
const UINT32 kSensorModeFilterOffset = 76;

enum Role
{
    RoleImage,    ///< the image port, or the long-exposure RAW port in HDR
    RoleShort,    ///< the short-exposure RAW port (HDR only)
    RoleMetadata, ///< the metadata port
    RoleCount,
};

enum class BuildPath
{
    Do,  ///< TBMHolderGetVxCameraFrameDo: the builder registers, the frame fetches its own handle
    Ex1, ///< TBMHolderGetVxCameraFrameEx1 around a handle held since before the graph started
};

struct GraphCase
{
    std::string name;
    bool        hdr;
    BuildPath   path;
};

void PrintTo(const GraphCase& value, std::ostream* pStream)
{
    *pStream << value.name;
}

UINT64 TimestampOf(UINT32 seqId)
{
    return kFirstFrameNs + seqId * kFramePeriodNs;
}

UINT32 SensorModeIndexOf(UINT32 seqId)
{
    return 20 + seqId;
}

/// Even frames are quad-filter frames.
INT ColorFilterTypeOf(UINT32 seqId)
{
    return (seqId % 2 == 0) ? 1 : 0;
}

/// One TBM per port of the camera; the graph announces a set and tears it down as a whole.
struct TbmSet
{
    host::HostTbm* tbms[RoleCount] = {};
};

/// A held handle that an Ex1 builder turns into a frame.
struct HeldHandle
{
    CHITARGETBUFFERINFOHANDLE handle = nullptr;
    UINT32                    seqId  = 0;
};

/// Frames alive at once, handed between the builders: each drops the frames others built.
class DropPool
{
public:
    VOID Push(std::shared_ptr<vx::VxaIppFrame> frame)
    {
        std::shared_ptr<vx::VxaIppFrame> oldest;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_frames.push_back(std::move(frame));
            if (m_frames.size() > kLiveFrames)
            {
                oldest = std::move(m_frames.front());
                m_frames.pop_front();
            }
        }
        // Outside the pool's lock: the release callback unregisters under the manager lock.
        oldest.reset();
    }

    VOID DropAll()
    {
        std::deque<std::shared_ptr<vx::VxaIppFrame>> frames;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            frames.swap(m_frames);
        }
        frames.clear();
    }

private:
    std::mutex                                   m_mutex;
    std::deque<std::shared_ptr<vx::VxaIppFrame>> m_frames; ///< guarded by m_mutex
};

class FrameAssemblyConcurrencyTest : public test::HolderTest, public ::testing::WithParamInterface<GraphCase>
{
protected:
    void SetUp() override
    {
        HolderTest::SetUp();
        host::ResetFramework();
        // The host log capture orders every logging thread through one mutex, which would hide
        // unsynchronised accesses from TSan; the run checks results, not log lines.
        host::EnableAllLogs(false);
        host::MapVendorTagIndex(51, host::SensorMetaDataSection, "sensor_mode_info");
        m_sensorModeTag = host::FindVendorTag(host::SensorMetaDataSection, "sensor_mode_info");
        ASSERT_NE(m_sensorModeTag, 0u);
        m_hdr = GetParam().hdr;
        MakePorts();
        for (UINT32 set = 0; set <= kFreshSets; set++)
        {
            m_sets.push_back(MakeSet(set));
        }
    }

    void TearDown() override
    {
        HolderTest::TearDown();
        host::ResetFramework();
    }

    bool HasRole(Role role) const { return role != RoleShort || m_hdr; }

    /// The graph announces every port of `set`, image ports first: a holder the graph creates knows
    /// its image stream before a client can reach it.
    VOID Announce(const TbmSet& set)
    {
        for (UINT32 role = 0; role < RoleCount; role++)
        {
            if (set.tbms[role] != nullptr)
            {
                Manager()->OnTargetBufferManagerCreated(set.tbms[role], kCameraId, &m_ports[role], m_hdr ? 1 : 0,
                                                        test::kImagePortId, test::kMetadataPortId);
            }
        }
    }

    /// The graph tears every port of `set` down; the TBMs it keeps are destroyed after the join.
    VOID TearDownSet(const TbmSet& set)
    {
        for (UINT32 role = 0; role < RoleCount; role++)
        {
            host::HostTbm* pTbm = set.tbms[role];
            if (pTbm != nullptr &&
                Manager()->OnTargetBufferManagerDestroy(pTbm, kCameraId, &m_ports[role], m_hdr ? 1 : 0))
            {
                m_graphOwned.push_back(pTbm);
            }
        }
    }

    /// The feature graph: a round that changes TBMs each time the builders have made kFramesPerRound
    /// more frames, alternately new TBMs in place (the old ones torn down afterwards) and a teardown
    /// followed by a fresh set; the same TBMs announced again in between.
    VOID RunGraph()
    {
        size_t current     = 0;
        UINT64 nextRoundAt = kFramesPerRound;
        while (m_buildersLeft.load() > 0)
        {
            if (m_framesBuilt.load() < nextRoundAt || current + 1 >= m_sets.size())
            {
                Announce(m_sets[current]);
                m_reannouncements++;
                std::this_thread::yield();
                continue;
            }
            if (m_rounds % 2 == 0)
            {
                Announce(m_sets[current + 1]);
                TearDownSet(m_sets[current]);
            }
            else
            {
                TearDownSet(m_sets[current]);
                Announce(m_sets[current + 1]);
            }
            current++;
            m_rounds++;
            nextRoundAt += kFramesPerRound;
        }
        m_lastAnnounced = current;
    }

    /// One builder: kFramesPerBuilder frames, each checked and handed to the drop pool.
    VOID RunBuilder(UINT32 builder)
    {
        for (UINT32 n = 0; n < kFramesPerBuilder && !m_stuck.load(); n++)
        {
            WaitForTheGraph();
            std::shared_ptr<vx::VxaIppFrame> frame =
                (GetParam().path == BuildPath::Do) ? BuildDo((builder + n) % kFramesPerTbm) : BuildEx1(builder, n);
            if (frame == nullptr)
            {
                break;
            }
            m_framesBuilt++;
            m_pool.Push(std::move(frame));
        }
        m_buildersLeft--;
    }

    /// Builders stay at most two rounds ahead of the graph, so that the TBMs change while frames are
    /// built however the threads are scheduled (a loaded machine may run the builders to the end first).
    VOID WaitForTheGraph()
    {
        std::chrono::steady_clock::time_point giveUp = std::chrono::steady_clock::now() + kStuckAfter;
        while (!m_stuck.load() && m_rounds.load() + 1 < m_sets.size() &&
               m_framesBuilt.load() >= (m_rounds.load() + 2) * kFramesPerRound)
        {
            if (std::chrono::steady_clock::now() > giveUp)
            {
                ADD_FAILURE() << "the graph thread made no round for " << kStuckAfter.count() << " s";
                m_stuck = true;
            }
            std::this_thread::yield();
        }
    }

    /// A Do frame on a registration of its own; the camera may be between a teardown and its fresh set.
    std::shared_ptr<vx::VxaIppFrame> BuildDo(UINT32 seqId)
    {
        ChiTBMHolder* pHolder = WaitForRegistration();
        if (pHolder == nullptr)
        {
            return nullptr;
        }
        TBMHolderFrameRequest request = {};
        request.cameraId              = kCameraId;
        request.frameNumber           = seqId;
        request.sensorModeIndex       = -1;
        INT32 result                  = TBMHolderGetVxCameraFrameDo(pHolder, &request);
        // The registered holder keeps an image TBM that holds every frame number of the run.
        EXPECT_EQ(result, CDKResultSuccess);
        if (result != CDKResultSuccess || request.frame == nullptr)
        {
            TBMHolder_Unregister(pHolder);
            m_stuck = true;
            return nullptr;
        }
        EXPECT_NE(request.handles, nullptr);
        CHITARGETBUFFERINFOHANDLE handle = (request.handles != nullptr) ? request.handles[0] : nullptr;
        ExpectConsistentFrame(*request.frame, handle, seqId, request);
        return request.frame;
    }

    ChiTBMHolder* WaitForRegistration()
    {
        std::chrono::steady_clock::time_point giveUp = std::chrono::steady_clock::now() + kStuckAfter;
        while (!m_stuck.load())
        {
            ChiTBMHolder* pHolder = TBMHolder_Register(static_cast<INT>(kCameraId));
            if (pHolder != nullptr)
            {
                return pHolder;
            }
            m_refused++;
            if (std::chrono::steady_clock::now() > giveUp)
            {
                ADD_FAILURE() << "camera " << kCameraId << " never came back after a teardown";
                m_stuck = true;
            }
            std::this_thread::yield();
        }
        return nullptr;
    }

    /// An Ex1 frame around the builder's n-th held handle; Ex1 registers the camera's holder of the
    /// moment, which may be gone between a teardown and its fresh set (the handle stays ours then).
    std::shared_ptr<vx::VxaIppFrame> BuildEx1(UINT32 builder, UINT32 n)
    {
        HeldHandle&                           held   = m_held[builder][n];
        std::chrono::steady_clock::time_point giveUp = std::chrono::steady_clock::now() + kStuckAfter;
        while (!m_stuck.load())
        {
            CHITARGETBUFFERINFOHANDLE handle  = held.handle;
            TBMHolderFrameRequest     request = {};
            request.handles                   = &handle;
            request.cameraId                  = kCameraId;
            request.frameNumber               = held.seqId;
            request.phyCamId                  = kCameraId;
            VxaIppFrameList frames;
            INT32           result = TBMHolderGetVxCameraFrameEx1(&request, &frames);
            if (result == CDKResultSuccess)
            {
                EXPECT_EQ(frames.size(), 1u);
                if (frames.size() != 1u || frames[0] == nullptr)
                {
                    m_stuck = true;
                    return nullptr;
                }
                held.handle = nullptr; // the frame gives it back
                ExpectConsistentFrame(*frames[0], handle, held.seqId, request);
                return frames[0];
            }
            EXPECT_EQ(result, -1) << "only a missing holder may refuse a held handle";
            EXPECT_TRUE(frames.empty());
            m_refused++;
            if (result != -1 || std::chrono::steady_clock::now() > giveUp)
            {
                ADD_FAILURE() << "no frame for held handle " << n << " of builder " << builder;
                m_stuck = true;
            }
            std::this_thread::yield();
        }
        return nullptr;
    }

    /// The frame shows the held buffer of its handle, from a live TBM of the camera, and, when the
    /// holder still knew a metadata TBM, that frame's metadata.
    VOID ExpectConsistentFrame(vx::VxaIppFrame& frame, CHITARGETBUFFERINFOHANDLE handle, UINT32 seqId,
                               const TBMHolderFrameRequest& request)
    {
        VxCamera::FrameImpl* pFrame = dynamic_cast<VxCamera::FrameImpl*>(&frame);
        ASSERT_NE(pFrame, nullptr);
        EXPECT_EQ(pFrame->GetPhysicalCameraID(0), kCameraId);
        ASSERT_NE(handle, nullptr);
        EXPECT_EQ(CHITargetBufferManager::GetSequenceId(handle), seqId);
        auto owner = m_roleOf.find(CHITargetBufferManager::GetTargetBufferManager(handle));
        ASSERT_NE(owner, m_roleOf.end()) << "the handle is not from an image TBM of the camera";
        host::HostTbm* pTbm = owner->second.first;
        Role           role = owner->second.second;
        EXPECT_FALSE(pTbm->IsDestroyed()) << pTbm->Name() << " destroyed under a live frame";
        if (GetParam().path == BuildPath::Do)
        {
            EXPECT_EQ(role, RoleImage) << "Do fetches from the image TBM";
        }

        std::vector<VxCamera::CameraBufferPtr> buffers = pFrame->getCameraBuffers();
        ASSERT_EQ(buffers.size(), 1u);
        if (buffers[0] == nullptr)
        {
            // Only a short-exposure buffer can miss: a fresh holder that the graph has told of its
            // long-exposure port but not yet of its short one has no stream to key it by.
            EXPECT_EQ(role, RoleShort) << "an image buffer of " << pTbm->Name() << " was not mapped";
            m_unmappedShort++;
        }
        else
        {
            ExpectBufferOf(*buffers[0], *pTbm, role, seqId);
            m_mapped[role]++;
        }

        if (request.sensorModeIndex == -1)
        {
            // The holder knew no metadata TBM (it was torn down): nothing was taken.
            m_withoutMetadata++;
            return;
        }
        EXPECT_EQ(request.sensorModeIndex, static_cast<INT>(SensorModeIndexOf(seqId)));
        EXPECT_EQ(request.colorFilterType, ColorFilterTypeOf(seqId));
        INT          unused    = 0;
        ChiMetadata* pMetadata = static_cast<ChiMetadata*>(pFrame->getMdBufferAddr(&unused, 0));
        ASSERT_NE(pMetadata, nullptr) << "the sensor mode came from metadata the frame does not carry";
        const INT64* pTimestamp = static_cast<const INT64*>(pMetadata->GetTag(ChiTagSensorTimestamp));
        ASSERT_NE(pTimestamp, nullptr);
        EXPECT_EQ(*pTimestamp, static_cast<INT64>(TimestampOf(seqId)));
        m_withMetadata++;
    }

    VOID ExpectBufferOf(const VxCamera::ICameraBuffer& buffer, host::HostTbm& tbm, Role role, UINT32 seqId)
    {
        const ChiStream* pStream = (role == RoleShort) ? m_shortStream.get() : m_imageStream.get();
        EXPECT_EQ(buffer.getSize(), host::FrameBufferSize(*pStream));
        host::ConvertedBufferOrigin origin;
        ASSERT_TRUE(host::OriginOf(buffer, &origin));
        EXPECT_EQ(origin.pStream, pStream);
        const ChiStreamBuffer* pHeld = tbm.StreamBufferOf(seqId);
        ASSERT_NE(pHeld, nullptr) << tbm.Name() << " lost held frame " << seqId;
        EXPECT_EQ(origin.hBuffer, pHeld->bufferInfo.phBufferHandle) << "not the buffer of the handle's frame";
    }

    /// Ex1 builders work on handles fetched from the first set, through a registration that the test
    /// keeps until every frame is gone: a teardown makes that holder take the image TBMs over.
    VOID HoldHandles()
    {
        m_pFirstHolder = TBMHolder_Register(static_cast<INT>(kCameraId));
        ASSERT_NE(m_pFirstHolder, nullptr);
        m_held.assign(kBuilders, std::vector<HeldHandle>(kFramesPerBuilder));
        for (UINT32 builder = 0; builder < kBuilders; builder++)
        {
            for (UINT32 n = 0; n < kFramesPerBuilder; n++)
            {
                HeldHandle& held = m_held[builder][n];
                held.seqId       = (builder + n) % kFramesPerTbm;
                // In HDR every other handle is a short-exposure one.
                host::HostTbm* pTbm = (m_hdr && n % 2 == 1) ? m_sets[0].tbms[RoleShort] : nullptr;
                m_pFirstHolder->GetTargetBuffers(held.seqId, 1, &held.handle, 1, pTbm, nullptr, 0);
                ASSERT_NE(held.handle, nullptr);
            }
        }
    }

    /// After the join: handles no frame took, the test's registration, the last set, and every TBM the
    /// graph kept, in that order.
    VOID FinishRun()
    {
        m_pool.DropAll();
        for (std::vector<HeldHandle>& handles : m_held)
        {
            for (HeldHandle& held : handles)
            {
                if (held.handle != nullptr)
                {
                    EXPECT_EQ(TBMHolder_ReleaseTargetBuffer(m_pFirstHolder, held.handle), CDKResultSuccess);
                }
            }
        }
        if (m_pFirstHolder != nullptr)
        {
            TBMHolder_Unregister(m_pFirstHolder);
        }
        TearDownSet(m_sets[m_lastAnnounced]);
        for (host::HostTbm* pTbm : m_graphOwned)
        {
            pTbm->Destroy();
        }
        for (size_t set = m_lastAnnounced + 1; set < m_sets.size(); set++)
        {
            for (host::HostTbm* pTbm : m_sets[set].tbms)
            {
                if (pTbm != nullptr)
                {
                    pTbm->Destroy(); // never announced: still the graph's
                }
            }
        }
    }

    std::vector<TbmSet>                  m_sets;
    size_t                               m_lastAnnounced = 0; ///< written by the graph thread, read after the join
    std::vector<host::HostTbm*>          m_graphOwned;        ///< torn down, left to the graph; graph thread only
    std::vector<std::vector<HeldHandle>> m_held;              ///< per builder; each builder touches its own only
    ChiTBMHolder*                        m_pFirstHolder = nullptr;
    DropPool                             m_pool;

    std::atomic<int>    m_buildersLeft{static_cast<int>(kBuilders)};
    std::atomic<bool>   m_stuck{false};
    std::atomic<UINT64> m_framesBuilt{0};
    std::atomic<UINT64> m_refused{0};
    std::atomic<UINT64> m_withMetadata{0};
    std::atomic<UINT64> m_withoutMetadata{0};
    std::atomic<UINT64> m_unmappedShort{0};
    std::atomic<UINT64> m_mapped[RoleCount] = {};
    std::atomic<UINT64> m_rounds{0};           ///< written by the graph thread; builders pace themselves by it
    UINT64              m_reannouncements = 0; ///< graph thread only until the join

private:
    VOID MakePorts()
    {
        m_imageStream      = MakeStream();
        m_shortStream      = MakeStream();
        m_ports[RoleImage] = host::OutputPortData(m_hdr ? "LongRaw" : "ImageOut", test::kImagePortId,
                                                  ChiFeature2PortTypeImage, m_imageStream.get(), 0);
        m_ports[RoleShort] =
            host::OutputPortData("ShortRaw", test::kImagePortId + 10, ChiFeature2PortTypeImage, m_shortStream.get(), 0);
        m_ports[RoleMetadata] = host::OutputPortData(m_hdr ? "RDIMetadataOutput" : "MetadataOut", test::kMetadataPortId,
                                                     ChiFeature2PortTypeMetadata, nullptr, test::kMetadataTargetId);
    }

    static std::unique_ptr<ChiStream> MakeStream()
    {
        std::unique_ptr<ChiStream> pStream(new ChiStream());
        pStream->width       = 64;
        pStream->height      = 48;
        pStream->format      = ChiStreamFormatRaw10;
        pStream->rawBitDepth = 10;
        return pStream;
    }

    /// A set whose TBMs all hold the frames 0..kFramesPerTbm-1, complete, with their metadata.
    TbmSet MakeSet(UINT32 index)
    {
        static const CHAR* const kRoleNames[RoleCount] = {"image", "short", "meta"};
        TbmSet                   set;
        for (UINT32 role = 0; role < RoleCount; role++)
        {
            if (!HasRole(static_cast<Role>(role)))
            {
                continue;
            }
            host::TbmOptions options;
            options.name             = std::string("set") + std::to_string(index) + "-" + kRoleNames[role];
            options.capacity         = kFramesPerTbm + 2;
            options.pStream          = m_ports[role].pChiStream;
            options.metadataTargetId = (role == RoleMetadata) ? test::kMetadataTargetId : 0;
            set.tbms[role]           = host::HostTbm::Create(options);
            if (role != RoleMetadata)
            {
                m_roleOf[set.tbms[role]] = {set.tbms[role], static_cast<Role>(role)};
            }
        }
        for (UINT32 n = 0; n < kFramesPerTbm; n++)
        {
            for (host::HostTbm* pTbm : set.tbms)
            {
                if (pTbm != nullptr)
                {
                    EXPECT_EQ(pTbm->BeginFrame(), n);
                }
            }
            TagFrame(*set.tbms[RoleMetadata], n);
            for (host::HostTbm* pTbm : set.tbms)
            {
                if (pTbm != nullptr)
                {
                    pTbm->CompleteFrame(n);
                }
            }
        }
        return set;
    }

    VOID TagFrame(host::HostTbm& metadataTbm, UINT32 seqId)
    {
        ChiMetadata* pMetadata = metadataTbm.MetadataOf(seqId);
        ASSERT_NE(pMetadata, nullptr);
        INT64 timestamp = static_cast<INT64>(TimestampOf(seqId));
        ASSERT_EQ(pMetadata->SetTag(ChiTagSensorTimestamp, &timestamp, 1, 0), CDKResultSuccess);
        UINT8  record[kSensorModeRecordBytes] = {};
        UINT32 modeIndex                      = SensorModeIndexOf(seqId);
        UINT32 filter                         = (ColorFilterTypeOf(seqId) == 1) ? 2 : 1;
        std::memcpy(record + kSensorModeIndexOffset, &modeIndex, sizeof(modeIndex));
        record[kSensorModeFlagsOffset] = 0x1;
        std::memcpy(record + kSensorModeFilterOffset, &filter, sizeof(filter));
        ASSERT_EQ(host::SetTagBytes(*pMetadata, m_sensorModeTag, record, sizeof(record)), CDKResultSuccess);
    }

    bool                                m_hdr           = false;
    UINT32                              m_sensorModeTag = 0;
    std::unique_ptr<ChiStream>          m_imageStream;
    std::unique_ptr<ChiStream>          m_shortStream;
    ChiFeature2Base::ChiFeaturePortData m_ports[RoleCount] = {};
    /// Every image TBM of the run with its role; filled before the threads start, read-only after.
    std::map<const CHITargetBufferManager*, std::pair<host::HostTbm*, Role>> m_roleOf;
};

TEST_P(FrameAssemblyConcurrencyTest, FramesBuiltWhileTheGraphReannouncesAndTearsDownThePorts)
{
    Announce(m_sets[0]);
    if (GetParam().path == BuildPath::Ex1)
    {
        HoldHandles();
    }
    std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();
    std::vector<std::thread>              builders;
    for (UINT32 builder = 0; builder < kBuilders; builder++)
    {
        builders.emplace_back([this, builder]() { RunBuilder(builder); });
    }
    std::thread graph([this]() { RunGraph(); });
    for (std::thread& builder : builders)
    {
        builder.join();
    }
    graph.join();
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    FinishRun();

    ASSERT_FALSE(m_stuck.load()) << "a builder gave up";
    EXPECT_EQ(m_framesBuilt.load(), static_cast<UINT64>(kBuilders) * kFramesPerBuilder);
    EXPECT_GE(m_rounds.load(), 4u) << "the graph hardly changed the TBMs while frames were built";
    EXPECT_GT(m_reannouncements, 0u);
    EXPECT_GT(m_withMetadata.load(), 0u) << "no frame carried metadata";
    EXPECT_GT(m_mapped[RoleImage].load(), 0u);
    if (GetParam().hdr && GetParam().path == BuildPath::Ex1)
    {
        EXPECT_GT(m_mapped[RoleShort].load(), 0u) << "no short-exposure buffer was found through its stream";
    }
    for (const TbmSet& set : m_sets)
    {
        for (host::HostTbm* pTbm : set.tbms)
        {
            if (pTbm != nullptr)
            {
                EXPECT_EQ(pTbm->DestroyCount(), 1u) << pTbm->Name() << " must be destroyed exactly once";
            }
        }
    }
    ChiTBMHolderManager* pManager = Manager();
    EXPECT_TRUE(pManager->m_deferredTBMHolders.empty());
    for (ChiTBMHolder* pHolder : pManager->m_pTBMHolders)
    {
        EXPECT_EQ(pHolder, nullptr);
    }
    std::printf("[ FRAMES   ] %.2f s: %llu frames (%llu with metadata, %llu without, %llu short-exposure unmapped), "
                "%llu graph rounds, %llu re-announcements, %llu refused while the camera was away\n",
                seconds, static_cast<unsigned long long>(m_framesBuilt.load()),
                static_cast<unsigned long long>(m_withMetadata.load()),
                static_cast<unsigned long long>(m_withoutMetadata.load()),
                static_cast<unsigned long long>(m_unmappedShort.load()),
                static_cast<unsigned long long>(m_rounds.load()), static_cast<unsigned long long>(m_reannouncements),
                static_cast<unsigned long long>(m_refused.load()));
}

INSTANTIATE_TEST_SUITE_P(
    Graphs, FrameAssemblyConcurrencyTest,
    ::testing::Values(GraphCase{"plain Do", false, BuildPath::Do}, GraphCase{"plain Ex1", false, BuildPath::Ex1},
                      GraphCase{"HDR Do", true, BuildPath::Do}, GraphCase{"HDR Ex1", true, BuildPath::Ex1}),
    [](const ::testing::TestParamInfo<GraphCase>& caseInfo) { return test::CaseName(caseInfo.param.name); });

} // namespace
