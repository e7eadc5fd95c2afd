// The readable report of a run: the frame table, each step's outcome with a selection's walk and
// failed expectations, and the ledgers. Lines stay within 100 columns for a terminal.
#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "report/report.h"

namespace zslsim
{
namespace
{
// Widths are compared with std::string::size, so this counts bytes. A frame table row does not
// consult it, but its minimum cell widths add up to 99 with the sharpness column, so one more
// column there would pass the limit.
constexpr size_t kWidth = 100;

#if defined(__GNUC__)
// Lets the compiler check the arguments of each call against its format string, which a variadic
// function otherwise cannot do.
__attribute__((format(printf, 1, 2)))
#endif
std::string
Format(const char* format, ...)
{
    // Anything past 511 characters is cut silently, so text of open length, such as a reason, a
    // summary or a file name, is joined on outside this function.
    char    text[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof(text), format, args);
    va_end(args);
    return text;
}

/// 1st, 2nd, 3rd, 4th ... 11th, 12th, 13th ... 21st.
std::string Ordinal(size_t position)
{
    const size_t lastTwo = position % 100;
    const size_t last    = position % 10;
    const char*  suffix  = "th";
    // The teens are tested on the last two digits before the last digit counts: 112 has lastTwo 12
    // and stays "112th", while 22 goes on to last 2 and becomes "22nd".
    if (lastTwo < 11 || lastTwo > 13)
    {
        suffix = last == 1 ? "st" : last == 2 ? "nd" : last == 3 ? "rd" : "th";
    }
    return std::to_string(position) + suffix;
}

/// Cut to `width` columns, marking the cut with "...".
std::string Shorten(const std::string& text, size_t width)
{
    if (text.size() <= width)
    {
        return text;
    }
    // No room for the dots and any text, so the cut goes unmarked. Otherwise the dots are part of
    // the width: 120 characters cut to 100 keep 97 and gain "...".
    if (width <= 3)
    {
        return text.substr(0, width);
    }
    return text.substr(0, width - 3) + "...";
}

// The separator goes before every id but the first, so {4, 5} gives "[4, 5]" and an empty list
// gives "[]".
std::string IdList(const std::vector<uint32_t>& ids)
{
    std::string text = "[";
    for (size_t i = 0; i < ids.size(); ++i)
    {
        text += (i == 0 ? "" : ", ") + std::to_string(ids[i]);
    }
    return text + "]";
}

/// Words that fill lines of `indent` spaces plus the words, none past the report's width.
void WriteWrapped(std::ostream& out, const std::string& indent, const std::vector<std::string>& words)
{
    std::string line = indent;
    for (const std::string& word : words)
    {
        // The 3 covers the ", " before the word and the comma that ends the line should the next
        // word not fit: at 90 columns a word of 7 still fits and one of 8 moves down. The first
        // test keeps an over-long word from flushing a line that holds only the indent; such a
        // word gets a line of its own, uncut.
        if (line.size() > indent.size() && line.size() + 3 + word.size() > kWidth)
        {
            out << line << ",\n";
            line = indent;
        }
        line += (line.size() > indent.size() ? ", " : "") + word;
    }
    // With no words the line is still the bare indent, and nothing is written.
    if (line.size() > indent.size())
    {
        out << line << '\n';
    }
}

/// `text` after `indent`, broken at spaces so that no line passes the report's width; continuation
/// lines are indented to the text's column. Nothing is cut.
void WriteWords(std::ostream& out, const std::string& indent, const std::string& text)
{
    // The indent may hold visible text, such as "  why: ", so continuation lines get the same
    // number of spaces instead of a copy of it.
    const std::string hanging(indent.size(), ' ');
    std::string       line    = indent;
    bool              hasWord = false;
    size_t            start   = 0;
    // The bound is inclusive so that empty text still makes one pass and writes its indent as a
    // line. After the last word, end is text.size() and start becomes one more, which ends the
    // loop.
    while (start <= text.size())
    {
        const size_t      end  = std::min(text.find(' ', start), text.size());
        const std::string word = text.substr(start, end - start);
        // hasWord tells a line with only its indent from one with text. Without it, a word wider
        // than the line would first write out an empty line; with it, the word is placed whole and
        // runs past the width.
        if (hasWord && line.size() + 1 + word.size() > kWidth)
        {
            out << line << '\n';
            line    = hanging;
            hasWord = false;
        }
        line += (hasWord ? " " : "") + word;
        hasWord = true;
        start   = end + 1;
    }
    out << line << '\n';
}

// A linear search, so it does not depend on the frames ascending by seq. The pointer leads into
// run.frames and holds only while that vector is unchanged; null means the run has no such frame.
const FrameRow* FrameOf(const RunResult& run, uint32_t seq)
{
    for (const FrameRow& frame : run.frames)
    {
        if (frame.seq == seq)
        {
            return &frame;
        }
    }
    return nullptr;
}

void WriteTitle(const RunResult& run, std::ostream& out)
{
    const std::string title = "zslsim: " + run.scenario;
    // The underline is as long as the title after shortening, so both lines end in the same
    // column.
    out << Shorten(title, kWidth) << '\n' << std::string(std::min(title.size(), kWidth), '=') << '\n';
}

/// A run renders all of its frames or none: the sharpness column is there when any frame has one.
bool AnyRendered(const RunResult& run)
{
    return std::any_of(run.frames.begin(), run.frames.end(),
                       [](const FrameRow& frame) { return frame.sharpness.has_value(); });
}

std::string SharpnessCell(const FrameRow& frame)
{
    // Both forms are ten columns wide, matching the header cell. The dash keeps a frame without a
    // value apart from one whose sharpness is 0.
    return frame.sharpness.has_value() ? Format(" %9.4f", *frame.sharpness) : Format(" %9s", "-");
}

void WriteFrameTable(const RunResult& run, std::ostream& out)
{
    bool       anyLater = false;
    // Decided once for the whole table, so that the header and every row agree on whether the last
    // column exists.
    const bool rendered = AnyRendered(run);
    out << "\nframes (" << run.frames.size() << ")\n";
    out << Format("%6s  %-8s %13s %13s %7s %3s %6s %4s %8s %11s", "seq", "list", "sensor ts ns", "qtimer ns", "exp ms",
                  "AE", "AE zsl", "type", "focus", "motion mrad")
        << (rendered ? Format(" %9s", "sharpness") : std::string()) << '\n';
    for (const FrameRow& frame : run.frames)
    {
        anyLater = anyLater || frame.streamedLater;
        // The casts match %llu whatever type uint64_t is on the host. Exposure turns from
        // nanoseconds to milliseconds: 10000000 prints as 10.000.
        std::string row =
            Format("%6u%c %-8s %13llu %13llu %7.3f", frame.seq, frame.streamedLater ? '*' : ' ',
                   NameOfFrameList(frame.list), static_cast<unsigned long long>(frame.sensorTimestampNs),
                   static_cast<unsigned long long>(frame.qtimerNs), static_cast<double>(frame.exposureNs) / 1e6);
        if (frame.hasMetadata)
        {
            row += Format(" %3llu %6llu %4u %8.1f", static_cast<unsigned long long>(frame.aeState),
                          static_cast<unsigned long long>(frame.aeStateForZsl), frame.frameType,
                          static_cast<double>(frame.focusValue));
        }
        else
        {
            // One space and 24 columns take the place of the AE, AE zsl, type and focus cells (4 +
            // 7 + 5 + 9 = 25), so the motion column stays aligned.
            row += Format(" %-24s", "  -- no metadata --");
        }
        out << row << Format(" %11.3f", frame.motionMrad) << (rendered ? SharpnessCell(frame) : std::string()) << '\n';
    }
    if (anyLater)
    {
        out << "     * streamed by an advance step\n";
    }
}

void WriteWalk(const StepResult& step, std::ostream& out)
{
    if (step.reasons.empty())
    {
        out << "  walk: no frame examined\n";
        return;
    }
    out << "  walk, in order:\n";
    // A first pass finds the widest walk name, because the reasons can only line up once that is
    // known.
    size_t walkWidth = 0;
    for (const WalkReason& reason : step.reasons)
    {
        walkWidth = std::max(walkWidth, reason.walk.size());
    }
    // Reasons in full: a long one continues on the next line rather than being cut.
    for (const WalkReason& reason : step.reasons)
    {
        // The prefix is 13 columns plus walkWidth. With a widest name of 6, each reason starts
        // after 19 columns, and WriteWords continues it there. The cast is needed because the *
        // width is read as an int.
        const std::string indent = Format("  %8u: %-*s ", reason.seq, static_cast<int>(walkWidth), reason.walk.c_str());
        WriteWords(out, indent, reason.reason);
    }
}

void WriteSelection(const RunResult& run, const StepResult& step, std::ostream& out)
{
    out << "  selected, in final order:";
    if (step.zslFinalList.empty())
    {
        out << " none\n";
    }
    else
    {
        out << '\n';
        for (size_t i = 0; i < step.zslFinalList.size(); ++i)
        {
            const uint32_t    seq   = step.zslFinalList[i];
            const FrameRow*   frame = FrameOf(run, seq);
            // A selected number need not belong to a frame of this run, so the lookup may give
            // null; the entry is then still listed, with a note in place of its timestamp.
            const std::string ts =
                frame != nullptr ? std::to_string(frame->sensorTimestampNs) : std::string("(not streamed)");
            out << Format("  %6s: %u (sensor ts %s)\n", Ordinal(i + 1).c_str(), seq, ts.c_str());
        }
    }
    out << "  selectedFrameNumber " << step.selectedFrameNumber << ", selectedSensorTimestamp "
        << step.selectedSensorTimestamp << '\n';
}

void WriteSelectDetails(const RunResult& run, const StepResult& step, std::ostream& out)
{
    out << "  result " << (step.result.has_value() ? std::to_string(*step.result) : std::string("-")) << '\n';
    // A negative count means the step carries no request, and the line is dropped; a request for 0
    // frames is still printed.
    if (step.zslRequests >= 0)
    {
        out << "  asked for: " << step.zslRequests << " ZSL, " << step.nonZslRequests << " non-ZSL frames\n";
    }
    if (!step.outcome.empty())
    {
        WriteWords(out, "  why: ", step.outcome);
    }
    WriteWalk(step, out);
    WriteSelection(run, step, out);
    // Both bounds at 0 mean there is no window to show. The brackets print it as open at the start
    // and closed at the end.
    if (step.windowFromNs != 0 || step.windowToNs != 0)
    {
        out << "  window (sensor ts): (" << step.windowFromNs << ", " << step.windowToNs << "], last shutter "
            << step.lastShutterNs << '\n';
    }
    out << "  frame objects built: " << step.framesBuilt << '\n';
    std::vector<std::string> duv;
    for (const DuvEntry& entry : step.duv)
    {
        duv.push_back(Format("key %u (%u bytes)", entry.key, entry.size));
    }
    if (duv.empty())
    {
        out << "  DUV: nothing published\n";
    }
    else
    {
        out << "  DUV, in the order published:\n";
        WriteWrapped(out, "    ", duv);
    }
}

void WriteJitter(const StepResult& step, std::ostream& out)
{
    if (step.jitter.empty())
    {
        out << "  jitter: none\n";
        return;
    }
    out << "  jitter, best first:\n";
    std::vector<std::string> entries;
    // Entries keep the order the step stored them in; nothing is sorted here, so the heading
    // relies on the step having ranked them.
    for (const auto& [seq, score] : step.jitter)
    {
        entries.push_back(Format("%u (%.4f)", seq, static_cast<double>(score)));
    }
    WriteWrapped(out, "    ", entries);
}

void WriteLookupDetails(const StepResult& step, std::ostream& out)
{
    out << "  result " << (step.result.has_value() ? std::to_string(*step.result) : std::string("-"))
        << ", sequence ids " << IdList(step.sequenceIds) << '\n';
    // Three states: without a value the step made no statement about a match, and the line is left
    // out instead of reading as a failed match.
    if (step.matched.has_value())
    {
        out << "  timestamp " << (*step.matched ? "matched a complete frame" : "matched no complete frame") << '\n';
    }
    if (!step.fillPhase.empty())
    {
        out << "  window: " << step.fillPhase << '\n';
    }
    if (step.waits.empty())
    {
        out << "  waits: none\n";
        return;
    }
    std::vector<std::string> waits;
    for (const LookupWait& wait : step.waits)
    {
        // Nanoseconds to milliseconds: a wait of 1500000 prints as 1.500 ms.
        waits.push_back(Format("frame %u %.3f ms", wait.seq, static_cast<double>(wait.durationNs) / 1e6));
    }
    out << "  waits for frames still being produced:\n";
    WriteWrapped(out, "    ", waits);
}

void WriteStepDetails(const RunResult& run, const StepResult& step, std::ostream& out)
{
    // There is no default, so a kind added to StepKind prints no details until it gets a case
    // here, and a compiler with switch warnings can name it.
    switch (step.kind)
    {
    case StepKind::Select:
        WriteSelectDetails(run, step, out);
        break;
    case StepKind::Find:
        WriteLookupDetails(step, out);
        break;
    case StepKind::FindHandle:
        out << "  result " << (step.result.has_value() ? std::to_string(*step.result) : std::string("-"))
            << ", sequence ids " << IdList(step.sequenceIds) << '\n';
        break;
    case StepKind::AfStatus:
        out << "  status " << step.status << '\n';
        break;
    case StepKind::ZslOffsets:
        out << "  zslFinalList " << IdList(step.zslFinalList) << '\n';
        break;
    case StepKind::Jitter:
        WriteJitter(step, out);
        break;
    case StepKind::Advance:
        out << "  completed " << step.framesCompleted << ", streamed " << step.framesStreamed << '\n';
        break;
    }
}

/// The directory part of a device path and its file name.
std::pair<std::string, std::string> SplitPath(const std::string& path)
{
    // The slash belongs to neither part: "/data/a.raw" gives "/data" and "a.raw". A file directly
    // under the root gives an empty directory, and WriteDumps adds the slash back to show "/".
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos)
    {
        return {"", path};
    }
    return {path.substr(0, slash), path.substr(slash + 1)};
}

/// The files the step wrote, grouped by directory in path order: a dump's names are long, its
/// directory is named once.
void WriteDumps(const StepResult& step, std::ostream& out)
{
    if (step.dumps.empty())
    {
        return;
    }
    out << "  dump files written (" << step.dumps.size() << "), device paths:\n";
    std::string directory;
    for (size_t i = 0; i < step.dumps.size(); ++i)
    {
        const auto [parent, name] = SplitPath(step.dumps[i].devicePath);
        // The directory is compared with the previous file's only, so grouping depends on the
        // order of step.dumps. The test for the first entry is needed because directory starts
        // empty, which equals the parent of a file under the root; its heading would otherwise be
        // missing.
        if (i == 0 || parent != directory)
        {
            directory = parent;
            WriteWords(out, "    in ", directory + "/");
        }
        WriteWords(out, "      ", name + Format(" (%llu bytes)", static_cast<unsigned long long>(step.dumps[i].bytes)));
    }
}

void WriteDeviceTree(const RunResult& run, std::ostream& out)
{
    if (!run.ShowsDeviceTree())
    {
        return;
    }
    out << "\ndevice tree (the device's /) on the host:\n";
    WriteWords(out, "  ", run.deviceTree);
    out << (run.deviceTreeKept ? "  kept after the run (--keep-device)\n"
                               : "  removed after the run; zslsim --keep-device DIR keeps it\n");
}

void WriteMismatches(const StepResult& step, std::ostream& out)
{
    for (const Mismatch& mismatch : step.mismatches)
    {
        const std::string line =
            "  FAILED " + mismatch.key + ": expected " + mismatch.expected + ", got " + mismatch.actual;
        // A failure that fits stays on one line; a longer one puts the expected and actual values
        // on lines of their own, one above the other and uncut, so that they can be compared.
        if (line.size() <= kWidth)
        {
            out << line << '\n';
            continue;
        }
        out << "  FAILED " << mismatch.key << ":\n    expected " << mismatch.expected << "\n    got      "
            << mismatch.actual << '\n';
    }
}

void WriteSteps(const RunResult& run, std::ostream& out)
{
    for (size_t i = 0; i < run.steps.size(); ++i)
    {
        const StepResult& step = run.steps[i];
        // step.index counts from 0, the report from 1.
        std::string       head = Format("step %zu: %s", step.index + 1, NameOfStepKind(step.kind));
        if (!step.summary.empty())
        {
            // The summary is appended outside Format, so only the Shorten below limits it, and a
            // cut is marked.
            head += " - " + step.summary;
        }
        out << '\n' << Shorten(head, kWidth) << '\n';
        WriteStepDetails(run, step, out);
        WriteDumps(step, out);
        WriteMismatches(step, out);
    }
}

void WriteLedgers(const RunResult& run, std::ostream& out)
{
    const Ledgers& ledgers = run.ledgers;
    out << "\nledgers: handles " << ledgers.handles << ", mappings " << ledgers.mappings << ", sensor connections "
        << ledgers.sensors << ", contract violations " << ledgers.violations << '\n';
    if (!ledgers.Clean() && !ledgers.report.empty())
    {
        out << "host report:\n";
        size_t start = 0;
        // Unlike in WriteWords the bound is exclusive, so a newline at the end adds no blank line:
        // for "a\n" start goes from 0 to 2 and the loop ends.
        while (start < ledgers.report.size())
        {
            const size_t end = std::min(ledgers.report.find('\n', start), ledgers.report.size());
            out << "  " << ledgers.report.substr(start, end - start) << '\n';
            start = end + 1;
        }
    }
}

size_t FailedExpectations(const RunResult& run)
{
    size_t failed = 0;
    for (const StepResult& step : run.steps)
    {
        // Counts single mismatches, not steps: one step with three failed keys adds 3.
        failed += step.mismatches.size();
    }
    return failed;
}

} // namespace

void WriteTextReport(const RunResult& run, std::ostream& out)
{
    WriteTitle(run, out);
    // A run with an error gets only its title and the message. Returning here also keeps the
    // closing line from saying that all expectations held when none were listed.
    if (!run.error.empty())
    {
        out << "error: " << run.error << '\n';
        return;
    }
    WriteFrameTable(run, out);
    WriteSteps(run, out);
    WriteDeviceTree(run, out);
    WriteLedgers(run, out);
    const size_t failed = FailedExpectations(run);
    if (failed == 0)
    {
        out << "expectations: all held\n";
    }
    else
    {
        out << "expectations: " << failed << " failed\n";
    }
}

} // namespace zslsim
