// A frame-selection library with or without its end entry scores the same: every candidate reaches it
// and its answer orders the offsets. Only the holder's destruction differs: it ends the instance through
// the end entry when there is one, and otherwise skips that call and leaves the instance to the library.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "hostplatform/control/hostveda.h"
#include "hostplatform/control/ledger.h"
#include "hostplatform/control/logcapture.h"
#include "support/bestshotfixture.h"
#include "support/casename.h"

namespace
{
using test::BestShotTest;
using test::SelectionSetup;

struct EndEntryCase
{
    const char* what;
    const char* pLibrary;
    bool        hasEnd;
};

void PrintTo(const EndEntryCase& value, std::ostream* pStream)
{
    *pStream << value.what;
}

class BestShotEndEntryTest : public BestShotTest, public ::testing::WithParamInterface<EndEntryCase>
{
};

TEST_P(BestShotEndEntryTest, ScoresEveryCandidateAndDestructionEndsOnlyWhatItCan)
{
    const EndEntryCase& param = GetParam();
    InstallScripted(param.pLibrary);
    EXPECT_EQ(m_withoutEndEntry, !param.hasEnd);
    SelectionSetup setup;
    setup.consumerFrames = 8;
    setup.offsets        = {-3, -8, -1, -6, -2, -7, -4, -5};
    setup.requested      = 4;
    MakeSelection(setup);
    // The last candidate's answer counts: -7. S 8 > R 4 puts the window at [3, 7].
    m_pLibrary->SetAnswers({-1, -3, -5, -2, -8, -4, -6, -7});

    Run();

    EXPECT_FALSE(Logged("[ERROR]", "FindsharpframeInit Failed"));
    EXPECT_EQ(m_pLibrary->ScoredOffsets(), (std::vector<INT32>{-8, -7, -6, -5, -4, -3, -2, -1}));
    auto calls = m_pLibrary->Calls();
    ASSERT_EQ(calls.size(), 8u);
    for (const auto& pCall : calls)
    {
        EXPECT_EQ(pCall->entry, ScriptedFrameselProcess) << "frameNo " << pCall->image.frameNo;
        EXPECT_EQ(pCall->frameCount, 8) << "frameNo " << pCall->image.frameNo;
        EXPECT_NE(pCall->handle, nullptr) << "frameNo " << pCall->image.frameNo;
        EXPECT_EQ(pCall->handle, calls[0]->handle) << "one instance scores every candidate";
        EXPECT_EQ(pCall->image.imageW, 64) << "frameNo " << pCall->image.frameNo;
    }
    EXPECT_EQ(m_info.offsets, (std::vector<INT32>{-7, -5, -4, -3}));
    EXPECT_TRUE(Logged("[CORE_CFG]", "tolvar Select best frame index :-7, 8."));
    EXPECT_EQ(host::VedaRecordsContaining("Frame no ").size(), 4u);
    EXPECT_EQ(Holder()->m_algoInited, 1);
    EXPECT_EQ(m_pLibrary->InitCalls(), 1);
    EXPECT_EQ(m_pLibrary->LiveInstances(), 1);

    DestroyHolder();

    EXPECT_EQ(m_pLibrary->DeinitCalls(), param.hasEnd ? 1 : 0);
    EXPECT_EQ(m_pLibrary->LiveInstances(), param.hasEnd ? 0 : 1);
    EXPECT_TRUE(host::LogsContaining("FindsharpframeDeinit").empty()) << "a missing end entry is skipped silently";
    EXPECT_EQ(host::LogsContaining("Destroy TBMHolder").size(), 1u);
    EXPECT_TRUE(host::Ledger::Get().OutstandingHandles().empty());
    EXPECT_TRUE(host::Ledger::Get().OutstandingMappings().empty());
    EXPECT_TRUE(host::Ledger::Get().OutstandingEntries().empty());
    EXPECT_TRUE(host::Ledger::Get().Violations().empty());
    // TearDown then drops the test's own reference to the library: the holder's wrapper must have been
    // deleted with the holder, or the library stays loaded.
}

INSTANTIATE_TEST_SUITE_P(
    Variants, BestShotEndEntryTest,
    ::testing::Values(EndEntryCase{"library with its end entry", TBM_SCRIPTED_FRAMESEL_LIBRARY, true},
                      EndEntryCase{"library without its end entry", TBM_SCRIPTED_FRAMESEL_NODEINIT_LIBRARY, false}),
    [](const ::testing::TestParamInfo<EndEntryCase>& caseInfo) { return test::CaseName(caseInfo.param.what); });

} // namespace
