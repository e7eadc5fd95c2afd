// Test access to the lines that reached ChiLog::LogSystem.
#pragma once

#include <string>
#include <vector>

#include "chi/chitypes.h"

namespace host
{

struct LogLine
{
    std::string levelTag; ///< "[ERROR]", "[ INFO]", ...
    std::string letter;   ///< "E", "W", "I", "V", "F", "D"
    std::string group;    ///< "[TBM    ]", ...
    std::string file;     ///< source base name
    std::string function;
    INT32       line;
    std::string message; ///< the formatted message
};

std::vector<LogLine> CapturedLogs();
VOID                 ClearLogs();

/// Lines whose message contains `text`.
std::vector<LogLine> LogsContaining(const std::string& text);

/// Calls of ChiLog::LogSystem since the last reset.
UINT64 LogSystemCallCount();

/// Turns every group of every level on or off (g_enableChxLogs).
VOID EnableAllLogs(bool enable);

// Live logs: the CHI lines printed on stderr as they are logged, one write each, in logcat's threadtime
// layout ("MM-DD HH:MM:SS.mmm   PID   TID L ChiX    : [ INFO] [TBM    ] file:line function() text").
// The environment variable TBMHOLDER_LOG chooses them; it is read once, when the platform loads, and
// every ResetPlatform goes back to it. Its grammar (names are case-insensitive):
//   off                       nothing (also an unset or empty variable)
//   all                       every level of every group
//   LEVEL                     that level and the more severe ones, every group
//   LEVEL,LEVEL,...           exactly the listed levels, every group
//   GROUP:LEVEL,...           per group, by the same rule (one level: the threshold; several: exactly
//                             those); groups not named stay off. Items with and without a group do not mix.
// LEVEL is error, warn, config, info, verbose, full or all (severest first); GROUP is TBM, UTILS or F2Req.
// The DEBUG statement, which has no mask, is printed whenever its group prints any level.

/// Per level index, as g_enableChxLogs (ERROR 0, WARN 1, CORE_CFG 2, INFO 4, VERBOSE 6, FULL 7): the
/// groups (mask bits, as there) whose lines are printed.
struct LiveLogLevels
{
    UINT32 groups[8] = {};
};

/// False for a value the grammar does not accept; `levels` is then all off.
bool ParseLiveLog(const std::string& value, LiveLogLevels& levels);

/// True when `levels` prints `line`.
bool LiveLogShows(const LiveLogLevels& levels, const LogLine& line);

/// Prints lines at `value` from now until the next ResetPlatform, and enables those levels in
/// g_enableChxLogs on top of the masks already set. A bad value is reported on stderr with the forms
/// accepted; live logs are then off and the result is false.
bool SetLiveLog(const std::string& value);

/// What is printed now.
LiveLogLevels CurrentLiveLog();

/// Enables the printed levels in g_enableChxLogs on top of the masks already set: for tools that set
/// masks of their own after a reset.
VOID EnableLiveLogMasks();

} // namespace host
