// TBMHolder_FindAndGetTargetBuffers: pointer checks, lookup by buffer handle and by sensor timestamp.
#include <gtest/gtest.h>

#include <ostream>

#include "hostplatform/control/logcapture.h"
#include "support/accessfixture.h"
#include "support/casename.h"
#include "tbmholder/tbmholderintf.h"

namespace
{
using test::LookupTest;
using test::OutputArrays;

// Exercises TBMHolder_FindAndGetTargetBuffers on a simulated camera: option 0 looks a frame up by
// buffer handle, option 1 by timestamp, and option 2 answers success without doing anything. Tests
// that send a request start from the valid one Request() builds and then change a field or two, so
// the outcome can be traced to that change. Results are read from the return code, the captured
// log, the output arrays, the TBMs' fetch counters and the handles still outstanding.
const char kIntf[] = "chitbmholderintf";

class FindAndGetTest : public LookupTest
{
protected:
    void SetUp() override
    {
        // The base fixture is set up before the camera is made, and the holder is checked only
        // after that. Clearing the logs last leaves only lines from the call under test for the
        // Logged checks.
        LookupTest::SetUp();
        MakeCamera(4);
        ASSERT_NE(m_pHolder, nullptr);
        host::ClearLogs();
    }

    /// A request over `arrays` for option `option`.
    TBMHolderFindRequest Request(UINT32 option, OutputArrays& arrays)
    {
        TBMHolderFindRequest request = {};
        request.option               = option;
        request.numBuffers           = 2;
        // Points at the fixture's member, so a test picks the handle to look up by assigning
        // m_bufferHandle before the call. The request keeps no copy of its own.
        request.pBufferHandle        = &m_bufferHandle;
        request.targetTimestamp      = TimestampOf(Newest(1));
        request.phTBMHandles         = arrays.Handles();
        request.pSequenceIds         = arrays.SequenceIds();
        request.timeout              = 500;
        return request;
    }

    CHIBUFFERHANDLE m_bufferHandle = nullptr;
};

// One row of the pointer table. A true flag keeps that pointer valid and a false one passes null,
// so each row has exactly one false flag.
struct PointerCase
{
    const char* name;
    UINT32      option;
    bool        holder;
    bool        handles;
    bool        sequenceIds;
    bool        bufferHandle;
};

/// Cases print as their names in test listings.
void PrintTo(const PointerCase& value, std::ostream* pStream)
{
    *pStream << value.name;
}

class FindPointerTest : public FindAndGetTest, public ::testing::WithParamInterface<PointerCase>
{
};

TEST_P(FindPointerTest, MissingPointerIsRefusedBeforeAnyFetch)
{
    const PointerCase&   param = GetParam();
    OutputArrays         arrays(2);
    TBMHolderFindRequest request = Request(param.option, arrays);
    request.phTBMHandles         = param.handles ? request.phTBMHandles : nullptr;
    request.pSequenceIds         = param.sequenceIds ? request.pSequenceIds : nullptr;
    request.pBufferHandle        = param.bufferHandle ? request.pBufferHandle : nullptr;
    EXPECT_EQ(TBMHolder_FindAndGetTargetBuffers(param.holder ? m_pHolder : nullptr, &request),
              CDKResultEInvalidPointer);
    // The refusal names the option it was asked for: a row with option 1 must log "Invalid pointer
    // option 1, ".
    EXPECT_TRUE(Logged("Invalid pointer option " + std::to_string(param.option) + ", ", "[ERROR]"));
    EXPECT_TRUE(LoggedBy("Invalid pointer option", kIntf));
    // Neither TBM may have been asked for a buffer, because a fetch made before the check could
    // leave a handle that the refused caller knows nothing about.
    EXPECT_EQ(m_pCamera->Image()->TotalFetchCount() + m_pCamera->Metadata()->TotalFetchCount(), 0u);
}

// The buffer handle row uses option 0 because only that lookup needs the pointer; a later test
// shows option 1 succeeding without it. Row names contain spaces, which gtest does not accept in
// test names, so they go through test::CaseName.
INSTANTIATE_TEST_SUITE_P(Pointers, FindPointerTest,
                         ::testing::Values(PointerCase{"null holder", 1, false, true, true, true},
                                           PointerCase{"null handle array", 1, true, false, true, true},
                                           PointerCase{"null sequence id array", 1, true, true, false, true},
                                           PointerCase{"null buffer handle pointer by handle", 0, true, true, true,
                                                       false}),
                         [](const ::testing::TestParamInfo<PointerCase>& caseInfo)
                         { return test::CaseName(caseInfo.param.name); });

TEST_F(FindAndGetTest, NullRequestIsRefused)
{
    EXPECT_EQ(TBMHolder_FindAndGetTargetBuffers(m_pHolder, nullptr), CDKResultEInvalidPointer);
    EXPECT_TRUE(Logged("Invalid pointer ", "[ERROR]"));
}

TEST_F(FindAndGetTest, ByTimestampNeedsNoBufferHandlePointer)
{
    OutputArrays         arrays(2);
    TBMHolderFindRequest request = Request(1, arrays);
    request.pBufferHandle        = nullptr;
    // With two buffers requested, the result is the frame at this timestamp and the one after it,
    // hence NewestOf({2, 1}) below.
    request.targetTimestamp      = TimestampOf(Newest(2));
    EXPECT_EQ(TBMHolder_FindAndGetTargetBuffers(m_pHolder, &request), CDKResultSuccess);
    // Matched letter by letter, so this text has to change together with the library's log line.
    EXPECT_TRUE(Logged("option 1, hanlde ", "[ INFO]"));
    char found[64];
    snprintf(found, sizeof(found), "Found %p", arrays.Handles()[0]);
    EXPECT_TRUE(LoggedBy(found, kIntf));
    ExpectAcquiredImages(arrays, NewestOf({2, 1}));
}

TEST_F(FindAndGetTest, ByTimestampWithNoBuffersIsNotFound)
{
    OutputArrays         arrays(0);
    TBMHolderFindRequest request = Request(1, arrays);
    // The target timestamp belongs to an existing frame, yet asking for zero buffers still answers
    // ENoSuch. The guards show that nothing was written around the empty arrays.
    request.numBuffers           = 0;
    EXPECT_EQ(TBMHolder_FindAndGetTargetBuffers(m_pHolder, &request), CDKResultENoSuch);
    EXPECT_TRUE(OutstandingHandles().empty());
    EXPECT_TRUE(arrays.GuardsIntact());
}

TEST_F(FindAndGetTest, ByBufferHandleWritesTheFirstEntries)
{
    m_bufferHandle = m_pCamera->Image()->StreamBufferOf(Newest(3))->bufferInfo.phBufferHandle;
    OutputArrays         arrays(1);
    TBMHolderFindRequest request = Request(0, arrays);
    EXPECT_EQ(TBMHolder_FindAndGetTargetBuffers(m_pHolder, &request), CDKResultSuccess);
    ExpectAcquiredImages(arrays, {Newest(3)});
}

TEST_F(FindAndGetTest, ByUnknownBufferHandleIsNotFoundAndWritesNothing)
{
    // The address of a local variable is a non-null handle that belongs to no camera buffer, so
    // the lookup runs and finds nothing instead of failing the pointer check.
    int foreign    = 0;
    m_bufferHandle = &foreign;
    OutputArrays         arrays(1);
    TBMHolderFindRequest request = Request(0, arrays);
    EXPECT_EQ(TBMHolder_FindAndGetTargetBuffers(m_pHolder, &request), CDKResultENoSuch);
    EXPECT_EQ(arrays.Handles()[0], nullptr);
    EXPECT_EQ(arrays.SequenceIds()[0], 0xFFFFFFFFu);
    EXPECT_TRUE(OutstandingHandles().empty());
}

TEST_F(FindAndGetTest, OtherOptionsDoNothing)
{
    OutputArrays         arrays(2);
    TBMHolderFindRequest request = Request(2, arrays);
    // Success alone does not mean that buffers were delivered: for an option outside the two
    // lookups the arrays stay unwritten and no TBM is asked.
    EXPECT_EQ(TBMHolder_FindAndGetTargetBuffers(m_pHolder, &request), CDKResultSuccess);
    EXPECT_TRUE(arrays.Written().empty());
    EXPECT_EQ(m_pCamera->Image()->TotalFetchCount() + m_pCamera->Metadata()->TotalFetchCount(), 0u);
}

} // namespace
