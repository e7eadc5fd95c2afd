// Best-shot ordering through the scripted library: the window path and the flag path around the
// library's answer, the trim, duplicates, answers that name no offset, and the pruning above 256.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "support/bestshotfixture.h"
#include "support/casename.h"

namespace
{
using test::BestShotTest;
using test::SelectionSetup;

// Checks which offsets remain after best-shot selection, and in what order, when a scripted
// library names the best frame. Candidates are scored in ascending order, one call each, and the
// answer to the last call decides. On the window path the best normally moves to the front and the
// list is trimmed to the requested count; on the flag path only flagged positions are scored, and
// the best goes to the first of them. A table of cases runs through one parameterised test, and
// two separate tests cover the limits on offsets and flags.
struct OrderCase
{
    std::string        what;
    SelectionSetup     setup;
    std::vector<int>   answers;  ///< the library's answers in call order; the last one counts
    std::vector<INT32> scored;   ///< offsets handed to the library, in order
    std::vector<INT32> expected; ///< offsets after BestShot
};

void PrintTo(const OrderCase& value, std::ostream* pStream)
{
    *pStream << value.what;
}

SelectionSetup Window(UINT32 consumers, std::vector<INT32> offsets, UINT32 requested, UINT32 producers = 0)
{
    SelectionSetup setup;
    setup.consumerFrames = consumers;
    setup.producerFrames = producers;
    setup.offsets        = offsets;
    setup.requested      = requested;
    return setup;
}

SelectionSetup Flags(UINT32 consumers, std::vector<INT32> offsets, std::vector<UINT32> flags)
{
    // The requested count and the flag count both equal the number of offsets, which leads to the
    // flag path. A flag count below the requested one takes the window path instead, as the second
    // table case shows.
    SelectionSetup setup  = Window(consumers, offsets, static_cast<UINT32>(offsets.size()));
    setup.selectFlagCount = static_cast<UINT32>(offsets.size());
    setup.selectFlags     = flags;
    return setup;
}

class BestShotOrderTest : public BestShotTest, public ::testing::WithParamInterface<OrderCase>
{
};

TEST_P(BestShotOrderTest, OrdersAroundTheLibrarysLastAnswer)
{
    const OrderCase& order = GetParam();
    InstallScripted(TBM_SCRIPTED_FRAMESEL_LIBRARY);
    MakeSelection(order.setup);
    m_pLibrary->SetAnswers(order.answers);

    Run();

    EXPECT_EQ(m_pLibrary->ScoredOffsets(), order.scored);
    for (const auto& pCall : m_pLibrary->Calls())
    {
        EXPECT_EQ(pCall->frameCount, static_cast<int32_t>(order.scored.size())) << "frameNo " << pCall->image.frameNo;
    }
    // The result can be shorter than requested. With -4, -3, -3, -1 and three requested, the
    // second -3 is the best and already sits at position 2, where the window starts, so only -1
    // follows it.
    EXPECT_EQ(m_info.offsets, order.expected);
}

// With S offsets and R requested, the window path puts the best first and, when S exceeds R,
// continues from position R - 1. For S 8, R 4 and best -7 that gives -7, then positions 3 to 7,
// which are -5 to -1, and the trim leaves -7, -5, -4, -3. The flag path moves the best to the
// first flagged position and pushes the flagged offsets before it one flagged position later:
// flags 0, 1, 0, 1 with best -1 turn -4, -3, -2, -1 into -4, -1, -2, -3.
INSTANTIATE_TEST_SUITE_P(
    Reordering, BestShotOrderTest,
    ::testing::Values(
        OrderCase{"window path S 8 R 4 best -7 starts the window at R - 1",
                  Window(8, {-1, -2, -3, -4, -5, -6, -7, -8}, 4),
                  {-1, -1, -1, -1, -1, -1, -1, -7},
                  {-8, -7, -6, -5, -4, -3, -2, -1},
                  {-7, -5, -4, -3}},
        OrderCase{"window path S R 4 flags below R best -2",
                  []
                  {
                      SelectionSetup setup  = Window(4, {-1, -2, -3, -4}, 4);
                      // All four flags are set, but a count of 3 is below the 4 requested, so the
                      // window path runs and all four offsets are scored. Equal S and R start the
                      // window at position 0: -2 goes first and -4, -3, -1 follow.
                      setup.selectFlagCount = 3;
                      setup.selectFlags     = {1, 1, 1, 1};
                      return setup;
                  }(),
                  {-4, -4, -4, -2},
                  {-4, -3, -2, -1},
                  {-2, -4, -3, -1}},
        OrderCase{"window path S above R with the best before the window",
                  Window(6, {-6, -5, -4, -3, -2, -1}, 3),
                  {-3, -3, -3, -3, -3, -6},
                  {-6, -5, -4, -3, -2, -1},
                  {-6, -4, -3}},
        OrderCase{"window path S equal R best first keeps the order",
                  Window(3, {-3, -2, -1}, 3),
                  {-3, -3, -3},
                  {-3, -2, -1},
                  {-3, -2, -1}},
        OrderCase{"window path orders producer offsets after consumer ones",
                  Window(3, {1, 0, -1, -2}, 2, 2),
                  {0, 0, 0, 0},
                  {-2, -1, 0, 1},
                  {0, -1}},
        OrderCase{"S below R is neither reordered nor trimmed", Window(4, {-1, -3}, 3), {-1, -1}, {-3, -1}, {-3, -1}},
        OrderCase{"one candidate the library is called once", Window(4, {-2}, 1), {-2}, {-2}, {-2}},
        OrderCase{"flag path best moves to the first flagged position",
                  Flags(4, {-4, -3, -2, -1}, {0, 1, 0, 1}),
                  {-3, -1},
                  {-3, -1},
                  {-4, -1, -2, -3}},
        OrderCase{"flag path every position flagged",
                  Flags(4, {-4, -3, -2, -1}, {1, 1, 1, 1}),
                  {-4, -4, -4, -2},
                  {-4, -3, -2, -1},
                  {-2, -4, -3, -1}},
        OrderCase{"flag path unflagged positions keep their offsets",
                  Flags(5, {-5, -4, -3, -2, -1}, {1, 0, 1, 0, 1}),
                  {-5, -1, -3},
                  {-5, -3, -1},
                  {-3, -4, -5, -2, -1}},
        OrderCase{"flag path one flagged candidate decides alone",
                  Flags(3, {-3, -2, -1}, {0, 0, 1}),
                  {-1},
                  {-1},
                  {-3, -2, -1}},
        OrderCase{"flag path answer at an unflagged position loses no offset",
                  Flags(4, {-4, -3, -2, -1}, {0, 1, 1, 0}),
                  {-3, -1},
                  {-3, -2},
                  {-4, -1, -3, -2}},
        OrderCase{"duplicate offsets the last equal one counts as the best position",
                  Window(4, {-4, -3, -3, -1}, 3),
                  {-3, -3, -3, -3},
                  {-4, -3, -3, -1},
                  {-3, -1}},
        OrderCase{"an answer that names no offset makes position 0 the best",
                  Window(6, {-6, -5, -4, -3, -2, -1}, 3),
                  {-1, -1, -1, -1, -1, 42},
                  {-6, -5, -4, -3, -2, -1},
                  {-6, -4, -3}},
        OrderCase{"an answer that names no offset with S equal R keeps the list",
                  Window(4, {-4, -3, -2, -1}, 4),
                  {-2, -2, -2, 7},
                  {-4, -3, -2, -1},
                  {-4, -3, -2, -1}}),
    [](const ::testing::TestParamInfo<OrderCase>& caseInfo) { return test::CaseName(caseInfo.param.what); });

TEST_F(BestShotTest, OffsetsAbove256AreDroppedFirstAnd256Stays)
{
    InstallScripted(TBM_SCRIPTED_FRAMESEL_LIBRARY);
    MakeSelection(Window(4, {300, -1, 257, 256, -2}, 3));
    // Two answers are enough because 256 is kept but not scored. The last one, -1, moves to the
    // front of -2, -1, 256.
    m_pLibrary->SetAnswers({-1, -1});

    Run();

    EXPECT_EQ(m_info.offsets, (std::vector<INT32>{-1, -2, 256}));
    std::vector<std::string> kept;
    for (const host::LogLine& line : host::LogsContaining("Init offsets: "))
    {
        kept.push_back(line.message);
    }
    EXPECT_EQ(kept, (std::vector<std::string>{"Init offsets: -2", "Init offsets: -1", "Init offsets: 256"}));
    // 256 stays in the list, but with four consumer frames and no producer list its slot names nothing.
    EXPECT_EQ(m_pLibrary->ScoredOffsets(), (std::vector<INT32>{-2, -1}));
    EXPECT_TRUE(Logged("[ERROR]", "offset 256 names frame index 260 outside the 4 frame slots: not scored"));
}

TEST_F(BestShotTest, FlagPositionsBeyondSixteenAreNotReadAsFlags)
{
    InstallScripted(TBM_SCRIPTED_FRAMESEL_LIBRARY);
    std::vector<INT32> offsets;
    for (INT32 offset = -18; offset <= -1; offset++)
    {
        offsets.push_back(offset);
    }
    // Eighteen positions are requested but only sixteen carry flags, so the offsets -18 to -3 at
    // positions 0 to 15 are scored, while -2 and -1 are not.
    SelectionSetup setup = Flags(18, offsets, std::vector<UINT32>(MaxSelectFlags, 1));
    MakeSelection(setup);
    // The last flagged candidate answers -1: the offset at position 17, beyond the flags.
    std::vector<int> answers(MaxSelectFlags, -10);
    answers.back() = -1;
    m_pLibrary->SetAnswers(answers);

    Run();

    std::vector<INT32> scored(offsets.begin(), offsets.begin() + MaxSelectFlags);
    EXPECT_EQ(m_pLibrary->ScoredOffsets(), scored);
    EXPECT_TRUE(Logged("[ERROR]", "select flags cover 16 frame positions, 18 requested"));
    // The best moves to position 0; the flagged offsets shift one slot later, the last flagged one into
    // the slot the best left; position 16 keeps its offset.
    std::vector<INT32> expected = {-1};
    // Positions 1 to 15 receive -18 to -4. The last flagged offset, -3, has no flagged position
    // left and lands at position 17, which the best vacated; without that step it would be lost.
    expected.insert(expected.end(), offsets.begin(), offsets.begin() + 15);
    expected.push_back(-2);
    expected.push_back(-3);
    EXPECT_EQ(m_info.offsets, expected);
}
} // namespace
