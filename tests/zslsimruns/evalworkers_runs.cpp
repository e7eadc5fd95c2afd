// The evaluation's worker processes: a capture's outcome crosses the pipe to the last bit, a worker
// that dies fails only the capture it was running (a new worker runs the rest), every worker is
// waited for, and the progress counts the captures whichever worker ran them.
#include <gtest/gtest.h>

#include <ostream>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <string>
#include <vector>

#include "eval/captureoutcome.h"
#include "eval/eval.h"

namespace
{
using zslsim::CaptureGrade;
using zslsim::CaptureOutcome;
using zslsim::GradedRule;

constexpr size_t kLibrary = static_cast<size_t>(GradedRule::Library);
constexpr size_t kNewest  = static_cast<size_t>(GradedRule::Newest);
constexpr size_t kRandom  = static_cast<size_t>(GradedRule::Random);

void ExpectSameGrade(const CaptureGrade& got, const CaptureGrade& want)
{
    EXPECT_EQ(got.capture, want.capture);
    EXPECT_EQ(got.seed, want.seed);
    // Bit for bit: the figures are compared, never re-derived, on the other side of the pipe.
    EXPECT_EQ(got.best, want.best);
    EXPECT_EQ(got.bestSeq, want.bestSeq);
    EXPECT_EQ(got.pick, want.pick);
    EXPECT_EQ(got.pickSeq, want.pickSeq);
}

TEST(EvalOutcomeRecords, ComeBackExactlyWhateverPiecesTheBytesArriveIn)
{
    CaptureOutcome graded;
    graded.graded                 = true;
    graded.grade.capture          = 41;
    graded.grade.seed             = 4000000000u;
    graded.grade.best             = 0.1 + 0.2; // not a short decimal
    graded.grade.bestSeq          = 17;
    graded.grade.pick[kLibrary]   = std::nextafter(graded.grade.best, 0.0);
    graded.grade.pickSeq          = {16, 15, 3};
    graded.grade.pick[kNewest]    = 1e-6;
    graded.grade.pickSeq[kNewest] = 15;
    // No random pick: its absence must survive, not turn into a 0.
    CaptureOutcome failed;
    failed.fault = "ledgers not clean: 1 handle left\nmapping 0x10 left";

    const std::string                                bytes = OutcomeRecord(7, graded) + OutcomeRecord(8, failed);
    zslsim::OutcomeReader                            reader;
    std::vector<std::pair<uint64_t, CaptureOutcome>> read;
    for (char byte : bytes)
    {
        reader.Feed(&byte, 1);
        uint64_t       task = 0;
        CaptureOutcome outcome;
        while (reader.Next(task, outcome))
        {
            read.emplace_back(task, outcome);
        }
    }
    EXPECT_FALSE(reader.Broken());
    EXPECT_FALSE(reader.Partial());
    ASSERT_EQ(read.size(), 2u);
    EXPECT_EQ(read[0].first, 7u);
    EXPECT_TRUE(read[0].second.graded);
    ExpectSameGrade(read[0].second.grade, graded.grade);
    EXPECT_FALSE(read[0].second.grade.pick[kRandom].has_value());
    EXPECT_EQ(read[1].first, 8u);
    EXPECT_FALSE(read[1].second.graded);
    EXPECT_EQ(read[1].second.fault, failed.fault);
}

TEST(EvalOutcomeRecords, ARecordNoWriterMakesIsRefused)
{
    const std::string record = OutcomeRecord(3, CaptureOutcome());
    // A body one byte short of its length prefix's claim, then more: the fields no longer fit.
    std::string shifted = record;
    shifted[0]          = static_cast<char>(shifted[0] + 1);
    shifted += '\x01';
    zslsim::OutcomeReader reader;
    reader.Feed(shifted.data(), shifted.size());
    uint64_t       task = 0;
    CaptureOutcome outcome;
    EXPECT_FALSE(reader.Next(task, outcome));
    EXPECT_TRUE(reader.Broken());

    const char            huge[4] = {'\xff', '\xff', '\xff', '\x7f'};
    zslsim::OutcomeReader tooLong;
    tooLong.Feed(huge, sizeof(huge));
    EXPECT_FALSE(tooLong.Next(task, outcome));
    EXPECT_TRUE(tooLong.Broken());
}

/// How a worker ends in the middle of one capture.
struct DeathCase
{
    const char* name;
    uint32_t    jobs;
    uint32_t    dies;  ///< the capture whose worker ends before it is run
    void (*end)();     ///< what ends it
    const char* fault; ///< what the capture's line says
};

/// ctest and gtest show the case by its name rather than as raw bytes.
void PrintTo(const DeathCase& testCase, std::ostream* pOut)
{
    *pOut << testCase.name;
}

const DeathCase kDeaths[] = {
    {"KilledOnItsFirstCapture", 1, 0, [] { raise(SIGKILL); }, "its worker process was killed by signal 9"},
    {"KilledInTheMiddle", 2, 2, [] { raise(SIGKILL); }, "its worker process was killed by signal 9"},
    {"ExitsOnItsLastCapture", 2, 4, [] { _exit(5); }, "its worker process exited with status 5"},
};

class EvalWorkerDeath : public testing::TestWithParam<DeathCase>
{
};

TEST_P(EvalWorkerDeath, FailsOnlyTheCaptureItWasRunning)
{
    const DeathCase&    death = GetParam();
    zslsim::EvalOptions options;
    options.captures                                 = 5;
    options.seed                                     = 2;
    options.conditions                               = {"walking"};
    options.progress                                 = false;
    uint32_t                                failed   = 0;
    const std::vector<zslsim::CaptureGrade> expected = zslsim::GradeCaptures(options, failed);
    ASSERT_EQ(failed, 0u);
    ASSERT_EQ(expected.size(), 5u);

    options.jobs          = death.jobs;
    options.beforeCapture = [&death](const std::string&, uint32_t index)
    {
        if (index == death.dies)
        {
            death.end();
        }
    };
    testing::internal::CaptureStderr();
    const std::vector<zslsim::CaptureGrade> grades = zslsim::GradeCaptures(options, failed);
    const std::string                       lines  = testing::internal::GetCapturedStderr();
    EXPECT_EQ(failed, 1u);
    EXPECT_NE(lines.find("eval: walking capture " + std::to_string(death.dies) + " (seed 2) failed: " + death.fault),
              std::string::npos)
        << lines;
    // The others ran, the ones after the death in a new worker, and grade as in this process.
    ASSERT_EQ(grades.size(), 4u);
    size_t at = 0;
    for (const zslsim::CaptureGrade& want : expected)
    {
        if (want.capture == death.dies)
        {
            continue;
        }
        SCOPED_TRACE("capture " + std::to_string(want.capture));
        EXPECT_EQ(grades[at].condition, "walking");
        ExpectSameGrade(grades[at], want);
        ++at;
    }
    errno = 0;
    EXPECT_EQ(waitpid(-1, nullptr, WNOHANG), -1);
    EXPECT_EQ(errno, ECHILD);
}

INSTANTIATE_TEST_SUITE_P(Ends, EvalWorkerDeath, testing::ValuesIn(kDeaths),
                         [](const testing::TestParamInfo<DeathCase>& param) { return std::string(param.param.name); });

TEST(EvalWorkers, AFailedCaptureIsListedInCaptureOrderAndTheProgressCountsEveryCapture)
{
    zslsim::EvalOptions options;
    options.captures        = 10;
    options.conditions      = {"fps-30"};
    options.scoring         = "/nonexistent/libscoring.so"; // every capture fails to set up, quickly
    options.progressInPlace = false;
    options.jobs            = 3;
    uint32_t failed         = 0;
    testing::internal::CaptureStderr();
    const std::vector<zslsim::CaptureGrade> grades = zslsim::GradeCaptures(options, failed);
    const std::string                       lines  = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(grades.empty());
    EXPECT_EQ(failed, 10u);
    // A line per tenth as the outcomes arrive, then the failures in capture order, then the total.
    size_t from = 0;
    for (int done = 0; done < 10; ++done)
    {
        const std::string line = "eval: " + std::to_string(done) + "/10\n";
        from                   = lines.find(line, from);
        ASSERT_NE(from, std::string::npos) << line << lines;
    }
    for (int index = 0; index < 10; ++index)
    {
        const std::string line = "eval: fps-30 capture " + std::to_string(index) + " (seed 1) failed: not set up";
        from                   = lines.find(line, from);
        ASSERT_NE(from, std::string::npos) << line << lines;
    }
    EXPECT_NE(lines.find("eval: 10/10 in ", from), std::string::npos) << lines;
    errno = 0;
    EXPECT_EQ(waitpid(-1, nullptr, WNOHANG), -1);
    EXPECT_EQ(errno, ECHILD);
}

} // namespace
