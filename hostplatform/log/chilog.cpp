// The CHI log sink: keeps every line for tests (bounded), prints the live log, and the log switches.
#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <deque>
#include <mutex>

#include "chi/chilog.h"
#include "control/logcapture.h"
#include "internal/resethooks.h"
#include "log/livelog.h"
#include "log/logcomponents.h"

namespace
{
/// Lines kept for inspection; older ones are dropped so that long runs stay bounded.
const size_t kMaxCapturedLines = 20000;

std::mutex                g_logMutex;
std::deque<host::LogLine> g_lines; // guarded by g_logMutex
std::atomic<UINT64>       g_callCount{0};

/// Host default: errors, warnings, configuration and info lines of every group, and what TBMHOLDER_LOG
/// prints; no other verbose output.
void ApplyDefaultMasks()
{
    for (UINT32 level = 0; level < ChxLogLevelCount; level++)
    {
        g_enableChxLogs[level] = (level <= ChxLogLevelInfo) ? 0xFFFFFFFFu : 0u;
    }
    g_enableSystemLog = 0;
    host::detail::ApplyEnvironmentLiveLog();
}

struct DefaultMasks
{
    DefaultMasks() { ApplyDefaultMasks(); }
} g_defaultMasks;
} // namespace

UINT32 g_enableChxLogs[ChxLogLevelCount] = {};
UINT32 g_enableSystemLog                 = 0;

namespace host
{
namespace log
{
VOID Keep(const CHAR* pLevelTag, const CHAR* pLetter, const CHAR* pGroupTag, const CHAR* pFileName,
          const CHAR* pFunction, INT32 line, const CHAR* pText)
{
    g_callCount.fetch_add(1, std::memory_order_relaxed);
    host::LogLine entry{pLevelTag, pLetter, pGroupTag, pFileName, pFunction, line, pText};
    host::detail::PrintLiveLine(entry);
    std::lock_guard<std::mutex> lock(g_logMutex);
    if (g_lines.size() >= kMaxCapturedLines)
    {
        g_lines.pop_front();
    }
    g_lines.push_back(std::move(entry));
}
} // namespace log
} // namespace host

namespace host
{
std::vector<LogLine> CapturedLogs()
{
    std::lock_guard<std::mutex> lock(g_logMutex);
    return std::vector<LogLine>(g_lines.begin(), g_lines.end());
}

VOID ClearLogs()
{
    std::lock_guard<std::mutex> lock(g_logMutex);
    g_lines.clear();
}

std::vector<LogLine> LogsContaining(const std::string& text)
{
    std::vector<LogLine>        found;
    std::lock_guard<std::mutex> lock(g_logMutex);
    for (const LogLine& entry : g_lines)
    {
        if (entry.message.find(text) != std::string::npos)
        {
            found.push_back(entry);
        }
    }
    return found;
}

UINT64 LogSystemCallCount()
{
    return g_callCount.load();
}

VOID EnableAllLogs(bool enable)
{
    for (UINT32 level = 0; level < ChxLogLevelCount; level++)
    {
        g_enableChxLogs[level] = enable ? 0xFFFFFFFFu : 0u;
    }
}

namespace detail
{
void ResetLogs()
{
    ClearLogs();
    g_callCount.store(0);
    ApplyDefaultMasks();
}
} // namespace detail
} // namespace host
