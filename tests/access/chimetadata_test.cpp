// A frame's metadata through the holder, and setting tags on a metadata object.
#include <gtest/gtest.h>

#include <ostream>

#include "chi/chimetadata.h"
#include "hostplatform/control/hostmetadata.h"
#include "hostplatform/control/logcapture.h"
#include "support/accessfixture.h"
#include "support/casename.h"

namespace
{
using test::AccessTest;
using test::CameraOptions;
using test::TestCamera;

// Checks how a holder hands out a frame's metadata and how SetTagValue writes a tag, using the
// host platform's controls to break fetches and read the log. The fixture announces and registers
// one camera, adds one frame and then clears the log. GetChiMetadata must fetch once, give its
// handle back at once, and leave the caller's pointer alone when it finds no metadata. The
// SetTagValue tests work on metadata objects of their own and do not use the frame.
class ChiMetadataTest : public AccessTest
{
protected:
    void SetUp() override
    {
        // Comes first because the helpers used below belong to the base fixture.
        AccessTest::SetUp();
        m_pCamera = &AnnounceCamera(0);
        m_pHolder = RegisterHolder(*m_pCamera);
        // A fatal failure in SetUp makes googletest skip the test body, so the tests can use
        // m_pHolder without a check.
        ASSERT_NE(m_pHolder, nullptr);
        m_sequenceId = AddFrames(*m_pCamera, 1).front();
        // Drops what announcing and registering logged, so that lines found later come from the
        // call under test.
        host::ClearLogs();
    }

    /// A metadata pointer that the call must leave alone when it finds none.
    ChiMetadata* Untouched() { return reinterpret_cast<ChiMetadata*>(&m_marker); }

    TestCamera*   m_pCamera    = nullptr;
    ChiTBMHolder* m_pHolder    = nullptr;
    UINT32        m_sequenceId = 0;
    // Only its address is used: Untouched casts it to a pointer that is neither null nor any real
    // metadata object, and that must not be dereferenced.
    int           m_marker     = 0;
};

TEST_F(ChiMetadataTest, FrameMetadataIsReadWithoutHoldingTheFrame)
{
    ChiMetadata* pMetadata = nullptr;
    EXPECT_EQ(m_pHolder->GetChiMetadata(m_sequenceId, &pMetadata), CDKResultSuccess);
    EXPECT_EQ(pMetadata, m_pCamera->Metadata()->MetadataOf(m_sequenceId));
    EXPECT_EQ(m_pCamera->Metadata()->FetchCount(m_sequenceId), 1u);
    // Needs the fetch count above to mean anything: zero pins would also hold if nothing had been
    // fetched.
    EXPECT_EQ(m_pCamera->Metadata()->PinCount(m_sequenceId), 0u) << "the peek handle went back";
    EXPECT_TRUE(LoggedExactly("E", "[ INFO]"));
    EXPECT_TRUE(LoggedExactly("X", "[ INFO]"));
}

// One way for a frame's metadata to be unavailable. The fetch result and nullHandle together
// select how the test breaks the frame.
struct FailureCase
{
    const char* name;
    CDKResult   fetchResult; ///< what the metadata fetch answers; 0 with a removed target
    bool        nullHandle;
    // Two of the three cases expect CDKResultSuccess, so success alone does not promise metadata:
    // a caller has to preset its pointer and test it afterwards.
    CDKResult   expected;
    const char* error;
};

/// Cases print as their names in test listings.
void PrintTo(const FailureCase& value, std::ostream* pStream)
{
    *pStream << value.name;
}

// Takes over the set-up of ChiMetadataTest, so each case breaks a camera and frame of its own.
class ChiMetadataFailureTest : public ChiMetadataTest, public ::testing::WithParamInterface<FailureCase>
{
};

TEST_P(ChiMetadataFailureTest, FailuresLeaveTheOutputAlone)
{
    const FailureCase& param = GetParam();
    // The timeout case and the null-handle case (success, true) go through FailFetch. The last
    // case (success, false) asks for no fetch failure, so its frame loses its metadata target
    // instead.
    if (param.fetchResult != CDKResultSuccess || param.nullHandle)
    {
        m_pCamera->Metadata()->FailFetch(m_sequenceId, param.fetchResult, param.nullHandle);
    }
    else
    {
        m_pCamera->Metadata()->RemoveTarget(m_sequenceId);
    }
    ChiMetadata* pMetadata = Untouched();
    EXPECT_EQ(m_pHolder->GetChiMetadata(m_sequenceId, &pMetadata), param.expected);
    // Compared with the marker and not with null, since a call that cleared the pointer would
    // otherwise pass unnoticed.
    EXPECT_EQ(pMetadata, Untouched());
    EXPECT_TRUE(Logged(param.error, "[ERROR]")) << param.error;
    // The closing line is expected on failures too, so an early return in GetChiMetadata still has
    // to log it.
    EXPECT_TRUE(LoggedExactly("X", "[ INFO]"));
}

// The case names contain spaces, which googletest does not accept in test names, so CaseName
// converts them.
INSTANTIATE_TEST_SUITE_P(Failures, ChiMetadataFailureTest,
                         ::testing::Values(FailureCase{"fetch fails", CDKResultETimeout, false, CDKResultETimeout,
                                                       "result=CDKResultETimeout"},
                                           FailureCase{"fetch gives a null handle", CDKResultSuccess, true,
                                                       CDKResultSuccess, "result=CDKResultSuccess, hBuffer="},
                                           FailureCase{"frame carries no metadata", CDKResultSuccess, false,
                                                       CDKResultSuccess, "Unable to get metadata buffer for frame"}),
                         [](const ::testing::TestParamInfo<FailureCase>& caseInfo)
                         { return test::CaseName(caseInfo.param.name); });

// Built on AccessTest directly, because the set-up of ChiMetadataTest would already have announced
// camera 0 with a metadata TBM.
TEST_F(AccessTest, WithoutMetadataTbmTheStateIsInvalid)
{
    CameraOptions options;
    options.withMetadata  = false;
    TestCamera&   camera  = AnnounceCamera(0, options);
    ChiTBMHolder* pHolder = RegisterHolder(camera);
    ASSERT_NE(pHolder, nullptr);
    int          marker    = 0;
    ChiMetadata* pMetadata = reinterpret_cast<ChiMetadata*>(&marker);
    // No frame was added; id 0 will do, as the call is expected to stop at the missing TBM.
    EXPECT_EQ(pHolder->GetChiMetadata(0, &pMetadata), CDKResultEInvalidState);
    EXPECT_EQ(pMetadata, reinterpret_cast<ChiMetadata*>(&marker));
    EXPECT_TRUE(Logged("Unable to get target buffer for frame 0, result=CDKResultEInvalidState, hBuffer=", "[ERROR]"));
}

TEST_F(ChiMetadataTest, ReleasingMetadataIsNotImplemented)
{
    EXPECT_EQ(m_pHolder->ReleaseChiMetadata(m_sequenceId), CDKResultENotImplemented);
    // The refusal must come without asking the TBM for anything; the set-up makes no fetch either,
    // so the total stays 0.
    EXPECT_EQ(m_pCamera->Metadata()->TotalFetchCount(), 0u);
}

TEST_F(ChiMetadataTest, SetTagValueStoresTheValue)
{
    // release() gives up the creator's ownership, which leaves the shared pointer as the one
    // owner.
    std::shared_ptr<ChiMetadata> pMetadata(host::NewMetadata().release());
    INT64                        timestamp = 123456789;
    EXPECT_EQ(ChiTBMHolder::SetTagValue(pMetadata, ChiTagSensorTimestamp, &timestamp, 1, 0), CDKResultSuccess);
    const INT64* pStored = static_cast<const INT64*>(pMetadata->GetTag(ChiTagSensorTimestamp, 0));
    ASSERT_NE(pStored, nullptr);
    EXPECT_EQ(*pStored, timestamp);
    EXPECT_TRUE(Logged("tagID = " + std::to_string(ChiTagSensorTimestamp) + ", typeId = 0", "[ INFO]"));
}

TEST_F(ChiMetadataTest, SetTagValueRefusesNullPointers)
{
    std::shared_ptr<ChiMetadata> pMetadata(host::NewMetadata().release());
    INT64                        timestamp = 1;
    EXPECT_EQ(ChiTBMHolder::SetTagValue(pMetadata, ChiTagSensorTimestamp, nullptr, 1, 0), CDKResultEFailed);
    EXPECT_EQ(ChiTBMHolder::SetTagValue(nullptr, ChiTagSensorTimestamp, &timestamp, 1, 0), CDKResultEFailed);
    // One line for each of the two refused calls; the count relies on the log having been cleared
    // in SetUp.
    EXPECT_EQ(host::LogsContaining("metadata SetTagValue failed !!!").size(), 2u);
    EXPECT_EQ(pMetadata->GetTag(ChiTagSensorTimestamp, 0), nullptr);
}

TEST_F(ChiMetadataTest, SetTagValueReportsATagThatWasNotWritten)
{
    std::shared_ptr<ChiMetadata> pMetadata(host::NewMetadata().release());
    INT64                        value      = 1;
    const UINT32                 unknownTag = 0x7FFF0001;
    // Any code but success will do: what matters is that a tag that was not stored is not reported
    // as written.
    EXPECT_NE(ChiTBMHolder::SetTagValue(pMetadata, unknownTag, &value, 1, 0), CDKResultSuccess);
    EXPECT_EQ(pMetadata->GetTag(unknownTag, 0), nullptr);
}

} // namespace
