// The timeline's header: the title, the first selection as a subtitle, the legend of the frames and of
// the step lanes; and the colours, AE words and the first selection's order that the bars show.
#include <string>
#include <vector>

#include "report/svgtimelineparts.h"

namespace zslsim
{
namespace
{
// Builds the top of the timeline page and answers a few shared questions about AE states, list
// colours and the first selection. FirstSelectionOf and TitleLines prepare the data; DrawHeader
// then places the title lines, the subtitle and two legend rows from top to bottom. HeaderBottom
// computes the header's height from the number of title lines alone, so it and DrawHeader must
// keep to the same vertical steps. A legend row is a chain of LegendEntry calls, each returning
// the x at which the next entry starts.
constexpr size_t kTitleColumns        = 100; ///< characters of the bold 18 px title that fit the page
constexpr size_t kTitleLines          = 3;
constexpr double kFirstTitleY         = 30.0;
constexpr double kLegendBelowSubtitle = 26.0;
constexpr double kLegendLineHeight    = 22.0;
constexpr double kLegendCharWidth     = 6.3; ///< of the 12 px legend words

// Stops after `most` ids and marks the cut: with ids 4, 5, 6 and `most` 2 the text is "4, 5, ...".
// A list of exactly `most` ids gets no dots, and an empty one gives an empty string.
std::string JoinIds(const std::vector<uint32_t>& ids, size_t most)
{
    std::string text;
    for (size_t i = 0; i < ids.size() && i < most; ++i)
    {
        text += (i == 0 ? "" : ", ") + std::to_string(ids[i]);
    }
    return ids.size() > most ? text + ", ..." : text;
}

/// A legend entry's key at `x`, its words after it; the x of the next entry.
template <typename DrawKey>
double LegendEntry(SvgWriter& svg, double x, double y, const std::string& words, DrawKey drawKey)
{
    // Keys are at most 26 px wide, so words starting 32 px in leave a gap of 6.
    drawKey(x);
    svg.Text(x + 32, y, words, " font-size=\"12\"");
    // The width of the words is only estimated from their byte count, as nothing here measures
    // text. "no metadata" has 11 characters, so the next entry starts 32 + 69.3 + 22 = 123.3 px
    // further on. Longer words push the later entries of the row to the right, and nothing wraps
    // them.
    return x + 32 + kLegendCharWidth * static_cast<double>(words.size()) + 22;
}

/// The frame panel's keys: the lists, a selected bar, the gyro, a frame without metadata.
void DrawFrameLegend(SvgWriter& svg, double y)
{
    // `y` is the baseline of the words; a key box runs from y - 10 to y + 2, which centres it
    // roughly on the letters.
    double x = kSvgTextLeft;
    for (FrameList list : {FrameList::Consumer, FrameList::Producer, FrameList::Gone})
    {
        x = LegendEntry(svg, x, y, std::string(NameOfFrameList(list)) + " list",
                        [&](double at)
                        {
                            svg.Rect(at, y - 10, 26, 12,
                                     SvgAttribute("fill", ListColour(list)) + " fill-opacity=\"0.35\"" +
                                         SvgAttribute("stroke", ListColour(list)));
                        });
    }
    x = LegendEntry(svg, x, y, "selected (order in the first selection)",
                    [&](double at)
                    {
                        svg.Rect(at, y - 10, 26, 12,
                                 SvgAttribute("fill", ListColour(FrameList::Consumer)) +
                                     " stroke=\"#111111\" stroke-width=\"2\"");
                        svg.Circle(at + 13, y - 4, 7, " fill=\"#ffffff\" stroke=\"#111111\" stroke-width=\"1\"");
                        svg.Text(at + 13, y - 0.5, "1",
                                 " font-size=\"10\" font-weight=\"bold\" fill=\"#111111\" text-anchor=\"middle\"");
                    });
    x = LegendEntry(svg, x, y, "no metadata",
                    [&](double at)
                    {
                        svg.Rect(at, y - 10, 26, 12,
                                 SvgAttribute("fill", ListColour(FrameList::Consumer)) + " fill-opacity=\"0.35\"" +
                                     SvgAttribute("stroke", ListColour(FrameList::Consumer)) +
                                     " stroke-dasharray=\"3 2\"");
                    });
    x = LegendEntry(svg, x, y, "AE settled / not settled",
                    [&](double at)
                    {
                        // Two 12 px squares with a gap of 2 px fill the same 26 px as the single
                        // keys.
                        svg.Rect(at, y - 10, 12, 12, SvgAttribute("fill", kSvgSettledColour));
                        svg.Rect(at + 14, y - 10, 12, 12, SvgAttribute("fill", kSvgUnsettledColour));
                    });
    // The last entry of the row, so the returned x is dropped. The two escaped bytes are one UTF-8
    // omega; a hex escape runs on over any hex digits that follow, and here the bar ends it.
    LegendEntry(svg, x, y, "gyro |\xCF\x89|",
                [&](double at) {
                    svg.Line(at, y - 4, at + 26, y - 4, SvgAttribute("stroke", kSvgGyroColour) + " stroke-width=\"2\"");
                });
}

/// The step lanes' marks.
void DrawStepLegend(SvgWriter& svg, double y)
{
    // The keys are drawn by hand at a fixed size instead of through DrawMark, whose marks shrink
    // with the bars. A new shape or a changed look there has to be carried over here as well.
    double x = kSvgTextLeft;
    x        = LegendEntry(svg, x, y, "kept (order)",
                           [&](double at)
                           {
                        svg.Circle(at + 13, y - 4, 6, SvgAttribute("fill", kSvgKeptColour));
                        svg.Text(at + 13, y - 1, "1",
                                        " font-size=\"8\" font-weight=\"bold\" fill=\"#ffffff\" text-anchor=\"middle\"");
                    });
    x        = LegendEntry(svg, x, y, "taken, not kept",
                           [&](double at) {
                        svg.Circle(at + 13, y - 4, 5,
                                          " fill=\"#ffffff\" stroke-width=\"2\"" + SvgAttribute("stroke", kSvgKeptColour));
                    });
    x        = LegendEntry(svg, x, y, "passed over",
                           [&](double at)
                           {
                        svg.Rect(at + 8, y - 9, 10, 10,
                                        " fill=\"#ffffff\" stroke-width=\"1.5\"" + SvgAttribute("stroke", kSvgPassedColour));
                    });
    x        = LegendEntry(svg, x, y, "AE not settled",
                           [&](double at)
                           {
                        svg.Rect(at + 8, y - 9, 10, 10,
                                        " fill=\"#ffffff\" stroke-width=\"1.5\"" +
                                            SvgAttribute("stroke", kSvgUnsettledColour));
                    });
    x        = LegendEntry(svg, x, y, "returned by lookup",
                           [&](double at) { svg.Circle(at + 13, y - 4, 6, SvgAttribute("fill", kSvgFoundColour)); });
    x        = LegendEntry(svg, x, y, "timestamp sought",
                           [&](double at)
                           {
                        svg.Line(at + 13, y - 11, at + 13, y + 3,
                                        SvgAttribute("stroke", kSvgTargetColour) + " stroke-width=\"1.5\"");
                        svg.Polygon({{at + 13, y - 9}, {at + 18, y - 4}, {at + 13, y + 1}, {at + 8, y - 4}},
                                           SvgAttribute("fill", kSvgTargetColour));
                    });
    x        = LegendEntry(svg, x, y, "waited for",
                           [&](double at) { svg.Rect(at + 8, y - 9, 10, 10, SvgAttribute("fill", kSvgWaitColour)); });
    LegendEntry(svg, x, y, "window",
                [&](double at)
                {
                    svg.Rect(at, y - 10, 26, 12,
                             SvgAttribute("fill", kSvgWindowColour) + " fill-opacity=\"0.15\"" +
                                 SvgAttribute("stroke", kSvgWindowColour) + " stroke-dasharray=\"4 3\"");
                });
}

} // namespace

// The two values are the ones AeStateWords calls "converged" and "locked"; the other states,
// unknown numbers included, count as not settled.
bool IsSettledAeState(uint64_t state)
{
    return state == 2 || state == 3;
}

// Puts the name after the number, so 2 becomes "2 (converged)". The position in kNames is the
// state's value, so the order of the names matters.
std::string AeStateWords(uint64_t state)
{
    static const char* const kNames[] = {"inactive", "searching",      "converged",
                                         "locked",   "flash required", "precapture"};
    const std::string        number   = std::to_string(state);
    // The bound is checked before the array is indexed; a state of 6 or more comes back as the
    // bare number.
    return state < sizeof(kNames) / sizeof(kNames[0]) ? number + " (" + kNames[state] + ")" : number;
}

const char* ListColour(FrameList list)
{
    switch (list)
    {
    case FrameList::Consumer:
        return "#3b75af";
    case FrameList::Producer:
        return "#ef8636";
    case FrameList::Gone:
        return "#9a9a9a";
    }
    // Reached only by a value outside the listed enumerators. Without a default case in the
    // switch, a compiler can warn when a list is added and not given a colour.
    return "#9a9a9a";
}

FirstSelection FirstSelectionOf(const RunResult& run)
{
    FirstSelection first;
    for (const StepResult& step : run.steps)
    {
        if (step.kind == StepKind::Select)
        {
            // Points into run.steps, so the result is usable only while `run` lives and its steps
            // are not moved.
            first.step = &step;
            break;
        }
    }
    if (first.step == nullptr)
    {
        return first;
    }
    for (size_t i = 0; i < first.step->zslFinalList.size(); ++i)
    {
        // Positions count from 1, as OrderOf does for the marks in the lanes.
        first.order.emplace(first.step->zslFinalList[i], i + 1);
    }
    return first;
}

// Breaks at the last space that keeps a line within the limit, and in mid-word when there is none.
// A scenario of 120 characters without a space gives three lines: "zslsim timeline:", then 100
// characters, then the remaining 20.
std::vector<std::string> TitleLines(const std::string& scenario)
{
    std::vector<std::string> lines;
    std::string              rest = "zslsim timeline: " + scenario;
    // Stops one line short of the limit, leaving room for the remainder that is added after the
    // loop.
    while (rest.size() > kTitleColumns && lines.size() + 1 < kTitleLines)
    {
        size_t cut = rest.rfind(' ', kTitleColumns);
        // A space at position 0 would give an empty line, so it is treated like no space at all.
        cut        = cut == std::string::npos || cut == 0 ? kTitleColumns : cut;
        lines.push_back(rest.substr(0, cut));
        // The space at the break is dropped; after a cut in mid-word no character may be lost.
        // `cut` is a valid index because the loop runs only while `rest` is longer than
        // kTitleColumns.
        rest = rest.substr(rest[cut] == ' ' ? cut + 1 : cut);
    }
    // 97 characters and three dots make up exactly the 100 that fit.
    lines.push_back(rest.size() > kTitleColumns ? rest.substr(0, kTitleColumns - 3) + "..." : rest);
    return lines;
}

// The baseline of the lower legend row: the first title baseline, one line height for each title
// line down to the subtitle, then 26 to the upper legend and 22 to the lower.
double HeaderBottom(size_t titleLineCount)
{
    return kFirstTitleY + kSvgLineHeight * static_cast<double>(titleLineCount) + kLegendBelowSubtitle +
           kLegendLineHeight;
}

void DrawHeader(SvgWriter& svg, const std::vector<std::string>& titleLines, const FirstSelection& first,
                size_t stepCount)
{
    double y = kFirstTitleY;
    for (const std::string& line : titleLines)
    {
        svg.Text(kSvgTextLeft, y, line, " font-size=\"18\" font-weight=\"bold\"");
        // After the loop `y` is the subtitle's baseline, the same sum that HeaderBottom starts
        // from.
        y += kSvgLineHeight;
    }
    std::string subtitle = "no selection step";
    if (first.step != nullptr)
    {
        // Three cases stay apart: no selection step, a selection that chose nothing, and a
        // selection with frames. The step's index counts from 0 and is shown from 1; at most 24
        // ids are listed.
        subtitle = first.step->zslFinalList.empty()
                       ? "first selection (step " + std::to_string(first.step->index + 1) + "): nothing selected"
                       : "first selection (step " + std::to_string(first.step->index + 1) +
                             "), in final order: " + JoinIds(first.step->zslFinalList, 24);
    }
    subtitle += "; " + std::to_string(stepCount) +
                (stepCount == 1 ? " step, in its lane" : " steps, each in its lane") + " under the frames";
    svg.Text(kSvgTextLeft, y, subtitle, " font-size=\"13\" fill=\"#333333\"");
    const double bottom = HeaderBottom(titleLines.size());
    DrawFrameLegend(svg, bottom - kLegendLineHeight);
    DrawStepLegend(svg, bottom);
}

} // namespace zslsim
