// The range hold for a second selection: holding a range of ids, the two usability tests that give the
// held set back when it cannot serve, and ranges at the ends of the id space.
#include <gtest/gtest.h>

#include <climits>
#include <ostream>
#include <string>
#include <vector>

#include "hostplatform/control/logcapture.h"
#include "support/casename.h"
#include "support/selectfixture.h"

namespace
{
using test::CameraOptions;
using test::SelectTest;

/// A camera whose frames carry ids 8 ... 13, with a sub TBM when `hdr`.
class RangeHoldTest : public SelectTest
{
protected:
    // Returns the ids of the six frames filled in, 8 to 13. The default capacity of 300 leaves
    // room for later frames; a test that wants old frames pushed out passes 6, which these frames
    // fill exactly.
    std::vector<UINT32> MakeRing(bool hdr, UINT32 capacity = 300)
    {
        CameraOptions options;
        options.hdr             = hdr;
        options.firstSequenceId = 8;
        options.capacity        = capacity;
        MakeCamera(options);
        return FillZslRingBuffer(6);
    }

    // Counts list entries, not live buffers: a fetch that fails is still listed, as a null handle.
    // Compare with HeldFrames() to see what is really pinned.
    size_t ImageHolds() const { return m_pHolder->m_zslHoldSelectBufferHandle.size(); }
    size_t MetadataHolds() const { return m_pHolder->m_zslHoldSelectMetaBufferHandle.size(); }
};

struct UsableCase
{
    const char* name;
    UINT8       required;
    INT         usable;
};

// GoogleTest finds this overload by argument type, so a failing case prints its name instead of
// the bytes of the struct.
void PrintTo(const UsableCase& usableCase, std::ostream* pStream)
{
    *pStream << usableCase.name;
}

class HdrRangeHoldTest : public RangeHoldTest, public ::testing::WithParamInterface<UsableCase>
{
};

// Exposure type 4 on a camera with a sub TBM holds three buffers per id, so ids 10 to 12 give 6
// image handles and 3 metadata handles, 9 held frames in all. Only the 6 image handles are
// measured against the required count.
TEST_P(HdrRangeHoldTest, UsableWhileEnoughImageHandlesAreHeld)
{
    const UsableCase& usableCase = GetParam();
    MakeRing(true);
    m_pHolder->HoldSelectSeqIdBuffer(4, 10, 12);
    ASSERT_EQ(ImageHolds(), 6u) << "a main and a sub handle per id";
    ASSERT_EQ(MetadataHolds(), 3u);
    EXPECT_EQ(HeldFrames(),
              Sorted({FramesOf(m_pCamera->Image(), {10, 11, 12}), FramesOf(m_pCamera->SubImage(), {10, 11, 12}),
                      FramesOf(m_pCamera->Metadata(), {10, 11, 12})}));
    EXPECT_EQ(host::LogsContaining("m_zslHoldSelectBufferHandle hold frame HANDLE: ").size(), 6u);
    EXPECT_EQ(host::LogsContaining("m_zslHoldSelectMetaBufferHandle hold frameMetadata HANDLE: ").size(), 3u);

    UINT8 required = usableCase.required;
    // This call is more than a query: when it answers 0 it has already released the whole hold.
    // That is why only the usable branch below releases, and why both branches end with the same 6
    // and 3 release lines in the log.
    EXPECT_EQ(m_pHolder->IsHoldBuffersForSecondSelect(required), usableCase.usable);
    EXPECT_EQ(required, usableCase.required);
    if (usableCase.usable == 1)
    {
        EXPECT_EQ(HeldFrames().size(), 9u) << "a usable hold stays";
        m_pHolder->ReleaseSelectSeqIdBuffer();
    }
    EXPECT_TRUE(HeldFrames().empty());
    EXPECT_EQ(ImageHolds() + MetadataHolds(), 0u);
    EXPECT_EQ(host::LogsContaining("release frame HANDLE: ").size(), 6u);
    EXPECT_EQ(host::LogsContaining("release frameMetadata HANDLE: ").size(), 3u);
}

// 6 of 6 shows that the comparison includes equality, and 7 is the first count that fails.
// Required 0 passes here only because something is held; EmptyHoldIsNeverUsable has the opposite
// answer.
INSTANTIATE_TEST_SUITE_P(RequiredCounts, HdrRangeHoldTest,
                         ::testing::Values(UsableCase{"required 6 of 6", 6, 1}, UsableCase{"required 7 of 6", 7, 0},
                                           UsableCase{"required 0", 0, 1}),
                         [](const ::testing::TestParamInfo<UsableCase>& caseInfo)
                         { return test::CaseName(caseInfo.param.name); });

TEST_F(RangeHoldTest, EmptyHoldIsNeverUsable)
{
    MakeRing(false);
    m_pHolder->HoldSelectSeqIdBuffer(0, 5, 4);
    EXPECT_EQ(ImageHolds() + MetadataHolds(), 0u) << "first above last holds nothing";

    // Zero handles would satisfy a plain "held >= required" with 0 required, so the expected 0
    // shows that an empty hold is rejected on its own account.
    UINT8 required = 0;
    EXPECT_EQ(m_pHolder->IsHoldBuffersForSecondSelect(required), 0);
    EXPECT_TRUE(HeldFrames().empty());
}

// The second range is appended to the first, without merging the shared id: 9, 10 and 10, 11 make
// four image entries, and id 10 is pinned twice. One release must drop both pins, or frame 10
// would stay held.
TEST_F(RangeHoldTest, RangeHoldsAddUpUntilReleased)
{
    MakeRing(false);
    m_pHolder->HoldSelectSeqIdBuffer(0, 9, 10);
    m_pHolder->HoldSelectSeqIdBuffer(0, 10, 11);

    EXPECT_EQ(ImageHolds(), 4u);
    EXPECT_EQ(HeldFrames(), Sorted({FramesOf(m_pCamera->Image(), {9, 10, 10, 11}),
                                    FramesOf(m_pCamera->Metadata(), {9, 10, 10, 11})}));
    m_pHolder->ReleaseSelectSeqIdBuffer();
    EXPECT_TRUE(HeldFrames().empty());
}

struct ExistsCase
{
    const char* name;
    // Type 4 makes the check look in the sub TBM as well. It is set apart from hdrCamera so that a
    // case can ask for HDR on a camera that has no sub TBM.
    UINT8       exposureType;
    bool        hdrCamera;
    bool        metadataLosesMiddle; ///< id 11 leaves the metadata TBM
    INT         expected;
};

void PrintTo(const ExistsCase& existsCase, std::ostream* pStream)
{
    *pStream << existsCase.name;
}

class HoldExistsTest : public RangeHoldTest, public ::testing::WithParamInterface<ExistsCase>
{
};

TEST_P(HoldExistsTest, AMissingIdGivesTheWholeHoldBack)
{
    const ExistsCase& existsCase = GetParam();
    // With a capacity of 6 the ring is already full, so the four frames added after the hold must
    // displace older ones. Held ids survive that; an id whose hold failed does not.
    MakeRing(existsCase.hdrCamera, 6);
    if (existsCase.metadataLosesMiddle)
    {
        // Its metadata hold fails, so only the image TBMs pin 11; the next frames push it out of the
        // metadata TBM's ring.
        m_pCamera->Metadata()->FailFetch(11, CDKResultENoSuch, true);
    }
    m_pHolder->HoldSelectSeqIdBuffer(existsCase.exposureType, 10, 12);
    FillZslRingBuffer(4);
    // Both lines check the setup: id 11 is gone from the metadata TBM alone, so an answer of 0 in
    // that case comes from the metadata lookup and not from a lost image.
    ASSERT_EQ(m_pCamera->Metadata()->CheckSequenceIdExists(11), existsCase.metadataLosesMiddle ? 0 : 1);
    ASSERT_EQ(m_pCamera->Image()->CheckSequenceIdExists(11), 1);

    // As with the usability test, an answer of 0 also gives back the entire range, including ids
    // 10 and 12 that are still present.
    EXPECT_EQ(m_pHolder->CheckHoldSeqIdExists(10, 12, existsCase.exposureType), existsCase.expected);
    if (existsCase.expected == 1)
    {
        EXPECT_FALSE(HeldFrames().empty());
        m_pHolder->ReleaseSelectSeqIdBuffer();
    }
    EXPECT_TRUE(HeldFrames().empty());
    EXPECT_EQ(ImageHolds() + MetadataHolds(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Ranges, HoldExistsTest,
                         ::testing::Values(ExistsCase{"all present", 0, false, false, 1},
                                           ExistsCase{"metadata id vanished", 0, false, true, 0},
                                           ExistsCase{"HDR with a sub TBM", 4, true, false, 1},
                                           ExistsCase{"HDR without a sub TBM", 4, false, false, 0}),
                         [](const ::testing::TestParamInfo<ExistsCase>& caseInfo)
                         { return test::CaseName(caseInfo.param.name); });

// From 12 down to 10 there is no id that could be missing, so the answer is 1 even though nothing
// was held. IsHoldBuffersForSecondSelect answers 0 for an empty hold.
TEST_F(RangeHoldTest, EmptyRangeAlwaysExists)
{
    MakeRing(false);
    EXPECT_EQ(m_pHolder->CheckHoldSeqIdExists(12, 10, 0), 1);
}

struct EdgeRangeCase
{
    const char* name;
    INT32       first;
    INT32       last;
    UINT8       exposureType;
    // Entries expected in the image list, null ones included: one per id, or two per id for
    // exposure type 4, even on this camera without a sub TBM.
    size_t      imageHolds;
};

void PrintTo(const EdgeRangeCase& edgeCase, std::ostream* pStream)
{
    *pStream << edgeCase.name;
}

class EdgeRangeTest : public RangeHoldTest, public ::testing::WithParamInterface<EdgeRangeCase>
{
};

// A range ending at INT32_MAX once wrapped its counter and never ended.
TEST_P(EdgeRangeTest, RangeAtTheEndOfTheIdSpaceEnds)
{
    const EdgeRangeCase& edgeCase = GetParam();
    MakeRing(false);

    m_pHolder->HoldSelectSeqIdBuffer(edgeCase.exposureType, edgeCase.first, edgeCase.last);

    EXPECT_EQ(ImageHolds(), edgeCase.imageHolds);
    // Widening before the subtraction keeps the count from overflowing at the ends of the range:
    // -1 - (-2) + 1 is 2, and INT32_MAX - INT32_MAX + 1 is 1.
    EXPECT_EQ(MetadataHolds(), static_cast<size_t>(static_cast<INT64>(edgeCase.last) - edgeCase.first + 1));
    EXPECT_TRUE(HeldFrames().empty()) << "no frame has these ids";
    EXPECT_EQ(m_pHolder->CheckHoldSeqIdExists(edgeCase.first, edgeCase.last, edgeCase.exposureType), 0);
    EXPECT_EQ(ImageHolds(), 0u);
}

// Each case arrives at 2 image entries: two ids with one entry each, or the single id INT32_MAX
// with a main and a sub entry.
INSTANTIATE_TEST_SUITE_P(IdSpace, EdgeRangeTest,
                         ::testing::Values(EdgeRangeCase{"ending at INT32_MAX", INT32_MAX - 1, INT32_MAX, 0, 2},
                                           EdgeRangeCase{"HDR ending at INT32_MAX", INT32_MAX, INT32_MAX, 4, 2},
                                           EdgeRangeCase{"negative ids", -2, -1, 0, 2}),
                         [](const ::testing::TestParamInfo<EdgeRangeCase>& caseInfo)
                         { return test::CaseName(caseInfo.param.name); });

} // namespace
