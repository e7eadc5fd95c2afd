// Finding the frame whose stream buffer carries a buffer handle, in the image and sub image TBMs.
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

// Four frames leave room for a carrier at either end and one in between with a frame after it, so
// both the order of the search and its early stop can be seen.
const UINT32 kFrames = 4;

struct HandleCase
{
    const char* name;
    bool        inSubImage; ///< the handle is carried by the sub image TBM's frame
    UINT32      frame;      ///< position of the carrying frame
};

/// Cases print as their names in test listings.
void PrintTo(const HandleCase& value, std::ostream* pStream)
{
    *pStream << value.name;
}

// AccessTest is already a test fixture, so only the parameter interface is added; deriving from
// TestWithParam would bring in a second Test base.
class FindByHandleTest : public AccessTest, public ::testing::WithParamInterface<HandleCase>
{
};

// Searches with a handle taken straight from the carrying TBM, then uses the fetch counts to prove
// the order of the search: oldest frame first, within a frame the image TBM before the sub image
// TBM, and nothing after the hit.
TEST_P(FindByHandleTest, FindsTheCarryingFrameAndGivesBackEveryOtherHandle)
{
    const HandleCase& param = GetParam();
    CameraOptions     options;
    // The hdr option is what gives this camera the sub image TBM that half of the expectations
    // below are about.
    options.hdr           = true;
    TestCamera&   camera  = AnnounceCamera(1, options);
    ChiTBMHolder* pHolder = RegisterHolder(camera);
    ASSERT_NE(pHolder, nullptr);
    std::vector<UINT32> sequenceIds  = AddFrames(camera, kFrames);
    host::HostTbm*      pCarrier     = param.inSubImage ? camera.SubImage() : camera.Image();
    CHIBUFFERHANDLE     bufferHandle = pCarrier->StreamBufferOf(sequenceIds[param.frame])->bufferInfo.phBufferHandle;

    // Both outputs start with values that differ from the expected result, so the checks below
    // show that the call has written them.
    UINT32 sequenceId    = 0xFFFFFFFF;
    VOID*  hTargetBuffer = nullptr;
    ASSERT_TRUE(pHolder->FindChiBufferHandle(bufferHandle, sequenceId, hTargetBuffer));
    EXPECT_EQ(sequenceId, sequenceIds[param.frame]);
    EXPECT_EQ(CHITargetBufferManager::GetTargetBufferManager(hTargetBuffer), pCarrier);
    EXPECT_EQ(CHITargetBufferManager::GetSequenceId(hTargetBuffer), sequenceIds[param.frame]);
    EXPECT_EQ(OutstandingHandles(), std::set<VOID*>{hTargetBuffer}) << "only the found handle stays acquired";
    // For the carrier "sub image frame" at index 2, frames 0 to 2 are fetched once from both TBMs
    // and frame 3 from neither. For "newest image frame" at index 3, the image TBM is fetched for
    // all four frames but the sub image TBM only for 0 to 2, because the match in the image TBM
    // ends the search first.
    for (UINT32 index = 0; index < kFrames; index++)
    {
        bool   before      = index < param.frame;
        bool   reached     = index <= param.frame;
        UINT32 subCompared = (before || (index == param.frame && param.inSubImage)) ? 1u : 0u;
        EXPECT_EQ(camera.Image()->FetchCount(sequenceIds[index]), reached ? 1u : 0u) << "frame " << index;
        EXPECT_EQ(camera.SubImage()->FetchCount(sequenceIds[index]), subCompared) << "frame " << index;
    }
    EXPECT_TRUE(Logged("found chiBufferHandle", "[ INFO]"));
    // The handle that was found stays acquired on behalf of the caller, who has to release it.
    EXPECT_EQ(pHolder->ReleaseTargetBuffer(hTargetBuffer), CDKResultSuccess);
}

INSTANTIATE_TEST_SUITE_P(Carriers, FindByHandleTest,
                         ::testing::Values(HandleCase{"oldest image frame", false, 0},
                                           HandleCase{"newest image frame", false, kFrames - 1},
                                           HandleCase{"sub image frame", true, 2}),
                         [](const ::testing::TestParamInfo<HandleCase>& caseInfo)
                         { return test::CaseName(caseInfo.param.name); });

TEST_F(AccessTest, HandleNoFrameCarriesIsNotFoundAndEveryComparedHandleIsBack)
{
    CameraOptions options;
    options.hdr                     = true;
    TestCamera&         camera      = AnnounceCamera(1, options);
    ChiTBMHolder*       pHolder     = RegisterHolder(camera);
    std::vector<UINT32> sequenceIds = AddFrames(camera, kFrames);
    // The address of a live local variable can't be the handle of any buffer, so nothing can match
    // it.
    int                 foreign     = 0;

    UINT32 sequenceId    = 0xFFFFFFFF;
    VOID*  hTargetBuffer = nullptr;
    EXPECT_FALSE(pHolder->FindChiBufferHandle(&foreign, sequenceId, hTargetBuffer));
    // A miss leaves both outputs at the values the caller put in.
    EXPECT_EQ(sequenceId, 0xFFFFFFFFu);
    EXPECT_EQ(hTargetBuffer, nullptr);
    EXPECT_TRUE(OutstandingHandles().empty());
    // Each frame is compared exactly once in each TBM, eight fetches in all, and the empty set
    // above shows that all eight were given back.
    for (UINT32 frame : sequenceIds)
    {
        EXPECT_EQ(camera.Image()->FetchCount(frame), 1u);
        EXPECT_EQ(camera.SubImage()->FetchCount(frame), 1u);
    }
}

TEST_F(AccessTest, UnreadableFrameDoesNotMatchANullBufferHandle)
{
    // A stream buffer that could not be read is all zero; its "handle" is no handle at all.
    TestCamera&         camera      = AnnounceCamera(0);
    ChiTBMHolder*       pHolder     = RegisterHolder(camera);
    std::vector<UINT32> sequenceIds = AddFrames(camera, 2);
    // Takes the target away from the older frame while the newer one keeps a real buffer. The null
    // searched for below equals the zeroed handle, so plain equality alone would report this frame
    // as found.
    camera.Image()->RemoveTarget(sequenceIds[0]);

    UINT32 sequenceId    = 0xFFFFFFFF;
    VOID*  hTargetBuffer = nullptr;
    EXPECT_FALSE(pHolder->FindChiBufferHandle(nullptr, sequenceId, hTargetBuffer));
    EXPECT_EQ(hTargetBuffer, nullptr);
    EXPECT_TRUE(OutstandingHandles().empty());
}

TEST_F(AccessTest, HolderWithoutImageTbmsFindsNothing)
{
    // Created directly and not registered for an announced camera, so it has no image TBM. The
    // test therefore also has to destroy it itself.
    ChiTBMHolder* pHolder = ChiTBMHolder::Create(6);
    ASSERT_NE(pHolder, nullptr);
    UINT32 sequenceId    = 0;
    VOID*  hTargetBuffer = nullptr;
    int    foreign       = 0;
    EXPECT_FALSE(pHolder->FindChiBufferHandle(&foreign, sequenceId, hTargetBuffer));
    EXPECT_TRUE(Logged("ImageTargetBufferManager is NULL", "[ERROR]"));

    // A sub image TBM alone is not searched, and is no error.
    host::HostTbm* pSubImage                = host::HostTbm::Create(host::TbmOptions());
    pHolder->m_pSubImageTargetBufferManager = pSubImage;
    // Drops the error logged by the first search, which would otherwise make the check for no
    // error below fail.
    host::ClearLogs();
    EXPECT_FALSE(pHolder->FindChiBufferHandle(&foreign, sequenceId, hTargetBuffer));
    EXPECT_TRUE(host::LogsContaining("ImageTargetBufferManager is NULL").empty());
    EXPECT_EQ(pSubImage->TotalFetchCount(), 0u);
    // The holder goes first, as it still points to the sub image TBM.
    pHolder->Destroy(0);
    pSubImage->Destroy();
}

struct CompareCase
{
    const char* name;
    bool        held; ///< the TBM holds the sequence id
    CDKResult   fetchResult;
    bool        nullHandle;
    // Fetch attempts the image TBM counts, failed ones included: a fetch that times out still
    // gives 1.
    UINT32      fetches;
    const char* error; ///< ERROR text, or null
};

/// Cases print as their names in test listings.
void PrintTo(const CompareCase& value, std::ostream* pStream)
{
    *pStream << value.name;
}

class FindInImageTbmTest : public AccessTest, public ::testing::WithParamInterface<CompareCase>
{
};

// Calls the step that searches a single TBM directly, so that the reason for a miss can be told
// from the fetch count and the log. In each case no handle may come out and none may stay
// acquired.
TEST_P(FindInImageTbmTest, FrameThatCannotBeComparedIsNotFound)
{
    const CompareCase& param   = GetParam();
    TestCamera&        camera  = AnnounceCamera(0);
    ChiTBMHolder*      pHolder = RegisterHolder(camera);
    UINT32             frame   = AddFrames(camera, 1).front();
    // Only one frame was added, so its id plus 100 is an id the TBM does not hold.
    UINT32             asked   = param.held ? frame : frame + 100;
    // Left out for the id that is not held: there the fetch would work, so its expected count of 0
    // shows that the id was turned down before any fetch.
    if (param.fetchResult != CDKResultSuccess || param.nullHandle)
    {
        camera.Image()->FailFetch(frame, param.fetchResult, param.nullHandle);
    }
    // This is the frame's real buffer handle. With a working fetch of the right id it would match,
    // so the miss comes from the condition under test alone.
    CHIBUFFERHANDLE bufferHandle  = camera.Image()->StreamBufferOf(frame)->bufferInfo.phBufferHandle;
    VOID*           hTargetBuffer = nullptr;
    EXPECT_FALSE(pHolder->FindChiBufferFromImageTBM(camera.Image(), camera.pImageStream.get(), bufferHandle, asked,
                                                    hTargetBuffer));
    EXPECT_EQ(hTargetBuffer, nullptr);
    EXPECT_EQ(camera.Image()->TotalFetchCount(), param.fetches);
    if (param.error != nullptr)
    {
        EXPECT_TRUE(Logged(param.error, "[ERROR]")) << param.error;
    }
    EXPECT_TRUE(OutstandingHandles().empty());
}

// A fetch that reports success but gives no handle must end like one that fails, with the same
// error text. An id that is not held is an ordinary miss for which no error is expected.
INSTANTIATE_TEST_SUITE_P(
    Failures, FindInImageTbmTest,
    ::testing::Values(CompareCase{"sequence id not held", false, CDKResultSuccess, false, 0, nullptr},
                      CompareCase{"fetch fails", true, CDKResultETimeout, false, 1, "GetTargetBuffers failed! tbm "},
                      CompareCase{"fetch gives no handle", true, CDKResultSuccess, true, 1,
                                  "GetTargetBuffers failed! tbm "}),
    [](const ::testing::TestParamInfo<CompareCase>& caseInfo) { return test::CaseName(caseInfo.param.name); });

} // namespace
