// Drawing a step lane: its head and words on the left margin, its rows of marks over the time axis at
// the drawn frames' bars, a selection's window as a band over its rows.
#include <algorithm>
#include <string>

#include "report/svgsteps.h"
#include "report/svgtimelineparts.h"
#include "report/svgwords.h"

namespace zslsim
{
namespace
{
// Turns a finished LanePlan into SVG, with DrawLane as the entry. It walks down the lane with a
// running `y`: head lines, rows of marks, then paragraphs, by the same heights that
// LanePlan::Height adds up. DrawRow finds the x of a frame's mark through FrameRows and that of a
// sought timestamp through TimeMap, and passes the drawing on to DrawMark or DrawTarget. SVG
// paints later elements over earlier ones, so background, window band and row line come before the
// marks.
std::string Fill(const char* colour)
{
    return SvgAttribute("fill", colour);
}

// A number of 0 means the mark carries none, and below a radius of 4.5 the digits would be too
// small to read. A radius of 6 gives a font size of 8.1 with the baseline 2.7 below the centre,
// which sets the digits about in the middle.
void DrawNumber(SvgWriter& svg, double cx, double cy, double radius, size_t number)
{
    if (number == 0 || radius < 4.5)
    {
        return;
    }
    svg.Text(cx, cy + radius * 0.45, std::to_string(number),
             SvgAttribute("font-size", SvgNumber(radius * 1.35)) +
                 " font-weight=\"bold\" fill=\"#ffffff\" text-anchor=\"middle\"");
}

void DrawTarget(SvgWriter& svg, double cx, double cy, const std::string& id, const std::string& title)
{
    svg.Line(cx, cy - 8.0, cx, cy + 8.0, SvgAttribute("stroke", kSvgTargetColour) + " stroke-width=\"1.5\"");
    // The id and the tooltip sit on the diamond, not on the thin line behind it.
    svg.Polygon({{cx, cy - 5.0}, {cx + 4.0, cy}, {cx, cy + 5.0}, {cx - 4.0, cy}},
                SvgAttribute("id", id) + Fill(kSvgTargetColour), title);
}

void DrawMark(SvgWriter& svg, const LaneMark& mark, double cx, double cy, double radius, const std::string& id)
{
    const std::string named = SvgAttribute("id", id) + SvgAttribute("class", "mark");
    // Squares are narrower than the circles are wide, 9.6 against 12 at radius 6, so that both
    // look about equally heavy.
    const double      side  = radius * 1.6;
    switch (mark.shape)
    {
    case MarkShape::Kept:
    case MarkShape::Found:
    case MarkShape::Rated:
    {
        const char* colour = mark.shape == MarkShape::Kept    ? kSvgKeptColour
                             : mark.shape == MarkShape::Found ? kSvgFoundColour
                                                              : kSvgGyroColour;
        svg.Circle(cx, cy, radius, named + Fill(colour), mark.title);
        DrawNumber(svg, cx, cy, radius, mark.number);
        return;
    }
    case MarkShape::TakenDropped:
        // Half of the 2 px stroke lies outside the circle's radius. Taking 1 off the radius
        // therefore makes the ring as large as a filled mark: 6 - 1 + 1 = 6.
        svg.Circle(cx, cy, std::max(radius - 1.0, 1.5),
                   named + " fill=\"#ffffff\" stroke-width=\"2\"" + SvgAttribute("stroke", kSvgKeptColour), mark.title);
        return;
    case MarkShape::Passed:
    case MarkShape::PassedAe:
    {
        const bool ae = mark.shape == MarkShape::PassedAe;
        svg.Rect(cx - side / 2.0, cy - side / 2.0, side, side,
                 named + Fill(ae ? "#fde0dd" : "#ffffff") + " stroke-width=\"1.5\"" +
                     SvgAttribute("stroke", ae ? kSvgUnsettledColour : kSvgPassedColour),
                 mark.title);
        return;
    }
    case MarkShape::Waited:
        svg.Rect(cx - side / 2.0, cy - side / 2.0, side, side, named + Fill(kSvgWaitColour), mark.title);
        return;
    case MarkShape::Target:
        DrawTarget(svg, cx, cy, id, mark.title);
        return;
    }
}

void DrawWindow(SvgWriter& svg, const RunResult& run, const StepResult& step, const TimeMap& time, double top,
                double height)
{
    // The ends may come in either order. Sorting them first keeps the width from going negative,
    // while the tooltip still shows them as the step gave them.
    const uint64_t    fromNs = std::min(step.windowFromNs, step.windowToNs);
    const uint64_t    toNs   = std::max(step.windowFromNs, step.windowToNs);
    // Both ends are held inside the plot. A window partly outside is cut at the edge, and one
    // wholly outside shrinks to zero width there.
    const double      from   = std::clamp(time.X(SensorTimeMs(run, time, fromNs)), time.Left(), time.Right());
    const double      to     = std::clamp(time.X(SensorTimeMs(run, time, toNs)), time.Left(), time.Right());
    const std::string name   = std::to_string(step.index + 1);
    svg.Rect(from, top, to - from, height,
             SvgAttribute("id", "window-" + name) + Fill(kSvgWindowColour) + " fill-opacity=\"0.12\"" +
                 SvgAttribute("stroke", kSvgWindowColour) + " stroke-dasharray=\"5 3\" stroke-width=\"1.2\"",
             "window of step " + name + ": sensor timestamps (" + std::to_string(step.windowFromNs) + ", " +
                 std::to_string(step.windowToNs) + "] ns");
}

/// A row's marks; the ones whose frame or time is not drawn are counted at the row's right end.
void DrawRow(SvgWriter& svg, const RunResult& run, const StepResult& step, const MarkRow& row, size_t rowIndex,
             const FrameRows& rows, const TimeMap& time, double top)
{
    const double cy     = top + kSvgLaneMarkRow / 2.0;
    // Marks shrink with the bars. A pitch of 12 gives a radius of 5.04 with a number inside; a
    // pitch of 10 gives 4.2, which DrawNumber leaves without one.
    const double radius = std::clamp(rows.Pitch() * 0.42, 2.5, 6.0);
    svg.Text(kSvgPlotLeft - 10.0, cy + 4.0, row.label, " font-size=\"11\" fill=\"#222222\" text-anchor=\"end\"");
    svg.Line(kSvgPlotLeft, cy, kSvgPlotRight, cy, " stroke=\"#e6e6e6\" stroke-width=\"1\"");
    // Step, row and mark all count from 1 in the id: the fifth mark in the second row of step 3 is
    // "mark-3-2-5". Marks that are not drawn still use up their number, so an id tells the
    // position in the plan.
    const std::string     prefix = "mark-" + std::to_string(step.index + 1) + "-" + std::to_string(rowIndex + 1) + "-";
    std::vector<uint32_t> undrawn;
    for (size_t i = 0; i < row.marks.size(); ++i)
    {
        const LaneMark& mark = row.marks[i];
        if (mark.shape == MarkShape::Target)
        {
            const double ms = SensorTimeMs(run, time, mark.sensorNs);
            // A timestamp outside the drawn time gets no mark and is not counted at the row's end
            // either, since that count is about frames.
            if (time.Inside(ms))
            {
                DrawTarget(svg, time.X(ms), cy, "target-" + std::to_string(step.index + 1), mark.title);
            }
            // A target has no frame, and its `seq` is only the default 0, so it must not get to
            // the lookup by frame below.
            continue;
        }
        const FramePlace* place = rows.PlaceOf(mark.seq);
        if (place == nullptr)
        {
            undrawn.push_back(mark.seq);
            continue;
        }
        // The mark sits at the middle of the frame's bar.
        DrawMark(svg, mark, (place->left + place->right) / 2.0, cy, radius, prefix + std::to_string(i + 1));
    }
    if (!undrawn.empty())
    {
        svg.Text(kSvgPlotRight - 2.0, cy + 4.0, "+" + std::to_string(undrawn.size()) + " not drawn",
                 " font-size=\"10\" fill=\"#8a6d3b\" text-anchor=\"end\"",
                 "frames of this row outside the drawn frames: " + SeqRanges(undrawn));
    }
}

/// A paragraph broken over lines is a group whose tooltip is the whole paragraph.
void DrawParagraph(SvgWriter& svg, const LaneParagraph& paragraph, double& y)
{
    // A single line already shows the whole paragraph and needs no tooltip.
    const bool broken = paragraph.lines.size() > 1;
    if (broken)
    {
        svg.BeginGroup("");
        svg.Title(paragraph.whole);
    }
    for (const std::string& line : paragraph.lines)
    {
        // `y` is the caller's and moves down before each line is drawn, so on return it is the
        // bottom of the paragraph, where the next one begins.
        y += kSvgLaneWordLine;
        svg.Text(kSvgTextLeft, y - 3.0, line,
                 std::string(" font-size=\"11\"") +
                     SvgAttribute("fill", paragraph.warning ? kSvgWarningColour : "#333333"));
    }
    if (broken)
    {
        svg.EndGroup();
    }
}

} // namespace

void DrawLane(SvgWriter& svg, const RunResult& run, const LanePlan& lane, const FrameRows& rows, const TimeMap& time,
              double top, bool shaded)
{
    // The plan must have its step set, as PlanLane does, and that step must still exist.
    const StepResult& step = *lane.step;
    svg.BeginGroup(SvgAttribute("id", "step-" + std::to_string(step.index + 1)));
    if (shaded)
    {
        // Drawn first so that it lies behind the rest of the lane.
        svg.Rect(kSvgTextLeft - 10.0, top, kSvgWidth - 2.0 * (kSvgTextLeft - 10.0), lane.Height(), " fill=\"#f6f8fb\"");
    }
    svg.Line(kSvgTextLeft - 10.0, top, kSvgWidth - kSvgTextLeft + 10.0, top, " stroke=\"#cfd6e0\" stroke-width=\"1\"");
    double y = top + kSvgLanePad;
    for (const std::string& line : lane.head)
    {
        y += kSvgLaneHeadLine;
        // A head that fits on one line gets an empty title; a wrapped one repeats the full head on
        // each of its lines.
        svg.Text(kSvgTextLeft, y - 4.0, line, " font-size=\"12\" font-weight=\"bold\" fill=\"#222222\"",
                 lane.head.size() > 1 ? lane.whole : "");
    }
    if (lane.window)
    {
        // The band covers the rows that follow, so it is drawn before them and leaves `y` where it
        // is.
        DrawWindow(svg, run, step, time, y, kSvgLaneMarkRow * static_cast<double>(lane.rows.size()));
    }
    for (size_t i = 0; i < lane.rows.size(); ++i)
    {
        DrawRow(svg, run, step, lane.rows[i], i, rows, time, y);
        y += kSvgLaneMarkRow;
    }
    for (const LaneParagraph& paragraph : lane.paragraphs)
    {
        DrawParagraph(svg, paragraph, y);
    }
    svg.EndGroup();
}

} // namespace zslsim
