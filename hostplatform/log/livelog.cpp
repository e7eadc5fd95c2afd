// The live log sink: CHI lines on stderr as they are logged, in logcat's threadtime layout, each
// line with one write so that lines of several threads never mix.
#include "log/livelog.h"

#include <errno.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>

#include "chi/chilog.h"

static_assert(sizeof(host::LiveLogLevels::groups) / sizeof(UINT32) == ChxLogLevelCount,
              "one entry per g_enableChxLogs level");

namespace
{
const char kTag[]      = "ChiX";
const char kVariable[] = "TBMHOLDER_LOG";
const char kAccepted[] = "accepted: off; all; a level (error, warn, config, info, verbose, full: that level and the "
                         "more severe ones); a comma list of levels (exactly those); GROUP:LEVEL items, the same per "
                         "group (TBM, UTILS, F2Req)";

/// What is printed now, per level index; read by every logging thread without a lock.
std::atomic<UINT32> g_live[ChxLogLevelCount];

/// Keeps a line's write whole when a write comes back short.
std::mutex g_writeMutex;

host::LiveLogLevels Current()
{
    host::LiveLogLevels levels;
    for (UINT32 index = 0; index < ChxLogLevelCount; index++)
    {
        levels.groups[index] = g_live[index].load(std::memory_order_relaxed);
    }
    return levels;
}

void Store(const host::LiveLogLevels& levels)
{
    for (UINT32 index = 0; index < ChxLogLevelCount; index++)
    {
        g_live[index].store(levels.groups[index], std::memory_order_relaxed);
    }
}

void WriteWhole(const std::string& text)
{
    std::lock_guard<std::mutex> lock(g_writeMutex);
    size_t                      done = 0;
    while (done < text.size())
    {
        ssize_t written = write(STDERR_FILENO, text.data() + done, text.size() - done);
        if (written < 0 && errno == EINTR)
        {
            continue;
        }
        if (written <= 0)
        {
            return;
        }
        done += static_cast<size_t>(written);
    }
}

void ReportRefused(const std::string& source, const std::string& value)
{
    WriteWhole("tbmholder: " + source + " \"" + value + "\" not understood, live logs stay off; " + kAccepted + "\n");
}

host::LiveLogLevels ReadEnvironment()
{
    host::LiveLogLevels levels;
    const char*         pValue = getenv(kVariable);
    if (pValue != nullptr && pValue[0] != '\0' && !host::ParseLiveLog(pValue, levels))
    {
        ReportRefused(kVariable, pValue);
    }
    return levels;
}

/// Read once, so that a bad value is reported once however often the platform is reset.
const host::LiveLogLevels& EnvironmentLevels()
{
    static const host::LiveLogLevels levels = ReadEnvironment();
    return levels;
}

/// The priority letter the device logs the line with: CHI's INFO, CORE_CFG, VERBOSE and FULL lines all
/// go out at INFO priority.
char PriorityLetter(const std::string& levelTag)
{
    if (levelTag == "[ERROR]")
    {
        return 'E';
    }
    if (levelTag == "[ WARN]")
    {
        return 'W';
    }
    return (levelTag == "[DEBUG]") ? 'D' : 'I';
}

/// "MM-DD HH:MM:SS.mmm   PID   TID L ChiX    : " for now and this thread.
std::string Header(char letter)
{
    timespec now = {};
    clock_gettime(CLOCK_REALTIME, &now);
    tm local = {};
    localtime_r(&now.tv_sec, &local);
    char header[96];
    snprintf(header, sizeof(header), "%02d-%02d %02d:%02d:%02d.%03ld %5d %5d %c %-8s: ", local.tm_mon + 1,
             local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec, now.tv_nsec / 1000000L,
             static_cast<int>(getpid()), static_cast<int>(syscall(SYS_gettid)), letter, kTag);
    return header;
}

/// Every line of the message with the header, as logcat shows a message of several lines.
std::string Printed(const host::LogLine& line)
{
    std::string body = line.levelTag + ' ' + line.group + ' ' + line.file + ':' + std::to_string(line.line) + ' ' +
                       line.function + "() " + line.message;
    while (!body.empty() && body.back() == '\n')
    {
        body.pop_back();
    }
    std::string header = Header(PriorityLetter(line.levelTag));
    std::string text   = header;
    for (char character : body)
    {
        text += character;
        if (character == '\n')
        {
            text += header;
        }
    }
    return text + '\n';
}
} // namespace

namespace host
{
bool SetLiveLog(const std::string& value)
{
    LiveLogLevels levels;
    bool          understood = ParseLiveLog(value, levels);
    if (!understood)
    {
        ReportRefused("live log value", value);
    }
    Store(levels);
    EnableLiveLogMasks();
    return understood;
}

LiveLogLevels CurrentLiveLog()
{
    return Current();
}

VOID EnableLiveLogMasks()
{
    LiveLogLevels levels = Current();
    for (UINT32 index = 0; index < ChxLogLevelCount; index++)
    {
        __atomic_fetch_or(&g_enableChxLogs[index], levels.groups[index], __ATOMIC_RELAXED);
    }
}

namespace detail
{
void PrintLiveLine(const LogLine& line)
{
    if (LiveLogShows(Current(), line))
    {
        WriteWhole(Printed(line));
    }
}

void ApplyEnvironmentLiveLog()
{
    Store(EnvironmentLevels());
    EnableLiveLogMasks();
}
} // namespace detail
} // namespace host
