// Best-shot scoring's failure table: the early returns leave the offsets sorted and pruned only, send
// nothing to VEDA and give every handle and sample array back; the frames that cannot be fetched are
// scored without an image or not at all.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "algo/zslframeselect.h"
#include "hostplatform/control/hostinjection.h"
#include "hostplatform/control/hostselectsupport.h"
#include "hostplatform/control/hostveda.h"
#include "support/bestshotfixture.h"
#include "support/casename.h"

namespace
{
using test::BestShotTest;
using test::SelectionSetup;

// 300 lies above the limit of 256 and is pruned, which leaves five offsets. With 2 requested, a
// full run ends with two, so the list length alone tells an early return from a finished one.
SelectionSetup FourOfSix()
{
    SelectionSetup setup;
    setup.consumerFrames = 6;
    setup.offsets        = {-1, 300, -3, -2, -6, -4};
    setup.requested      = 2;
    return setup;
}

/// The sorted and pruned offsets of FourOfSix, as every early return leaves them.
const std::vector<INT32> kSortedAndPruned = {-6, -4, -3, -2, -1};

enum class Failure
{
    NoImageTbm,
    GyroArray,
    OisArray,
    InitFails,
    NoInitEntry,
    NoProcessEntry,
    NoLibrary,
};

struct FailureCase
{
    std::string what;
    Failure     failure;
    std::string error;        ///< the ERROR line's text
    int         scoringCalls; ///< calls that reached the library before the failure
};

void PrintTo(const FailureCase& value, std::ostream* pStream)
{
    *pStream << value.what;
}

class BestShotFailureTest : public BestShotTest, public ::testing::WithParamInterface<FailureCase>
{
protected:
    // The library goes in before the selection is made, and the failure is set last: heap failures
    // are armed for the next allocations, and other work in between could use them up.
    void Arrange(Failure failure)
    {
        switch (failure)
        {
        case Failure::NoLibrary:
            break;
        case Failure::NoInitEntry:
            InstallScripted(TBM_SCRIPTED_FRAMESEL_NOINIT_LIBRARY);
            break;
        case Failure::NoProcessEntry:
            InstallScripted(TBM_SCRIPTED_FRAMESEL_NOPROCESS_LIBRARY);
            break;
        default:
            InstallScripted(TBM_SCRIPTED_FRAMESEL_LIBRARY);
            break;
        }
        MakeSelection(FourOfSix());
        // Set so that the test can see whether it survives; a run that reaches its end turns it
        // back to 0.
        Holder()->m_useEyeOpenSelect = 1;
        switch (failure)
        {
        case Failure::NoImageTbm:
            m_pSavedTbm                           = Holder()->m_pImageTargetBufferManager;
            Holder()->m_pImageTargetBufferManager = nullptr;
            break;
        // Each candidate allocates its gyro array and then its OIS array. Two allocations pass for
        // the first candidate, and the third, the second candidate's gyro array, fails.
        case Failure::GyroArray:
            // The second candidate's gyro array: the first candidate reached the library.
            host::FailNextCalls(host::CallSite::HeapAllocate, 1, 2);
            break;
        case Failure::OisArray:
            // One allocation passes, the first candidate's gyro array, and its OIS array fails, so
            // no scoring call is made.
            host::FailNextCalls(host::CallSite::HeapAllocate, 1, 1);
            break;
        case Failure::InitFails:
            m_pLibrary->FailInits(1);
            break;
        default:
            break;
        }
    }

    void TearDown() override
    {
        // Restored before the base TearDown, as Holder() is still needed here; the pointer is null
        // unless the manager was taken away.
        if (m_pSavedTbm != nullptr)
        {
            Holder()->m_pImageTargetBufferManager = m_pSavedTbm;
        }
        BestShotTest::TearDown();
    }

    CHITargetBufferManager* m_pSavedTbm = nullptr;
};

TEST_P(BestShotFailureTest, EndsWithTheOffsetsSortedAndPrunedOnly)
{
    const FailureCase& failure = GetParam();
    Arrange(failure.failure);

    Run();

    EXPECT_EQ(m_info.offsets, kSortedAndPruned);
    EXPECT_TRUE(Logged("[ERROR]", failure.error));
    EXPECT_TRUE(host::VedaRecords().empty());
    EXPECT_EQ(Holder()->m_useEyeOpenSelect, 1u) << "an early return leaves the switch as it was";
    EXPECT_TRUE(host::LogsContaining("tolvar Select best frame index").empty());
    EXPECT_TRUE(host::LogsContaining("tolvar Selecting in consistent").empty());
    // Null when no library was installed; there is no call count to compare then.
    if (m_pLibrary != nullptr)
    {
        EXPECT_EQ(m_pLibrary->ScoringCalls(), failure.scoringCalls);
    }
    // Handles, mappings and sample arrays: the fixture's ledger check fails the test on any left over.
    EXPECT_TRUE(host::Ledger::Get().OutstandingHandles().empty());
    EXPECT_TRUE(host::Ledger::Get().OutstandingEntries().empty());
}

// Failed creation, missing init entry and missing file end in the same error line. The
// scoring-entry text stops at the colon because a function address would follow, which is no fixed
// value.
INSTANTIATE_TEST_SUITE_P(
    FailureTable, BestShotFailureTest,
    ::testing::Values(
        FailureCase{"image TBM missing", Failure::NoImageTbm, "ImageTargetBufferManager is nullptr", 0},
        FailureCase{"gyro array not allocated", Failure::GyroArray, "malloc gyroinfo data failed", 1},
        FailureCase{"OIS array not allocated", Failure::OisArray, "malloc oisinfo data failed", 0},
        FailureCase{"instance not created", Failure::InitFails, "BestShot : FindsharpframeInit Failed", 0},
        FailureCase{"library without its init entry", Failure::NoInitEntry, "BestShot : FindsharpframeInit Failed", 0},
        FailureCase{"library without its scoring entry", Failure::NoProcessEntry,
                    "BestShot : Findsharpframe fetch api failed, func addr:[FindsharpframeProcess:", 0},
        FailureCase{"library file missing", Failure::NoLibrary, "BestShot : FindsharpframeInit Failed", 0}),
    [](const ::testing::TestParamInfo<FailureCase>& caseInfo) { return test::CaseName(caseInfo.param.what); });

TEST_F(BestShotTest, FailedInitialisationIsTriedAgainByTheNextSelection)
{
    InstallScripted(TBM_SCRIPTED_FRAMESEL_LIBRARY);
    MakeSelection(FourOfSix());
    m_pLibrary->FailInits(1);
    Run();
    EXPECT_EQ(Holder()->m_algoInited, 0);
    EXPECT_EQ(Holder()->m_algoHandle, 0u) << "a failing init's leftovers are not an instance";
    EXPECT_NE(Holder()->m_pAlgoLib, nullptr) << "the wrapper stays";

    // The first run left the list sorted and pruned, so the selection is built anew.
    MakeSelection(FourOfSix());
    // Five answers for the five offsets left after pruning; the last, -3, wins and leads the two
    // kept.
    m_pLibrary->SetAnswers({-6, -6, -6, -6, -3});
    Run();

    EXPECT_EQ(Holder()->m_algoInited, 1);
    EXPECT_EQ(m_pLibrary->InitCalls(), 2);
    // The allocator is set up again with the second attempt, so the retry covers it as well as the
    // instance.
    EXPECT_EQ(host::SelectSupportCallCounts().initSelectAllocator, 2u);
    EXPECT_EQ(m_pLibrary->ScoringCalls(), 5);
    EXPECT_EQ(m_info.offsets, (std::vector<INT32>{-3, -4}));
}

TEST_F(BestShotTest, FirstFrameThatCannotBeFetchedSkipsScoringButStillOrdersAndTrims)
{
    InstallScripted(TBM_SCRIPTED_FRAMESEL_LIBRARY);
    SelectionSetup setup = FourOfSix();
    MakeSelection(setup);
    // -6 is the first offset after sorting, though the setup lists -1 first.
    Camera()->Image()->FailFetch(SequenceIdOf(-6), CDKResultETimeout, true);
    Holder()->m_useEyeOpenSelect = 1;

    Run();

    EXPECT_EQ(m_pLibrary->ScoringCalls(), 0);
    EXPECT_EQ(Holder()->m_algoInited, 0) << "no library use without a first frame";
    EXPECT_TRUE(host::LogsContaining("tolvar Select best frame index").empty());
    // Unlike after an early return, the switch is cleared: the run went on to its end.
    EXPECT_EQ(Holder()->m_useEyeOpenSelect, 0u);
    // Best offset 0 names no offset: position 0 is the best; S 5 > R 2 puts the window at [1, 4].
    EXPECT_EQ(m_info.offsets, (std::vector<INT32>{-6, -4}));
    EXPECT_EQ(host::VedaRecordsContaining("Frame no ").size(), 2u);
    EXPECT_TRUE(Logged("[ INFO]", "offsets.size()5 orignalNumberOfZSLReqs 2"));
}

TEST_F(BestShotTest, CandidateThatCannotBeFetchedIsScoredWithoutImage)
{
    InstallScripted(TBM_SCRIPTED_FRAMESEL_LIBRARY);
    MakeSelection(FourOfSix());
    // Two ways to lose an image: the fetch for -3 times out, and -2 has no target at all. Neither
    // is the first offset, so scoring goes on.
    Camera()->Image()->FailFetch(SequenceIdOf(-3), CDKResultETimeout, true);
    Camera()->Image()->RemoveTarget(SequenceIdOf(-2));
    // A face together with the switch sends -3 to the eye-open entry, where a missing image must
    // arrive as a null pixel pointer.
    SetFaces(SlotOf(-3), 1);
    Holder()->m_useEyeOpenSelect = 1;

    Run();

    auto calls = m_pLibrary->Calls();
    ASSERT_EQ(calls.size(), 5u);
    for (const auto& pCall : calls)
    {
        bool withImage = pCall->image.frameNo != -3 && pCall->image.frameNo != -2;
        EXPECT_EQ(pCall->image.imageW, withImage ? 64 : 0) << "frameNo " << pCall->image.frameNo;
        EXPECT_EQ(pCall->image.imageH, withImage ? 48 : 0) << "frameNo " << pCall->image.frameNo;
    }
    // Candidates are scored in sorted order, -6, -4, -3, -2, -1, so index 2 is offset -3.
    ASSERT_EQ(calls[2]->entry, ScriptedFrameselEyeOpen);
    EXPECT_EQ(calls[2]->rawPixels, nullptr);
    // The bit depth is passed even without pixels.
    EXPECT_EQ(calls[2]->rawBit, 12);
}
} // namespace
