// The CHI log statements. A statement tests its group bit in the level's mask first and formats
// nothing when the bit is off. Each source file defines CHX_LOG_FILE (its subsystem's base name)
// before including this header.
#pragma once

#include <android/log.h>

#include "chi/chilog.h"

#ifndef CHX_LOG_FILE
#error "define CHX_LOG_FILE to the subsystem's base name before including chxlog.h"
#endif

#define CHX_LOG_TAG "ChiX"

#define CHX_GROUP_TAG_TBM "[TBM    ]"
#define CHX_GROUP_TAG_UTILS "[UTILS  ]"
#define CHX_GROUP_TAG_F2REQ "[F2Req  ]"

// Sends one line to the system log (when enabled) and to the CHI log sink.
#define CHX_LOG_EMIT(priority, levelTag, letter, groupTag, fmt, ...)                                                   \
    do                                                                                                                 \
    {                                                                                                                  \
        if (g_enableSystemLog == 1)                                                                                    \
        {                                                                                                              \
            __android_log_print(priority, CHX_LOG_TAG, levelTag " %s %s:%d %s() " fmt "\n", groupTag, CHX_LOG_FILE,    \
                                __LINE__, __func__, ##__VA_ARGS__);                                                    \
        }                                                                                                              \
        ChiLog::LogSystem(levelTag, letter, groupTag, CHX_LOG_FILE, __func__, __LINE__, fmt, ##__VA_ARGS__);           \
    } while (0)

#define CHX_LOG_MASKED(level, groupBit, priority, levelTag, letter, groupTag, fmt, ...)                                \
    do                                                                                                                 \
    {                                                                                                                  \
        if (__builtin_expect((g_enableChxLogs[level] & (1u << (groupBit))) != 0, 0))                                   \
        {                                                                                                              \
            CHX_LOG_EMIT(priority, levelTag, letter, groupTag, fmt, ##__VA_ARGS__);                                    \
        }                                                                                                              \
    } while (0)

#define CHX_LOG_GROUP_ERROR(bit, tag, fmt, ...)                                                                        \
    CHX_LOG_MASKED(ChxLogLevelError, bit, ANDROID_LOG_ERROR, "[ERROR]", "E", tag, fmt, ##__VA_ARGS__)
#define CHX_LOG_GROUP_WARN(bit, tag, fmt, ...)                                                                         \
    CHX_LOG_MASKED(ChxLogLevelWarn, bit, ANDROID_LOG_WARN, "[ WARN]", "W", tag, fmt, ##__VA_ARGS__)
#define CHX_LOG_GROUP_CONFIG(bit, tag, fmt, ...)                                                                       \
    CHX_LOG_MASKED(ChxLogLevelCoreCfg, bit, ANDROID_LOG_INFO, "[CORE_CFG]", "I", tag, fmt, ##__VA_ARGS__)
#define CHX_LOG_GROUP_INFO(bit, tag, fmt, ...)                                                                         \
    CHX_LOG_MASKED(ChxLogLevelInfo, bit, ANDROID_LOG_INFO, "[ INFO]", "I", tag, fmt, ##__VA_ARGS__)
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

// The UTILS group.
#define CHX_LOG_UTILS_ERROR(fmt, ...) CHX_LOG_GROUP_ERROR(ChxLogGroupUtils, CHX_GROUP_TAG_UTILS, fmt, ##__VA_ARGS__)
#define CHX_LOG_UTILS_INFO(fmt, ...) CHX_LOG_GROUP_INFO(ChxLogGroupUtils, CHX_GROUP_TAG_UTILS, fmt, ##__VA_ARGS__)

// The F2Req group.
#define CHX_LOG_F2REQ_INFO(fmt, ...) CHX_LOG_GROUP_INFO(ChxLogGroupF2Req, CHX_GROUP_TAG_F2REQ, fmt, ##__VA_ARGS__)

// The one statement that is emitted without a mask test.
#define CHX_LOG_DEBUG(groupTag, fmt, ...) CHX_LOG_EMIT(ANDROID_LOG_DEBUG, "[DEBUG]", "D", groupTag, fmt, ##__VA_ARGS__)
