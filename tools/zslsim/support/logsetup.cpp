// Log masks of a run, the display filter and the logcat form of captured lines.
#include "support/logsetup.h"

#include <sstream>

#include "chi/chilog.h"

namespace zslsim
{
namespace
{

const char kDebugTag[] = "[DEBUG]";

/// The system-log priority letter the library's line goes out with.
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
    if (levelTag == kDebugTag)
    {
        return 'D';
    }
    return 'I';
}

} // namespace

bool LogFilter::Parse(const std::string& levels)
{
    bool understood = host::ParseLiveLog(levels, m_levels);
    m_all           = !understood || (levels == "all");
    return understood;
}

bool LogFilter::Shows(const host::LogLine& line) const
{
    return m_all || host::LiveLogShows(m_levels, line);
}

void LogFilter::ApplyCaptureMasks() const
{
    for (UINT32 level = 0; level < ChxLogLevelCount; level++)
    {
        g_enableChxLogs[level] = (m_all || m_levels.groups[level] != 0) ? 0xFFFFFFFFu : 0u;
    }
}

std::string LogcatLine(const host::LogLine& line)
{
    std::ostringstream prefix;
    prefix << PriorityLetter(line.levelTag) << "/ChiX: ";
    std::string message = line.levelTag + ' ' + line.group + ' ' + line.file + ':' + std::to_string(line.line) + ' ' +
                          line.function + "() " + line.message;
    // Logcat shows each line of a message with its own prefix; a message's trailing line feeds show nothing.
    while (!message.empty() && message.back() == '\n')
    {
        message.pop_back();
    }
    std::string text = prefix.str();
    for (char character : message)
    {
        text += character;
        if (character == '\n')
        {
            text += prefix.str();
        }
    }
    return text;
}

void LogCollector::Drain()
{
    if (m_keep)
    {
        for (const host::LogLine& line : host::CapturedLogs())
        {
            if (m_filter.Shows(line))
            {
                m_lines.push_back(LogcatLine(line));
            }
        }
    }
    host::ClearLogs();
}

} // namespace zslsim
