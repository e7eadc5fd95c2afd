// The frame-selection library's entry points that cannot be found: whichever lookup fails, the holder's
// destruction ends every instance whose end entry it found, and leaves one without it to the library.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "hostplatform/control/hostinjection.h"
#include "hostplatform/control/logcapture.h"
#include "support/bestshotfixture.h"

namespace
{
using test::BestShotTest;
using test::SelectionSetup;

SelectionSetup TwoOfFour()
{
    SelectionSetup setup;
    setup.consumerFrames = 4;
    setup.offsets        = {-2, -1};
    setup.requested      = 2;
    return setup;
}

struct LookupFailureCase
{
    UINT64      lookup;   ///< the k-th symbol lookup of the holder's life fails
    const char* entry;    ///< the entry point that lookup asks for
    bool        scored;   ///< the candidates reached the library
    bool        instance; ///< an instance was made
    bool        endFound; ///< the holder knows the end entry: its destruction ends the instance
};

void PrintTo(const LookupFailureCase& value, std::ostream* pStream)
{
    *pStream << "lookup " << value.lookup << " (" << value.entry << ")";
}

class FrameSelectLookupFailureTest : public BestShotTest, public ::testing::WithParamInterface<LookupFailureCase>
{
};

TEST_P(FrameSelectLookupFailureTest, DestructionEndsTheInstanceWhoseEndEntryWasFound)
{
    const LookupFailureCase& param = GetParam();
    InstallScripted(TBM_SCRIPTED_FRAMESEL_LIBRARY);
    MakeSelection(TwoOfFour());
    // The end entry is looked up before the instance is made, then the init, scoring and eye-open
    // entries; the wrapper keeps every answer, so the destruction looks nothing up.
    host::FailCountedCallAt(host::CallSite::SymbolLookup, param.lookup);
    Run();

    ASSERT_TRUE(host::InjectedFailureHappened());
    EXPECT_EQ(m_pLibrary->ScoringCalls(), param.scored ? 2 : 0);
    EXPECT_EQ(Holder()->m_algoInited, param.instance ? 1 : 0);
    EXPECT_EQ(m_pLibrary->LiveInstances(), param.instance ? 1 : 0);
    EXPECT_EQ(m_info.offsets, param.scored ? (std::vector<INT32>{-1, -2}) : (std::vector<INT32>{-2, -1}))
        << "scored: the last answer, -1, comes first";
    m_withoutEndEntry = !param.endFound;

    DestroyHolder();

    EXPECT_EQ(m_pLibrary->DeinitCalls(), (param.instance && param.endFound) ? 1 : 0);
    EXPECT_EQ(m_pLibrary->LiveInstances(), (param.instance && !param.endFound) ? 1 : 0);
    EXPECT_TRUE(host::LogsContaining("FindsharpframeDeinit Failed").empty());
}

INSTANTIATE_TEST_SUITE_P(Lookups, FrameSelectLookupFailureTest,
                         ::testing::Values(LookupFailureCase{1, "FindsharpframeDeinit", true, true, false},
                                           LookupFailureCase{2, "FindsharpframeInit", false, false, true},
                                           LookupFailureCase{3, "FindsharpframeProcess", false, true, true}),
                         [](const ::testing::TestParamInfo<LookupFailureCase>& caseInfo)
                         { return "lookup_" + std::to_string(caseInfo.param.lookup); });

TEST_F(BestShotTest, EndEntryThatCannotBeFoundAtDestructionLeavesNoInstance)
{
    InstallScripted(TBM_SCRIPTED_FRAMESEL_LIBRARY);
    MakeSelection(TwoOfFour());
    host::ArmCallCounting();
    Run();
    UINT64 lookups = 0;
    for (host::CallSite site : host::CountedCallSites())
    {
        lookups += site == host::CallSite::SymbolLookup ? 1 : 0;
    }
    // The lookup after the scoring's is the destruction's (in TearDown, the switch still set).
    host::FailCountedCallAt(host::CallSite::SymbolLookup, 1);
    EXPECT_EQ(m_pLibrary->LiveInstances(), 1);
    EXPECT_GE(lookups, 2u) << "the scoring looked its entries up";
}

} // namespace
