// Best-shot scoring with input beyond what its records hold: sample and face counts, offsets whose slot
// lies outside the per-frame lists, a first offset that names no held frame, a missing capture
// description, and requests with nothing to order. Nothing is read out of bounds.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "hostplatform/control/hostveda.h"
#include "support/bestshotfixture.h"
#include "support/casename.h"

namespace
{
using test::BestShotTest;
using test::SelectionSetup;

// Builds a setup with the offsets in the given order. Offsets from -consumers to producers - 1
// name a slot; the tests pass others on purpose.
SelectionSetup Frames(UINT32 consumers, std::vector<INT32> offsets, UINT32 requested, UINT32 producers = 0)
{
    SelectionSetup setup;
    setup.consumerFrames = consumers;
    setup.producerFrames = producers;
    setup.offsets        = offsets;
    setup.requested      = requested;
    return setup;
}

struct SampleCountCase
{
    std::string what;
    // Counts written into the candidate's records, and below them the counts the library should
    // receive.
    INT32       gyroCount;
    INT32       oisCount;
    INT32       gyroPassed;
    INT32       oisPassed;
};

void PrintTo(const SampleCountCase& value, std::ostream* pStream)
{
    *pStream << value.what;
}

class BestShotSampleCountTest : public BestShotTest, public ::testing::WithParamInterface<SampleCountCase>
{
};

TEST_P(BestShotSampleCountTest, CountsAreClampedToTheRecords)
{
    const SampleCountCase& counts = GetParam();
    InstallScripted(TBM_SCRIPTED_FRAMESEL_LIBRARY);
    // One offset gives one scoring call, so calls[0] belongs to the records changed below.
    MakeSelection(Frames(2, {-1}, 1));
    m_parameter.gyroData[SlotOf(-1)].count = counts.gyroCount;
    m_parameter.oisData[SlotOf(-1)].count  = counts.oisCount;

    Run();

    auto calls = m_pLibrary->Calls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0]->gyroCount, counts.gyroPassed);
    EXPECT_EQ(calls[0]->oisCount, counts.oisPassed);
    // VEDA gets one record per sample passed on, so 600 gyro samples must leave exactly 512 gyro
    // records.
    EXPECT_EQ(host::VedaRecordsContaining("gyro[").size(), static_cast<size_t>(counts.gyroPassed));
    EXPECT_EQ(host::VedaRecordsContaining("ois[").size(), static_cast<size_t>(counts.oisPassed));
    // The error line is expected exactly when a count was changed: 600 and 3 become 512 and 3, so
    // it must appear; 512 and 512 stay, so it must be absent.
    bool clamped = counts.gyroPassed != counts.gyroCount || counts.oisPassed != counts.oisCount;
    EXPECT_EQ(Logged("[ERROR]", "sample count"), clamped);
}

INSTANTIATE_TEST_SUITE_P(SampleCounts, BestShotSampleCountTest,
                         ::testing::Values(SampleCountCase{"512 samples pass", 512, 512, 512, 512},
                                           SampleCountCase{"600 gyro samples become 512", 600, 3, 512, 3},
                                           SampleCountCase{"huge OIS count becomes 512", 2, 0x7FFFFFFF, 2, 512},
                                           SampleCountCase{"negative counts become 0", -1, -100, 0, 0}),
                         [](const ::testing::TestParamInfo<SampleCountCase>& caseInfo)
                         { return test::CaseName(caseInfo.param.what); });

TEST_F(BestShotTest, FaceCountAboveTenIsClampedAndScoredPlain)
{
    InstallScripted(TBM_SCRIPTED_FRAMESEL_LIBRARY);
    MakeSelection(Frames(2, {-1}, 1));
    // Ten faces are set up first and only then is the count overwritten, so the count alone is out
    // of range.
    SetFaces(SlotOf(-1), 10);
    SetPortraitFaceCount(m_parameter.faceInfo[SlotOf(-1)], 4000);
    // The switch is on, so the plain entry expected below cannot come from eye-open selection
    // being off.
    Holder()->m_useEyeOpenSelect = 1;

    Run();

    auto calls = m_pLibrary->Calls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0]->entry, ScriptedFrameselProcess);
    EXPECT_TRUE(Logged("[ERROR]", "face count 4000 outside 0 ... 10, 10 used"));
}

TEST_F(BestShotTest, CandidatesWhoseSlotLiesOutsideTheListsAreNotScored)
{
    InstallScripted(TBM_SCRIPTED_FRAMESEL_LIBRARY);
    // Four consumer frames and one producer id: five slots; producer offsets 1 and 200 name none.
    MakeSelection(Frames(4, {-2, -1, 0, 1, 200}, 5, 1));

    Run();

    // The slot is 4 plus the offset: -2, -1 and 0 give 2, 3 and 4, while 1 and 200 give 5 and 204,
    // past the last slot 4.
    EXPECT_EQ(m_pLibrary->ScoredOffsets(), (std::vector<INT32>{-2, -1, 0}));
    for (const auto& pCall : m_pLibrary->Calls())
    {
        // The library is told the number of candidates that can be scored, not the 5 requested.
        EXPECT_EQ(pCall->frameCount, 3);
    }
    EXPECT_TRUE(Logged("[ERROR]", "offset 1 names frame index 5 outside the 5 frame slots: not scored"));
    EXPECT_TRUE(Logged("[ERROR]", "offset 200 names frame index 204 outside the 5 frame slots: not scored"));
    // The answer 0 (the last scored) is at position 2; S = R keeps the length.
    EXPECT_EQ(m_info.offsets, (std::vector<INT32>{0, -2, -1, 1, 200}));
    EXPECT_TRUE(Logged("[ERROR]", "offset 200 names frame index 204 outside the 5 frame slots: not reported"));
    // The two offsets without a slot stay in the list but get no VEDA record.
    EXPECT_EQ(host::VedaRecordsContaining("Frame no ").size(), 3u);
}

struct FirstOffsetCase
{
    std::string        what;
    SelectionSetup     setup;
    std::vector<INT32> expected;
};

void PrintTo(const FirstOffsetCase& value, std::ostream* pStream)
{
    *pStream << value.what;
}

class BestShotFirstOffsetTest : public BestShotTest, public ::testing::WithParamInterface<FirstOffsetCase>
{
};

TEST_P(BestShotFirstOffsetTest, FirstOffsetWithoutHeldFrameOrdersWithoutScoring)
{
    const FirstOffsetCase& first = GetParam();
    InstallScripted(TBM_SCRIPTED_FRAMESEL_LIBRARY);
    MakeSelection(first.setup);

    Run();

    // One bad first offset stops all scoring: in the second case -1 and -2 name held frames and
    // are still not scored.
    EXPECT_EQ(m_pLibrary->ScoringCalls(), 0);
    EXPECT_TRUE(Logged("[ERROR]", "names no frame of the"));
    EXPECT_EQ(m_info.offsets, first.expected);
}

// The first offset is the one that leads after sorting: -6 in the second case, which maps to 4 - 6
// = -2. In the first case offset 0 maps to slot 2 of 4, which exists, but it is a producer frame
// and so does not qualify.
INSTANTIATE_TEST_SUITE_P(
    FirstOffsets, BestShotFirstOffsetTest,
    ::testing::Values(
        // Best offset 0: the producer offset 0 at position 0, S = R.
        FirstOffsetCase{"only producer offsets", Frames(2, {1, 0}, 2, 2), {0, 1}},
        // -6 is two frames before the oldest of four; best 0 names no offset: position 0 leads, S 3 > R 2
        // puts the window at [1, 2].
        FirstOffsetCase{"offset older than the consumer list", Frames(4, {-1, -6, -2}, 2), {-6, -2}},
        // Best 0 is the producer offset at position 1.
        FirstOffsetCase{"no consumer frame at all", Frames(0, {-1, 0}, 1, 1), {0}}),
    [](const ::testing::TestParamInfo<FirstOffsetCase>& caseInfo) { return test::CaseName(caseInfo.param.what); });

TEST_F(BestShotTest, MissingCaptureDescriptionReadsAsNoSelectFlags)
{
    InstallScripted(TBM_SCRIPTED_FRAMESEL_LIBRARY);
    MakeSelection(Frames(4, {-4, -3, -2, -1}, 4));
    // The answer to the last candidate decides, so -2 wins over the three earlier -4 answers. It
    // moves to the front and the rest stay sorted; with 4 offsets and 4 requested nothing is
    // trimmed.
    m_pLibrary->SetAnswers({-4, -4, -4, -2});

    // Called directly because this test has to pass a null capture description.
    Holder()->BestShot(m_info, m_parameter, nullptr, kApkCaptime);

    EXPECT_TRUE(Logged("[ERROR]", "vevCaptureInfo is nullptr"));
    EXPECT_EQ(m_pLibrary->ScoringCalls(), 4);
    EXPECT_EQ(m_info.offsets, (std::vector<INT32>{-2, -4, -3, -1}));
}

struct NothingCase
{
    std::string        what;
    SelectionSetup     setup;
    // The offsets as sorting and pruning leave them; no best frame is moved and nothing is
    // trimmed.
    std::vector<INT32> expected;
};

void PrintTo(const NothingCase& value, std::ostream* pStream)
{
    *pStream << value.what;
}

class BestShotNothingToOrderTest : public BestShotTest, public ::testing::WithParamInterface<NothingCase>
{
};

TEST_P(BestShotNothingToOrderTest, IsRefusedWithTheListSortedAndPruned)
{
    const NothingCase& nothing = GetParam();
    InstallScripted(TBM_SCRIPTED_FRAMESEL_LIBRARY);
    MakeSelection(nothing.setup);

    Run();

    EXPECT_EQ(m_info.offsets, nothing.expected);
    EXPECT_TRUE(Logged("[ERROR]", "BestShot needs offsets and frames to select"));
    EXPECT_EQ(m_pLibrary->ScoringCalls(), 0);
    EXPECT_TRUE(host::VedaRecords().empty());
}

// 300 and 257 are pruned, which empties the list. With 0 requested the three offsets are sorted
// but kept, not cut down to 0.
INSTANTIATE_TEST_SUITE_P(NothingToOrder, BestShotNothingToOrderTest,
                         ::testing::Values(NothingCase{"no offsets", Frames(4, {}, 2), {}},
                                           NothingCase{"every offset above 256", Frames(4, {300, 257}, 1), {}},
                                           NothingCase{"no frame requested", Frames(4, {-1, -3, -2}, 0), {-3, -2, -1}}),
                         [](const ::testing::TestParamInfo<NothingCase>& caseInfo)
                         { return test::CaseName(caseInfo.param.what); });
} // namespace
