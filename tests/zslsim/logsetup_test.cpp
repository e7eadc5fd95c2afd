// The run's log masks for each --log-level list, the display filter and the logcat form of a line.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <iterator>
#include <string>
#include <vector>

#include "chi/chilog.h"
#include "support/logsetup.h"

namespace
{
using zslsim::LogcatLine;
using zslsim::LogCollector;
using zslsim::LogFilter;

// A mask with all 32 bits set. Each case expects a level to be either fully on or 0, even when the
// list names a single group, as "UTILS:verbose" does.
constexpr UINT32 kOn = 0xFFFFFFFFu;

/// Keeps the platform's masks and captured lines as the test found them.
class LogSetupFixture : public testing::Test
{
protected:
    // The masks are process-wide globals that ApplyCaptureMasks overwrites, so they are copied
    // before each test. The capture is emptied too, so that a line logged earlier can't end up in
    // a collector's result.
    void SetUp() override
    {
        std::copy(std::begin(g_enableChxLogs), std::end(g_enableChxLogs), m_saved.begin());
        host::ClearLogs();
    }
    // GoogleTest runs this after a failed assertion as well, so a failing case does not pass its
    // masks on to the next one.
    void TearDown() override
    {
        std::copy(m_saved.begin(), m_saved.end(), std::begin(g_enableChxLogs));
        host::ClearLogs();
    }

private:
    std::array<UINT32, ChxLogLevelCount> m_saved{};
};

struct MaskCase
{
    // Turned into the test's name below, so labels must be unique and hold only letters, digits
    // and spaces.
    std::string                          label;
    std::string                          levels;
    // The expected result of Parse. The masks are checked whether it is true or false.
    bool                                 parses;
    std::array<UINT32, ChxLogLevelCount> masks; ///< by level index: error, warn, config, 3, info, 5, verbose, full
};

void PrintTo(const MaskCase& maskCase, std::ostream* out)
{
    *out << maskCase.label;
}

// Exactly the levels shown are captured: the report's reasons come from the trace, not from log lines.
const std::array<UINT32, ChxLogLevelCount> kNoMask       = {0, 0, 0, 0, 0, 0, 0, 0};
// In these tables indices 3 and 5 stay 0 even for "full"; only kEveryMask sets them.
const std::array<UINT32, ChxLogLevelCount> kErrorOnly    = {kOn, 0, 0, 0, 0, 0, 0, 0};
const std::array<UINT32, ChxLogLevelCount> kErrorAndInfo = {kOn, 0, 0, 0, kOn, 0, 0, 0};
const std::array<UINT32, ChxLogLevelCount> kUpToInfo     = {kOn, kOn, kOn, 0, kOn, 0, 0, 0};
const std::array<UINT32, ChxLogLevelCount> kUpToVerbose  = {kOn, kOn, kOn, 0, kOn, 0, kOn, 0};
const std::array<UINT32, ChxLogLevelCount> kUpToFull     = {kOn, kOn, kOn, 0, kOn, 0, kOn, kOn};
const std::array<UINT32, ChxLogLevelCount> kWarnVerbose  = {0, kOn, 0, 0, 0, 0, kOn, 0};
const std::array<UINT32, ChxLogLevelCount> kEveryMask    = {kOn, kOn, kOn, kOn, kOn, kOn, kOn, kOn};

// One name on its own brings in the more severe levels: "info" sets indices 0, 1, 2 and 4. A list
// with commas means exactly its entries: "error,info" sets only 0 and 4, and "warn,verbose" leaves
// error off. One bad entry rejects the whole list, so "error,loud" ends with every mask on rather
// than with error alone.
const std::vector<MaskCase> kMaskCases = {
    {"all", "all", true, kEveryMask},
    {"off", "off", true, kNoMask},
    {"error", "error", true, kErrorOnly},
    {"error and info", "error,info", true, kErrorAndInfo},
    {"full and every more severe level", "full", true, kUpToFull},
    {"info and every more severe level", "info", true, kUpToInfo},
    {"verbose for one group", "UTILS:verbose", true, kUpToVerbose},
    {"verbose", "verbose", true, kUpToVerbose},
    {"warn and verbose", "warn,verbose", true, kWarnVerbose},
    {"empty list", "", false, kEveryMask},
    {"unknown name", "debug", false, kEveryMask},
    {"unknown after a known name", "error,loud", false, kEveryMask},
    {"empty entry", "error,,warn", false, kEveryMask},
};

// Uses WithParamInterface because TestWithParam derives from testing::Test itself, and together
// with the fixture that would give the class two Test bases.
class LogSetupMaskTest : public LogSetupFixture, public testing::WithParamInterface<MaskCase>
{
};

TEST_P(LogSetupMaskTest, CapturesExactlyTheShownLevels)
{
    for (UINT32& mask : g_enableChxLogs)
    {
        mask = 0x5A5A5A5Au; // any leftover must be overwritten
    }
    LogFilter filter;
    // EXPECT rather than ASSERT, and no early return: a rejected list must still go on to
    // ApplyCaptureMasks, which then switches everything on.
    EXPECT_EQ(GetParam().parses, filter.Parse(GetParam().levels));
    filter.ApplyCaptureMasks();
    for (UINT32 level = 0; level < ChxLogLevelCount; level++)
    {
        EXPECT_EQ(GetParam().masks[level], g_enableChxLogs[level]) << "level " << level;
    }
}

INSTANTIATE_TEST_SUITE_P(LogSetupMasks, LogSetupMaskTest, testing::ValuesIn(kMaskCases),
                         [](const testing::TestParamInfo<MaskCase>& caseInfo)
                         {
                             std::string name = caseInfo.param.label;
                             for (char& character : name)
                             {
                                 // GoogleTest accepts only letters, digits and underscores in a
                                 // parameter's name, so "error and info" becomes "error_and_info".
                                 character = (character == ' ') ? '_' : character;
                             }
                             return name;
                         });

// Fixes the group, file, function and line number, which is why the expected texts below all
// contain "[TBM    ] chiselectzslframes:97 SelectFromConsumer()".
host::LogLine LineAt(const std::string& levelTag, const std::string& letter, const std::string& message)
{
    return host::LogLine{levelTag, letter, "[TBM    ]", "chiselectzslframes", "SelectFromConsumer", 97, message};
}

// Display is exact for a list with commas, with one exception: "[DEBUG]" shows although it isn't
// listed. An unknown tag stays hidden.
TEST(LogSetupFilter, ShowsTheListedLevelsAndDebug)
{
    LogFilter filter;
    ASSERT_TRUE(filter.Parse("error,config"));
    const std::vector<std::pair<std::string, bool>> shown = {
        {"[ERROR]", true},    {"[ WARN]", false}, {"[CORE_CFG]", true}, {"[ INFO]", false},
        {"[VERBOSE]", false}, {"[ FULL]", false}, {"[DEBUG]", true},    {"[OTHER]", false}};
    for (const auto& entry : shown)
    {
        EXPECT_EQ(entry.second, filter.Shows(LineAt(entry.first, "I", "m"))) << entry.first;
    }
}

TEST(LogSetupFilter, EveryLevelForAllAndForABadList)
{
    for (const char* levels : {"all", "nonsense", ""})
    {
        LogFilter filter;
        // The result is ignored on purpose: "all" parses and the other two don't, yet the filter
        // must show the same levels for each.
        filter.Parse(levels);
        for (const char* levelTag : {"[ERROR]", "[ WARN]", "[CORE_CFG]", "[ INFO]", "[VERBOSE]", "[ FULL]", "[DEBUG]"})
        {
            EXPECT_TRUE(filter.Shows(LineAt(levelTag, "I", "m"))) << levels << " " << levelTag;
        }
    }
}

struct LetterCase
{
    const char* levelTag;
    const char* letter;
    char        priority; ///< of the system-log line: E for ERROR, W for WARN, D for DEBUG, I otherwise
};

TEST(LogSetupLine, LogcatFormWithPriorityLetter)
{
    // The tag's letter and the priority differ for verbose and full: V and F both come out as I.
    const LetterCase cases[] = {{"[ERROR]", "E", 'E'}, {"[ WARN]", "W", 'W'},   {"[CORE_CFG]", "I", 'I'},
                                {"[ INFO]", "I", 'I'}, {"[VERBOSE]", "V", 'I'}, {"[ FULL]", "F", 'I'},
                                {"[DEBUG]", "D", 'D'}};
    for (const LetterCase& letterCase : cases)
    {
        // The string constructor makes a one-character string; adding the bare char to the literal
        // would move a pointer instead.
        std::string expected = std::string(1, letterCase.priority) + "/ChiX: " + letterCase.levelTag +
                               " [TBM    ] chiselectzslframes:97 SelectFromConsumer() Timestamp 5Offset -1";
        EXPECT_EQ(expected, LogcatLine(LineAt(letterCase.levelTag, letterCase.letter, "Timestamp 5Offset -1")));
    }
}

// Only the first line carries the tag, group and source position; a later line gets just "I/ChiX:
// ". Newlines at the end add no empty lines, so "alone\n\n" gives a single line.
TEST(LogSetupLine, EachLineOfAMessageGetsThePrefix)
{
    EXPECT_EQ("I/ChiX: [ INFO] [TBM    ] chiselectzslframes:97 SelectFromConsumer() first\nI/ChiX: second",
              LogcatLine(LineAt("[ INFO]", "I", "first\nsecond\n")));
    EXPECT_EQ("E/ChiX: [ERROR] [TBM    ] chiselectzslframes:97 SelectFromConsumer() alone",
              LogcatLine(LineAt("[ERROR]", "E", "alone\n\n")));
}

TEST_F(LogSetupFixture, CollectorKeepsShownLinesAndClearsTheCapture)
{
    LogFilter filter;
    ASSERT_TRUE(filter.Parse("info"));
    LogCollector kept(true, filter);
    ChiLog::LogSystem("[ INFO]", "I", "[TBM    ]", "chiselectzslframes", "SelectFromProducer", 68, "frame %d", 17);
    ChiLog::LogSystem("[ FULL]", "F", "[TBM    ]", "chiselectzslframes", "SelectFromConsumer", 107, "hidden");
    // Drain moves the shown lines into the collector and empties the capture, dropping the "[
    // FULL]" line that the "info" filter hides. The second Drain adds to what is kept, so
    // TakeLines returns both messages in logging order.
    kept.Drain();
    EXPECT_TRUE(host::CapturedLogs().empty());
    ChiLog::LogSystem("[ INFO]", "I", "[TBM    ]", "chiselectzslframes", "SelectZSLFrames", 192, "later");
    kept.Drain();
    // The extra parentheses keep the commas of the initializer list from being read as macro
    // arguments.
    EXPECT_EQ((std::vector<std::string>{"I/ChiX: [ INFO] [TBM    ] chiselectzslframes:68 SelectFromProducer() frame 17",
                                        "I/ChiX: [ INFO] [TBM    ] chiselectzslframes:192 SelectZSLFrames() later"}),
              kept.TakeLines());

    // A collector built with false must still empty the capture on Drain, though it keeps nothing,
    // even for a line its filter shows.
    LogCollector dropped(false, filter);
    ChiLog::LogSystem("[ INFO]", "I", "[TBM    ]", "chiselectzslframes", "SelectZSLFrames", 192, "not kept");
    dropped.Drain();
    EXPECT_TRUE(host::CapturedLogs().empty());
    EXPECT_TRUE(dropped.TakeLines().empty());
}

} // namespace
