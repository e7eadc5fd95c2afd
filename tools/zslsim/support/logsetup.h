// The library's log during a run: the levels captured and shown, and the lines in logcat form.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "hostplatform/control/logcapture.h"

namespace zslsim
{

/// The levels a user asked to see, in the grammar of the live log (hostplatform/control/logcapture.h):
/// "all", "off", a level and the more severe ones, an exact comma list, or the same per group.
class LogFilter
{
public:
    /// False for a value the grammar refuses; the filter then shows every level.
    bool Parse(const std::string& levels);

    /// True when `line` is of a level shown. DEBUG lines are shown with any level of their group: the
    /// library emits them without a mask.
    bool Shows(const host::LogLine& line) const;

    /// Sets g_enableChxLogs: every group of the shown levels, and nothing else. Call after the platform was reset,
    /// which restores its defaults.
    void ApplyCaptureMasks() const;

private:
    bool                m_all = true;
    host::LiveLogLevels m_levels;
};

/// A line as logcat's brief format shows it: priority letter, tag "ChiX", then the line the library
/// formats for the system log ("[ INFO] [TBM    ] file:line function() message"). A message of several
/// lines gives several, each with the prefix, joined by line feeds.
std::string LogcatLine(const host::LogLine& line);

/// Keeps the shown lines of a run across the captures that are cleared between steps.
class LogCollector
{
public:
    LogCollector(bool keep, const LogFilter& filter) : m_keep(keep), m_filter(filter) {}

    /// Appends the shown lines captured so far (when keeping) and clears the capture.
    void Drain();

    std::vector<std::string> TakeLines() { return std::move(m_lines); }

private:
    bool                     m_keep;
    LogFilter                m_filter;
    std::vector<std::string> m_lines;
};

} // namespace zslsim
