// Holds that do not come: a selection whose frame cannot be held ends without frames and keeps none of
// its holds, and a range hold with a frame that could not be held is not usable for its full count.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "hostplatform/control/hostinjection.h"
#include "support/casename.h"
#include "support/selectfixture.h"

namespace
{
using test::SelectTest;

struct HoldFailureCase
{
    std::string name;
    UINT64      fetchFromEnd; ///< the failing fetch, counted back from the selection's last (0 = the last)
    INT         result;       ///< what the selection answers
};

void PrintTo(const HoldFailureCase& holdCase, std::ostream* pStream)
{
    *pStream << holdCase.name;
}

class SelectionHoldFailureTest : public SelectTest, public ::testing::WithParamInterface<HoldFailureCase>
{
protected:
    void TearDown() override
    {
        host::DisarmCallCounting();
        SelectTest::TearDown();
    }

    /// The TBM fetches of one selection of `capture`, its holds given back afterwards.
    UINT64 FetchesOfSelection(const ChiVEVCaptureDataInfo& capture)
    {
        host::ArmCallCounting();
        EXPECT_EQ(Select(capture), 0);
        host::DisarmCallCounting();
        m_pHolder->ReleaseFrameAndMetadata();
        UINT64 fetches = 0;
        for (host::CallSite site : host::CountedCallSites())
        {
            fetches += site == host::CallSite::TbmFetch ? 1 : 0;
        }
        return fetches;
    }
};

TEST_P(SelectionHoldFailureTest, FrameThatCannotBeHeldIsNotReportedSelected)
{
    const HoldFailureCase& holdCase = GetParam();
    MakeCamera();
    FillZslRingBuffer(6);
    ChiVEVCaptureDataInfo capture = test::CaptureOf(2);
    // The selection's last four fetches are its holds: image, image, metadata, metadata.
    UINT64 fetches = FetchesOfSelection(capture);
    ASSERT_GE(fetches, 4u);

    host::FailCountedCallAt(host::CallSite::TbmFetch, fetches - holdCase.fetchFromEnd);
    EXPECT_EQ(Select(capture), holdCase.result);
    host::DisarmCallCounting();
    ASSERT_TRUE(host::InjectedFailureHappened());
    if (holdCase.result == 0)
    {
        EXPECT_EQ(m_pHolder->m_zslFinalList.size(), 2u);
        EXPECT_EQ(HeldFrames().size(), 3u) << "both images and the metadata that came";
        m_pHolder->ReleaseFrameAndMetadata();
        return;
    }
    EXPECT_TRUE(m_pHolder->m_zslFinalList.empty());
    EXPECT_EQ(LastRequest().selectedFrameNumber, -1);
    EXPECT_TRUE(HeldFrames().empty()) << "the selection's holds are given back";
    EXPECT_TRUE(m_pHolder->m_zslFinaLlistBufferHandle.empty());
    EXPECT_TRUE(m_pHolder->m_zslFinalListMetaBufferHandle.empty());
}

INSTANTIATE_TEST_SUITE_P(HoldFailures, SelectionHoldFailureTest,
                         ::testing::Values(HoldFailureCase{"first image hold fails", 3, 1},
                                           HoldFailureCase{"second image hold fails", 2, 1},
                                           HoldFailureCase{"metadata hold fails", 0, 0}),
                         [](const ::testing::TestParamInfo<HoldFailureCase>& caseInfo)
                         { return test::CaseName(caseInfo.param.name); });

struct RangeCase
{
    std::string name;
    UINT8       required;
    INT         usable;
};

void PrintTo(const RangeCase& rangeCase, std::ostream* pStream)
{
    *pStream << rangeCase.name;
}

class RangeHoldFailureTest : public SelectTest, public ::testing::WithParamInterface<RangeCase>
{
protected:
    void TearDown() override
    {
        host::DisarmCallCounting();
        SelectTest::TearDown();
    }
};

TEST_P(RangeHoldFailureTest, OnlyHandlesThatCameCountTowardsTheRequiredFrames)
{
    const RangeCase& rangeCase = GetParam();
    MakeCamera();
    std::vector<UINT32> ids   = FillZslRingBuffer(6);
    INT32               first = static_cast<INT32>(ids[2]);
    // Per id an image then a metadata fetch: the third fetch is the second id's image.
    host::FailCountedCallAt(host::CallSite::TbmFetch, 3);
    m_pHolder->HoldSelectSeqIdBuffer(0, first, first + 2);
    host::DisarmCallCounting();
    ASSERT_TRUE(host::InjectedFailureHappened());
    ASSERT_EQ(m_pHolder->m_zslHoldSelectBufferHandle.size(), 3u) << "the failed fetch is listed as a null entry";

    EXPECT_EQ(m_pHolder->IsHoldBuffersForSecondSelect(rangeCase.required), rangeCase.usable);
    if (rangeCase.usable == 0)
    {
        EXPECT_TRUE(HeldFrames().empty()) << "an unusable range hold is given back";
        EXPECT_TRUE(m_pHolder->m_zslHoldSelectBufferHandle.empty());
    }
    m_pHolder->ReleaseSelectSeqIdBuffer();
}

INSTANTIATE_TEST_SUITE_P(RangeHoldFailures, RangeHoldFailureTest,
                         ::testing::Values(RangeCase{"all three required", 3, 0},
                                           RangeCase{"the two held required", 2, 1}),
                         [](const ::testing::TestParamInfo<RangeCase>& caseInfo)
                         { return test::CaseName(caseInfo.param.name); });

} // namespace
