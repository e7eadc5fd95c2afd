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
    std::string message;  ///< the formatted message
};

std::vector<LogLine> CapturedLogs();
VOID                 ClearLogs();

/// Lines whose message contains `text`.
std::vector<LogLine> LogsContaining(const std::string& text);

/// Calls of ChiLog::LogSystem since the last reset.
UINT64 LogSystemCallCount();

/// Turns every group of every level on or off (g_enableChxLogs).
VOID EnableAllLogs(bool enable);

} // namespace host
