// The exported TBMHolder_* functions: registration, sequence ids, fetch and release, memory, queue size.
#include <gtest/gtest.h>

#include <ostream>

#include "hostplatform/control/ledger.h"
#include "hostplatform/control/logcapture.h"
#include "support/accessfixture.h"
#include "support/casename.h"
#include "tbmholder/tbmholderintf.h"

namespace
{
using test::AccessTest;
using test::CameraOptions;
using test::TestCamera;

// Calls the exported TBMHolder_* functions as a client would and compares their answers with the
// state of the simulated camera, the manager, the handle ledger and the captured log. Tests on
// AccessTest start without a registered holder, while those on ExportsTest get one whose camera
// has three completed frames and one still being produced. Much of the checking concerns how an
// export reports trouble, since some return an error code, some only log, and a failed fetch shows
// only in the handle array.
const char kIntf[] = "chitbmholderintf";

TEST_F(AccessTest, RegisterWithoutAnnouncedTbmGivesNullAndNullIsNotUnregistered)
{
    EXPECT_EQ(TBMHolder_Register(3), nullptr);
    EXPECT_TRUE(LoggedBy("pHolder = ", kIntf));
    host::ClearLogs();
    TBMHolder_Unregister(nullptr);
    EXPECT_TRUE(Logged("Invalid pointer ", "[ERROR]"));
    EXPECT_TRUE(LoggedBy("Invalid pointer ", kIntf));
    // The next test shows a real unregistration logging a line of plus signs, so its absence here
    // means the call stopped at the pointer check.
    EXPECT_TRUE(host::LogsContaining("++++").empty()) << "nothing was forwarded";
}

TEST_F(AccessTest, RegisterAndUnregisterForwardToTheManager)
{
    AnnounceCamera(2);
    ChiTBMHolder* pHolder = TBMHolder_Register(2);
    ASSERT_NE(pHolder, nullptr);
    EXPECT_EQ(pHolder, Manager()->m_pTBMHolders[2]);
    EXPECT_EQ(pHolder->m_refCount, 1u);
    host::ClearLogs();
    TBMHolder_Unregister(pHolder);
    // The holder is read after its last registration is gone, so it has to outlive a count of
    // zero. The manager keeps it in m_pTBMHolders rather than deleting it with the last client.
    EXPECT_EQ(pHolder->m_refCount, 0u);
    EXPECT_TRUE(LoggedExactly("++++++++++++++++++++++++++", "[ INFO]"));
    EXPECT_TRUE(LoggedExactly("--------------------------", "[ INFO]"));
    EXPECT_TRUE(Logged("Unregister cameraId 2", "[ INFO]"));
}

// Common ground for the exports that need a registered holder. The frame ids are kept in two lists
// because the consumer search must return the completed ones and the producer search the
// unfinished one.
class ExportsTest : public AccessTest
{
protected:
    void SetUp() override
    {
        AccessTest::SetUp();
        CameraOptions options;
        options.hdr = true;
        m_pCamera   = &AnnounceCamera(1, options);
        m_pHolder   = RegisterHolder(*m_pCamera);
        // A fatal failure in SetUp makes gtest skip the test body, so the tests below can use
        // m_pHolder without checking it.
        ASSERT_NE(m_pHolder, nullptr);
        m_complete  = AddFrames(*m_pCamera, 3);
        m_producing = AddFrames(*m_pCamera, 1, false);
        host::ClearLogs();
    }

    // Refers to the camera that AnnounceCamera returns by reference; this fixture does not delete
    // it.
    TestCamera*         m_pCamera = nullptr;
    ChiTBMHolder*       m_pHolder = nullptr;
    std::vector<UINT32> m_complete;
    std::vector<UINT32> m_producing;
};

TEST_F(ExportsTest, SequenceIdsReplaceTheRequestsList)
{
    TBMHolderSequenceIdRequest request;
    request.option      = SearchOptionConsumer;
    // Five ids are preloaded while only three are expected back, so appending to the list or
    // overwriting only its front would show. The second call reuses the request with those three
    // ids still in it and must end with one.
    request.sequenceIds = {77, 78, 79, 80, 81};
    TBMHolder_GetAllSequenceId(m_pHolder, &request);
    EXPECT_EQ(request.sequenceIds, m_complete);
    request.option = SearchOptionProducer;
    TBMHolder_GetAllSequenceId(m_pHolder, &request);
    EXPECT_EQ(request.sequenceIds, m_producing);
}

TEST_F(ExportsTest, SequenceIdsRefuseNullPointers)
{
    TBMHolderSequenceIdRequest request;
    request.option      = SearchOptionAll;
    request.sequenceIds = {5};
    TBMHolder_GetAllSequenceId(nullptr, &request);
    // A refused call leaves the caller's list as it was instead of emptying it. The export returns
    // no code, so the log lines counted below, one per refused call, are the only sign of refusal.
    EXPECT_EQ(request.sequenceIds, std::vector<UINT32>{5});
    TBMHolder_GetAllSequenceId(m_pHolder, nullptr);
    EXPECT_EQ(host::LogsContaining("Invalid pointer ").size(), 2u);
    EXPECT_TRUE(Logged("Invalid pointer ", "[ERROR]"));
}

TEST_F(ExportsTest, TargetBuffersAreAcquiredFromTheImageTbmAndReleasedThroughTheExport)
{
    CHITARGETBUFFERINFOHANDLE handles[2] = {nullptr, nullptr};
    // Asks for the same frame twice. Each array entry is an acquisition of its own, so the ledger
    // shows two outstanding handles and each needs its own release.
    TBMHolderBufferRequest    request    = {m_complete[1], 2, handles, 1};
    EXPECT_EQ(TBMHolder_GetTargetBuffers(m_pHolder, &request), CDKResultSuccess);
    for (CHITARGETBUFFERINFOHANDLE hHandle : handles)
    {
        ASSERT_NE(hHandle, nullptr);
        EXPECT_EQ(CHITargetBufferManager::GetTargetBufferManager(hHandle), m_pCamera->Image());
        EXPECT_EQ(CHITargetBufferManager::GetSequenceId(hHandle), m_complete[1]);
    }
    EXPECT_EQ(host::Ledger::Get().OutstandingHandles().size(), 2u);
    for (CHITARGETBUFFERINFOHANDLE hHandle : handles)
    {
        EXPECT_EQ(TBMHolder_ReleaseTargetBuffer(m_pHolder, hHandle), CDKResultSuccess);
    }
    EXPECT_TRUE(OutstandingHandles().empty());
}

TEST_F(ExportsTest, FailedFetchStillAnswersZero)
{
    m_pCamera->Image()->FailFetch(m_complete[0], CDKResultETimeout);
    CHITARGETBUFFERINFOHANDLE hHandle = nullptr;
    TBMHolderBufferRequest    request = {m_complete[0], 1, &hHandle, 1};
    // The timeout set up above does not reach the return code. A client that looks only at the
    // result would go on to use a null handle.
    EXPECT_EQ(TBMHolder_GetTargetBuffers(m_pHolder, &request), CDKResultSuccess);
    EXPECT_EQ(hHandle, nullptr) << "the caller tests the handle";
}

TEST_F(AccessTest, HolderWithoutImageTbmLeavesTheHandleUntouched)
{
    // Created directly instead of through registration, so the holder has no image TBM and the
    // test has to destroy it itself.
    ChiTBMHolder* pHolder = ChiTBMHolder::Create(4);
    ASSERT_NE(pHolder, nullptr);
    int                       marker  = 0;
    CHITARGETBUFFERINFOHANDLE hHandle = &marker;
    TBMHolderBufferRequest    request = {0, 1, &hHandle, 1};
    EXPECT_EQ(TBMHolder_GetTargetBuffers(pHolder, &request), CDKResultSuccess);
    // The entry is neither filled nor set to null although the call answers success. Callers
    // therefore have to initialise their handles to null, or an old value would pass for an
    // acquired buffer.
    EXPECT_EQ(hHandle, &marker);
    pHolder->Destroy(0);
}

// One row of the pointer table, where a false flag passes null for that pointer. The handles flag
// concerns the array inside the request, so it needs a valid request to be tested.
struct BufferPointerCase
{
    const char* name;
    bool        holder;
    bool        request;
    bool        handles;
};

/// Cases print as their names in test listings.
void PrintTo(const BufferPointerCase& value, std::ostream* pStream)
{
    *pStream << value.name;
}

class TargetBufferPointerTest : public ExportsTest, public ::testing::WithParamInterface<BufferPointerCase>
{
};

TEST_P(TargetBufferPointerTest, MissingPointerIsRefused)
{
    const BufferPointerCase&  param   = GetParam();
    CHITARGETBUFFERINFOHANDLE hHandle = nullptr;
    TBMHolderBufferRequest    request = {m_complete[0], 1, param.handles ? &hHandle : nullptr, 1};
    EXPECT_EQ(TBMHolder_GetTargetBuffers(param.holder ? m_pHolder : nullptr, param.request ? &request : nullptr),
              CDKResultEInvalidPointer);
    EXPECT_TRUE(Logged("Invalid pointer ", "[ERROR]"));
    // The check has to come before the fetch, otherwise a refused call could acquire a buffer and
    // have nowhere to put its handle.
    EXPECT_EQ(m_pCamera->Image()->TotalFetchCount(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Pointers, TargetBufferPointerTest,
                         ::testing::Values(BufferPointerCase{"null holder", false, true, true},
                                           BufferPointerCase{"null request", true, false, true},
                                           BufferPointerCase{"null handle array", true, true, false}),
                         [](const ::testing::TestParamInfo<BufferPointerCase>& caseInfo)
                         { return test::CaseName(caseInfo.param.name); });

TEST_F(ExportsTest, ReleaseOfANullPointerWarnsAndIsRefused)
{
    // Gives the second call a non-null handle, so that the null holder is the only reason for its
    // refusal.
    int notAHandle = 0;
    EXPECT_EQ(TBMHolder_ReleaseTargetBuffer(m_pHolder, nullptr), CDKResultEInvalidPointer);
    EXPECT_EQ(TBMHolder_ReleaseTargetBuffer(nullptr, &notAHandle), CDKResultEInvalidPointer);
    // Counting first matters: the loop below would pass without checking anything if no line had
    // been logged. Release logs its refusal as a warning, whereas the other exports tested here
    // log an error.
    EXPECT_EQ(host::LogsContaining("Invalid pointer ").size(), 2u);
    for (const host::LogLine& line : host::LogsContaining("Invalid pointer "))
    {
        EXPECT_EQ(line.levelTag, "[ WARN]");
        EXPECT_EQ(line.file, kIntf);
    }
}

TEST_F(AccessTest, MemoryInfoIsZeroEvenBeforeAnyTbm)
{
    // Starts from a non-zero value, so reading zero afterwards proves that the export wrote the
    // result. A null output pointer is also answered with success, unlike in the fetch exports.
    UINT64 total = 0xDEADBEEF;
    EXPECT_EQ(TBMHolder_QueryMemoryInfo(&total), CDKResultSuccess);
    EXPECT_EQ(total, 0u);
    EXPECT_NE(ChiTBMHolderManager::sTBMHodlerManager, nullptr) << "the manager is made on demand";
    EXPECT_EQ(TBMHolder_QueryMemoryInfo(nullptr), CDKResultSuccess);
}

struct QueueSizeCase
{
    const char* name;
    UINT32      shdrMode;
    bool        countsShortQueue;
};

/// Cases print as their names in test listings.
void PrintTo(const QueueSizeCase& value, std::ostream* pStream)
{
    *pStream << value.name;
}

class QueueSizeTest : public ExportsTest, public ::testing::WithParamInterface<QueueSizeCase>
{
};

TEST_P(QueueSizeTest, CountsTheQueueOfTheMode)
{
    // The short RAW queue holds two more frames than the long one.
    m_pCamera->SubImage()->AddCompletedFrame();
    // Frames still being produced count as well as completed ones. The fixture's 3 completed and 1
    // unfinished frames make a long queue of 4, and these two additions make the short queue 6, so
    // the two modes cannot give the same number by chance.
    m_pCamera->SubImage()->BeginFrame();
    m_pHolder->m_isSHDRMode = GetParam().shdrMode;
    UINT32 longQueue        = static_cast<UINT32>(m_complete.size() + m_producing.size());
    EXPECT_EQ(TBMHolder_GetTBMQueueSize(m_pHolder), GetParam().countsShortQueue ? longQueue + 2 : longQueue);
}

INSTANTIATE_TEST_SUITE_P(Modes, QueueSizeTest,
                         ::testing::Values(QueueSizeCase{"long queue", 0, false},
                                           QueueSizeCase{"staggered HDR counts the short queue", 1, true}),
                         [](const ::testing::TestParamInfo<QueueSizeCase>& caseInfo)
                         { return test::CaseName(caseInfo.param.name); });

TEST_F(AccessTest, QueueSizeOfNoHolderIsZero)
{
    // Zero is also what an empty queue would give, so only the error line tells a missing holder
    // apart.
    EXPECT_EQ(TBMHolder_GetTBMQueueSize(nullptr), 0u);
    EXPECT_TRUE(Logged("TBMHolderRegister error", "[ERROR]"));
}

} // namespace
