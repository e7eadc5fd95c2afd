// The reference frame-selection library picks the steadiest, sharpest candidate of a selection.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "framesel/frameseltest.h"
#include "support/casename.h"

#if TBM_FRAMESEL_TESTS
namespace
{
using test::CandidateFrame;
using test::FrameselTest;

// Checks which candidate the library names after a scoring call: steadiness weighs most, focus
// separates equally steady frames, and the earliest wins a full tie. Tests build bursts from
// motion profiles, feed them through ProcessAll or the raw entry point, and compare the returned
// frameNo with that of the frame expected to win. The answer covers the running selection, which
// is kept per handle and ends when its key changes or its calls are used up. Further tests cover
// handles that name no instance, freeing an instance, and the exported symbols.
class ReferenceScoringTest : public FrameselTest
{
protected:
    void SetUp() override
    {
        FrameselTest::SetUp();
        Install(TBM_FRAMESEL_LIBRARY);
        ASSERT_TRUE(Open());
    }
};

struct StillCase
{
    const char* what;
    int         count;
    int         stillIndex;
    double      amplitude; ///< rad/s outside the still moment
    bool        withOis;
    float       stillFocus; ///< the still frame's focus; the others have 100
};

void PrintTo(const StillCase& value, std::ostream* pOut)
{
    *pOut << value.what;
}

class StillMomentTest : public ReferenceScoringTest, public ::testing::WithParamInterface<StillCase>
{
};

TEST_P(StillMomentTest, FrameExposedDuringTheStillMomentWins)
{
    const StillCase&          param = GetParam();
    std::pair<double, double> still = test::StillMomentOf(param.stillIndex);
    std::vector<float>        focus(static_cast<size_t>(param.count), 100.0f);
    focus[static_cast<size_t>(param.stillIndex)] = param.stillFocus;
    std::vector<CandidateFrame> burst            = test::MakeBurst(
                   param.count, test::ShakeWithStill(param.amplitude, still.first, still.second), focus, param.withOis);
    int stillOffset = burst[static_cast<size_t>(param.stillIndex)].image.frameNo;

    std::vector<int> answers = ProcessAll(burst);
    ASSERT_EQ(answers.size(), burst.size());
    EXPECT_EQ(answers.back(), stillOffset) << param.what;
    for (size_t call = 0; call < answers.size(); call++)
    {
        // Every answer names a candidate seen so far; from the still frame on, it is the still frame.
        int seenFrom = burst.front().image.frameNo;
        int seenTo   = burst[call].image.frameNo;
        EXPECT_GE(answers[call], seenFrom) << "call " << call;
        EXPECT_LE(answers[call], seenTo) << "call " << call;
        // With the still frame at index 3 of eight, calls 0 to 2 may name whichever shaken frame
        // leads so far, while calls 3 to 7 must name frame 3: no later frame may displace it.
        if (static_cast<int>(call) >= param.stillIndex)
        {
            EXPECT_EQ(answers[call], stillOffset) << "call " << call;
        }
    }
}

// The last case gives the still frame a focus of 80 against 100, so it wins only if steadiness
// outweighs a modest loss of sharpness.
INSTANTIATE_TEST_SUITE_P(Bursts, StillMomentTest,
                         ::testing::Values(StillCase{"still first of eight", 8, 0, 0.05, false, 100.0f},
                                           StillCase{"still in the middle", 8, 3, 0.05, false, 100.0f},
                                           StillCase{"still last", 8, 7, 0.05, false, 100.0f},
                                           StillCase{"gentle shake", 6, 2, 0.01, false, 100.0f},
                                           StillCase{"violent shake", 6, 4, 0.5, false, 100.0f},
                                           StillCase{"with OIS", 8, 5, 0.05, true, 100.0f},
                                           StillCase{"still frame focuses a little worse", 8, 6, 0.05, false, 80.0f}),
                         [](const ::testing::TestParamInfo<StillCase>& caseInfo)
                         { return test::CaseName(caseInfo.param.what); });

struct FocusCase
{
    const char*         what;
    test::MotionProfile motion;
    std::vector<float>  focus;
    int                 sharpestIndex;
};

void PrintTo(const FocusCase& value, std::ostream* pOut)
{
    *pOut << value.what;
}

class FocusTieTest : public ReferenceScoringTest, public ::testing::WithParamInterface<FocusCase>
{
};

TEST_P(FocusTieTest, SharperFocusBreaksTiesOfMotion)
{
    const FocusCase&            param = GetParam();
    std::vector<CandidateFrame> burst =
        test::MakeBurst(static_cast<int>(param.focus.size()), param.motion, param.focus);
    std::vector<int> answers = ProcessAll(burst);
    EXPECT_EQ(answers.back(), burst[static_cast<size_t>(param.sharpestIndex)].image.frameNo) << param.what;
}

// The focus values {-500, 1, -2, 0.5} expect index 1, where ranking by magnitude would pick the
// -500. In "sharpest first" the closing 49 comes close to the leading 50 but must not replace it.
INSTANTIATE_TEST_SUITE_P(
    Ties, FocusTieTest,
    ::testing::Values(FocusCase{"all still", test::SteadyPan(0, 0, 0), {10, 30, 20, 5}, 1},
                      FocusCase{"one steady pan", test::SteadyPan(0.02f, -0.01f, 0.005f), {10, 20, 30, 25}, 2},
                      FocusCase{"sharpest first", test::SteadyPan(0, 0, 0), {50, 30, 20, 49}, 0},
                      FocusCase{"negative focus counts as none", test::SteadyPan(0, 0, 0), {-500, 1, -2, 0.5f}, 1}),
    [](const ::testing::TestParamInfo<FocusCase>& caseInfo) { return test::CaseName(caseInfo.param.what); });

TEST_F(ReferenceScoringTest, EqualCandidatesKeepTheEarliest)
{
    std::vector<CandidateFrame> burst   = test::MakeBurst(4, test::SteadyPan(0, 0, 0), {70});
    std::vector<int>            answers = ProcessAll(burst);
    // Each of the four calls must name the first frame, so a newcomer has to be strictly better to
    // take over.
    EXPECT_EQ(answers, std::vector<int>(4, burst.front().image.frameNo));
}

TEST_F(ReferenceScoringTest, CandidateWithoutGyroSamplesLosesToAMeasuredSteadyOne)
{
    // The frames that lose their samples are the sharper ones, 100 against 60, and stand on both
    // sides of the measured frame: it has to overtake an earlier rival and hold off a later one.
    std::vector<CandidateFrame> burst = test::MakeBurst(3, test::SteadyPan(0, 0, 0), {100, 60, 100});
    burst[0].gyroSamples.clear();
    burst[2].gyroSamples.clear();
    for (CandidateFrame& frame : burst)
    {
        frame.Bind();
    }
    EXPECT_EQ(ProcessAll(burst).back(), burst[1].image.frameNo);
}

/// Two frames under the same shake, each with its own strength and OIS.
struct OisRankCase
{
    const char* what;
    double      amplitude[2]; ///< of the pitch and yaw shake, rad/s
    // The shake left over is about amplitude × (1 − share): 0.05 at share 0.2 leaves 0.04, while
    // 0.06 at 0.8 leaves 0.012, so the second frame wins despite shaking more. A share of 0 still
    // supplies OIS samples, from a lens that takes nothing back.
    double      oisShare[2];  ///< of the shake the lens takes back; negative: no OIS samples
    int         expectedIndex;
};

void PrintTo(const OisRankCase& value, std::ostream* pOut)
{
    *pOut << value.what;
}

class OisRankTest : public ReferenceScoringTest, public ::testing::WithParamInterface<OisRankCase>
{
};

TEST_P(OisRankTest, WhatTheLensTookBackRanksTheFramesNotWhetherOisReported)
{
    const OisRankCase&          param = GetParam();
    std::vector<CandidateFrame> frames;
    frames.reserve(2);
    for (int i = 0; i < 2; i++)
    {
        // The second frame sees the same motion one frame period later.
        test::FrameTiming timing;
        timing.frameStampUs += i * test::FramePeriodUs;
        // Stamp and motion are both shifted by i frame periods, so each exposure sees the same
        // stretch of shake and only amplitude and share differ. Roll is taken out because a lens
        // shift cannot undo it.
        test::MotionProfile shake =
            test::Delayed(test::WithoutRoll(test::ShakeWithStill(param.amplitude[i])), i * test::FramePeriodUs);
        frames.push_back(test::MakeCandidate(i - 2, timing, 100.0f, shake));
        if (param.oisShare[i] >= 0.0)
        {
            test::FollowWithOis(frames.back(), param.oisShare[i]);
        }
    }
    for (CandidateFrame& frame : frames)
    {
        frame.Bind();
    }
    EXPECT_EQ(ProcessAll(frames).back(), frames[static_cast<size_t>(param.expectedIndex)].image.frameNo) << param.what;
}

INSTANTIATE_TEST_SUITE_P(
    Lens, OisRankTest,
    ::testing::Values(OisRankCase{"a lens that follows beats no OIS", {0.05, 0.05}, {-1.0, 1.0}, 1},
                      OisRankCase{"a lens at rest does not beat a steadier frame", {0.04, 0.05}, {-1.0, 0.0}, 0},
                      OisRankCase{"missing OIS costs nothing", {0.05, 0.045}, {0.0, -1.0}, 1},
                      OisRankCase{"more compensation wins", {0.05, 0.05}, {0.5, 0.9}, 1},
                      OisRankCase{"compensation outweighs a little more shake", {0.05, 0.06}, {0.2, 0.8}, 1}),
    [](const ::testing::TestParamInfo<OisRankCase>& caseInfo) { return test::CaseName(caseInfo.param.what); });

/// One scoring call of a rule case: which burst frame, and with which selection key.
struct RuleCall
{
    int      frame; ///< index into the rule burst
    // Together with apkcaptime this is the key of a selection: a change in either starts a new
    // one, and after this many calls the selection is complete.
    int      frameCount;
    uint64_t apkcaptime;
    int      expected; ///< index of the frame the answer must name
};

struct RuleCase
{
    const char*           what;
    std::vector<RuleCall> calls;
};

void PrintTo(const RuleCase& value, std::ostream* pOut)
{
    *pOut << value.what;
}

class SelectionRuleTest : public ReferenceScoringTest, public ::testing::WithParamInterface<RuleCase>
{
protected:
    /// Frames 0 and 3 are still; 1 and 4 shake hard, 2 and 5 a little. Frames 3, 4 and 5 reuse the
    /// offsets of 0, 1 and 2 for later frames, as a later selection's offsets do.
    std::vector<CandidateFrame> RuleBurst() const
    {
        const double                kAmplitudes[] = {0.0, 0.5, 0.02, 0.0, 0.5, 0.02};
        std::vector<CandidateFrame> frames;
        frames.reserve(6);
        for (int i = 0; i < 6; i++)
        {
            test::FrameTiming timing;
            timing.frameStampUs = 2000000 + i * test::FramePeriodUs;
            // The offsets run -3, -2, -1, -3, -2, -1 while the stamps keep rising, so frames 2 and
            // 5 share offset -1 but not their time. An answer carries only the offset, so a case
            // that starts over must expect a frame whose offset differs from that of the old best.
            frames.push_back(test::MakeCandidate(-3 + (i % 3), timing, 100.0f, test::ShakeWithStill(kAmplitudes[i])));
        }
        for (CandidateFrame& frame : frames)
        {
            frame.Bind();
        }
        return frames;
    }
};

TEST_P(SelectionRuleTest, AnswersTheBestOfTheRunningSelection)
{
    std::vector<CandidateFrame> frames   = RuleBurst();
    FindsharpframeProcessFunc   pProcess = Entry<FindsharpframeProcessFunc>(ZSLFindsharpframeProcessName);
    ASSERT_NE(pProcess, nullptr);
    int step = 0;
    for (const RuleCall& call : GetParam().calls)
    {
        CandidateFrame& frame             = frames[static_cast<size_t>(call.frame)];
        frame.image.apkcaptime            = call.apkcaptime;
        // A fresh zeroed block for each call means that nothing can be carried over in it; the
        // running selection has to be kept with the handle.
        uint8_t work[ZSLProcessWorkBytes] = {};
        int     answer =
            pProcess(m_handle, ZSLFrameSelectXmlPath, &frame.image, &frame.gyro, &frame.ois, call.frameCount, work);
        EXPECT_EQ(answer, frames[static_cast<size_t>(call.expected)].image.frameNo) << "call " << step;
        step++;
    }
}

// In "a complete selection is not continued", frame 4 is named although it shakes hard, because
// two calls used up the count of 2; otherwise still frame 0 would win. In "a repeated frame counts
// as a call", scoring frame 2 twice and frame 0 once uses up the count of 3, so frame 1 starts
// anew. A known offset restarts the selection only when its frame is newer, as frame 5 is after
// frame 2.
INSTANTIATE_TEST_SUITE_P(
    Rules, SelectionRuleTest,
    ::testing::Values(
        RuleCase{"best so far across one selection", {{1, 3, 7, 1}, {0, 3, 7, 0}, {2, 3, 7, 0}}},
        RuleCase{"a new capture time starts over", {{0, 2, 7, 0}, {1, 2, 7, 0}, {5, 2, 8, 5}, {4, 2, 8, 5}}},
        RuleCase{"a new frame count starts over", {{0, 3, 7, 0}, {1, 3, 7, 0}, {4, 2, 7, 4}, {5, 2, 7, 5}}},
        RuleCase{"a complete selection is not continued", {{0, 2, 7, 0}, {2, 2, 7, 0}, {4, 2, 7, 4}, {5, 2, 7, 5}}},
        RuleCase{"an offset that names a newer frame starts over", {{0, 4, 7, 0}, {2, 4, 7, 0}, {5, 4, 7, 5}}},
        RuleCase{"a repeated frame stays in the selection", {{0, 3, 7, 0}, {1, 3, 7, 0}, {1, 3, 7, 0}}},
        RuleCase{"a repeated frame counts as a call", {{2, 3, 7, 2}, {2, 3, 7, 2}, {0, 3, 7, 0}, {1, 3, 7, 1}}}),
    [](const ::testing::TestParamInfo<RuleCase>& caseInfo) { return test::CaseName(caseInfo.param.what); });

TEST_F(ReferenceScoringTest, InstancesKeepTheirOwnSelections)
{
    void* pSecond = nullptr;
    ASSERT_NE(InitFindSharpFrameInit(m_pLib, &pSecond), 0);
    ASSERT_NE(pSecond, m_handle);
    FindsharpframeProcessFunc pProcess = Entry<FindsharpframeProcessFunc>(ZSLFindsharpframeProcessName);
    ASSERT_NE(pProcess, nullptr);

    std::pair<double, double>   stillA = test::StillMomentOf(0);
    std::pair<double, double>   stillB = test::StillMomentOf(2);
    std::vector<CandidateFrame> a = test::MakeBurst(3, test::ShakeWithStill(0.05, stillA.first, stillA.second), {});
    std::vector<CandidateFrame> b = test::MakeBurst(3, test::ShakeWithStill(0.05, stillB.first, stillB.second), {});
    int                         answerA = 0;
    int                         answerB = 0;
    for (size_t i = 0; i < 3; i++)
    {
        uint8_t work[ZSLProcessWorkBytes] = {};
        // The calls alternate with the same frame count, so a selection shared between handles
        // would mix the two bursts. The still frame is the first in one burst and the last in the
        // other, which makes the right answers differ.
        answerA = pProcess(m_handle, ZSLFrameSelectXmlPath, &a[i].image, &a[i].gyro, &a[i].ois, 3, work);
        answerB = pProcess(pSecond, ZSLFrameSelectXmlPath, &b[i].image, &b[i].gyro, &b[i].ois, 3, work);
    }
    EXPECT_EQ(answerA, a[0].image.frameNo);
    EXPECT_EQ(answerB, b[2].image.frameNo);
    EXPECT_EQ(Entry<FindsharpframeDeinitFunc>(ZSLFindsharpframeDeinitName)(&pSecond), 1);
}

TEST_F(ReferenceScoringTest, HandleThatNamesNoInstanceScoresTheCandidateAlone)
{
    std::vector<CandidateFrame> burst    = test::MakeBurst(2, test::SteadyPan(0, 0, 0), {100, 10});
    FindsharpframeProcessFunc   pProcess = Entry<FindsharpframeProcessFunc>(ZSLFindsharpframeProcessName);
    ASSERT_NE(pProcess, nullptr);
    // The address of a local variable is not null but was never handed out by the library, so it
    // counts as no instance, just as null does.
    int   foreign   = 0;
    void* handles[] = {nullptr, &foreign};
    for (void* handle : handles)
    {
        uint8_t work[ZSLProcessWorkBytes] = {};
        // With no selection to compare against, the candidate is its own best, even with its low
        // focus of 10.
        EXPECT_EQ(pProcess(handle, ZSLFrameSelectXmlPath, &burst[1].image, &burst[1].gyro, &burst[1].ois, 2, work),
                  burst[1].image.frameNo);
        // Without an image there is no candidate to name, and the answer is 0 even on a valid
        // handle.
        EXPECT_EQ(pProcess(m_handle, ZSLFrameSelectXmlPath, nullptr, nullptr, nullptr, 2, work), 0);
    }
}

TEST_F(ReferenceScoringTest, DeinitFreesTheInstanceOnce)
{
    FindsharpframeDeinitFunc pDeinit = Entry<FindsharpframeDeinitFunc>(ZSLFindsharpframeDeinitName);
    ASSERT_NE(pDeinit, nullptr);
    // Deinit clears the variable it is given, so a copy is needed to try the freed handle again.
    void* pFreed = m_handle;
    EXPECT_EQ(pDeinit(&m_handle), 1);
    EXPECT_EQ(m_handle, nullptr);
    // The freed handle, a null handle, a null pointer and a pointer the library never made all fail.
    int   foreign  = 0;
    void* pForeign = &foreign;
    void* pNull    = nullptr;
    EXPECT_EQ(pDeinit(&pFreed), 0);
    EXPECT_NE(pFreed, nullptr) << "a refused handle is left as it was";
    EXPECT_EQ(pDeinit(&pNull), 0);
    EXPECT_EQ(pDeinit(nullptr), 0);
    EXPECT_EQ(pDeinit(&pForeign), 0);
}

/// Defined dynamic symbols of a shared object, as nm lists them.
std::set<std::string> DefinedSymbols(const char* pLibrary)
{
    std::set<std::string> symbols;
    std::string           command = std::string("nm -D --defined-only '") + pLibrary + "'";
    FILE*                 pPipe   = popen(command.c_str(), "r");
    // An empty set also comes back if nm prints nothing, so the comparison with the expected names
    // then fails instead of passing unnoticed.
    if (pPipe == nullptr)
    {
        return symbols;
    }
    char line[1024];
    while (fgets(line, sizeof(line), pPipe) != nullptr)
    {
        char name[1024];
        // nm prints address, type and name, as in "0000000000001130 T name". The first two are
        // skipped without being counted, so sscanf returns 1 when a name was found; 1023
        // characters and the terminator just fill the buffer.
        if (sscanf(line, "%*s %*s %1023s", name) == 1)
        {
            symbols.insert(name);
        }
    }
    pclose(pPipe);
    return symbols;
}

// The sets have to be equal, so an extra exported symbol fails the test just as a missing one
// does. Only the file on disk is examined, so no fixture or instance is needed.
TEST(ReferenceLibrarySymbols, ExportsExactlyTheFiveEntryPoints)
{
    std::set<std::string> expected = {ZSLFindsharpframeInitName, ZSLFindsharpframeProcessName,
                                      ZSLFindsharpframeProcessWithEyeOpenName, ZSLFindsharpframeProcessSencondName,
                                      ZSLFindsharpframeDeinitName};
    EXPECT_EQ(DefinedSymbols(TBM_FRAMESEL_LIBRARY), expected);
}

} // namespace
#else
// Compiled when TBM_FRAMESEL_TESTS is 0 or undefined, so that such a build reports a skipped test
// instead of silently leaving these tests out.
TEST(FrameselWiring, LibraryPathsAreDefined)
{
    GTEST_SKIP() << "the frame-selection libraries are not part of this build: link unit_tests with "
                    "framesel_test_libraries (see framesel/CMakeLists.txt)";
}
#endif
