// Fetching and giving back TBM handles through a holder: image, sub image and metadata TBMs.
#include <gtest/gtest.h>

#include <ostream>

#include "hostplatform/control/ledger.h"
#include "hostplatform/control/logcapture.h"
#include "support/accessfixture.h"
#include "support/casename.h"

namespace
{
using test::AccessTest;
using test::CameraOptions;
using test::TestCamera;

/// The one outstanding handle of the ledger.
host::OutstandingHandle OnlyOutstanding()
{
    // EXPECT is used since gtest's ASSERT macros return without a value and cannot be used in a
    // function that returns one. The test therefore goes on after a wrong count, and the empty
    // fallback below avoids calling front() on an empty vector.
    std::vector<host::OutstandingHandle> outstanding = host::Ledger::Get().OutstandingHandles();
    EXPECT_EQ(outstanding.size(), 1u);
    return outstanding.empty() ? host::OutstandingHandle{} : outstanding.front();
}

// Every test built on this has camera 1 with HDR on, so image, sub image and metadata TBMs all
// exist, and one completed frame whose id is m_sequenceId.
class TargetBuffersTest : public AccessTest
{
protected:
    void SetUp() override
    {
        AccessTest::SetUp();
        CameraOptions options;
        // Without this there would be no sub image TBM to name in the source cases.
        options.hdr = true;
        m_pCamera   = &AnnounceCamera(1, options);
        m_pHolder   = RegisterHolder(*m_pCamera);
        ASSERT_NE(m_pHolder, nullptr);
        m_sequenceId = AddFrames(*m_pCamera, 1).front();
    }

    TestCamera*   m_pCamera    = nullptr;
    ChiTBMHolder* m_pHolder    = nullptr;
    UINT32        m_sequenceId = 0;
};

struct SourceCase
{
    const char* name;
    // False passes a null TBM to the fetch, which must then fall back to the image TBM.
    bool        namesSubImage;
};

/// Cases print as their names in test listings.
void PrintTo(const SourceCase& value, std::ostream* pStream)
{
    *pStream << value.name;
}

class TargetBufferSourceTest : public TargetBuffersTest, public ::testing::WithParamInterface<SourceCase>
{
};

TEST_P(TargetBufferSourceTest, AcquiresFromTheNamedTbmOrElseTheImageTbm)
{
    // The expected TBM is worked out apart from the argument: for the unnamed case the argument is
    // null while the frame must still be pinned in the image TBM.
    host::HostTbm*          pExpected = GetParam().namesSubImage ? m_pCamera->SubImage() : m_pCamera->Image();
    CHITargetBufferManager* pNamed    = GetParam().namesSubImage ? m_pCamera->SubImage() : nullptr;

    // Asks for the same frame twice in one call. Each slot must get a handle of its own and each
    // handle its own pin, so the pin count is 2 and a release of one would leave the other valid.
    std::vector<CHITARGETBUFFERINFOHANDLE> handles(2, nullptr);
    EXPECT_EQ(m_pHolder->GetTargetBuffers(m_sequenceId, 2, handles.data(), 1, pNamed, nullptr, 0), CDKResultSuccess);
    ASSERT_NE(handles[0], nullptr);
    ASSERT_NE(handles[1], nullptr);
    EXPECT_NE(handles[0], handles[1]);
    EXPECT_EQ(pExpected->PinCount(m_sequenceId), 2u);
    // Checks where the handles came from through the ledger, since a handle value alone does not
    // tell which TBM issued it.
    for (const host::OutstandingHandle& outstanding : host::Ledger::Get().OutstandingHandles())
    {
        EXPECT_EQ(outstanding.tbmName, pExpected->Name());
        EXPECT_EQ(outstanding.mode, TargetBufferAcquire);
    }
    ReleaseAll(m_pHolder, handles);
    // Each release must take away exactly one pin: two handles bring the count from 2 back to 0.
    EXPECT_EQ(pExpected->PinCount(m_sequenceId), 0u);
}

INSTANTIATE_TEST_SUITE_P(Sources, TargetBufferSourceTest,
                         ::testing::Values(SourceCase{"no TBM named", false}, SourceCase{"sub image TBM named", true}),
                         [](const ::testing::TestParamInfo<SourceCase>& caseInfo)
                         { return test::CaseName(caseInfo.param.name); });

TEST_F(TargetBuffersTest, FailedFetchStillAnswersZeroAndTheCallerTestsTheHandle)
{
    // Makes the TBM refuse this one frame; the holder around it stays fully set up.
    m_pCamera->Image()->FailFetch(m_sequenceId, CDKResultETimeout);
    CHITARGETBUFFERINFOHANDLE hHandle = nullptr;
    // The return value is CDKResultSuccess although nothing was fetched. Code that calls this has
    // to look at the handle before using it.
    EXPECT_EQ(m_pHolder->GetTargetBuffers(m_sequenceId, 1, &hHandle, 1, nullptr, nullptr, 0), CDKResultSuccess);
    EXPECT_EQ(hHandle, nullptr);
    EXPECT_TRUE(OutstandingHandles().empty());
}

TEST_F(TargetBuffersTest, MetadataBuffersComeFromTheMetadataTbmAndGoBackToIt)
{
    CHITARGETBUFFERINFOHANDLE hHandle = nullptr;
    EXPECT_EQ(m_pHolder->GetMetadataTargetBuffers(m_sequenceId, 1, &hHandle, 1, nullptr, 0), CDKResultSuccess);
    ASSERT_NE(hHandle, nullptr);
    // Read before the release, while the ledger still has the entry; it shows that the metadata
    // TBM issued the handle, not the image TBM for the same sequence id.
    host::OutstandingHandle outstanding = OnlyOutstanding();
    EXPECT_EQ(outstanding.tbmName, m_pCamera->Metadata()->Name());
    EXPECT_EQ(outstanding.mode, TargetBufferAcquire);

    host::ClearLogs();
    EXPECT_EQ(m_pHolder->ReleaseMetadataTargetBuffer(hHandle), CDKResultSuccess);
    EXPECT_TRUE(OutstandingHandles().empty());
    // The metadata release logs at INFO, whereas ReleaseTargetBuffer writes its line at CORE_CFG.
    EXPECT_TRUE(Logged("release seqId " + std::to_string(m_sequenceId) + ", hTBMInfo", "[ INFO]"));
}

TEST_F(TargetBuffersTest, ReleaseGoesToTheOwningTbmOfAnyCamera)
{
    // A second camera with its own holder and TBMs, so that the handle comes from a TBM that
    // m_pHolder does not own.
    TestCamera&   other  = AnnounceCamera(4);
    ChiTBMHolder* pOther = RegisterHolder(other);
    ASSERT_NE(pOther, nullptr);
    UINT32 otherSequenceId = AddFrame(other, 5);

    CHITARGETBUFFERINFOHANDLE hHandle = nullptr;
    pOther->GetTargetBuffers(otherSequenceId, 1, &hHandle, 1, nullptr, nullptr, 0);
    ASSERT_NE(hHandle, nullptr);
    host::ClearLogs();
    // The owner is found from the handle, not from the holder. If the releasing holder used its
    // own image TBM, the pin on camera 4 would stay.
    EXPECT_EQ(m_pHolder->ReleaseTargetBuffer(hHandle), CDKResultSuccess);
    EXPECT_TRUE(OutstandingHandles().empty());
    EXPECT_EQ(other.Image()->PinCount(otherSequenceId), 0u);
    EXPECT_TRUE(Logged("release seqId " + std::to_string(otherSequenceId) + ", hTBMInfo", "[CORE_CFG]"));
    // Camera 1 belongs to m_pHolder, so the line names the holder that was called and not the one
    // that fetched the handle.
    EXPECT_TRUE(Logged("m_phyCameraId 1, holder", "[CORE_CFG]")) << "the releasing holder logs";
}

TEST_F(TargetBuffersTest, HandlesNoTbmIssuedAreNotReleased)
{
    int notAHandle = 0;
    // Success is answered for an unknown handle as well as for null, so the return value does not
    // prove that something was released. The ledger is asked instead whether a TBM got a bad call.
    EXPECT_EQ(m_pHolder->ReleaseTargetBuffer(&notAHandle), CDKResultSuccess);
    EXPECT_EQ(m_pHolder->ReleaseTargetBuffer(nullptr), CDKResultSuccess);
    EXPECT_TRUE(host::Ledger::Get().Violations().empty()) << "no TBM was reached";
}

TEST_F(TargetBuffersTest, NullMetadataHandleIsNotGivenBack)
{
    // A hold whose metadata fetch failed leaves a null handle; reading its sequence id would fault.
    EXPECT_EQ(m_pHolder->ReleaseMetadataTargetBuffer(nullptr), CDKResultSuccess);
    EXPECT_TRUE(host::Ledger::Get().Violations().empty()) << host::Ledger::Get().Report();
}

TEST_F(AccessTest, HolderWithoutTbmsFetchesNothingAndLeavesTheSlots)
{
    ChiTBMHolder* pHolder = ChiTBMHolder::Create(5);
    ASSERT_NE(pHolder, nullptr);
    // The slots start with a non-null address so that both kinds of change can be seen: a handle
    // written by a fetch and a slot reset to null.
    int                       marker = 0;
    CHITARGETBUFFERINFOHANDLE hImage = &marker;
    CHITARGETBUFFERINFOHANDLE hMeta  = &marker;
    EXPECT_EQ(pHolder->GetTargetBuffers(0, 1, &hImage, 1, nullptr, nullptr, 0), CDKResultSuccess);
    EXPECT_EQ(pHolder->GetMetadataTargetBuffers(0, 1, &hMeta, 1, nullptr, 0), CDKResultSuccess);
    EXPECT_EQ(hImage, &marker);
    EXPECT_EQ(hMeta, &marker);
    // The marker is a plain int and no buffer info. With no metadata TBM the holder must answer
    // without handing it on.
    EXPECT_EQ(pHolder->ReleaseMetadataTargetBuffer(&marker), CDKResultSuccess);
    EXPECT_TRUE(host::Ledger::Get().Violations().empty());
    pHolder->Destroy(0);
}

} // namespace
