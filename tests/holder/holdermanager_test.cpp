// The holder registry: announcements, registration counts, take-over and deferred destroy.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <ostream>

#include "hostplatform/control/hostinjection.h"
#include "hostplatform/control/hostservices.h"
#include "hostplatform/control/logcapture.h"
#include "support/casename.h"
#include "support/holdertest.h"
#include "tbmholder/chitbmholder.h"

namespace
{
using test::CameraOptions;
using test::HolderTest;
using test::TestCamera;

// A match needs both the text and the level on the same captured line, so the right words logged
// at another level do not count. The tag is compared as a whole string, which is why callers write
// "[ WARN]" and "[ INFO]" with the padding space.
bool Logged(const std::string& text, const std::string& levelTag)
{
    for (const host::LogLine& line : host::LogsContaining(text))
    {
        if (line.levelTag == levelTag)
        {
            return true;
        }
    }
    return false;
}

// Compares addresses without reading the holder, so it can also be asked about one that may be
// gone. It returns a count rather than a yes or no because a holder listed twice would show up as
// 2.
size_t DeferredCount(ChiTBMHolderManager* pManager, const ChiTBMHolder* pHolder)
{
    return static_cast<size_t>(
        std::count(pManager->m_deferredTBMHolders.begin(), pManager->m_deferredTBMHolders.end(), pHolder));
}

class HolderManagerTest : public HolderTest
{
};

TEST_F(HolderManagerTest, RegisterWithoutAnnouncedTbmReturnsNull)
{
    EXPECT_EQ(Manager()->Register(2), nullptr);
    // The text is matched character by character, so it has to change together with the message
    // that the manager logs.
    EXPECT_TRUE(Logged("cameraId 2 has not assoicated TBM", "[ERROR]"));
}

TEST_F(HolderManagerTest, RegisterRaisesCountAndUnregisterLowersIt)
{
    TestCamera&   camera  = AnnounceCamera(1);
    ChiTBMHolder* pHolder = Manager()->Register(1);
    ASSERT_NE(pHolder, nullptr);
    EXPECT_EQ(pHolder->m_phyCameraId, 1u);
    EXPECT_EQ(pHolder->m_pImageTargetBufferManager, camera.Image());
    EXPECT_EQ(pHolder->m_pMetadataTargetBufferManager, camera.Metadata());
    EXPECT_EQ(pHolder->m_pImageStream, camera.pImageStream.get());
    EXPECT_EQ(pHolder->m_metadataTargetId, test::kMetadataTargetId);
    EXPECT_EQ(Manager()->Register(1), pHolder);
    // The announcement leaves the count at 0 and each Register adds one: 0, 1, 2. Both calls hand
    // out the same holder, so two clients share one object and each owes one Unregister.
    EXPECT_EQ(pHolder->m_refCount, 2u);
    EXPECT_TRUE(Logged("Register success. cameraId 1", "[VERBOSE]"));

    Manager()->Unregister(pHolder);
    EXPECT_EQ(pHolder->m_refCount, 1u);
    Manager()->Unregister(pHolder);
    EXPECT_EQ(pHolder->m_refCount, 0u);
    EXPECT_EQ(Manager()->m_pTBMHolders[1], pHolder) << "a holder that is not deferred stays in the table";
}

TEST_F(HolderManagerTest, UnregisterRefusesHolderWhoseCountIsZero)
{
    // The announcement alone puts a holder in slot 0, with no registration behind it, so its count
    // is still 0 when Unregister is called below.
    AnnounceCamera(0);
    ChiTBMHolder* pHolder = Manager()->m_pTBMHolders[0];
    ASSERT_NE(pHolder, nullptr);
    // Drops what the announcement logged, so that the error checked below can come from the
    // Unregister call alone.
    host::ClearLogs();
    Manager()->Unregister(pHolder);
    EXPECT_EQ(pHolder->m_refCount, 0u) << "the count must not wrap";
    EXPECT_TRUE(Logged("whose refCount is already 0", "[ERROR]"));
}

TEST_F(HolderManagerTest, UnregisterRefusesNullAndUnknownHolders)
{
    Manager()->Unregister(nullptr);
    EXPECT_TRUE(Logged("Invalid pTBMHolder", "[ERROR]"));

    // A holder that the registry does not know is never read: here, one destroyed by a deferred teardown.
    TestCamera&   camera  = AnnounceCamera(3);
    ChiTBMHolder* pHolder = Manager()->Register(3);
    ASSERT_NE(pHolder, nullptr);
    // False means that the registered holder has taken the image TBM over and the caller must not
    // destroy it. The holder moves to the deferred list, and the Unregister below lowers its count
    // from 1 to 0, which destroys it.
    EXPECT_FALSE(TearDownTbm(camera, camera.Image()));
    Manager()->Unregister(pHolder);
    host::ClearLogs();
    // pHolder is a dangling pointer here. The manager may compare it with the holders it knows,
    // but reading its count before that lookup would touch freed memory.
    Manager()->Unregister(pHolder);
    EXPECT_TRUE(Logged("Unregister unknown holder", "[ERROR]"));
}

// One camera id and whether announcing a camera under it should produce a holder that Register can
// find.
struct CameraIdCase
{
    UINT32 cameraId;
    bool   accepted;
};

// GoogleTest finds this overload by argument-dependent lookup, so it has to stay in the namespace
// of CameraIdCase. Without it a failing case would be printed as raw bytes.
void PrintTo(const CameraIdCase& value, std::ostream* pStream)
{
    *pStream << "camera " << value.cameraId << (value.accepted ? " filed" : " refused");
}

class AnnouncedCameraIdTest : public HolderTest, public ::testing::WithParamInterface<CameraIdCase>
{
};

TEST_P(AnnouncedCameraIdTest, OnlyIdsUpToEightAreFiled)
{
    const CameraIdCase& param = GetParam();
    AnnounceCamera(param.cameraId);
    // The cast turns 0xFFFFFFFF into -1, so the last case also covers an id that is huge when
    // announced and negative when registered.
    ChiTBMHolder* pHolder = Manager()->Register(static_cast<INT>(param.cameraId));
    EXPECT_EQ(pHolder != nullptr, param.accepted);
    if (pHolder != nullptr)
    {
        // Takes the count back to 0, so that a later teardown of the image TBM does not defer the
        // holder.
        Manager()->Unregister(pHolder);
    }
    // The error has to appear exactly when the id is refused: a missing message for id 9 fails the
    // test, and so does a stray one for id 8.
    EXPECT_EQ(Logged("Invalid paramter", "[ERROR]"), !param.accepted);
    // The table has a fixed size, and a refused id must not make it grow.
    EXPECT_EQ(Manager()->m_pTBMHolders.size(), MaxTBMHolders);
}

// Ids 8 and 9 sit on either side of the limit. The suffix is built from digits alone, as in
// camera4294967295, because GoogleTest accepts only letters, digits and underscores in a test
// name.
INSTANTIATE_TEST_SUITE_P(CameraIds, AnnouncedCameraIdTest,
                         ::testing::Values(CameraIdCase{0, true}, CameraIdCase{8, true}, CameraIdCase{9, false},
                                           CameraIdCase{15, false}, CameraIdCase{16, false},
                                           CameraIdCase{0xFFFFFFFFu, false}),
                         [](const ::testing::TestParamInfo<CameraIdCase>& caseInfo)
                         { return "camera" + std::to_string(caseInfo.param.cameraId); });

TEST_F(HolderManagerTest, CameraIdsOutsideTheTableFindNoHolder)
{
    AnnounceCamera(0);
    // Register takes a signed id, so negative values have to be turned away as well as large ones
    // before the id is used as an index.
    for (INT cameraId : {-1, 16, 1000, -2147483647})
    {
        EXPECT_EQ(Manager()->Register(cameraId), nullptr) << cameraId;
    }
    host::HostTbm*                      pTbm = host::HostTbm::Create(host::TbmOptions());
    ChiFeature2Base::ChiFeaturePortData port = {};
    // True tells the caller that no holder took the TBM over and that destroying it is still the
    // caller's job. The last argument selects the path: 0 here for the plain one, 1 in the next
    // call for HDR.
    EXPECT_TRUE(Manager()->OnTargetBufferManagerDestroy(pTbm, 1000, &port, 0));
    EXPECT_TRUE(Manager()->OnTargetBufferManagerDestroy(pTbm, 16, &port, 1));
    port.pPortName                  = "LongRaw";
    port.globalId.portDirectionType = ChiFeature2PortDirectionOutput;
    // The port is a valid long RAW output port, so the id 200 is the one thing that can stop this
    // call. The next call turns this round, with a usable id and no port.
    Manager()->OnTargetBufferManagerCreatedForHDR(pTbm, 200, &port);
    Manager()->OnTargetBufferManagerCreatedForHDR(pTbm, 1, nullptr);
    EXPECT_EQ(Manager()->m_pTBMHolders[1], nullptr);
    // None of the calls above filed this TBM, so the test still owns it.
    pTbm->Destroy();
}

// One announced port and the role it should be filed under. When both flags are false, the
// announcement must not even create a holder.
struct PortFilterCase
{
    const char* what;
    UINT8       session;
    UINT8       port;
    UINT32      direction;
    UINT32      portType;
    bool        filedAsImage;
    bool        filedAsMetadata;
};

void PrintTo(const PortFilterCase& value, std::ostream* pStream)
{
    *pStream << value.what;
}

class PortFilterTest : public HolderTest, public ::testing::WithParamInterface<PortFilterCase>
{
};

TEST_P(PortFilterTest, PlainAnnouncementFiltersOnSessionDirectionPortAndType)
{
    const PortFilterCase&               param  = GetParam();
    host::HostTbm*                      pTbm   = host::HostTbm::Create(host::TbmOptions());
    ChiStream                           stream = {};
    ChiFeature2Base::ChiFeaturePortData port   = {};
    // The values follow the declaration order of the identifier: session, a field left at 0, port,
    // direction, port type.
    port.globalId                              = {param.session, 0, param.port, param.direction, param.portType};
    port.pPortName                             = "port";
    port.pChiStream                            = &stream;
    port.metadataTargetId                      = 5;
    // Slot 4 is empty before this call, so whatever is found there afterwards comes from this
    // single announcement.
    Manager()->OnTargetBufferManagerCreated(pTbm, 4, &port, 0, test::kImagePortId, test::kMetadataPortId);

    ChiTBMHolder* pHolder = Manager()->m_pTBMHolders[4];
    EXPECT_EQ(pHolder != nullptr, param.filedAsImage || param.filedAsMetadata) << param.what;
    if (pHolder != nullptr)
    {
        EXPECT_EQ(pHolder->m_pImageTargetBufferManager == pTbm, param.filedAsImage) << param.what;
        EXPECT_EQ(pHolder->m_pMetadataTargetBufferManager == pTbm, param.filedAsMetadata) << param.what;
        // Every case announces target id 5, but the holder takes it from a metadata port alone. An
        // image port leaves it at 0.
        EXPECT_EQ(pHolder->m_metadataTargetId, param.filedAsMetadata ? 5u : 0u) << param.what;
    }
    // Nothing is registered, so no holder may keep the TBM and the test destroys it when told to.
    // For an image port the same call also ends the holder and empties the slot.
    if (Manager()->OnTargetBufferManagerDestroy(pTbm, 4, &port, 0))
    {
        pTbm->Destroy();
    }
    if (param.filedAsMetadata)
    {
        // Only the image TBM ends a holder; a metadata-only holder waits for one.
        ASSERT_NE(Manager()->m_pTBMHolders[4], nullptr);
        EXPECT_EQ(Manager()->m_pTBMHolders[4]->m_pMetadataTargetBufferManager, nullptr);
        // The test ends this holder directly instead of through the manager, so it also empties
        // the slot itself. Otherwise the table would go on pointing at a destroyed holder.
        Manager()->m_pTBMHolders[4]->Destroy(0);
        Manager()->m_pTBMHolders[4] = nullptr;
    }
    EXPECT_EQ(Manager()->m_pTBMHolders[4], nullptr);
}

// The first two rows are the accepted ports: type 0 with the image id and type 1 with the metadata
// id, both with direction 3. The next three each change one value of the image row, and the last
// two pair an id with the other type.
INSTANTIATE_TEST_SUITE_P(
    Ports, PortFilterTest,
    ::testing::Values(PortFilterCase{"image port", 0, test::kImagePortId, 3, 0, true, false},
                      PortFilterCase{"metadata port", 0, test::kMetadataPortId, 3, 1, false, true},
                      PortFilterCase{"session 1", 1, test::kImagePortId, 3, 0, false, false},
                      PortFilterCase{"input direction", 0, test::kImagePortId, 2, 0, false, false},
                      PortFilterCase{"other port", 0, 9, 3, 0, false, false},
                      PortFilterCase{"image id with metadata type", 0, test::kImagePortId, 3, 1, false, false},
                      PortFilterCase{"metadata id with image type", 0, test::kMetadataPortId, 3, 0, false, false}),
    [](const ::testing::TestParamInfo<PortFilterCase>& caseInfo) { return test::CaseName(caseInfo.param.what); });

TEST_F(HolderManagerTest, SecondTbmForSamePortReplacesTheFirst)
{
    TestCamera&     camera = AnnounceCamera(2);
    host::HostTbm*  pOld   = camera.Image();
    host::HostTbm*  pNew   = host::HostTbm::Create(host::TbmOptions());
    test::TestPort* pPort  = camera.PortOf(pOld);
    host::ClearLogs();
    // Announces pNew under the identifier that still maps to pOld, with no teardown in between.
    // The map entry and the holder's image pointer both have to move to pNew.
    Manager()->OnTargetBufferManagerCreated(pNew, 2, &pPort->data, 0, test::kImagePortId, test::kMetadataPortId);

    char expected[64];
    // The warning names the replaced TBM by address, so the expected text is built at run time. It
    // has 28 characters before the pointer, and a 64-bit address such as 0x7f0123456789 leaves
    // ample room in 64 bytes.
    snprintf(expected, sizeof(expected), "old TBM not nullptr pointer %p", static_cast<void*>(pOld));
    EXPECT_TRUE(Logged(expected, "[ WARN]"));
    EXPECT_EQ(Manager()->m_portTBMMap[pPort->data.globalId], pNew);
    EXPECT_EQ(Manager()->m_pTBMHolders[2]->m_pImageTargetBufferManager, pNew);

    // The old TBM is no longer the holder's: the graph destroys it itself.
    EXPECT_TRUE(Manager()->OnTargetBufferManagerDestroy(pOld, 2, &pPort->data, 0));
    pOld->Destroy();
    // Makes the camera's record name the TBM that is now filed under this port, instead of the
    // destroyed pOld.
    pPort->pTbm = pNew;
}

// A scene mode and which of two ports, "LongRaw" or "MergedRaw", should provide the holder's image
// TBM under it.
struct HdrSceneCase
{
    UINT32 sceneMode;
    bool   mergedIsImage;
};

void PrintTo(const HdrSceneCase& value, std::ostream* pStream)
{
    *pStream << "scene mode " << value.sceneMode << (value.mergedIsImage ? ", merged TBM is the image" : "");
}

class HdrSceneModeTest : public HolderTest, public ::testing::WithParamInterface<HdrSceneCase>
{
};

TEST_P(HdrSceneModeTest, LongRoleNameFollowsSceneMode)
{
    // Set before the announcements, because the ports are sorted into roles as they arrive.
    host::SetSceneMode(GetParam().sceneMode);
    host::HostTbm*                      pLong        = host::HostTbm::Create(host::TbmOptions());
    host::HostTbm*                      pMerged      = host::HostTbm::Create(host::TbmOptions());
    ChiStream                           longStream   = {};
    ChiStream                           mergedStream = {};
    ChiFeature2Base::ChiFeaturePortData longPort     = {{0, 0, 1, 3, 0}, "LongRaw", &longStream, 0, 0};
    ChiFeature2Base::ChiFeaturePortData mergedPort   = {{0, 0, 2, 3, 0}, "MergedRaw", &mergedStream, 0, 0};
    // Ports 1 and 2 do not match the image and metadata ids of 0 passed here, and one of them is
    // filed all the same: on the HDR path the port name decides, not the port id.
    Manager()->OnTargetBufferManagerCreated(pLong, 5, &longPort, 1, 0, 0);
    Manager()->OnTargetBufferManagerCreated(pMerged, 5, &mergedPort, 1, 0, 0);

    ChiTBMHolder* pHolder = Manager()->m_pTBMHolders[5];
    ASSERT_NE(pHolder, nullptr);
    EXPECT_EQ(pHolder->m_pImageTargetBufferManager, GetParam().mergedIsImage ? pMerged : pLong);
    EXPECT_EQ(pHolder->m_pImageStream, GetParam().mergedIsImage ? &mergedStream : &longStream);
    // In scene mode 28 the merged TBM is the image, so the long port is the ignored one. In scene
    // mode 0 it is the other way round.
    const ChiFeature2Identifier& ignoredPort = GetParam().mergedIsImage ? longPort.globalId : mergedPort.globalId;
    // Looks the port up with find because operator[] would insert an entry for a port that is
    // absent.
    auto                         ignored     = Manager()->m_portTBMMap.find(ignoredPort);
    EXPECT_TRUE(ignored == Manager()->m_portTBMMap.end() || ignored->second == nullptr)
        << "the ignored port is not mapped";

    host::HostTbm* pImage = GetParam().mergedIsImage ? pMerged : pLong;
    host::HostTbm* pOther = GetParam().mergedIsImage ? pLong : pMerged;
    EXPECT_TRUE(
        Manager()->OnTargetBufferManagerDestroy(pImage, 5, GetParam().mergedIsImage ? &mergedPort : &longPort, 1));
    EXPECT_EQ(Manager()->m_pTBMHolders[5], nullptr);
    pImage->Destroy();
    pOther->Destroy();
}

// The pairs 27/28 and 59/60 pin both ends of the range in which the merged TBM is the image, and
// 31 is a sample from inside it.
INSTANTIATE_TEST_SUITE_P(SceneModes, HdrSceneModeTest,
                         ::testing::Values(HdrSceneCase{0, false}, HdrSceneCase{27, false}, HdrSceneCase{28, true},
                                           HdrSceneCase{31, true}, HdrSceneCase{59, true}, HdrSceneCase{60, false}),
                         [](const ::testing::TestParamInfo<HdrSceneCase>& caseInfo)
                         { return "scene" + std::to_string(caseInfo.param.sceneMode); });

TEST_F(HolderManagerTest, HdrPortsAreFiledByRole)
{
    CameraOptions options;
    options.hdr           = true;
    TestCamera&   camera  = AnnounceCamera(6, options);
    ChiTBMHolder* pHolder = Manager()->m_pTBMHolders[6];
    ASSERT_NE(pHolder, nullptr);
    EXPECT_EQ(pHolder->m_pImageTargetBufferManager, camera.Image());
    EXPECT_EQ(pHolder->m_pSubImageTargetBufferManager, camera.SubImage());
    EXPECT_EQ(pHolder->m_pSubImageStream, camera.pSubStream.get());
    EXPECT_EQ(pHolder->m_pMetadataTargetBufferManager, camera.Metadata());

    // A short-exposure port whose name only contains "ShortRaw" is filed as the main image TBM.
    host::HostTbm*                      pTbm = host::HostTbm::Create(host::TbmOptions());
    ChiFeature2Base::ChiFeaturePortData port = {{0, 0, 30, 3, 0}, "ShortRaw_1", nullptr, 0, 0};
    Manager()->OnTargetBufferManagerCreatedForHDR(pTbm, 6, &port);
    EXPECT_EQ(pHolder->m_pImageTargetBufferManager, pTbm);
    EXPECT_EQ(pHolder->m_pSubImageTargetBufferManager, camera.SubImage());
    // The port announced above has replaced this TBM as the main image, so the holder no longer
    // claims it and the caller gets it back.
    EXPECT_TRUE(Manager()->OnTargetBufferManagerDestroy(camera.Image(), 6, &camera.ports[0]->data, 1));
    camera.Image()->Destroy();
    camera.ports[0]->pTbm = pTbm;
    // The identifier is replaced along with the TBM, so that a later teardown of port 0 names the
    // port under which pTbm was announced.
    camera.ports[0]->data = port;
}

TEST_F(HolderManagerTest, DestroyingImageTbmOfRegisteredHolderDefersIt)
{
    TestCamera&   camera  = AnnounceCamera(3);
    ChiTBMHolder* pHolder = Manager()->Register(3);
    ASSERT_NE(pHolder, nullptr);

    // The registration still counts 1, so the holder keeps the TBM alive for its client. The slot
    // is emptied at once, while the holder lives on in the deferred list.
    EXPECT_FALSE(TearDownTbm(camera, camera.Image()));
    EXPECT_EQ(Manager()->m_pTBMHolders[3], nullptr);
    EXPECT_EQ(DeferredCount(Manager(), pHolder), 1u);
    EXPECT_EQ(pHolder->m_imageTBMDestroyFlag, 1u);
    EXPECT_FALSE(camera.Image()->IsDestroyed());
    EXPECT_EQ(Manager()->Register(3), nullptr) << "no holder until a new TBM is announced";

    // The metadata TBM is never taken over.
    EXPECT_TRUE(TearDownTbm(camera, camera.Metadata()));
    // Slot 3 is already empty, so this pointer can be cleared only if the teardown also looks at
    // deferred holders. Left set, it would point at a TBM that its caller destroys.
    EXPECT_EQ(pHolder->m_pMetadataTargetBufferManager, nullptr);

    // Lowers the count from 1 to 0. For a deferred holder this ends it: it leaves the list, its
    // TBM is destroyed, and pHolder must not be read afterwards.
    Manager()->Unregister(pHolder);
    EXPECT_TRUE(Manager()->m_deferredTBMHolders.empty());
    EXPECT_EQ(camera.Image()->DestroyCount(), 1u) << "the last unregister destroys the TBM it took over";
    EXPECT_EQ(Manager()->m_pTBMHolders.size(), MaxTBMHolders);
    EXPECT_TRUE(Logged("is deferred, destroy it.", "[ INFO]"));
}

TEST_F(HolderManagerTest, DestroyingImageTbmOfUnregisteredHolderDestroysHolderAtOnce)
{
    TestCamera& camera = AnnounceCamera(4);
    EXPECT_TRUE(TearDownTbm(camera, camera.Image()));
    EXPECT_EQ(Manager()->m_pTBMHolders[4], nullptr);
    EXPECT_TRUE(Manager()->m_deferredTBMHolders.empty());
    // Exactly one destroy: with no registration nobody defers the TBM, and the holder's end must
    // not add a second destroy to the caller's.
    EXPECT_EQ(camera.Image()->DestroyCount(), 1u);
    // The holder is gone, so the metadata TBM finds no holder and stays the caller's.
    EXPECT_TRUE(TearDownTbm(camera, camera.Metadata()));
}

TEST_F(HolderManagerTest, DestroyingForeignTbmClearsOnlyTheMapEntry)
{
    TestCamera&                         camera  = AnnounceCamera(2);
    ChiTBMHolder*                       pHolder = Manager()->Register(2);
    host::HostTbm*                      pTbm    = host::HostTbm::Create(host::TbmOptions());
    ChiFeature2Base::ChiFeaturePortData port    = {{0, 0, 44, 3, 0}, "other", nullptr, 0, 0};
    // Written into the map by hand rather than announced, so the TBM is mapped to a port but
    // belongs to no holder.
    Manager()->m_portTBMMap[port.globalId]      = pTbm;

    EXPECT_TRUE(Manager()->OnTargetBufferManagerDestroy(pTbm, 2, &port, 0));
    pTbm->Destroy();
    // operator[] gives a null pointer for a missing key too, so this passes whether the entry was
    // erased or set to null.
    EXPECT_EQ(Manager()->m_portTBMMap[port.globalId], nullptr);
    EXPECT_EQ(Manager()->m_pTBMHolders[2], pHolder);
    EXPECT_EQ(pHolder->m_pImageTargetBufferManager, camera.Image());
    EXPECT_EQ(pHolder->m_pMetadataTargetBufferManager, camera.Metadata());

    EXPECT_TRUE(TearDownTbm(camera, camera.Metadata()));
    EXPECT_EQ(pHolder->m_pMetadataTargetBufferManager, nullptr);
    EXPECT_EQ(Manager()->m_portTBMMap[camera.ports[1]->data.globalId], nullptr);
    Manager()->Unregister(pHolder);
}

TEST_F(HolderManagerTest, HdrHolderLeavesTableAfterBothRawTbms)
{
    CameraOptions options;
    options.hdr           = true;
    TestCamera&   camera  = AnnounceCamera(5, options);
    ChiTBMHolder* pHolder = Manager()->Register(5);
    ASSERT_NE(pHolder, nullptr);

    // An HDR holder has two RAW TBMs. Taking over the first defers it but leaves it in slot 5, so
    // for a while it is in both the table and the deferred list.
    EXPECT_FALSE(TearDownTbm(camera, camera.Image()));
    EXPECT_EQ(Manager()->m_pTBMHolders[5], pHolder) << "the second RAW TBM must still find the holder";
    EXPECT_EQ(DeferredCount(Manager(), pHolder), 1u);
    EXPECT_TRUE(Logged("to deferred destory list, size 1", "[ INFO]"));

    EXPECT_FALSE(TearDownTbm(camera, camera.SubImage()));
    EXPECT_EQ(Manager()->m_pTBMHolders[5], nullptr);
    // The second takeover empties the slot and must find the holder already listed, so the count
    // stays at 1 instead of rising to 2.
    EXPECT_EQ(DeferredCount(Manager(), pHolder), 1u);
    EXPECT_TRUE(Logged("has moved to deferred destory list, size 1", "[ INFO]"));
    EXPECT_EQ(pHolder->m_imageTBMDestroyFlag, 1u);
    EXPECT_EQ(pHolder->m_subImageTBMDestroyFlag, 1u);

    // One Unregister ends the holder and with it both TBMs that it took over.
    Manager()->Unregister(pHolder);
    EXPECT_EQ(camera.Image()->DestroyCount(), 1u);
    EXPECT_EQ(camera.SubImage()->DestroyCount(), 1u);
    EXPECT_TRUE(Manager()->m_deferredTBMHolders.empty());
}

TEST_F(HolderManagerTest, HdrHolderUnregisteredBetweenRawTbmsLeavesTheSecondToTheGraph)
{
    CameraOptions options;
    options.hdr           = true;
    TestCamera&   camera  = AnnounceCamera(5, options);
    ChiTBMHolder* pHolder = Manager()->Register(5);
    EXPECT_FALSE(TearDownTbm(camera, camera.Image()));
    // The holder is deferred but still in slot 5 when its count reaches 0. Ending it therefore has
    // to clear the slot as well as the list, or the teardown of the second RAW TBM would reach a
    // destroyed holder.
    Manager()->Unregister(pHolder);
    EXPECT_EQ(camera.Image()->DestroyCount(), 1u);
    EXPECT_EQ(Manager()->m_pTBMHolders[5], nullptr) << "a destroyed holder leaves no pointer in the table";
    EXPECT_TRUE(TearDownTbm(camera, camera.SubImage()));
    EXPECT_EQ(camera.SubImage()->DestroyCount(), 1u);
}

TEST_F(HolderManagerTest, HolderIsDeferredOnceWhateverPathHandsItsTbmsOver)
{
    CameraOptions options;
    options.hdr           = true;
    TestCamera&   camera  = AnnounceCamera(7, options);
    ChiTBMHolder* pHolder = Manager()->Register(7);
    // Starts with the short RAW TBM, the reverse of the usual order here, so that the image TBM is
    // the one that meets a holder already deferred.
    EXPECT_FALSE(TearDownTbm(camera, camera.SubImage()));
    ASSERT_EQ(DeferredCount(Manager(), pHolder), 1u);

    // The same holder reached by the plain path: it must not be listed twice.
    test::TestPort* pPort = camera.PortOf(camera.Image());
    // The test calls the manager directly below instead of using TearDownTbm, so it marks the port
    // as torn down itself.
    pPort->torndown       = true;
    // The 0 sends an HDR holder down the plain path. Listing it a second time there would leave
    // one entry behind when Unregister removes the other.
    EXPECT_FALSE(Manager()->OnTargetBufferManagerDestroy(camera.Image(), 7, &pPort->data, 0));
    EXPECT_EQ(DeferredCount(Manager(), pHolder), 1u);

    Manager()->Unregister(pHolder);
    EXPECT_TRUE(Manager()->m_deferredTBMHolders.empty()) << "no stale pointer may stay in the deferred list";
    EXPECT_EQ(camera.Image()->DestroyCount(), 1u);
    EXPECT_EQ(camera.SubImage()->DestroyCount(), 1u);
}

TEST_F(HolderManagerTest, RawTbmAnnouncedAfterTheOldOneWasTakenOverGoesToANewHolder)
{
    CameraOptions options;
    options.hdr             = true;
    TestCamera&   oldCamera = AnnounceCamera(5, options);
    ChiTBMHolder* pHolder   = Manager()->Register(5);
    ASSERT_NE(pHolder, nullptr);
    // The old holder now owns the long RAW TBM and is deferred, yet it still occupies slot 5
    // because its short RAW TBM has not been torn down.
    EXPECT_FALSE(TearDownTbm(oldCamera, oldCamera.Image()));

    // The graph builds its ports anew before the short RAW TBM of the old ones is gone.
    TestCamera& newCamera = AnnounceCamera(5, options);
    ASSERT_NE(Manager()->m_pTBMHolders[5], nullptr);
    EXPECT_NE(Manager()->m_pTBMHolders[5], pHolder) << "the holder that owns a TBM must not be handed a new one";
    EXPECT_EQ(Manager()->m_pTBMHolders[5]->m_pImageTargetBufferManager, newCamera.Image());
    // The old holder must keep its own TBM: overwriting this pointer would lose the TBM that the
    // last Unregister has to destroy.
    EXPECT_EQ(pHolder->m_pImageTargetBufferManager, oldCamera.Image());

    // The old short RAW TBM still reaches the holder that serves the registration.
    EXPECT_FALSE(TearDownTbm(oldCamera, oldCamera.SubImage()));
    EXPECT_TRUE(TearDownTbm(oldCamera, oldCamera.Metadata()));
    // Ends the old holder with the two RAW TBMs it took over. The new holder in slot 5 and its
    // TBMs must be left alone, as the count of 0 below shows.
    Manager()->Unregister(pHolder);
    EXPECT_EQ(oldCamera.Image()->DestroyCount(), 1u);
    EXPECT_EQ(oldCamera.SubImage()->DestroyCount(), 1u);
    EXPECT_EQ(newCamera.Image()->DestroyCount(), 0u) << "the new TBM is the graph's to destroy";
    EXPECT_TRUE(Manager()->m_deferredTBMHolders.empty());
}

TEST_F(HolderManagerTest, MemoryInfoIsZero)
{
    ChiTBMHolderManager::MemoryStat stat;
    // Fills the struct with a nonzero pattern, so that the zeros below can come only from
    // QueryMemoryStat writing them. The update of 4096 in between must not show in the result.
    std::memset(&stat, 0xFF, sizeof(stat));
    Manager()->UpdateMemoryStat(0, 4096, 1);
    Manager()->QueryMemoryStat(stat);
    EXPECT_EQ(stat.totalSize, 0u);
    EXPECT_EQ(stat.imageCount, 0u);
}

TEST_F(HolderManagerTest, GetInstanceReturnsOneManager)
{
    EXPECT_EQ(ChiTBMHolderManager::GetInstance(), ChiTBMHolderManager::GetInstance());
    EXPECT_NE(ChiTBMHolderManager::sLock, nullptr);
    EXPECT_EQ(Manager()->m_pTBMHolders.size(), MaxTBMHolders);
}

} // namespace

namespace
{
// The test needs a process in which no manager exists yet, because the locks are made along with
// the singleton and cannot be made to fail later.
class ManagerWithoutLocksTest : public test::HolderTest
{
};

// The singleton is made once per process; ctest runs every test in a process of its own.
TEST_F(ManagerWithoutLocksTest, RegistryWorksWhenItsLocksCannotBeMade)
{
    // Reads the static pointer directly, since asking GetInstance would create the manager that
    // this check has to find absent.
    if (ChiTBMHolderManager::sTBMHodlerManager != nullptr)
    {
        GTEST_SKIP() << "the manager already exists in this process";
    }
    // Two failures cover the two locks checked below, the static one and the manager's own. A
    // third would hit the lock that a holder needs, and the announcement below would then be
    // refused.
    host::FailNextCalls(host::CallSite::MutexCreate, 2);
    ChiTBMHolderManager* pManager = ChiTBMHolderManager::GetInstance();
    ASSERT_NE(pManager, nullptr);
    EXPECT_EQ(ChiTBMHolderManager::sLock, nullptr);
    EXPECT_EQ(pManager->m_pLock, nullptr);
    EXPECT_EQ(ChiTBMHolderManager::GetInstance(), pManager);

    test::TestCamera& camera  = AnnounceCamera(1);
    ChiTBMHolder*     pHolder = pManager->Register(1);
    ASSERT_NE(pHolder, nullptr);
    // From here the usual cycle has to work without the manager's locks: the registered holder
    // takes the TBM over, and the last Unregister destroys it once.
    EXPECT_FALSE(TearDownTbm(camera, camera.Image()));
    pManager->Unregister(pHolder);
    EXPECT_EQ(camera.Image()->DestroyCount(), 1u);
}
} // namespace
