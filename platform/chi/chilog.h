// The CHI log facility: per-level group masks, the system-log switch and the log sink.
#pragma once

#include "chi/chitypes.h"

/// Indexes of g_enableChxLogs.
enum ChxLogLevel : UINT32
{
    ChxLogLevelError   = 0,
    ChxLogLevelWarn    = 1,
    ChxLogLevelCoreCfg = 2,
    ChxLogLevelInfo    = 4,
    ChxLogLevelVerbose = 6,
    ChxLogLevelFull    = 7,
    ChxLogLevelCount   = 8,
};

/// Group bits within a level's mask.
static const UINT32 ChxLogGroupF2Req = 6;
static const UINT32 ChxLogGroupTBM   = 9;
static const UINT32 ChxLogGroupUtils = 10;

/// One mask per level; bit n enables group n at that level.
extern "C" UINT32 g_enableChxLogs[ChxLogLevelCount];

/// 1 = also send enabled lines to the Android system log.
extern "C" UINT32 g_enableSystemLog;

class ChiLog
{
public:
    /// Takes one enabled log line. `pFormat` and the arguments make the message.
    static VOID LogSystem(const CHAR* pLevelTag, const CHAR* pLetter, const CHAR* pGroupTag,
                          const CHAR* pFileName, const CHAR* pFunction, INT32 line, const CHAR* pFormat, ...)
        __attribute__((format(printf, 7, 8)));
};
