// The SVG timeline of a run: the drawn frames' exposure bars on the QTimer time axis, coloured by
// list and by selection; the AE lane; one lane per step with its marks and words; the gyro trace.
// A long stream is zoomed to the frames the steps name, and the page keeps within kSvgMostSide.
#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "report/report.h"
#include "report/svgaxes.h"
#include "report/svgframes.h"
#include "report/svggyro.h"
#include "report/svgsteps.h"
#include "report/svgtime.h"
#include "report/svgtimelineparts.h"
#include "report/svgwords.h"
#include "report/svgwriter.h"
#include "report/svgzoom.h"

namespace zslsim
{
namespace
{
// Draws a whole run as one SVG page, in two phases: everything is placed first, then drawn from
// the finished Page. PagedOut plans the lanes and lets Place derive the zoom, the time map, the
// frame rows and every y position from them, dropping lanes and placing again while the page is
// too tall. WriteSvgTimeline then writes the parts in paint order, because later SVG elements
// cover earlier ones. A run with an error skips all this and gets a short page with the message.
constexpr double kNoteLineHeight = 15.0;
/// The lanes' share of the page: what is left of kSvgMostSide when every other part is at its tallest.
constexpr double kLaneBudget = 30000.0;

// The number of lines returned matters to the layout: Place moves everything below the note down
// by one line height for each. No frames give no lines.
std::vector<std::string> ZoomNote(const RunResult& run, const Zoom& zoom)
{
    const std::string count = std::to_string(run.frames.size());
    if (run.frames.empty())
    {
        return {};
    }
    if (zoom.Whole())
    {
        return {count + (run.frames.size() == 1 ? " frame, drawn." : " frames, all drawn.")};
    }
    std::string note = count + " frames; " + std::to_string(zoom.drawn) +
                       " drawn: the frames the steps examined, selected, returned or looked for, with " +
                       std::to_string(kSvgContextFrames) + " on each side. " + std::to_string(zoom.leftOut) +
                       " frames left out: seq " + LeftOutRanges(run, zoom) + ".";
    // Frames can also be missing because the row and run limits were reached, and the note tells
    // these apart from the ones no step named.
    if (zoom.unplaced != 0)
    {
        note += " " + std::to_string(zoom.unplaced) + " frames the steps name are left out too: at most " +
                std::to_string(kSvgMostFrameRows) + " rows in " + std::to_string(kSvgMostFrameRuns) +
                " runs are drawn.";
    }
    return WrapWords(note, kSvgLineColumns);
}

// Lanes are kept from the front, so the first missing step is number drawn + 1: 12 steps with 10
// drawn give "2 more steps (steps 11–12)". Call it only with drawn below the step count, as the
// unsigned subtraction would wrap otherwise; DrawLanes ensures this through stepsNoteY.
std::string StepsNote(const RunResult& run, size_t drawn)
{
    const size_t left = run.steps.size() - drawn;
    return std::to_string(left) + (left == 1 ? " more step" : " more steps") + " (" +
           (left == 1 ? "step " + std::to_string(drawn + 1)
                      : "steps " + std::to_string(drawn + 1) + "\xE2\x80\x93" + std::to_string(run.steps.size())) +
           ") not drawn: the picture shows at most " + std::to_string(kSvgMostStepLanes) + " lanes and stays within " +
           SvgNumber(kSvgMostSide) + " px; the text report has every step.";
}

/// Everything placed, top to bottom.
struct Page
{
    // The input of Place, which works out the other members from it.
    std::vector<LanePlan>      lanes;
    Zoom                       zoom;
    TimeMap                    time;
    std::vector<std::string>   zoomNote;
    // Null until Place has run, and replaced each time it runs again.
    std::unique_ptr<FrameRows> rows;
    double                     noteTop    = 0.0;
    double                     aeTop      = 0.0;
    double                     lanesTop   = 0.0;
    double                     stepsNoteY = 0.0; ///< 0 when every step has its lane
    double                     gyroTop    = 0.0;
    double                     height     = 0.0;
};

// May be called repeatedly: it overwrites every member except lanes. The order matters, since the
// time map needs the zoom, the note's line count sets the top of the rows, and the rows' bottom
// sets all that follows.
void Place(const RunResult& run, const std::vector<std::string>& titleLines, Page& page)
{
    // The lane count is an input of the zoom, so a dropped lane calls for a new zoom and time map,
    // not just a smaller height.
    page.zoom              = ZoomFor(run, page.lanes.size());
    page.time              = TimeMapFor(run, page.zoom, kSvgPlotLeft, kSvgPlotRight);
    page.zoomNote          = ZoomNote(run, page.zoom);
    page.noteTop           = HeaderBottom(titleLines.size()) + 24.0;
    // The first note line has its baseline at noteTop, so a note of two lines puts the rows 56 px
    // below it.
    const double framesTop = page.noteTop + kNoteLineHeight * static_cast<double>(page.zoomNote.size()) + 26.0;
    page.rows              = std::make_unique<FrameRows>(run, page.zoom, page.time, framesTop);
    page.aeTop             = page.rows->Bottom() + 10.0;
    page.lanesTop          = page.aeTop + kSvgAeLaneHeight + 8.0;
    double y               = page.lanesTop;
    for (const LanePlan& lane : page.lanes)
    {
        y += lane.Height();
    }
    page.stepsNoteY = page.lanes.size() < run.steps.size() ? y + 18.0 : 0.0;
    // The note's baseline is 18 px under the last lane, and 26 px are reserved for it, which
    // leaves 8 px beneath.
    y += page.stepsNoteY != 0.0 ? 26.0 : 0.0;
    page.gyroTop = y + 24.0;
    // The 58 px under the gyro trace hold the time axis's labels and its title, whose baseline is
    // 36 px below the axis.
    page.height  = page.gyroTop + kSvgGyroHeight + 58.0;
}

/// The lanes that fit, and the rest placed around them; lanes are given up from the last while the
/// page would still be too tall.
Page PagedOut(const RunResult& run, const std::vector<std::string>& titleLines)
{
    Page page;
    page.lanes = PlanLanes(run, kLaneBudget);
    Place(run, titleLines, page);
    // Each pass removes one lane, so the loop ends; with no lanes left the page is returned at
    // whatever height it has. Dropping the first lane may also add the steps note, so the height
    // is worked out afresh by Place rather than reduced by the lane's height.
    while (page.height > kSvgMostSide && !page.lanes.empty())
    {
        page.lanes.pop_back();
        Place(run, titleLines, page);
    }
    return page;
}

/// One axis per segment, a break mark between segments, the title once.
void DrawTimeAxes(SvgWriter& svg, const TimeMap& time, double gridTop, double y)
{
    const std::vector<TimeSegment>& segments = time.Segments();
    for (size_t i = 0; i < segments.size(); ++i)
    {
        const TimeSegment& segment = segments[i];
        // About one tick for each 85 px, but at least two: a segment of 1040 px asks for 12, one
        // of 90 px for 2.
        const int          wanted  = std::max(2, static_cast<int>((segment.xHi - segment.xLo) / 85.0));
        DrawTimeAxis(svg, LinearScale{segment.msLo, segment.msHi, segment.xLo, segment.xHi}, gridTop, y, "", wanted);
        if (i + 1 < segments.size())
        {
            // The same point to which TimeMap::X sends times that fall in the break.
            const double middle = (segment.xHi + segments[i + 1].xLo) / 2.0;
            for (double offset : {-3.0, 3.0})
            {
                svg.Line(middle + offset - 3.0, y + 5.0, middle + offset + 3.0, y - 5.0,
                         " stroke=\"#444444\" stroke-width=\"1.2\"");
            }
            // Stops 8 px above the axis to stay clear of the two slashes, which reach up 5 px.
            svg.Line(middle, gridTop, middle, y - 8.0,
                     " stroke=\"#d9c9a8\" stroke-width=\"1\" stroke-dasharray=\"2 4\"");
        }
    }
    const std::string title = std::string("time (ms from the first frame's exposure start, QTimer base)") +
                              (segments.size() > 1 ? "; the axis breaks where frames are left out" : "");
    svg.Text((kSvgPlotLeft + kSvgPlotRight) / 2.0, y + 36.0, title,
             " font-size=\"12\" fill=\"#222222\" text-anchor=\"middle\"");
}

// Writes a complete document of its own, from Begin to End, so the caller must not add to it. The
// header gets an empty selection.
void DrawError(SvgWriter& svg, const RunResult& run, const std::vector<std::string>& titleLines)
{
    const double top = HeaderBottom(titleLines.size()) + 34.0;
    svg.Begin(kSvgWidth, top + 60.0, "zslsim timeline: " + run.scenario, kSvgFont);
    DrawHeader(svg, titleLines, FirstSelection(), run.steps.size());
    svg.Text(kSvgTextLeft, top, "error: " + run.error, " font-size=\"13\" fill=\"#b00020\"");
    svg.End();
}

void DrawZoomNote(SvgWriter& svg, const Page& page)
{
    svg.BeginGroup("");
    // A wrapped note also carries its full text as a tooltip, joined again with the spaces that
    // WrapWords dropped at the breaks. The title has to be written before the lines, straight
    // after the group opens.
    if (page.zoomNote.size() > 1)
    {
        std::string whole;
        for (const std::string& line : page.zoomNote)
        {
            whole += (whole.empty() ? "" : " ") + line;
        }
        svg.Title(whole);
    }
    for (size_t i = 0; i < page.zoomNote.size(); ++i)
    {
        svg.Text(kSvgTextLeft, page.noteTop + kNoteLineHeight * static_cast<double>(i), page.zoomNote[i],
                 SvgAttribute("id", "zoom-note-" + std::to_string(i + 1)) + " font-size=\"11\" fill=\"#8a6d3b\"");
    }
    svg.EndGroup();
}

// Adds up the same lane heights from the same top as Place did; a change to the stacking in one
// must be made in the other, or the lanes will run into the note and the gyro trace.
void DrawLanes(SvgWriter& svg, const RunResult& run, const Page& page)
{
    double y = page.lanesTop;
    for (size_t i = 0; i < page.lanes.size(); ++i)
    {
        DrawLane(svg, run, page.lanes[i], *page.rows, page.time, y, i % 2 == 1);
        y += page.lanes[i].Height();
    }
    if (page.stepsNoteY != 0.0)
    {
        svg.Text(kSvgTextLeft, page.stepsNoteY, StepsNote(run, page.lanes.size()),
                 SvgAttribute("id", "steps-not-drawn") + " font-size=\"12\" fill=\"#8a6d3b\"");
    }
}

} // namespace

void WriteSvgTimeline(const RunResult& run, std::ostream& out)
{
    const std::vector<std::string> titleLines = TitleLines(run.scenario);
    SvgWriter                      svg(out);
    if (!run.error.empty())
    {
        DrawError(svg, run, titleLines);
        return;
    }
    // Placement has to be complete before Begin, since the root element already states the page
    // height.
    const Page           page  = PagedOut(run, titleLines);
    const FirstSelection first = FirstSelectionOf(run);
    svg.Begin(kSvgWidth, page.height, "zslsim timeline: " + run.scenario, kSvgFont);
    DrawHeader(svg, titleLines, first, run.steps.size());
    DrawZoomNote(svg, page);
    // Stripes and grid lines come before the bars and lanes, which are therefore painted over
    // them.
    page.rows->DrawStripes(svg);
    // The axis sits at the bottom of the gyro trace, and its grid starts 6 px above the frame
    // rows, so one grid serves every part of the plot.
    DrawTimeAxes(svg, page.time, page.rows->Top() - 6.0, page.gyroTop + kSvgGyroHeight);
    // The marks are asked for with the number of lanes that were kept, not the number of steps.
    page.rows->Draw(svg, first, FrameMarksOf(run, page.lanes.size()));
    DrawAeLane(svg, run, page.zoom, page.time, page.aeTop);
    DrawLanes(svg, run, page);
    DrawSelectedExposures(svg, run, page.zoom, page.time, first, page.gyroTop);
    DrawGyro(svg, run, page.time, page.gyroTop);
    svg.End();
}

} // namespace zslsim
