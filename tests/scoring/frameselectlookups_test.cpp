// The frame-selection library's entry points that cannot be found: whichever lookup fails, an instance of
// the library exists only while the holder can end it, so the holder's destruction leaves none behind.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "hostplatform/control/hostinjection.h"
#include "support/bestshotfixture.h"

namespace
{
using test::BestShotTest;
using test::SelectionSetup;

class FrameSelectLookupFailureTest : public BestShotTest, public ::testing::WithParamInterface<UINT64>
{
};

TEST_P(FrameSelectLookupFailureTest, InstanceIsMadeOnlyWhenItsEndCanBeFound)
{
    InstallScripted(TBM_SCRIPTED_FRAMESEL_LIBRARY);
    SelectionSetup setup;
    setup.consumerFrames = 4;
    setup.offsets        = {-2, -1};
    setup.requested      = 2;
    MakeSelection(setup);
    // The k-th symbol lookup of the holder's life fails: those of the scoring and the one of the holder's
    // destruction, which the fixture's TearDown runs with the switch still set.
    host::FailCountedCallAt(host::CallSite::SymbolLookup, GetParam());
    Run();

    ASSERT_TRUE(host::InjectedFailureHappened()) << "the scoring and the destruction make four lookups";
    EXPECT_EQ(m_pLibrary->LiveInstances(), Holder()->m_algoInited == 1 ? 1 : 0)
        << "an instance exists only while the holder keeps it";
    // TearDown fails the test when the destruction leaves an instance live.
}

INSTANTIATE_TEST_SUITE_P(Lookups, FrameSelectLookupFailureTest, ::testing::Values(1u, 2u, 3u),
                         [](const ::testing::TestParamInfo<UINT64>& caseInfo)
                         { return "lookup_" + std::to_string(caseInfo.param); });

TEST_F(BestShotTest, EndEntryThatCannotBeFoundAtDestructionLeavesNoInstance)
{
    InstallScripted(TBM_SCRIPTED_FRAMESEL_LIBRARY);
    SelectionSetup setup;
    setup.consumerFrames = 4;
    setup.offsets        = {-2, -1};
    setup.requested      = 2;
    MakeSelection(setup);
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
