// An enabled CHI log statement formats its message once: both sinks still get exactly the lines the
// two-pass formatting (system log line, then the CHI sink's message) gives, long messages included;
// a statement whose bit is off reaches no sink and evaluates nothing.
#define CHX_LOG_FILE "chiselectzslframes"

#include <gtest/gtest.h>

#include <cstdarg>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "common/chxlog.h"
#include "hostplatform/control/logcapture.h"
#include "support/casename.h"
#include "support/holdertest.h"

// The two-pass expansion an enabled statement used to have: the system log formats the whole line
// from the statement's format, then the CHI sink formats the message again.
#define TWO_PASS_EMIT(priority, levelTag, letter, groupTag, fmt, ...)                                                  \
    do                                                                                                                 \
    {                                                                                                                  \
        if (g_enableSystemLog == 1)                                                                                    \
        {                                                                                                              \
            __android_log_print(priority, CHX_LOG_TAG, levelTag " %s %s:%d %s() " fmt "\n", groupTag, CHX_LOG_FILE,    \
                                __LINE__, __func__, ##__VA_ARGS__);                                                    \
        }                                                                                                              \
        ChiLog::LogSystem(levelTag, letter, groupTag, CHX_LOG_FILE, __func__, __LINE__, fmt, ##__VA_ARGS__);           \
    } while (0)

// One statement, emitted through the log macro or the two-pass reference from the same line and function.
#define EITHER_WAY(twoPass, statement, priority, levelTag, letter, groupTag, ...)                                      \
    do                                                                                                                 \
    {                                                                                                                  \
        if (twoPass)                                                                                                   \
        {                                                                                                              \
            TWO_PASS_EMIT(priority, levelTag, letter, groupTag, __VA_ARGS__);                                          \
        }                                                                                                              \
        else                                                                                                           \
        {                                                                                                              \
            statement(__VA_ARGS__);                                                                                    \
        }                                                                                                              \
    } while (0)

// Binds the group so that the debug macro takes just a format and its arguments, the shape in
// which EITHER_WAY calls its statement parameter.
#define UTILS_DEBUG(...) CHX_LOG_DEBUG(CHX_GROUP_TAG_UTILS, __VA_ARGS__)

namespace
{
/// `length` characters whose every position is visible: cuts at different places give different texts.
std::string Pattern(size_t length)
{
    // Joins numbered marks until the text is long enough, then trims the last one. A length of 10
    // collects "<0><1><2><3>", 12 characters, and keeps "<0><1><2><". A length of 0 skips the loop
    // and gives an empty text.
    std::string text;
    for (size_t i = 0; text.size() < length; i++)
    {
        text += "<" + std::to_string(i) + ">";
    }
    text.resize(length);
    return text;
}

// These texts live at namespace scope because the table's lambdas capture nothing, which is what
// lets them convert to plain function pointers.
const std::string kText1000 = Pattern(1000);
const std::string kText1022 = Pattern(1022);
const std::string kText1023 = Pattern(1023);
const std::string kText1024 = Pattern(1024);
const std::string kText3000 = Pattern(3000);

// One log statement that can be emitted either way. Both branches sit in the same lambda, so the
// function name and line they report can be compared directly.
struct EmitCase
{
    const char* name;
    void (*emit)(bool twoPass);
};

// GoogleTest finds this overload by argument-dependent lookup and prints the case name in failure
// messages instead of the raw bytes of the struct.
void PrintTo(const EmitCase& emitCase, std::ostream* pStream)
{
    *pStream << emitCase.name;
}

// Each row spells out the priority, level tag, letter and group by hand for the two-pass branch.
// They have to match what the row's macro uses, padding inside the brackets included, or
// BothSinksGetTheTwoPassTexts fails for that row.
const EmitCase kEmitCases[] = {
    {"error_pointer_and_counts",
     [](bool twoPass)
     {
         // The pointer is an arbitrary number that is only printed, never dereferenced.
         EITHER_WAY(twoPass, CHX_LOG_ERROR, ANDROID_LOG_ERROR, "[ERROR]", "E", CHX_GROUP_TAG_TBM,
                    "Invalid pointer %p seq %u of %d", reinterpret_cast<void*>(0xbeef), 17u, -3);
     }},
    {"warn_plain", [](bool twoPass)
     { EITHER_WAY(twoPass, CHX_LOG_WARN, ANDROID_LOG_WARN, "[ WARN]", "W", CHX_GROUP_TAG_TBM, "no frame selected"); }},
    {"config_widths_and_percent",
     [](bool twoPass)
     {
         // The message reads "type 2   |   ab|00000abc 100% 0.333". The doubled percent sign must
         // shrink to one exactly once; a finished message used as a format again would treat the
         // remaining sign as the start of a conversion.
         EITHER_WAY(twoPass, CHX_LOG_CONFIG, ANDROID_LOG_INFO, "[CORE_CFG]", "I", CHX_GROUP_TAG_TBM,
                    "type %-4d|%5s|%08x 100%% %.3f", 2, "ab", 0xabcu, 1.0 / 3.0);
     }},
    {"info_sixty_four_bit",
     [](bool twoPass)
     {
         // Both values need 64 bits, so an argument narrowed to 32 bits on either path would
         // change the text.
         EITHER_WAY(twoPass, CHX_LOG_INFO, ANDROID_LOG_INFO, "[ INFO]", "I", CHX_GROUP_TAG_TBM,
                    "timestamp %llu offset %lld", 18446744073709551615ull, -9223372036854775807ll);
     }},
    {"verbose_string_argument",
     [](bool twoPass)
     {
         // The system log priority expected here is INFO although the CHI letter is V; the full
         // level below pairs INFO with F in the same way.
         EITHER_WAY(twoPass, CHX_LOG_VERBOSE, ANDROID_LOG_INFO, "[VERBOSE]", "V", CHX_GROUP_TAG_TBM, "name %s, %s",
                    "LongRaw", "");
     }},
    {"full_two_lines",
     [](bool twoPass)
     {
         // The line break belongs to the message: the CHI sink must still record one entry, since
         // the tests require exactly one captured line per emission.
         EITHER_WAY(twoPass, CHX_LOG_FULL, ANDROID_LOG_INFO, "[ FULL]", "F", CHX_GROUP_TAG_TBM, "first %d\nsecond %d",
                    1, 2);
     }},
    {"utils_error", [](bool twoPass)
     { EITHER_WAY(twoPass, CHX_LOG_UTILS_ERROR, ANDROID_LOG_ERROR, "[ERROR]", "E", CHX_GROUP_TAG_UTILS, "rc %d", 5); }},
    {"utils_info", [](bool twoPass)
     { EITHER_WAY(twoPass, CHX_LOG_UTILS_INFO, ANDROID_LOG_INFO, "[ INFO]", "I", CHX_GROUP_TAG_UTILS, "id %u", 9u); }},
    {"f2req_info",
     [](bool twoPass)
     {
         // How a null pointer prints is up to the C library. The row needs no fixed text because
         // the two paths are only compared with each other.
         EITHER_WAY(twoPass, CHX_LOG_F2REQ_INFO, ANDROID_LOG_INFO, "[ INFO]", "I", CHX_GROUP_TAG_F2REQ, "request %p",
                    static_cast<void*>(nullptr));
     }},
    {"debug_without_mask", [](bool twoPass)
     { EITHER_WAY(twoPass, UTILS_DEBUG, ANDROID_LOG_DEBUG, "[DEBUG]", "D", CHX_GROUP_TAG_UTILS, "product %s", "x"); }},
    // The system log line overflows liblog's buffer while the CHI sink takes the message whole.
    {"message_1000",
     [](bool twoPass) {
         // The long text travels as a %s argument because TWO_PASS_EMIT pastes the format between
         // string literals, so the format itself must be a literal.
         EITHER_WAY(twoPass, CHX_LOG_INFO, ANDROID_LOG_INFO, "[ INFO]", "I", CHX_GROUP_TAG_TBM, "%s",
                    kText1000.c_str());
     }},
    // Around the CHI sink's own limit and the statement's inline buffer.
    {"message_1022",
     [](bool twoPass) {
         EITHER_WAY(twoPass, CHX_LOG_ERROR, ANDROID_LOG_ERROR, "[ERROR]", "E", CHX_GROUP_TAG_TBM, "%s",
                    kText1022.c_str());
     }},
    {"message_1023",
     [](bool twoPass) {
         // With its terminator this message takes 1024 bytes; the neighbouring rows need one byte
         // less and one byte more.
         EITHER_WAY(twoPass, CHX_LOG_ERROR, ANDROID_LOG_ERROR, "[ERROR]", "E", CHX_GROUP_TAG_TBM, "%s",
                    kText1023.c_str());
     }},
    {"message_1024",
     [](bool twoPass) {
         EITHER_WAY(twoPass, CHX_LOG_WARN, ANDROID_LOG_WARN, "[ WARN]", "W", CHX_GROUP_TAG_TBM, "%s",
                    kText1024.c_str());
     }},
    {"message_3000_between_numbers",
     [](bool twoPass)
     {
         // The message has 3004 characters: the long text, two digits and two spaces. The final
         // number stands behind the long text, so it shows whether the end of the message
         // survives.
         EITHER_WAY(twoPass, CHX_LOG_INFO, ANDROID_LOG_INFO, "[ INFO]", "I", CHX_GROUP_TAG_TBM, "%d %s %d", 1,
                    kText3000.c_str(), 2);
     }},
};

/// What liblog printed with each line's date, time, process and thread ids taken out; those differ
/// between two emissions of the same line.
std::string WithoutStamps(const std::string& printed)
{
    std::istringstream lines(printed);
    std::string        result;
    std::string        line;
    while (std::getline(lines, line))
    {
        // "ChiX E 12-22 18:34:45 13227 13227 text": the tag and the priority, then four stamp fields.
        if (line.rfind("ChiX ", 0) == 0 && line.size() > 7)
        {
            // Index 7 is the first stamp character: five for "ChiX ", one for the priority letter
            // and one space. The size check above keeps that index inside the line.
            size_t cut = 7;
            for (int field = 0; field < 4 && cut != std::string::npos; field++)
            {
                // Skips any padding before the field, then moves to the space that ends it. In the
                // sample line the cut goes from 7 to 12, 21, 27 and 33, leaving "ChiX E text".
                cut = line.find_first_not_of(' ', cut);
                cut = (cut == std::string::npos) ? cut : line.find(' ', cut);
            }
            // Only one space after the last stamp is dropped, so extra leading spaces in the text
            // still count in the comparison. A line that ends within its stamps keeps just its
            // first seven characters.
            line = line.substr(0, 7) + ((cut == std::string::npos) ? std::string() : line.substr(cut + 1));
        }
        // Lines without the prefix pass through unchanged. Empty input yields an empty result,
        // which the test with the system log switched off relies on.
        result += line + "\n";
    }
    return result;
}

struct Emission
{
    std::string                printed; ///< stderr, without stamps
    std::vector<host::LogLine> lines;   ///< what the CHI sink kept
};

// Runs one statement in isolation: old log lines are cleared first, and stderr is captured only
// around the call. The result holds its own vector of lines, so a second Emit can clear the log
// without touching the first result.
Emission Emit(const EmitCase& emitCase, bool twoPass)
{
    host::ClearLogs();
    testing::internal::CaptureStderr();
    emitCase.emit(twoPass);
    Emission emission;
    emission.printed = WithoutStamps(testing::internal::GetCapturedStderr());
    emission.lines   = host::CapturedLogs();
    return emission;
}

class ChxLogOnePassTest : public test::HolderTest, public ::testing::WithParamInterface<EmitCase>
{
protected:
    // Opens every filter for both sinks, after the base setup so that these settings have the last
    // word.
    void SetUp() override
    {
        test::HolderTest::SetUp();
        host::EnableAllLogs(true);
        g_enableSystemLog = 1;
        // The call returns the previous minimum, which TearDown puts back. VERBOSE keeps liblog
        // from dropping the debug row by priority.
        m_minimum         = __android_log_set_minimum_priority(ANDROID_LOG_VERBOSE);
    }

    void TearDown() override
    {
        __android_log_set_minimum_priority(m_minimum);
        g_enableSystemLog = 0;
        test::HolderTest::TearDown();
    }

private:
    int m_minimum = 0;
};

TEST_P(ChxLogOnePassTest, BothSinksGetTheTwoPassTexts)
{
    Emission onePass = Emit(GetParam(), false);
    Emission twoPass = Emit(GetParam(), true);

    // The counts are asserted, not just expected, because indexing an empty vector below would be
    // undefined.
    ASSERT_EQ(twoPass.lines.size(), 1u);
    ASSERT_EQ(onePass.lines.size(), 1u);
    const host::LogLine& expected = twoPass.lines[0];
    const host::LogLine& actual   = onePass.lines[0];
    EXPECT_EQ(actual.levelTag, expected.levelTag);
    EXPECT_EQ(actual.letter, expected.letter);
    EXPECT_EQ(actual.group, expected.group);
    EXPECT_EQ(actual.file, expected.file);
    EXPECT_EQ(actual.function, expected.function);
    EXPECT_EQ(actual.line, expected.line);
    EXPECT_EQ(actual.message, expected.message);

    // Proves that the reference really printed something. Without it, two empty outputs would
    // compare equal and the next check would pass for nothing.
    ASSERT_NE(twoPass.printed.find(expected.levelTag + " " + expected.group), std::string::npos) << twoPass.printed;
    EXPECT_EQ(onePass.printed, twoPass.printed);
}

TEST_P(ChxLogOnePassTest, SystemLogSwitchOffLeavesOnlyTheChiSink)
{
    // Overrides the value from SetUp, which sets it to 1 again before the next test. The two-pass
    // macro tests the same switch, so both emissions run under the same condition.
    g_enableSystemLog = 0;
    Emission onePass  = Emit(GetParam(), false);
    Emission twoPass  = Emit(GetParam(), true);
    EXPECT_TRUE(onePass.printed.empty()) << onePass.printed;
    ASSERT_EQ(onePass.lines.size(), 1u);
    ASSERT_EQ(twoPass.lines.size(), 1u);
    EXPECT_EQ(onePass.lines[0].message, twoPass.lines[0].message);
}

// GoogleTest accepts only letters, digits and underscores in parameter names and requires them to
// be unique, so the case names must stay distinct after CaseName.
INSTANTIATE_TEST_SUITE_P(Statements, ChxLogOnePassTest, ::testing::ValuesIn(kEmitCases),
                         [](const ::testing::TestParamInfo<EmitCase>& caseInfo)
                         { return test::CaseName(caseInfo.param.name); });

// The attribute makes the compiler check the arguments from the second on against the format in
// the first. It sits on a separate declaration because GCC does not accept it in this position on
// a definition.
std::string FormatText(const char* pFormat, ...) __attribute__((format(printf, 1, 2)));

std::string FormatText(const char* pFormat, ...)
{
    va_list args;
    va_start(args, pFormat);
    // The text is read only after va_end, so the constructor must have finished with the arguments
    // by then.
    ChxLogText text(pFormat, args);
    va_end(args);
    return text.Get();
}

class ChxLogTextLengthTest : public ::testing::TestWithParam<size_t>
{
};

// The format adds five characters around the body: "[", "|", "42" and "]". A body of InlineSize -
// 6 therefore makes InlineSize - 1 characters, which fill the buffer together with the terminator,
// and InlineSize - 5 needs one byte more.
TEST_P(ChxLogTextLengthTest, KeepsTheWholeText)
{
    const std::string body = Pattern(GetParam());
    EXPECT_EQ(FormatText("[%s|%d]", body.c_str(), 42), "[" + body + "|42]");
}

// Short, filling the inline buffer exactly, one past it, far past it.
INSTANTIATE_TEST_SUITE_P(Lengths, ChxLogTextLengthTest,
                         ::testing::Values(0, 10, ChxLogText::InlineSize - 6, ChxLogText::InlineSize - 5,
                                           ChxLogText::InlineSize, 5000, 70000),
                         [](const ::testing::TestParamInfo<size_t>& caseInfo)
                         { return "length" + std::to_string(caseInfo.param); });

// Global because the capture-free lambdas in the table have no other way to report back.
int g_evaluations = 0;

// The side effect makes argument evaluation visible; the returned value only feeds %d.
int Counted()
{
    g_evaluations++;
    return 1;
}

// A statement with the switch that controls it: level indexes g_enableChxLogs, and groupBit is a
// bit position, not a mask.
struct OffCase
{
    const char* name;
    UINT32      level;
    UINT32      groupBit;
    void (*emit)();
};

void PrintTo(const OffCase& offCase, std::ostream* pStream)
{
    *pStream << offCase.name;
}

// Level and group must be the ones the row's macro tests. With a wrong pair the test would clear
// some other bit, and the statement would still run and fail the checks.
const OffCase kOffCases[] = {
    {"error", ChxLogLevelError, ChxLogGroupTBM, [] { CHX_LOG_ERROR("value %d %s", Counted(), kText3000.c_str()); }},
    {"warn", ChxLogLevelWarn, ChxLogGroupTBM, [] { CHX_LOG_WARN("value %d", Counted()); }},
    {"config", ChxLogLevelCoreCfg, ChxLogGroupTBM, [] { CHX_LOG_CONFIG("value %d", Counted()); }},
    {"info", ChxLogLevelInfo, ChxLogGroupTBM, [] { CHX_LOG_INFO("value %d", Counted()); }},
    {"verbose", ChxLogLevelVerbose, ChxLogGroupTBM, [] { CHX_LOG_VERBOSE("value %d", Counted()); }},
    {"full", ChxLogLevelFull, ChxLogGroupTBM, [] { CHX_LOG_FULL("value %d", Counted()); }},
    {"utils_error", ChxLogLevelError, ChxLogGroupUtils, [] { CHX_LOG_UTILS_ERROR("value %d", Counted()); }},
    {"utils_info", ChxLogLevelInfo, ChxLogGroupUtils, [] { CHX_LOG_UTILS_INFO("value %d", Counted()); }},
    {"f2req_info", ChxLogLevelInfo, ChxLogGroupF2Req, [] { CHX_LOG_F2REQ_INFO("value %d", Counted()); }},
};

class ChxLogOffTest : public test::HolderTest, public ::testing::WithParamInterface<OffCase>
{
};

TEST_P(ChxLogOffTest, OffStatementEvaluatesAndReachesNothing)
{
    const OffCase& offCase = GetParam();
    host::EnableAllLogs(true);
    g_enableChxLogs[offCase.level] &= ~(1u << offCase.groupBit); // every other group and level stays on
    // The system log is fully open here, so an empty stderr can only come from the cleared bit and
    // not from this switch or the priority filter.
    g_enableSystemLog = 1;
    int minimum       = __android_log_set_minimum_priority(ANDROID_LOG_VERBOSE);
    g_evaluations     = 0;
    // The call counter is compared with this starting value, so calls made earlier do not matter.
    UINT64 before     = host::LogSystemCallCount();
    testing::internal::CaptureStderr();
    offCase.emit();
    std::string printed = testing::internal::GetCapturedStderr();
    __android_log_set_minimum_priority(minimum);
    // Switched off before the second emission below, which therefore goes to the CHI sink alone
    // and prints no system log line outside the capture.
    g_enableSystemLog = 0;

    EXPECT_EQ(g_evaluations, 0) << "an off statement must not evaluate its arguments";
    EXPECT_EQ(host::LogSystemCallCount(), before);
    EXPECT_TRUE(printed.empty()) << printed;

    // The same statement with its bit back on does both, which is what makes the checks above meaningful.
    g_enableChxLogs[offCase.level] |= 1u << offCase.groupBit;
    // One call must evaluate the argument once and reach the sink once. A count of two would mean
    // that the macro expands its arguments into two evaluated places.
    offCase.emit();
    EXPECT_EQ(g_evaluations, 1);
    EXPECT_EQ(host::LogSystemCallCount(), before + 1);
}

INSTANTIATE_TEST_SUITE_P(Statements, ChxLogOffTest, ::testing::ValuesIn(kOffCases),
                         [](const ::testing::TestParamInfo<OffCase>& caseInfo)
                         { return test::CaseName(caseInfo.param.name); });

} // namespace
