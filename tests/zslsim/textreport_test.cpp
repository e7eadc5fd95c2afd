// The readable report: the frame table, a selection's walk with its reasons and the library's log
// lines, the selected frames in order, failed expectations as a diff, the ledgers and the verdict.
#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "report/report.h"
#include "zslsim/sampleruns.h"

namespace
{
using zslsim::RunResult;
using zslsim::StepKind;
using zslsim::StepResult;
using zslsim::test::SensorNsOf;

// Renders the whole report into memory and splits it at newlines, so the tests work on what a
// reader sees rather than on internals. getline yields no extra empty entry for a final newline,
// so lines.back() is the last line the report printed.
std::vector<std::string> LinesOf(const RunResult& run)
{
    std::ostringstream out;
    zslsim::WriteTextReport(run, out);
    std::vector<std::string> lines;
    std::istringstream       in(out.str());
    for (std::string line; std::getline(in, line);)
    {
        lines.push_back(line);
    }
    return lines;
}

/// Index of the first line at or after `from` that contains every one of `parts` in that order; -1 when none.
int FindLine(const std::vector<std::string>& lines, const std::vector<std::string>& parts, int from = 0)
{
    // A negative start is the result of an inner FindLine that found nothing. Passing it on as -1
    // lets calls be nested: a missing heading fails the outer search instead of restarting it from
    // the top.
    if (from < 0)
    {
        return -1;
    }
    for (int i = from; i < static_cast<int>(lines.size()); ++i)
    {
        // The search position moves past each match, so the parts must appear one after another
        // without overlapping. They are plain substrings: "3" also matches inside "13", which is
        // why callers add further parts such as a timestamp to pin the line.
        size_t at    = 0;
        bool   found = true;
        for (const std::string& part : parts)
        {
            at = lines[i].find(part, at);
            if (at == std::string::npos)
            {
                found = false;
                break;
            }
            at += part.size();
        }
        if (found)
        {
            return i;
        }
    }
    // Also reached when the list is empty or `from` lies past its end, so neither case needs a
    // check by the caller.
    return -1;
}

// Puts the newlines back that LinesOf removed. It is streamed into assertions, so a failure shows
// the complete report.
std::string Joined(const std::vector<std::string>& lines)
{
    std::string text;
    for (const std::string& line : lines)
    {
        text += line + "\n";
    }
    return text;
}

TEST(TextReport, SelectionShowsWalkOrderDiffAndVerdict)
{
    RunResult run = zslsim::test::SampleSelectRun();
    // The sample run by itself has no failed expectation, so this one entry has to produce both
    // the diff line and the count of 1 in the verdict checked at the end.
    run.steps[0].mismatches.push_back(zslsim::test::SampleMismatch());
    const std::vector<std::string> lines = LinesOf(run);
    ASSERT_FALSE(lines.empty());
    EXPECT_NE(lines[0].find("handheld snapshot"), std::string::npos);

    // The frame without metadata says so in its row of the table.
    EXPECT_GE(FindLine(lines, {"3", "consumer", std::to_string(SensorNsOf(3)), "no metadata"}), 0) << Joined(lines);

    // Why the selection ended as it did, with the counts the library parsed.
    EXPECT_GE(FindLine(lines, {"asked for: 3 ZSL, 0 non-ZSL frames"}), 0) << Joined(lines);
    EXPECT_GE(FindLine(lines, {"why: 3 frames selected (3 asked for)"}), 0) << Joined(lines);

    // Every examined frame in walk order with its walk and its reason.
    int at = 0;
    // `at` carries over from one reason to the next, so each search starts where the last one
    // matched. A walk line printed earlier than its predecessor is therefore not found, which is
    // how the order gets tested.
    for (const zslsim::WalkReason& reason : run.steps[0].reasons)
    {
        at = FindLine(lines, {std::to_string(reason.seq) + ": consumer", reason.reason}, at);
        ASSERT_GE(at, 0) << "walk line of frame " << reason.seq << "\n" << Joined(lines);
    }

    // The selected frames in final order, each with its position and sensor timestamp.
    const char* positions[] = {"1st", "2nd", "3rd"};
    // Starts again from the top because the selected frames are a separate search from the walk
    // lines. The labels cover three positions, so a sample with a longer final list needs more of
    // them.
    at                      = 0;
    for (size_t i = 0; i < run.steps[0].zslFinalList.size(); ++i)
    {
        const uint32_t seq = run.steps[0].zslFinalList[i];
        at                 = FindLine(lines, {positions[i], std::to_string(seq), std::to_string(SensorNsOf(seq))}, at);
        ASSERT_GE(at, 0) << positions[i] << "\n" << Joined(lines);
    }
    EXPECT_GE(FindLine(lines, {"selectedFrameNumber 7", "selectedSensorTimestamp " + std::to_string(SensorNsOf(7))}),
              0);
    // Key 5 comes last although it is the smallest, so a report that sorted the entries by key
    // would fail here.
    EXPECT_GE(FindLine(lines, {"key 8", "key 12", "key 13", "key 5"}), 0) << "DUV in the order published";

    // Both lists stand whole on one line, so the differing third element, 6 against 5, can be read
    // without the rest of the report.
    EXPECT_GE(FindLine(lines, {"zslFinalList: expected [7, 8, 6], got [7, 8, 5]"}), 0) << Joined(lines);
    EXPECT_EQ(lines.back(), "expectations: 1 failed");
}

TEST(TextReport, FitsA100ColumnTerminal)
{
    RunResult   run = zslsim::test::SampleSelectRun(40);
    std::string longReason;
    for (int word = 0; word < 40; ++word)
    {
        // The words 0 to 9 take 6 characters each with their space and 10 to 39 take 7, so with
        // "end" the reason is 60 + 210 + 3 = 273 characters and cannot fit on one line of 100.
        longReason += "word" + std::to_string(word) + " ";
    }
    longReason += "end";
    run.steps[0].reasons[0].reason = longReason;
    run.steps[0].outcome           = longReason;
    // One run of 300 characters without a space: breaking at spaces alone cannot bring it under
    // the limit.
    run.steps[0].summary           = std::string(300, 's');
    // Thirty entries at six characters for "key 12" alone come to 180, so this list has to be kept
    // within the width as well.
    run.steps[0].duv.assign(30, zslsim::DuvEntry{12, 960});
    const std::vector<std::string> lines = LinesOf(run);
    std::string                    text;
    for (const std::string& line : lines)
    {
        EXPECT_LE(line.size(), 100u) << line;
        // Lines are joined with a space instead of a newline, so a word at a line break is
        // surrounded by spaces just like one in the middle of a line.
        text += line + " ";
    }
    // A long reason is broken over lines, never cut: every word of it is there, twice (walk and why).
    for (int word = 0; word < 40; ++word)
    {
        // The spaces on both sides keep " word1 " from matching word10 to word19.
        const std::string needle = " word" + std::to_string(word) + " ";
        const size_t      first  = text.find(needle);
        ASSERT_NE(first, std::string::npos) << needle << "\n" << Joined(lines);
        // Searching from just behind the first hit demands a second, separate occurrence. The same
        // text was set as walk reason and as outcome, and losing a word in either place fails.
        EXPECT_NE(text.find(needle, first + 1), std::string::npos) << needle << "\n" << Joined(lines);
    }
}

TEST(TextReport, RenderedFramesShowTheirSharpnessInTheFrameTable)
{
    RunResult                      run     = zslsim::test::SampleSelectRun();
    // Rendered before any sharpness is set, as the counterpart to the second report below.
    const std::vector<std::string> plain   = LinesOf(run);
    const int                      plainAt = FindLine(plain, {"seq", "motion mrad"});
    ASSERT_GE(plainAt, 0) << Joined(plain);
    EXPECT_EQ(plain[plainAt].find("sharpness"), std::string::npos) << "a run that renders nothing has no column";

    for (size_t i = 0; i < run.frames.size(); ++i)
    {
        // Steps of 0.0125 give 0.5000, 0.5125, 0.5250 and so on: different for each frame and
        // exact at four decimals, so a value printed in another frame's row is noticed.
        run.frames[i].sharpness = 0.5 + 0.0125 * static_cast<double>(i);
    }
    const std::vector<std::string> lines    = LinesOf(run);
    const int                      headerAt = FindLine(lines, {"seq", "motion mrad", "sharpness"});
    ASSERT_GE(headerAt, 0) << Joined(lines);
    // Each row ends with its own frame's sharpness, the one without metadata too.
    for (size_t i = 0; i < run.frames.size(); ++i)
    {
        const zslsim::FrameRow& frame = run.frames[i];
        char                    cell[32];
        std::snprintf(cell, sizeof(cell), "%.4f", *frame.sharpness);
        const int at =
            FindLine(lines, {std::to_string(frame.seq), std::to_string(frame.sensorTimestampNs), cell}, headerAt + 1);
        // The search starts at the first row each time, yet its first hit must be row i. That
        // requires one line per frame, in the order of run.frames, directly under the header.
        EXPECT_EQ(at, headerAt + 1 + static_cast<int>(i)) << cell << "\n" << Joined(lines);
        EXPECT_LE(lines[headerAt + 1 + i].size(), 100u);
        // Equal length means the last column ends at the same place in header and rows, so a row
        // without metadata must still be padded.
        EXPECT_EQ(lines[headerAt + 1 + i].size(), lines[headerAt].size()) << "the column lines up";
    }
}

TEST(TextReport, DumpFilesAreListedUnderTheirStepByDirectory)
{
    RunResult         run = zslsim::test::SampleSelectRun();
    // The directory is 75 characters and the first file name 71, so a full path of 147 would break
    // the 100 column limit. Split up, the directory line takes 83 and the file line with its size
    // 91.
    const std::string dir = "/data/vendor/camera/zsl_inputimage_time_2026_12_26_01_34_23_912208_select-3";
    const std::string raw = "zsl_inputimage_timestamp_1798227248116926670_6_-3_256x192_reference.raw";
    const std::string txt = "zsl_inputimage_timestamp_1798227248116926670_6_-3_256x192_reference.txt";
    const std::string one = "zsl_inputimage_timestamp_5_2026_12_26_01_34_23_998637_256x192.raw";
    // Two files share a directory and the third lies elsewhere, so grouping and the start of a new
    // group are both exercised.
    run.steps[0].dumps    = {{dir + "/" + raw, 73728}, {dir + "/" + txt, 2364}, {"/data/vendor/camera/" + one, 73728}};
    run.deviceTree        = "/tmp/zslsim-device-abc";

    const std::vector<std::string> lines = LinesOf(run);
    // The inner search finds the heading of the step first, so the list must come after it. The 3
    // counts files, not directories.
    const int at = FindLine(lines, {"dump files written (3), device paths:"}, FindLine(lines, {"step 1: select"}));
    ASSERT_GT(at, 0) << Joined(lines);
    // From here the lines are compared whole and by position: the shared directory appears once,
    // followed by its two files, then the next directory.
    EXPECT_EQ(lines[at + 1], "    in " + dir + "/");
    EXPECT_EQ(lines[at + 2], "      " + raw + " (73728 bytes)");
    EXPECT_EQ(lines[at + 3], "      " + txt + " (2364 bytes)");
    EXPECT_EQ(lines[at + 4], "    in /data/vendor/camera/");
    EXPECT_EQ(lines[at + 5], "      " + one + " (73728 bytes)");
    const int tree = FindLine(lines, {"device tree"}, at);
    ASSERT_GT(tree, at) << Joined(lines);
    EXPECT_EQ(lines[tree + 1], "  /tmp/zslsim-device-abc");
    EXPECT_NE(lines[tree + 2].find("removed after the run"), std::string::npos);
    for (const std::string& line : lines)
    {
        EXPECT_LE(line.size(), 100u) << line;
    }

    // Only this flag changes, so the wording about the tree being kept or removed must depend on
    // it.
    run.deviceTreeKept = true;
    EXPECT_GE(FindLine(LinesOf(run), {"kept after the run"}), 0);
    // With no dumps and an empty tree path, both sections must vanish along with their headings.
    run.steps[0].dumps.clear();
    run.deviceTree.clear();
    const std::vector<std::string> plain = LinesOf(run);
    EXPECT_LT(FindLine(plain, {"dump files"}), 0);
    EXPECT_LT(FindLine(plain, {"device tree"}), 0);
}

struct LedgerCase
{
    const char*     name;
    zslsim::Ledgers ledgers;
    const char*     countsLine;
    bool            showsHostReport;
};

// GoogleTest finds this by argument-dependent lookup and uses it to print the parameter. Without
// it the struct would be shown as raw bytes.
void PrintTo(const LedgerCase& ledgerCase, std::ostream* out)
{
    *out << ledgerCase.name;
}

class TextReportLedgers : public testing::TestWithParam<LedgerCase>
{
};

TEST_P(TextReportLedgers, PrintsEveryCountAndTheHostReportWhenNotClean)
{
    RunResult run                        = zslsim::test::SampleSelectRun();
    run.ledgers                          = GetParam().ledgers;
    const std::vector<std::string> lines = LinesOf(run);
    EXPECT_GE(FindLine(lines, {GetParam().countsLine}), 0) << Joined(lines);
    // Compares presence with the expected flag, so the clean case also proves absence: its ledgers
    // carry the same report text, which must stay unprinted.
    EXPECT_EQ(FindLine(lines, {"handle 0x10 released twice"}) >= 0, GetParam().showsHostReport) << Joined(lines);
    // Holds for the dirty case too: ledger counts are reported but do not count as failed
    // expectations.
    EXPECT_EQ(lines.back(), "expectations: all held");
}

// All four counts share one type, so swapped arguments would compile. The dirty case uses 1, 2, 3
// and 4 so that a mix-up shows in the printed line.
zslsim::Ledgers LedgersOf(uint64_t handles, uint64_t mappings, uint64_t sensors, uint64_t violations)
{
    zslsim::Ledgers ledgers;
    ledgers.handles    = handles;
    ledgers.mappings   = mappings;
    ledgers.sensors    = sensors;
    ledgers.violations = violations;
    ledgers.report     = "handle 0x10 released twice\n";
    return ledgers;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TextReportLedgers,
    testing::Values(LedgerCase{"Clean", LedgersOf(0, 0, 0, 0),
                               "ledgers: handles 0, mappings 0, sensor connections 0, contract violations 0", false},
                    LedgerCase{"Dirty", LedgersOf(1, 2, 3, 4),
                               "ledgers: handles 1, mappings 2, sensor connections 3, contract violations 4", true}),
    [](const testing::TestParamInfo<LedgerCase>& caseInfo) { return caseInfo.param.name; });

// Each step fills the fields its kind reports. Indexes count from 0 and the headings from 1, so
// index 1 is looked up as "step 2".
TEST(TextReport, OtherStepsShowTheirOutcome)
{
    RunResult  run = zslsim::test::SampleSelectRun();
    StepResult find;
    find.kind        = StepKind::Find;
    find.index       = 1;
    find.result      = 0;
    find.sequenceIds = {5, 6};
    StepResult af;
    af.kind   = StepKind::AfStatus;
    af.index  = 2;
    af.status = 3;
    StepResult offsets;
    offsets.kind         = StepKind::ZslOffsets;
    offsets.index        = 3;
    offsets.zslFinalList = {4, 5};
    StepResult jitter;
    jitter.kind   = StepKind::Jitter;
    jitter.index  = 4;
    jitter.jitter = {{8, 0.75f}, {6, 0.5f}};
    StepResult advance;
    advance.kind            = StepKind::Advance;
    advance.index           = 5;
    advance.framesCompleted = 2;
    advance.framesStreamed  = 4;
    run.steps.insert(run.steps.end(), {find, af, offsets, jitter, advance});

    const std::vector<std::string> lines  = LinesOf(run);
    const int                      findAt = FindLine(lines, {"step 2: find"});
    // Must lie below the heading. If the heading is missing, findAt is -1, the search returns -1
    // as well, and -1 >= 0 still fails.
    EXPECT_GE(FindLine(lines, {"result 0", "[5, 6]"}, findAt), findAt + 1) << Joined(lines);
    EXPECT_GT(FindLine(lines, {"status 3"}, FindLine(lines, {"step 3: afStatus"})), 0);
    EXPECT_GT(FindLine(lines, {"zslFinalList [4, 5]"}, FindLine(lines, {"step 4: zslOffsets"})), 0);
    // 0.75 and 0.5 are exact as floats, so four decimals print without rounding, and the pairs
    // must keep the order they were given in.
    EXPECT_GT(FindLine(lines, {"8 (0.7500)", "6 (0.5000)"}, FindLine(lines, {"step 5: jitter"})), 0);
    EXPECT_GT(FindLine(lines, {"completed 2", "streamed 4"}, FindLine(lines, {"step 6: advance"})), 0);
}

} // namespace
