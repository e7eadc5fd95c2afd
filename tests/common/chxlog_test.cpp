// The CHI log statements: mask test first, exact line format, the sink's fields, the system log.
#define CHX_LOG_FILE "chitbmholder"

#include <gtest/gtest.h>

#include <ostream>
#include <set>
#include <string>

#include "common/cdkresultnames.h"
#include "common/chxlog.h"
#include "hostplatform/control/logcapture.h"
#include "support/casename.h"
#include "support/holdertest.h"

namespace
{
// Drives the log macros with chosen masks and switches and looks at both outputs: the captured CHI
// lines and the text that the host's system log prints to stderr. The masks are global and hold
// one bit per group for each level, so a test sets them itself before it emits anything. A switch
// function maps level numbers to macros, which lets one parameterised test check every level. The
// remaining tests need no log at all and check the table that turns result codes into names.
class ChxLogTest : public test::HolderTest
{
};

// Global so that a test can see whether a macro evaluated its argument; tests reset it before use.
int g_argumentEvaluations = 0;

int CountedArgument()
{
    g_argumentEvaluations++;
    return 7;
}

TEST_F(ChxLogTest, DisabledStatementEvaluatesAndCallsNothing)
{
    host::EnableAllLogs(false);
    // The system log is switched on here, so the silence below can only come from the cleared
    // masks.
    g_enableSystemLog     = 1;
    g_argumentEvaluations = 0;
    // The call count keeps running across statements, so it is compared with its value from before
    // them rather than with zero.
    UINT64 before         = host::LogSystemCallCount();
    testing::internal::CaptureStderr();
    CHX_LOG_ERROR("value %d", CountedArgument());
    CHX_LOG_INFO("value %d", CountedArgument());
    CHX_LOG_UTILS_INFO("value %d", CountedArgument());
    std::string printed = testing::internal::GetCapturedStderr();
    EXPECT_EQ(g_argumentEvaluations, 0) << "a disabled statement must not evaluate its arguments";
    EXPECT_EQ(host::LogSystemCallCount(), before);
    EXPECT_TRUE(printed.empty()) << printed;
}

TEST_F(ChxLogTest, OnlyTheStatementsGroupBitCounts)
{
    host::EnableAllLogs(false);
    // Sets the Utils bit at INFO level only. The first statement belongs to the TBM group and
    // fails on the bit; the third has the right group, but the ERROR mask is still zero. One of
    // the three lines is left.
    g_enableChxLogs[ChxLogLevelInfo] = 1u << ChxLogGroupUtils;
    CHX_LOG_INFO("tbm line");
    CHX_LOG_UTILS_INFO("utils line");
    CHX_LOG_UTILS_ERROR("utils error");
    std::vector<host::LogLine> lines = host::CapturedLogs();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].message, "utils line");
    EXPECT_EQ(lines[0].group, "[UTILS  ]");
}

struct LevelCase
{
    // ChxLogLevelCount is no real level. It stands for the debug statement, which has no mask of
    // its own.
    UINT32      level;
    const char* levelTag;
    const char* letter;
    const char* priorityLetter; ///< how the host's liblog prints the priority
};

// gtest would otherwise print the record's raw bytes, padding included.
void PrintTo(const LevelCase& levelCase, std::ostream* pStream)
{
    *pStream << levelCase.levelTag;
}

class ChxLogLevelTest : public test::HolderTest, public ::testing::WithParamInterface<LevelCase>
{
};

// Each level has its own macro, so a run-time level needs this switch. The function's name is part
// of the logged line and is compared below; renaming it means changing those strings too.
void EmitAtLevel(UINT32 level, int value)
{
    switch (level)
    {
    case ChxLogLevelError:
        // The pointer is the constant 0x10, so that %p prints the same text in every run.
        CHX_LOG_ERROR("pTBM %p value %d", reinterpret_cast<void*>(0x10), value);
        break;
    case ChxLogLevelWarn:
        CHX_LOG_WARN("pTBM %p value %d", reinterpret_cast<void*>(0x10), value);
        break;
    case ChxLogLevelCoreCfg:
        CHX_LOG_CONFIG("pTBM %p value %d", reinterpret_cast<void*>(0x10), value);
        break;
    case ChxLogLevelInfo:
        CHX_LOG_INFO("pTBM %p value %d", reinterpret_cast<void*>(0x10), value);
        break;
    case ChxLogLevelVerbose:
        CHX_LOG_VERBOSE("pTBM %p value %d", reinterpret_cast<void*>(0x10), value);
        break;
    case ChxLogLevelFull:
        CHX_LOG_FULL("pTBM %p value %d", reinterpret_cast<void*>(0x10), value);
        break;
    default:
        // The debug macro takes its group as an argument, which is why its line shows Utils while
        // the others show TBM.
        CHX_LOG_DEBUG(CHX_GROUP_TAG_UTILS, "pTBM %p value %d", reinterpret_cast<void*>(0x10), value);
        break;
    }
}

TEST_P(ChxLogLevelTest, EnabledStatementReachesBothSinksInTheExactFormat)
{
    const LevelCase& param = GetParam();
    host::EnableAllLogs(false);
    // ChxLogLevelCount is one past the last level and has no mask entry, so it must not be used as
    // an index.
    if (param.level < ChxLogLevelCount)
    {
        // Only this level's mask is set, so a macro that tested another level's mask would write
        // nothing and fail the size check.
        g_enableChxLogs[param.level] = 1u << ChxLogGroupTBM;
    }
    g_enableSystemLog = 1;
    // Lets verbose and debug priorities through liblog, which could otherwise drop them. The
    // setting is global to the process, so the old value is put back after the capture.
    int minimum       = __android_log_set_minimum_priority(ANDROID_LOG_VERBOSE);
    testing::internal::CaptureStderr();
    EmitAtLevel(param.level, 5);
    std::string printed = testing::internal::GetCapturedStderr();
    __android_log_set_minimum_priority(minimum);
    g_enableSystemLog = 0;

    std::vector<host::LogLine> lines = host::CapturedLogs();
    ASSERT_EQ(lines.size(), 1u);
    const host::LogLine& entry = lines[0];
    EXPECT_EQ(entry.levelTag, param.levelTag);
    EXPECT_EQ(entry.letter, param.letter);
    EXPECT_EQ(entry.file, "chitbmholder");
    EXPECT_EQ(entry.function, "EmitAtLevel");
    EXPECT_EQ(entry.message, "pTBM 0x10 value 5");
    EXPECT_GT(entry.line, 0);

    const std::string group = (param.level < ChxLogLevelCount) ? "[TBM    ]" : "[UTILS  ]";
    EXPECT_EQ(entry.group, group);
    // The line number is taken from the captured entry and not written down, so EmitAtLevel can
    // move within the source. For the first case this gives "[ERROR] [TBM    ] chitbmholder:N
    // EmitAtLevel() pTBM 0x10 value 5", with N being that number.
    const std::string expected = std::string(param.levelTag) + " " + group +
                                 " chitbmholder:" + std::to_string(entry.line) + " EmitAtLevel() pTBM 0x10 value 5";
    // Searched for inside the output, since liblog puts its own prefix before the message.
    EXPECT_NE(printed.find(expected), std::string::npos) << printed;
    EXPECT_EQ(printed.rfind("ChiX ", 0), 0u) << "tag ChiX: " << printed;
    // substr throws when its start lies beyond the end of the string, so the length has to be
    // known first.
    ASSERT_GT(printed.size(), 5u);
    // "ChiX " takes up positions 0 to 4, which makes position 5 the priority letter.
    EXPECT_EQ(printed.substr(5, 1), param.priorityLetter) << printed;
}

// The two letters differ for VERBOSE and FULL: the CHI line carries V or F, but both go to the
// system log with priority I.
INSTANTIATE_TEST_SUITE_P(Levels, ChxLogLevelTest,
                         ::testing::Values(LevelCase{ChxLogLevelError, "[ERROR]", "E", "E"},
                                           LevelCase{ChxLogLevelWarn, "[ WARN]", "W", "W"},
                                           LevelCase{ChxLogLevelCoreCfg, "[CORE_CFG]", "I", "I"},
                                           LevelCase{ChxLogLevelInfo, "[ INFO]", "I", "I"},
                                           LevelCase{ChxLogLevelVerbose, "[VERBOSE]", "V", "I"},
                                           LevelCase{ChxLogLevelFull, "[ FULL]", "F", "I"},
                                           LevelCase{ChxLogLevelCount, "[DEBUG]", "D", "D"}),
                         [](const ::testing::TestParamInfo<LevelCase>& caseInfo)
                         { return test::CaseName(caseInfo.param.levelTag); });

TEST_F(ChxLogTest, SystemLogOnlyWhenItsSwitchIsOne)
{
    // 2 is tried as well as 0 because the switch is compared with one; any non-zero value is not
    // enough.
    for (UINT32 value : {0u, 2u})
    {
        g_enableSystemLog = value;
        testing::internal::CaptureStderr();
        CHX_LOG_ERROR("quiet");
        EXPECT_TRUE(testing::internal::GetCapturedStderr().empty()) << "g_enableSystemLog " << value;
    }
    g_enableSystemLog = 0;
    // Two lines, one from each pass of the loop.
    EXPECT_EQ(host::LogsContaining("quiet").size(), 2u) << "the CHI sink takes the line whatever the switch";
}

TEST_F(ChxLogTest, DebugStatementIgnoresTheMasks)
{
    // With every mask cleared the line still comes out, in contrast to the error, info and utils
    // statements in the first test.
    host::EnableAllLogs(false);
    CHX_LOG_DEBUG(CHX_GROUP_TAG_UTILS, "always %d", 1);
    EXPECT_EQ(host::LogsContaining("always 1").size(), 1u);
}

struct ResultNameCase
{
    CDKResult   code;
    const char* name;
};

// Prints code and name, so a failed case can be matched to its row in the table.
void PrintTo(const ResultNameCase& value, std::ostream* pStream)
{
    *pStream << "code " << value.code << " is " << value.name;
}

class CdkResultNameTest : public ::testing::TestWithParam<ResultNameCase>
{
};

TEST_P(CdkResultNameTest, NamesFollowTheTable)
{
    EXPECT_STREQ(CdkResultName(GetParam().code), GetParam().name);
}

// 37 is the highest code with a name of its own. 38, 1000 and -1 lie outside the table and get
// "CDKResultEFailed", the same text as code 1, so that name alone does not tell which code was
// given.
INSTANTIATE_TEST_SUITE_P(
    Codes, CdkResultNameTest,
    ::testing::Values(ResultNameCase{0, "CDKResultSuccess"}, ResultNameCase{1, "CDKResultEFailed"},
                      ResultNameCase{3, "CDKResultEInvalidState"}, ResultNameCase{9, "CDKResultETimeout"},
                      ResultNameCase{17, "CDKResultETryAgain"}, ResultNameCase{26, "CDKResultENotImplemented"},
                      ResultNameCase{29, "CDKResultECoreNullMetadata"},
                      ResultNameCase{33, "CDKResultEAlreadyCompleted"}, ResultNameCase{36, "CDKResultEOEMStatus3"},
                      ResultNameCase{37, "CDKResultEProviderNotExist"}, ResultNameCase{38, "CDKResultEFailed"},
                      ResultNameCase{1000, "CDKResultEFailed"}, ResultNameCase{-1, "CDKResultEFailed"}),
    [](const ::testing::TestParamInfo<ResultNameCase>& caseInfo)
    { return "code" + test::CaseName(std::to_string(caseInfo.param.code)); });

TEST(CdkResultNameTableTest, EveryCodeBelowTheLimitHasItsOwnName)
{
    // A set drops duplicates, so its size reaches CDKResultCount only if all names differ. A code
    // left out of the table would get the fallback name, collide with code 1 and make the set one
    // smaller.
    std::set<std::string> names;
    for (CDKResult code = 0; code < CDKResultCount; code++)
    {
        names.insert(CdkResultName(code));
    }
    EXPECT_EQ(names.size(), static_cast<size_t>(CDKResultCount));
}

} // namespace
