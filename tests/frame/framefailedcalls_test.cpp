// Frames from held buffers when a platform call fails: a mapping, a conversion or a metadata copy that
// does not come leaves no mapping behind, no camera buffer over memory that is not the frame's, and no crash.
#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <string>

#include "hostplatform/control/hostbuffers.h"
#include "hostplatform/control/hostinjection.h"
#include "hostplatform/control/ledger.h"
#include "support/casename.h"
#include "support/framefixture.h"
#include "tbmholder/tbmholderframeintf.h"
#include "tbmholder/tbmholderintf.h"

namespace
{
using test::FrameAssemblyTest;
using test::TestCamera;

// One platform call to fail; the name also becomes the test's name through CaseName.
struct FailedCallCase
{
    std::string    name;
    host::CallSite site;
};

void PrintTo(const FailedCallCase& failedCase, std::ostream* pStream)
{
    *pStream << failedCase.name;
}

class FrameFailedCallTest : public FrameAssemblyTest, public ::testing::WithParamInterface<FailedCallCase>
{
protected:
    void TearDown() override
    {
        // An ASSERT that fails between arming and disarming leaves the test early, so the
        // injection is cleared here too, before the base teardown can make counted calls.
        host::DisarmCallCounting();
        FrameAssemblyTest::TearDown();
    }
};

TEST_P(FrameFailedCallTest, CameraBufferThatCannotBeMadeLeavesNothingMapped)
{
    TestCamera&               camera  = AnnounceCamera(0);
    UINT32                    seqId   = AddFrame(camera, 1000);
    ChiTBMHolder*             pHolder = Holder(0);
    CHITARGETBUFFERINFOHANDLE handle  = Acquire(pHolder, seqId);
    ASSERT_NE(handle, nullptr);

    // Armed after Acquire, so the setup cannot use up the failure and it falls inside
    // GetVxCameraBuffer.
    host::FailCountedCallAt(GetParam().site);
    VxCamera::CameraBufferPtr pBuffer = pHolder->GetVxCameraBuffer(handle);
    host::DisarmCallCounting();
    // Without this check the test could pass with the chosen call not reached, and the
    // expectations below would prove nothing about a failure.
    ASSERT_TRUE(host::InjectedFailureHappened());
    EXPECT_EQ(pBuffer, nullptr) << "no camera buffer that does not show the frame";
    EXPECT_EQ(OutstandingMappings(), 0u);
    EXPECT_TRUE(pHolder->m_mappedBufferList.empty());
    // The failed call does not take over the handle: it still belongs to the test and must be
    // released successfully.
    EXPECT_EQ(TBMHolder_ReleaseTargetBuffer(pHolder, handle), CDKResultSuccess);
}

TEST_P(FrameFailedCallTest, FrameWithoutItsBufferStillGivesEverythingBack)
{
    TestCamera&   camera       = AnnounceCamera(0);
    UINT32        seqId        = AddFrame(camera, 1000);
    ChiTBMHolder* pFrameHolder = TBMHolder_Register(0);
    ASSERT_NE(pFrameHolder, nullptr);
    CHITARGETBUFFERINFOHANDLE slot[1] = {nullptr};
    TBMHolderFrameRequest     request = {};
    request.handles                   = slot;
    request.frameNumber               = seqId;
    request.sensorModeIndex           = -1;

    host::FailCountedCallAt(GetParam().site);
    // The export still succeeds when the buffer cannot be made, so callers must expect a frame
    // that lacks its camera buffer.
    ASSERT_EQ(TBMHolderGetVxCameraFrameDo(pFrameHolder, &request), 0);
    host::DisarmCallCounting();
    ASSERT_TRUE(host::InjectedFailureHappened());
    VxCamera::Frame* pFrame = dynamic_cast<VxCamera::Frame*>(request.frame.get());
    ASSERT_NE(pFrame, nullptr);
    // The camera keeps its place in the list as one null entry; the list is not left empty.
    EXPECT_EQ(pFrame->getCameraBuffers(), std::vector<VxCamera::CameraBufferPtr>{nullptr});
    // Checked while the frame is still alive: the mapping must be undone by the failing call
    // itself, not by the frame's later release.
    EXPECT_EQ(OutstandingMappings(), 0u);
    request.frame.reset(); // the release callback gives the handle and the registration back
    EXPECT_EQ(OutstandingHandles(), 0u);
}

INSTANTIATE_TEST_SUITE_P(FailedCalls, FrameFailedCallTest,
                         ::testing::Values(FailedCallCase{"mapping fails", host::CallSite::CpuMap},
                                           FailedCallCase{"conversion fails", host::CallSite::CamBufferConvert}),
                         [](const ::testing::TestParamInfo<FailedCallCase>& caseInfo)
                         { return test::CaseName(caseInfo.param.name); });

TEST_F(FrameAssemblyTest, FrameMetadataCopyThatCannotBeMadeLeavesTheListEmpty)
{
    TestCamera& camera      = AnnounceCamera(0);
    UINT32      seqId       = AddFrame(camera, 1000);
    // The record exists before the failure is armed, so what fails is the copy made inside
    // GetVevFrameMetadata.
    auto        metadata    = std::make_shared<VxCamera::VevFrameMetadata>();
    INT         colorFilter = 0, modeIndex = -1;
    host::FailCountedCallAt(host::CallSite::MetadataCreate);
    Holder(0)->GetVevFrameMetadata(0, seqId, colorFilter, modeIndex, metadata);
    host::DisarmCallCounting();
    // An empty list would also result if the copy had not been attempted, so the injection has to
    // be confirmed first.
    ASSERT_TRUE(host::InjectedFailureHappened());
    EXPECT_TRUE(metadata->m_chiMetaInfos.empty()) << "no entry without a copy";
}

} // namespace
