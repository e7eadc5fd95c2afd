// A camera announced again while a holder that took over its TBMs still serves clients: where the new
// TBMs go, what the old holder keeps, and that no holder is left pointing at a destroyed TBM.
#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <string>
#include <vector>

#include "chi/chimetadata.h"
#include "hostplatform/control/hostinjection.h"
#include "hostplatform/control/logcapture.h"
#include "support/casename.h"
#include "support/holdertest.h"
#include "tbmholder/chitbmholder.h"

namespace
{
using test::CameraOptions;
using test::HolderTest;
using test::TestCamera;

const UINT32 kHdrCamera   = 5;
const UINT32 kPlainCamera = 3;

CameraOptions Hdr(bool announce = true)
{
    CameraOptions options;
    options.hdr      = true;
    options.announce = announce;
    return options;
}

bool Deferred(ChiTBMHolderManager* pManager, const ChiTBMHolder* pHolder)
{
    return std::find(pManager->m_deferredTBMHolders.begin(), pManager->m_deferredTBMHolders.end(), pHolder) !=
           pManager->m_deferredTBMHolders.end();
}

bool ErrorLogged(const std::string& text)
{
    for (const host::LogLine& line : host::LogsContaining(text))
    {
        if (line.levelTag == "[ERROR]")
        {
            return true;
        }
    }
    return false;
}

class ReannouncementTest : public HolderTest
{
protected:
    /// Camera `cameraId` announced and registered once, then its (long RAW) image TBM torn down: the
    /// holder takes it over and is deferred.
    ChiTBMHolder* RegisteredAndTakenOver(UINT32 cameraId, const CameraOptions& options, TestCamera*& pOld)
    {
        pOld                  = &AnnounceCamera(cameraId, options);
        ChiTBMHolder* pHolder = Manager()->Register(static_cast<INT>(cameraId));
        EXPECT_NE(pHolder, nullptr);
        EXPECT_FALSE(TearDownTbm(*pOld, pOld->Image())) << "a registered holder takes its image TBM over";
        EXPECT_TRUE(Deferred(Manager(), pHolder));
        return pHolder;
    }
};

// ---- A new holder that cannot be made ----

TEST_F(ReannouncementTest, RawTbmAnnouncedWhenNoNewHolderCanBeMadeIsRefused)
{
    TestCamera*   pOld    = nullptr;
    ChiTBMHolder* pHolder = RegisteredAndTakenOver(kHdrCamera, Hdr(), pOld);
    ASSERT_EQ(Manager()->m_pTBMHolders[kHdrCamera], pHolder) << "the HDR holder stays until both RAW TBMs go";

    TestCamera& fresh = AnnounceCamera(kHdrCamera, Hdr(false));
    host::ClearLogs();
    host::FailNextCalls(host::CallSite::MutexCreate);
    AnnouncePort(fresh, fresh.Image());

    EXPECT_TRUE(ErrorLogged("no holder for cameraId 5"));
    EXPECT_EQ(Manager()->m_pTBMHolders[kHdrCamera], pHolder) << "the refused announcement changes nothing";
    EXPECT_EQ(pHolder->m_pImageTargetBufferManager, pOld->Image());
    EXPECT_EQ(Manager()->Register(static_cast<INT>(kHdrCamera)), pHolder) << "the old holder stays reachable";
    Manager()->Unregister(pHolder);
    Manager()->Unregister(pHolder);

    EXPECT_EQ(pOld->Image()->DestroyCount(), 1u) << "the last unregistration destroys the TBM taken over";
    EXPECT_TRUE(TearDownTbm(fresh, fresh.Image())) << "a TBM no holder keeps is the graph's to destroy";
    EXPECT_EQ(fresh.Image()->DestroyCount(), 1u);
}

TEST_F(ReannouncementTest, FirstAnnouncementWhenNoHolderCanBeMadeIsRefused)
{
    TestCamera& camera = AnnounceCamera(kPlainCamera);
    TearDownTbm(camera, camera.Image());
    TearDownTbm(camera, camera.Metadata());
    ASSERT_EQ(Manager()->m_pTBMHolders[kPlainCamera], nullptr);

    CameraOptions later;
    later.announce     = false;
    TestCamera& second = AnnounceCamera(kPlainCamera, later);
    host::ClearLogs();
    host::FailNextCalls(host::CallSite::MutexCreate);
    AnnouncePort(second, second.Image());
    EXPECT_TRUE(ErrorLogged("no holder for cameraId 3"));
    EXPECT_EQ(Manager()->m_pTBMHolders[kPlainCamera], nullptr);

    // The next announcements, with locks to be had again, make the holder.
    AnnouncePort(second, second.Metadata());
    AnnouncePort(second, second.Image());
    ChiTBMHolder* pHolder = Manager()->m_pTBMHolders[kPlainCamera];
    ASSERT_NE(pHolder, nullptr);
    EXPECT_EQ(pHolder->m_pMetadataTargetBufferManager, second.Metadata());
    EXPECT_EQ(pHolder->m_pImageTargetBufferManager, second.Image());
}

// ---- No holder keeps a TBM that its caller destroys ----

TEST_F(ReannouncementTest, DeferredHolderLetsGoOfItsMetadataTbmOnceTheSlotHasANewHolder)
{
    TestCamera*   pOld    = nullptr;
    UINT64        stamp   = 1000000;
    ChiTBMHolder* pHolder = RegisteredAndTakenOver(kPlainCamera, CameraOptions(), pOld);
    AddFrame(*pOld, stamp);
    TestCamera& fresh = AnnounceCamera(kPlainCamera);
    ASSERT_NE(Manager()->m_pTBMHolders[kPlainCamera], pHolder);

    EXPECT_TRUE(TearDownTbm(*pOld, pOld->Metadata())) << "the metadata TBM is always its caller's to destroy";
    EXPECT_EQ(pHolder->m_pMetadataTargetBufferManager, nullptr);
    EXPECT_EQ(Manager()->m_pTBMHolders[kPlainCamera]->m_pMetadataTargetBufferManager, fresh.Metadata());

    // The old client's lookup fails cleanly instead of fetching from the destroyed TBM (the fixture's
    // ledger check would report that fetch).
    CHITARGETBUFFERINFOHANDLE handles[1]     = {};
    UINT32                    sequenceIds[1] = {};
    EXPECT_EQ(pHolder->FindBySensorTimestamp(stamp, 1, handles, sequenceIds, 10, nullptr), 0);
    EXPECT_EQ(handles[0], nullptr);
    ChiMetadata* pMetadata = nullptr;
    EXPECT_NE(pHolder->GetChiMetadata(0, &pMetadata), CDKResultSuccess);
    Manager()->Unregister(pHolder);
}

TEST_F(ReannouncementTest, HolderOfAnotherCameraLetsGoOfATbmTornDownUnderTheWrongId)
{
    TestCamera& camera = AnnounceCamera(1);
    AnnounceCamera(2);
    ChiTBMHolder*   pHolder = Manager()->m_pTBMHolders[1];
    test::TestPort* pPort   = camera.PortOf(camera.Metadata());
    pPort->torndown         = true;
    EXPECT_TRUE(Manager()->OnTargetBufferManagerDestroy(camera.Metadata(), 2, &pPort->data, 0));
    camera.Metadata()->Destroy();
    EXPECT_EQ(pHolder->m_pMetadataTargetBufferManager, nullptr);
}

// ---- The order of a camera's announcements does not matter ----

/// The order in which the graph announces the HDR camera's three ports again: indexes into its ports
/// (0 long RAW, 1 short RAW, 2 metadata).
struct PortOrder
{
    const char*        name;
    std::vector<INT32> order;
};

void PrintTo(const PortOrder& value, std::ostream* pStream)
{
    *pStream << value.name;
}

class AnnouncementOrderTest : public ReannouncementTest, public ::testing::WithParamInterface<PortOrder>
{
};

TEST_P(AnnouncementOrderTest, NewHolderGetsEveryNewTbmInAnyOrder)
{
    TestCamera*   pOld    = nullptr;
    ChiTBMHolder* pHolder = RegisteredAndTakenOver(kHdrCamera, Hdr(), pOld);
    TestCamera&   fresh   = AnnounceCamera(kHdrCamera, Hdr(false));
    for (INT32 index : GetParam().order)
    {
        AnnouncePort(fresh, fresh.ports[static_cast<size_t>(index)]->pTbm);
    }

    ChiTBMHolder* pNew = Manager()->m_pTBMHolders[kHdrCamera];
    ASSERT_NE(pNew, nullptr);
    EXPECT_NE(pNew, pHolder) << "a holder that took over a TBM is handed no new one";
    EXPECT_EQ(pNew->m_pImageTargetBufferManager, fresh.Image());
    EXPECT_EQ(pNew->m_pSubImageTargetBufferManager, fresh.SubImage());
    EXPECT_EQ(pNew->m_pMetadataTargetBufferManager, fresh.Metadata());
    EXPECT_EQ(pNew->m_pImageStream, fresh.pImageStream.get());
    EXPECT_EQ(pNew->m_pSubImageStream, fresh.pSubStream.get());
    EXPECT_EQ(pHolder->m_pImageTargetBufferManager, pOld->Image());
    EXPECT_EQ(pHolder->m_pMetadataTargetBufferManager, pOld->Metadata()) << "the old holder keeps serving";

    // A new client's holder finds the new camera's frames through its metadata.
    UINT64 stamp = 2000000;
    AddFrame(fresh, stamp);
    ChiTBMHolder* pClient = Manager()->Register(static_cast<INT>(kHdrCamera));
    ASSERT_EQ(pClient, pNew);
    CHITARGETBUFFERINFOHANDLE handles[1]     = {};
    UINT32                    sequenceIds[1] = {};
    EXPECT_EQ(pClient->FindBySensorTimestamp(stamp, 1, handles, sequenceIds, 10, nullptr), 1);
    ASSERT_NE(handles[0], nullptr);
    pClient->ReleaseTargetBuffer(handles[0]);
    Manager()->Unregister(pClient);

    // The old short RAW TBM still reaches the holder that serves the old registration.
    EXPECT_FALSE(TearDownTbm(*pOld, pOld->SubImage()));
    EXPECT_TRUE(TearDownTbm(*pOld, pOld->Metadata()));
    Manager()->Unregister(pHolder);
    EXPECT_EQ(pOld->Image()->DestroyCount(), 1u);
    EXPECT_EQ(pOld->SubImage()->DestroyCount(), 1u);
    EXPECT_FALSE(Deferred(Manager(), pHolder));
}

INSTANTIATE_TEST_SUITE_P(
    EveryOrder, AnnouncementOrderTest,
    ::testing::Values(PortOrder{"long short metadata", {0, 1, 2}}, PortOrder{"long metadata short", {0, 2, 1}},
                      PortOrder{"short long metadata", {1, 0, 2}}, PortOrder{"short metadata long", {1, 2, 0}},
                      PortOrder{"metadata long short", {2, 0, 1}}, PortOrder{"metadata short long", {2, 1, 0}}),
    [](const ::testing::TestParamInfo<PortOrder>& caseInfo) { return test::CaseName(caseInfo.param.name); });

} // namespace
