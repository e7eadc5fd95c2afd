// The CHI log statements. A statement tests its group bit in the level's mask first and formats
// nothing when the bit is off; when it is on, the message is formatted once and the text goes to both
// sinks. Each source file defines CHX_LOG_FILE (its subsystem's base name) before including this header.
#pragma once

#include <android/log.h>

#include <cstdarg>
#include <cstddef>

#include "chi/chilog.h"
#include "common/chxlogsite.h"

#ifndef CHX_LOG_FILE
#error "define CHX_LOG_FILE to the subsystem's base name before including chxlog.h"
#endif

#define CHX_LOG_TAG "ChiX"

#define CHX_GROUP_TAG_TBM "[TBM    ]"
#define CHX_GROUP_TAG_UTILS "[UTILS  ]"
#define CHX_GROUP_TAG_F2REQ "[F2Req  ]"

/// One statement's message text, formatted once. Texts that fit the inline buffer never touch the heap;
/// a longer text is formatted whole into a heap block, so that a sink that keeps long lines gets all of
/// it. Only when that block cannot be had does the text stay cut at the inline buffer's end.
class ChxLogText
{
public:
    /// Holds every message liblog's own line buffer (1024 bytes) could carry whole.
    static constexpr size_t InlineSize = 1024;

    ChxLogText(const CHAR* pFormat, va_list args) __attribute__((format(printf, 2, 0)));
    ~ChxLogText();
    ChxLogText(const ChxLogText&)            = delete;
    ChxLogText& operator=(const ChxLogText&) = delete;

    /// The formatted text, NUL-terminated; lives as long as this object.
    const CHAR* Get() const { return (m_pWhole != nullptr) ? m_pWhole : m_inline; }

private:
    CHAR  m_inline[InlineSize];
    CHAR* m_pWhole; ///< owned heap copy of a text longer than m_inline, else null
};

/// Formats an enabled statement's message once, then sends the line to the system log (when
/// g_enableSystemLog is 1) and to ChiLog::LogSystem, each with exactly the text the statement makes.
/// Any thread; takes no lock of its own. Cold: the compiler moves each call's set-up out of the path
/// where the statement is off, so that path stays the load, the test and the branch.
void ChxLogEmitLine(INT32 priority, const CHAR* pLevelTag, const CHAR* pLetter, const CHAR* pGroupTag,
                    const CHAR* pFileName, const CHAR* pFunction, INT32 line, const CHAR* pFormat, ...)
    __attribute__((format(printf, 8, 9), cold));

// Sends one line to the system log (when enabled) and to the CHI log sink. The call keeps the
// format checked against the statement's arguments.
#define CHX_LOG_EMIT_AT(site, priority, levelTag, letter, groupTag, fmt, ...)                                          \
    ChxLogEmitLine(priority, levelTag, letter, groupTag, CHX_LOG_FILE, (site).pFunction, (site).line, fmt,             \
                   ##__VA_ARGS__)
#define CHX_LOG_EMIT(priority, levelTag, letter, groupTag, fmt, ...)                                                   \
    CHX_LOG_EMIT_AT(CHX_LOG_HERE, priority, levelTag, letter, groupTag, fmt, ##__VA_ARGS__)

// The group bit's test: one load of the level's mask and one bit test. The load is a relaxed atomic one
// because another thread may change a mask at any time; it also keeps the mask in a register, where
// the test and the branch make one operation.
#define CHX_LOG_GROUP_ON(level, groupBit)                                                                              \
    ((__atomic_load_n(&g_enableChxLogs[level], __ATOMIC_RELAXED) & (1u << (groupBit))) != 0)

// Whether the TBM group's statements of `level` print: for a caller that tests once for a loop of them.
#define CHX_LOG_TBM_ON(level) CHX_LOG_GROUP_ON(level, ChxLogGroupTBM)

#define CHX_LOG_MASKED_AT(site, level, groupBit, priority, levelTag, letter, groupTag, fmt, ...)                       \
    do                                                                                                                 \
    {                                                                                                                  \
        if (__builtin_expect(CHX_LOG_GROUP_ON(level, groupBit), 0))                                                    \
        {                                                                                                              \
            CHX_LOG_EMIT_AT(site, priority, levelTag, letter, groupTag, fmt, ##__VA_ARGS__);                           \
        }                                                                                                              \
    } while (0)
#define CHX_LOG_MASKED(level, groupBit, priority, levelTag, letter, groupTag, fmt, ...)                                \
    CHX_LOG_MASKED_AT(CHX_LOG_HERE, level, groupBit, priority, levelTag, letter, groupTag, fmt, ##__VA_ARGS__)

#define CHX_LOG_GROUP_ERROR_AT(site, bit, tag, fmt, ...)                                                               \
    CHX_LOG_MASKED_AT(site, ChxLogLevelError, bit, ANDROID_LOG_ERROR, "[ERROR]", "E", tag, fmt, ##__VA_ARGS__)
#define CHX_LOG_GROUP_ERROR(bit, tag, fmt, ...) CHX_LOG_GROUP_ERROR_AT(CHX_LOG_HERE, bit, tag, fmt, ##__VA_ARGS__)
#define CHX_LOG_GROUP_WARN(bit, tag, fmt, ...)                                                                         \
    CHX_LOG_MASKED(ChxLogLevelWarn, bit, ANDROID_LOG_WARN, "[ WARN]", "W", tag, fmt, ##__VA_ARGS__)
#define CHX_LOG_GROUP_CONFIG_AT(site, bit, tag, fmt, ...)                                                              \
    CHX_LOG_MASKED_AT(site, ChxLogLevelCoreCfg, bit, ANDROID_LOG_INFO, "[CORE_CFG]", "I", tag, fmt, ##__VA_ARGS__)
#define CHX_LOG_GROUP_CONFIG(bit, tag, fmt, ...) CHX_LOG_GROUP_CONFIG_AT(CHX_LOG_HERE, bit, tag, fmt, ##__VA_ARGS__)
#define CHX_LOG_GROUP_INFO_AT(site, bit, tag, fmt, ...)                                                                \
    CHX_LOG_MASKED_AT(site, ChxLogLevelInfo, bit, ANDROID_LOG_INFO, "[ INFO]", "I", tag, fmt, ##__VA_ARGS__)
#define CHX_LOG_GROUP_INFO(bit, tag, fmt, ...) CHX_LOG_GROUP_INFO_AT(CHX_LOG_HERE, bit, tag, fmt, ##__VA_ARGS__)
#define CHX_LOG_GROUP_VERBOSE(bit, tag, fmt, ...)                                                                      \
    CHX_LOG_MASKED(ChxLogLevelVerbose, bit, ANDROID_LOG_INFO, "[VERBOSE]", "V", tag, fmt, ##__VA_ARGS__)
#define CHX_LOG_GROUP_FULL(bit, tag, fmt, ...)                                                                         \
    CHX_LOG_MASKED(ChxLogLevelFull, bit, ANDROID_LOG_INFO, "[ FULL]", "F", tag, fmt, ##__VA_ARGS__)

// The TBM group, used by nearly every statement.
#define CHX_LOG_ERROR(fmt, ...) CHX_LOG_GROUP_ERROR(ChxLogGroupTBM, CHX_GROUP_TAG_TBM, fmt, ##__VA_ARGS__)
#define CHX_LOG_WARN(fmt, ...) CHX_LOG_GROUP_WARN(ChxLogGroupTBM, CHX_GROUP_TAG_TBM, fmt, ##__VA_ARGS__)
#define CHX_LOG_CONFIG(fmt, ...) CHX_LOG_GROUP_CONFIG(ChxLogGroupTBM, CHX_GROUP_TAG_TBM, fmt, ##__VA_ARGS__)
#define CHX_LOG_INFO(fmt, ...) CHX_LOG_GROUP_INFO(ChxLogGroupTBM, CHX_GROUP_TAG_TBM, fmt, ##__VA_ARGS__)
#define CHX_LOG_VERBOSE(fmt, ...) CHX_LOG_GROUP_VERBOSE(ChxLogGroupTBM, CHX_GROUP_TAG_TBM, fmt, ##__VA_ARGS__)
#define CHX_LOG_FULL(fmt, ...) CHX_LOG_GROUP_FULL(ChxLogGroupTBM, CHX_GROUP_TAG_TBM, fmt, ##__VA_ARGS__)

// The statements a helper makes for its caller at `site` (a ChxLogSite): the lines name the caller.
#define CHX_LOG_ERROR_AT(site, fmt, ...)                                                                               \
    CHX_LOG_GROUP_ERROR_AT(site, ChxLogGroupTBM, CHX_GROUP_TAG_TBM, fmt, ##__VA_ARGS__)
#define CHX_LOG_CONFIG_AT(site, fmt, ...)                                                                              \
    CHX_LOG_GROUP_CONFIG_AT(site, ChxLogGroupTBM, CHX_GROUP_TAG_TBM, fmt, ##__VA_ARGS__)
#define CHX_LOG_INFO_AT(site, fmt, ...)                                                                                \
    CHX_LOG_GROUP_INFO_AT(site, ChxLogGroupTBM, CHX_GROUP_TAG_TBM, fmt, ##__VA_ARGS__)

// The UTILS group.
#define CHX_LOG_UTILS_ERROR(fmt, ...) CHX_LOG_GROUP_ERROR(ChxLogGroupUtils, CHX_GROUP_TAG_UTILS, fmt, ##__VA_ARGS__)
#define CHX_LOG_UTILS_INFO(fmt, ...) CHX_LOG_GROUP_INFO(ChxLogGroupUtils, CHX_GROUP_TAG_UTILS, fmt, ##__VA_ARGS__)

// The F2Req group.
#define CHX_LOG_F2REQ_INFO(fmt, ...) CHX_LOG_GROUP_INFO(ChxLogGroupF2Req, CHX_GROUP_TAG_F2REQ, fmt, ##__VA_ARGS__)

// The one statement that is emitted without a mask test.
#define CHX_LOG_DEBUG(groupTag, fmt, ...) CHX_LOG_EMIT(ANDROID_LOG_DEBUG, "[DEBUG]", "D", groupTag, fmt, ##__VA_ARGS__)
