// The live log: the values it understands, the threadtime line it prints for a statement, and whole
// lines when several threads log at once.
#define CHX_LOG_FILE "chitbmholder"

#include <gtest/gtest.h>

#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "common/chxlog.h"
#include "hostplatform/control/logcapture.h"
#include "hostplatformfixture.h"
#include "support/casename.h"

namespace test
{
namespace
{
using LiveLogTest = HostPlatformTest;

// One bit per log group, so a mask tells which groups a level prints. kAll sets all 32 bits,
// including those without a group.
constexpr UINT32 kAll   = 0xFFFFFFFFu;
constexpr UINT32 kTbm   = 1u << ChxLogGroupTBM;
constexpr UINT32 kUtils = 1u << ChxLogGroupUtils;
constexpr UINT32 kF2Req = 1u << ChxLogGroupF2Req;

/// Printed groups by level index: error, warn, config, (3), info, (5), verbose, full.
using Groups = std::array<UINT32, ChxLogLevelCount>;

// Built-in arrays do not compare by value, while std::array does and lets gtest print both sides.
// The copy takes its length from the source, so levels.groups must not be longer than
// ChxLogLevelCount.
Groups GroupsOf(const host::LiveLogLevels& levels)
{
    Groups groups{};
    std::copy(std::begin(levels.groups), std::end(levels.groups), groups.begin());
    return groups;
}

// One row feeds both grammar tests: the parser alone, and the setting with its effect on the
// global log switches.
struct GrammarCase
{
    std::string label;
    std::string value;
    bool        accepted;
    Groups      groups; ///< all zero when refused
};

// Found by gtest through the argument's namespace; it shows label and value in place of a dump of
// the fields.
void PrintTo(const GrammarCase& grammarCase, std::ostream* out)
{
    *out << grammarCase.label << " \"" << grammarCase.value << "\"";
}

// A single level is a threshold: "info" fills slots 0, 1, 2 and 4. Several levels form an exact
// list: "error,info" fills only 0 and 4. The same rule holds per group: in
// "TBM:error,f2req:warn,tbm:full" TBM occurs twice and gets exactly slots 0 and 7, while F2Req
// occurs once and gets 0 and 1. Slots 3 and 5 stay zero even for "all". Plain and grouped items do
// not mix, and "off" is accepted only alone.
const std::vector<GrammarCase> kGrammarCases = {
    {"off", "off", true, {}},
    {"off in capitals", "OFF", true, {}},
    {"all", "all", true, {kAll, kAll, kAll, 0, kAll, 0, kAll, kAll}},
    {"error threshold", "error", true, {kAll, 0, 0, 0, 0, 0, 0, 0}},
    {"warn threshold", "warn", true, {kAll, kAll, 0, 0, 0, 0, 0, 0}},
    {"config threshold", "config", true, {kAll, kAll, kAll, 0, 0, 0, 0, 0}},
    {"info threshold", "info", true, {kAll, kAll, kAll, 0, kAll, 0, 0, 0}},
    {"verbose threshold", "verbose", true, {kAll, kAll, kAll, 0, kAll, 0, kAll, 0}},
    {"full threshold", "full", true, {kAll, kAll, kAll, 0, kAll, 0, kAll, kAll}},
    {"names ignore case", "Info", true, {kAll, kAll, kAll, 0, kAll, 0, 0, 0}},
    {"exact list", "error,warn", true, {kAll, kAll, 0, 0, 0, 0, 0, 0}},
    {"exact list with gaps", "error,info", true, {kAll, 0, 0, 0, kAll, 0, 0, 0}},
    {"exact list of the quiet levels", "full,verbose", true, {0, 0, 0, 0, 0, 0, kAll, kAll}},
    {"threshold per group", "TBM:info,UTILS:error", true, {kTbm | kUtils, kTbm, kTbm, 0, kTbm, 0, 0, 0}},
    {"exact list for one group", "TBM:error,f2req:warn,tbm:full", true, {kTbm | kF2Req, kF2Req, 0, 0, 0, 0, 0, kTbm}},
    {"every level of one group", "utils:all", true, {kUtils, kUtils, kUtils, 0, kUtils, 0, kUtils, kUtils}},
    {"empty", "", false, {}},
    {"unknown level", "loud", false, {}},
    {"debug is no level name", "debug", false, {}},
    {"empty item", "error,,warn", false, {}},
    {"trailing comma", "error,", false, {}},
    {"leading comma", ",error", false, {}},
    {"group without level", "TBM:", false, {}},
    {"level without group", ":info", false, {}},
    {"unknown group", "CAM:info", false, {}},
    {"plain then grouped", "info,TBM:error", false, {}},
    {"grouped then plain", "TBM:info,error", false, {}},
    {"off in a list", "off,error", false, {}},
    {"off for a group", "TBM:off", false, {}},
    {"space in the value", "error, warn", false, {}},
    {"unknown level after a known one", "error,loud", false, {}},
};

// Joins the platform fixture with the table, so each TEST_P below runs once per row.
class LiveLogGrammarTest : public LiveLogTest, public testing::WithParamInterface<GrammarCase>
{
};

TEST_P(LiveLogGrammarTest, ValueGivesItsLevelsAndGroups)
{
    host::LiveLogLevels levels;
    levels.groups[0] = 0x5A5A5A5Au; // a refused value must not leave anything behind
    EXPECT_EQ(GetParam().accepted, host::ParseLiveLog(GetParam().value, levels));
    // Matters for accepted values too: "off" and "full,verbose" expect zero in slot 0, so the
    // parser has to overwrite the preset mask and not add to it.
    EXPECT_EQ(GetParam().groups, GroupsOf(levels));
}

TEST_P(LiveLogGrammarTest, SettingEnablesThoseLevelsOnTopOfTheDefaults)
{
    // Copied before the setting is made, since SetLiveLog changes g_enableChxLogs, the global
    // switches that the log statements go by.
    std::array<UINT32, ChxLogLevelCount> defaults{};
    std::copy(std::begin(g_enableChxLogs), std::end(g_enableChxLogs), defaults.begin());
    // The capture encloses only the SetLiveLog call, so the text checked below is that call's own
    // output.
    testing::internal::CaptureStderr();
    bool        accepted = host::SetLiveLog(GetParam().value);
    std::string printed  = testing::internal::GetCapturedStderr();

    EXPECT_EQ(GetParam().accepted, accepted);
    // A refused row carries zero masks, so after a refused value the live log has to be empty.
    EXPECT_EQ(GetParam().groups, GroupsOf(host::CurrentLiveLog()));
    for (UINT32 level = 0; level < ChxLogLevelCount; level++)
    {
        // The live log can only add bits. With "off" the switches equal the defaults, and a group
        // that was on by default stays on, which the log capture depends on.
        EXPECT_EQ(defaults[level] | GetParam().groups[level], g_enableChxLogs[level]) << "level " << level;
    }
    if (accepted)
    {
        EXPECT_TRUE(printed.empty()) << printed;
        // An accepted value is silent. What follows concerns the refusal message alone.
        return;
    }
    // One line naming the value and what would have been understood.
    EXPECT_EQ(1, std::count(printed.begin(), printed.end(), '\n')) << printed;
    EXPECT_NE(printed.find("\"" + GetParam().value + "\""), std::string::npos) << printed;
    // The message must offer each accepted word, the grouped form and the group names. "F2Req" is
    // looked for in this exact spelling, although the parser also takes "f2req".
    for (const char* form :
         {"off", "all", "error", "warn", "config", "info", "verbose", "full", "GROUP:LEVEL", "TBM", "UTILS", "F2Req"})
    {
        EXPECT_NE(printed.find(form), std::string::npos) << form << " missing from: " << printed;
    }
}

// gtest allows only letters, digits and underscores in a test name, so the labels, which contain
// spaces, pass through CaseName. Two labels must not end up as the same name.
INSTANTIATE_TEST_SUITE_P(Values, LiveLogGrammarTest, testing::ValuesIn(kGrammarCases),
                         [](const testing::TestParamInfo<GrammarCase>& caseInfo)
                         { return test::CaseName(caseInfo.param.label); });

TEST_F(LiveLogTest, ResetGoesBackToTheEnvironment)
{
    // Works out the expected masks on its own with the same parser. An unset and an empty variable
    // both count as "off". The parser's answer is not checked, because a refused value leaves zero
    // masks, which is the right expectation as well.
    const char*         pValue = getenv("TBMHOLDER_LOG");
    host::LiveLogLevels fromEnvironment;
    host::ParseLiveLog((pValue != nullptr && pValue[0] != '\0') ? pValue : "off", fromEnvironment);
    ASSERT_TRUE(host::SetLiveLog("TBM:full"));
    // Precondition: if the environment already gave the masks of "TBM:full", the comparison after
    // the reset would prove nothing.
    ASSERT_NE(GroupsOf(fromEnvironment), GroupsOf(host::CurrentLiveLog()));
    host::ResetPlatform();
    EXPECT_EQ(GroupsOf(fromEnvironment), GroupsOf(host::CurrentLiveLog()));
}

/// Runs this test binary again with TBMHOLDER_LOG set to `value` and only `filter`, which names one
/// test; its stderr, and whether that one test ran and passed.
std::string RunChild(const std::string& value, const std::string& filter, bool& passed)
{
    // readlink writes no terminating zero. The zero-filled buffer and the one byte held back
    // supply it.
    char    self[4096] = {};
    ssize_t length     = readlink("/proc/self/exe", self, sizeof(self) - 1);
    // EXPECT and not ASSERT, because gtest's fatal assertions can only return from functions
    // without a return value.
    EXPECT_GT(length, 0);
    // A shard's variables would make the child run only its shard of `filter`, often nothing; its
    // summary on stdout shows that the test ran.
    std::string summaryPath = testing::TempDir() + "livelog-child-" + std::to_string(getpid()) + ".out";
    // The order of the redirections matters: 2>&1 first sends stderr into the pipe, and only then
    // does stdout move to the summary file. The other way round both would land in the file and
    // the caller would read nothing. Value, filter and paths stand in single quotes, so they must
    // not contain one. TBM_TEST_EMULATOR goes in unquoted, so the shell splits it into words.
    std::string command     = "env -u GTEST_TOTAL_SHARDS -u GTEST_SHARD_INDEX TBMHOLDER_LOG='" + value + "' " +
                          TBM_TEST_EMULATOR + " '" + self + "' --gtest_filter='" + filter + "' 2>&1 >'" + summaryPath +
                          "'";
    std::string output;
    // Set before popen, so a child that could not be started counts as not passed.
    passed       = false;
    FILE* pChild = popen(command.c_str(), "r");
    if (pChild == nullptr)
    {
        return output;
    }
    char   buffer[4096];
    size_t read = 0;
    // Reads to the end of the pipe before pclose, so a child that prints much cannot block on a
    // full pipe while this side waits for it.
    while ((read = fread(buffer, 1, sizeof(buffer), pChild)) > 0)
    {
        output.append(buffer, read);
    }
    // pclose waits for the child, so the summary file may be read only after this line.
    bool               exitedWell = (pclose(pChild) == 0);
    std::ifstream      summaryFile(summaryPath);
    std::ostringstream summary;
    summary << summaryFile.rdbuf();
    std::remove(summaryPath.c_str());
    // The exit code alone is not enough, since gtest can also succeed when the filter matches no
    // test. The singular "1 test." demands that exactly one ran.
    passed = exitedWell && summary.str().find("[  PASSED  ] 1 test.") != std::string::npos;
    return output;
}

TEST_F(LiveLogTest, EnvironmentIsReadOnceAndEveryResetGoesBackToIt)
{
    // A child process is needed because the variable must be in place when the program starts;
    // changing it here would come too late for a value that is read once.
    bool passed = false;
    // The child resets the platform several times (fixture and test) and sets another value between.
    std::string printed = RunChild("UTILS:verbose", "LiveLogTest.ResetGoesBackToTheEnvironment", passed);
    EXPECT_TRUE(passed) << printed;
    // The value is understood, so none of the child's resets may write to stderr.
    EXPECT_EQ("", printed);

    // Now a value that is refused. The child still passes, because a refused value amounts to
    // "off" on both sides of its comparison.
    printed = RunChild("loud", "LiveLogTest.ResetGoesBackToTheEnvironment", passed);
    EXPECT_TRUE(passed) << printed;
    const std::string report = "TBMHOLDER_LOG \"loud\" not understood";
    size_t            first  = printed.find(report);
    ASSERT_NE(std::string::npos, first) << printed;
    // Searching on from first + 1 finds a second report, if there is one, even though the child
    // resets several times.
    EXPECT_EQ(std::string::npos, printed.find(report, first + 1)) << "reported more than once: " << printed;
    EXPECT_NE(std::string::npos, printed.find("accepted:")) << printed;
}

/// One printed line, taken apart.
struct PrintedLine
{
    std::string dateTime; ///< "MM-DD HH:MM:SS"
    int         pid    = 0;
    int         tid    = 0;
    char        letter = '?';
    std::string tag;
    std::string message;
    // The line as read, for failure messages and for the column check, which the loose " +" in the
    // pattern cannot make.
    std::string whole;
};

/// Every line of `printed`; fails the test for a line that is not in logcat's threadtime layout.
std::vector<PrintedLine> ParseLines(const std::string& printed)
{
    // Captures in order: date and time, pid, tid, priority letter, tag, message. The milliseconds
    // must be three digits but are not captured, since no test can foresee them. Static, so the
    // pattern is compiled once.
    static const std::regex  layout(R"(^(\d\d-\d\d \d\d:\d\d:\d\d)\.\d{3} +(\d+) +(\d+) ([VDIWEF]) (\S+) *: (.*)$)");
    std::vector<PrintedLine> lines;
    std::istringstream       stream(printed);
    std::string              text;
    while (std::getline(stream, text))
    {
        std::smatch match;
        // regex_match has to cover the whole line. A line that does not fit is reported and left
        // out, so callers that assert the number of lines notice the gap.
        if (!std::regex_match(text, match, layout))
        {
            ADD_FAILURE() << "not a threadtime line: \"" << text << "\"";
            continue;
        }
        lines.push_back(PrintedLine{match[1], std::stoi(match[2]), std::stoi(match[3]), match[4].str()[0], match[5],
                                    match[6], text});
    }
    // getline returns an unfinished last line like any other, so the closing newline needs its own
    // check.
    EXPECT_TRUE(printed.empty() || printed.back() == '\n') << "last line cut: " << printed;
    return lines;
}

// The kernel's thread number, which is what the log prints. std::this_thread::get_id() gives an
// opaque value that cannot be compared with it.
int ThisThreadId()
{
    return static_cast<int>(syscall(SYS_gettid));
}

/// The "MM-DD HH:MM:SS" of every second from `first` to `last`.
std::set<std::string> SecondsBetween(time_t first, time_t last)
{
    std::set<std::string> seconds;
    // Both ends count: first equal to last gives one entry, and a clock that ticks over in between
    // gives two.
    for (time_t second = first; second <= last; second++)
    {
        tm local = {};
        localtime_r(&second, &local);
        char text[32];
        strftime(text, sizeof(text), "%m-%d %H:%M:%S", &local);
        seconds.insert(text);
    }
    return seconds;
}

TEST_F(LiveLogTest, StatementPrintsTheDeviceLineInThreadtimeLayout)
{
    // Precondition: with verbose on by default, the line below would not show that SetLiveLog
    // switched it on.
    ASSERT_EQ(0u, g_enableChxLogs[ChxLogLevelVerbose] & kTbm) << "verbose must be off by default for this test";
    ASSERT_TRUE(host::SetLiveLog("verbose"));
    // The time is taken before and after the statement, because the second may change in between;
    // the printed time has to be one of those in the span.
    time_t before = time(nullptr);
    testing::internal::CaptureStderr();
    // Must stay directly above the log statement. A line put between them makes the number in the
    // expected message wrong.
    const int line = __LINE__ + 1;
    CHX_LOG_VERBOSE("frame %d of %s", 7, "camera 2");
    std::string printed = testing::internal::GetCapturedStderr();
    time_t      after   = time(nullptr);

    std::vector<PrintedLine> lines = ParseLines(printed);
    ASSERT_EQ(1u, lines.size()) << printed;
    const PrintedLine& out = lines[0];
    EXPECT_EQ(1u, SecondsBetween(before, after).count(out.dateTime)) << out.whole;
    EXPECT_EQ(static_cast<int>(getpid()), out.pid);
    EXPECT_EQ(ThisThreadId(), out.tid);
    EXPECT_EQ('I', out.letter) << "the device logs VERBOSE statements at INFO priority";
    EXPECT_EQ("ChiX", out.tag);
    const std::string message =
        "[VERBOSE] [TBM    ] chitbmholder:" + std::to_string(line) + " TestBody() frame 7 of camera 2";
    EXPECT_EQ(message, out.message);
    // logcat's columns: pid and tid right-aligned in five, the tag left-aligned in eight.
    char columns[64];
    snprintf(columns, sizeof(columns), " %5d %5d I %-8s: ", out.pid, out.tid, "ChiX");
    // The first 18 characters, "MM-DD HH:MM:SS.mmm", are taken from the line itself because the
    // milliseconds are unknown. The rest is rebuilt and compared exactly: a pid of 42 becomes "
    // 42" and "ChiX" gets four blanks before the colon.
    EXPECT_EQ(out.whole.substr(0, 18) + columns + message, out.whole);

    std::vector<host::LogLine> captured = host::CapturedLogs();
    ASSERT_EQ(1u, captured.size());
    EXPECT_EQ("frame 7 of camera 2", captured[0].message) << "the captured line keeps the message alone";
}

// Separates the letter handed to the sink from the one expected in print. They differ for verbose
// (V becomes I) and full (F becomes I).
struct LetterCase
{
    const char* levelTag;
    const char* letter; ///< the sink's letter
    char        priority;
};

TEST_F(LiveLogTest, LetterIsThePriorityTheDeviceLogsWith)
{
    const LetterCase cases[] = {{"[ERROR]", "E", 'E'}, {"[ WARN]", "W", 'W'},   {"[CORE_CFG]", "I", 'I'},
                                {"[ INFO]", "I", 'I'}, {"[VERBOSE]", "V", 'I'}, {"[ FULL]", "F", 'I'},
                                {"[DEBUG]", "D", 'D'}};
    ASSERT_TRUE(host::SetLiveLog("all"));
    for (const LetterCase& letterCase : cases)
    {
        testing::internal::CaptureStderr();
        // Calls the sink directly with tags from the table, so one loop can cover all seven
        // levels, DEBUG included.
        ChiLog::LogSystem(letterCase.levelTag, letterCase.letter, "[TBM    ]", "chiselectzslframes",
                          "SelectFromConsumer", 97, "Timestamp %dOffset %d", 5, -1);
        std::vector<PrintedLine> lines = ParseLines(testing::internal::GetCapturedStderr());
        ASSERT_EQ(1u, lines.size()) << letterCase.levelTag;
        EXPECT_EQ(letterCase.priority, lines[0].letter) << letterCase.levelTag;
        // The format has no blank between "%d" and "Offset", so 5 and -1 give "Timestamp 5Offset
        // -1". The text is expected as it stands.
        EXPECT_EQ(std::string(letterCase.levelTag) + " [TBM    ] chiselectzslframes:97 SelectFromConsumer() Timestamp "
                                                     "5Offset -1",
                  lines[0].message);
    }
}

TEST_F(LiveLogTest, PrintsOnlyTheChosenLevelsAndGroupsAndCapturesAsBefore)
{
    // One item per group, so both are thresholds: TBM prints errors only, UTILS prints up to info,
    // and F2Req, which is not named, prints nothing.
    ASSERT_TRUE(host::SetLiveLog("TBM:error,UTILS:info"));
    testing::internal::CaptureStderr();
    CHX_LOG_ERROR("tbm error");
    CHX_LOG_INFO("tbm info");
    CHX_LOG_UTILS_ERROR("utils error");
    CHX_LOG_UTILS_INFO("utils info");
    CHX_LOG_F2REQ_INFO("f2req info");
    // There is no level name for DEBUG. Its statements follow the group: UTILS has live levels and
    // prints this one, F2Req has none and the next stays silent.
    CHX_LOG_DEBUG(CHX_GROUP_TAG_UTILS, "utils debug");
    CHX_LOG_DEBUG(CHX_GROUP_TAG_F2REQ, "f2req debug");
    std::vector<PrintedLine> lines = ParseLines(testing::internal::GetCapturedStderr());

    std::vector<std::string> printed;
    for (const PrintedLine& line : lines)
    {
        // Cuts off the prefix up to and including "() ", the three characters that end the
        // function name, and leaves the text of the statement.
        printed.push_back(line.message.substr(line.message.find("() ") + 3));
    }
    EXPECT_EQ((std::vector<std::string>{"tbm error", "utils error", "utils info", "utils debug"}), printed);
    std::vector<std::string> captured;
    for (const host::LogLine& line : host::CapturedLogs())
    {
        captured.push_back(line.message);
    }
    // All seven statements are captured in call order, against four printed: the live log's choice
    // does not filter the capture.
    EXPECT_EQ((std::vector<std::string>{"tbm error", "tbm info", "utils error", "utils info", "f2req info",
                                        "utils debug", "f2req debug"}),
              captured);
}

TEST_F(LiveLogTest, OffPrintsNothing)
{
    ASSERT_TRUE(host::SetLiveLog("off"));
    testing::internal::CaptureStderr();
    CHX_LOG_ERROR("quiet error");
    CHX_LOG_DEBUG(CHX_GROUP_TAG_UTILS, "quiet debug");
    EXPECT_EQ("", testing::internal::GetCapturedStderr());
    // Silence concerns stderr alone; both statements still reach the capture.
    EXPECT_EQ(2u, host::CapturedLogs().size());
}

TEST_F(LiveLogTest, EachLineOfAMessageGetsItsOwnHeader)
{
    ASSERT_TRUE(host::SetLiveLog("info"));
    testing::internal::CaptureStderr();
    // The two newlines at the end produce no empty lines, so two lines are expected and not three
    // or four.
    ChiLog::LogSystem("[ INFO]", "I", "[TBM    ]", "chitbmholder", "Dump", 12, "first\nsecond\n\n");
    std::vector<PrintedLine> lines = ParseLines(testing::internal::GetCapturedStderr());
    ASSERT_EQ(2u, lines.size());
    EXPECT_EQ("[ INFO] [TBM    ] chitbmholder:12 Dump() first", lines[0].message);
    // Only the first line carries level, group, file and function. The continuation has the
    // threadtime header and then its bare text.
    EXPECT_EQ("second", lines[1].message);
    // Taking the message off the whole line leaves the header. The headers must agree down to the
    // milliseconds, so both lines share one time stamp.
    EXPECT_EQ(lines[0].whole.substr(0, lines[0].whole.size() - lines[0].message.size()),
              lines[1].whole.substr(0, lines[1].whole.size() - lines[1].message.size()));
}

TEST_F(LiveLogTest, LinesOfSeveralThreadsComeOutWhole)
{
    const int kThreads = 8;
    const int kLines   = 300;
    ASSERT_TRUE(host::SetLiveLog("info"));
    testing::internal::CaptureStderr();
    std::vector<std::thread> threads;
    // Full size from the start: each thread writes only its own element, which needs no lock, and
    // the values are read after the joins.
    std::vector<int>         tids(kThreads);
    for (int thread = 0; thread < kThreads; thread++)
    {
        threads.emplace_back(
            [thread, &tids]
            {
                tids[thread] = ThisThreadId();
                // A letter per thread, 'a' for 0 up to 'h' for 7. If two lines ran into each
                // other, foreign letters or a wrong length would show it.
                std::string fill(300, static_cast<char>('a' + thread));
                for (int index = 0; index < kLines; index++)
                {
                    CHX_LOG_INFO("thread %d line %d %s", thread, index, fill.c_str());
                }
            });
    }
    for (std::thread& thread : threads)
    {
        // All threads must have finished before the capture ends, or late lines would escape it.
        thread.join();
    }
    std::vector<PrintedLine> lines = ParseLines(testing::internal::GetCapturedStderr());
    host::ClearLogs(); // the capture's bound is not what this test is about

    ASSERT_EQ(static_cast<size_t>(kThreads * kLines), lines.size());
    // The statement sits in a lambda, so the function name printed is "operator()". The thread
    // number is a single digit here, which limits kThreads to 10.
    static const std::regex text(
        R"(^\[ INFO\] \[TBM    \] chitbmholder:\d+ operator\(\)\(\) thread (\d) line (\d+) ([a-z]+)$)");
    // Line numbers seen per thread. A set drops repeats, so 300 entries for each thread, with 2400
    // lines in total, mean that no line is missing or doubled.
    std::map<int, std::set<int>> seen;
    for (const PrintedLine& line : lines)
    {
        std::smatch match;
        ASSERT_TRUE(std::regex_match(line.message, match, text)) << line.whole;
        int thread = std::stoi(match[1]);
        // Checked before the number is used as an index into tids.
        ASSERT_LT(thread, kThreads);
        EXPECT_EQ(std::string(300, static_cast<char>('a' + thread)), match[3].str()) << line.whole;
        EXPECT_EQ(tids[thread], line.tid) << line.whole;
        seen[thread].insert(std::stoi(match[2]));
    }
    for (int thread = 0; thread < kThreads; thread++)
    {
        EXPECT_EQ(static_cast<size_t>(kLines), seen[thread].size()) << "thread " << thread;
    }
}

} // namespace
} // namespace test
