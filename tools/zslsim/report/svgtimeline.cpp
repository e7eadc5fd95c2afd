// The SVG timeline of a run: one exposure bar per frame on the QTimer time axis, coloured by list and
// by selection (with the order), each selection's window as a band, the gyro magnitude underneath.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "report/report.h"
#include "report/svgaxes.h"
#include "report/svgwriter.h"

namespace zslsim
{
namespace
{
constexpr double kWidth      = 1200.0;
constexpr double kPlotLeft   = 130.0;
constexpr double kPlotRight  = 1170.0;
constexpr double kFramesTop  = 112.0;
constexpr double kGyroHeight = 130.0;

constexpr const char* kFont         = "DejaVu Sans, Verdana, Arial, sans-serif";
constexpr const char* kWindowColour = "#2e9e44";
constexpr const char* kGyroColour   = "#7b3294";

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
    return "#9a9a9a";
}

/// Where things go vertically; rows shrink when there are many frames.
struct Layout
{
    double rowHeight    = 18.0;
    double framesBottom = kFramesTop;
    double gyroTop      = kFramesTop;
    double gyroBottom   = kFramesTop;
    double height       = 0.0;
    size_t labelEvery   = 1; ///< label every n-th row when rows are too thin for each
};

Layout LayoutFor(size_t frameCount)
{
    Layout       layout;
    const size_t rows   = std::max<size_t>(frameCount, 1);
    layout.rowHeight    = rows <= 36 ? 18.0 : std::max(4.0, 650.0 / static_cast<double>(rows));
    layout.labelEvery   = layout.rowHeight >= 11.0 ? 1 : static_cast<size_t>(std::ceil(11.0 / layout.rowHeight));
    layout.framesBottom = kFramesTop + layout.rowHeight * static_cast<double>(rows);
    layout.gyroTop      = layout.framesBottom + 34.0;
    layout.gyroBottom   = layout.gyroTop + kGyroHeight;
    layout.height       = layout.gyroBottom + 58.0;
    return layout;
}

/// Times as milliseconds from the first frame's exposure start, on the QTimer base.
struct TimeBase
{
    uint64_t    originNs = 0;
    LinearScale x;

    double Ms(uint64_t timeNs) const { return static_cast<double>(static_cast<int64_t>(timeNs - originNs)) / 1e6; }
};

double ExposureStartMs(const TimeBase& base, const FrameRow& frame)
{
    return base.Ms(frame.qtimerNs) - static_cast<double>(frame.exposureNs) / 1e6;
}

double ExposureEndMs(const TimeBase& base, const FrameRow& frame)
{
    return base.Ms(frame.qtimerNs) + static_cast<double>(std::max<int64_t>(frame.rollingShutterSkewNs, 0)) / 1e6;
}

TimeBase TimeBaseFor(const RunResult& run)
{
    TimeBase base;
    double   lo = 0.0;
    double   hi = 100.0;
    if (!run.frames.empty())
    {
        base.originNs = run.frames.front().qtimerNs - static_cast<uint64_t>(run.frames.front().exposureNs);
        lo            = ExposureStartMs(base, run.frames.front());
        hi            = lo;
        for (const FrameRow& frame : run.frames)
        {
            lo = std::min(lo, ExposureStartMs(base, frame));
            hi = std::max(hi, ExposureEndMs(base, frame));
        }
    }
    else if (!run.gyroMagnitude.empty())
    {
        base.originNs = run.gyroMagnitude.front().first;
        lo            = 0.0;
        hi            = base.Ms(run.gyroMagnitude.back().first);
    }
    const double pad = std::max((hi - lo) * 0.02, 1.0);
    base.x           = LinearScale{lo - pad, hi + pad, kPlotLeft, kPlotRight};
    return base;
}

/// A sensor timestamp on the QTimer base, through the offset of the frame nearest to it.
double SensorTimeMs(const RunResult& run, const TimeBase& base, uint64_t sensorNs)
{
    const FrameRow* nearest = nullptr;
    uint64_t        best    = 0;
    for (const FrameRow& frame : run.frames)
    {
        const uint64_t distance = frame.sensorTimestampNs > sensorNs ? frame.sensorTimestampNs - sensorNs
                                                                     : sensorNs - frame.sensorTimestampNs;
        if (nearest == nullptr || distance < best)
        {
            nearest = &frame;
            best    = distance;
        }
    }
    if (nearest == nullptr)
    {
        return base.Ms(sensorNs);
    }
    return base.Ms(nearest->qtimerNs) +
           static_cast<double>(static_cast<int64_t>(sensorNs - nearest->sensorTimestampNs)) / 1e6;
}

/// What the first selection did with each frame: its place in the final order and the walk's reason.
struct FirstSelection
{
    const StepResult*               step = nullptr;
    std::map<uint32_t, size_t>      order; ///< 1-based
    std::map<uint32_t, std::string> reason;
};

FirstSelection FirstSelectionOf(const RunResult& run)
{
    FirstSelection first;
    for (const StepResult& step : run.steps)
    {
        if (step.kind == StepKind::Select)
        {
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
        first.order.emplace(first.step->zslFinalList[i], i + 1);
    }
    for (const WalkReason& reason : first.step->reasons)
    {
        first.reason.emplace(reason.seq, reason.reason);
    }
    return first;
}

std::string JoinIds(const std::vector<uint32_t>& ids, size_t most)
{
    std::string text;
    for (size_t i = 0; i < ids.size() && i < most; ++i)
    {
        text += (i == 0 ? "" : ", ") + std::to_string(ids[i]);
    }
    return ids.size() > most ? text + ", ..." : text;
}

void DrawHeader(SvgWriter& svg, const RunResult& run, const FirstSelection& first)
{
    svg.Text(kPlotLeft - 110, 30, "zslsim timeline: " + run.scenario, " font-size=\"18\" font-weight=\"bold\"");
    std::string subtitle = "no selection step";
    if (first.step != nullptr)
    {
        subtitle = first.step->zslFinalList.empty()
                       ? "first selection (step " + std::to_string(first.step->index + 1) + "): nothing selected"
                       : "first selection (step " + std::to_string(first.step->index + 1) +
                             "), in final order: " + JoinIds(first.step->zslFinalList, 24);
    }
    svg.Text(kPlotLeft - 110, 52, subtitle, " font-size=\"13\" fill=\"#333333\"");
}

void DrawLegend(SvgWriter& svg)
{
    const double y = 78.0;
    double       x = kPlotLeft - 110;
    for (FrameList list : {FrameList::Consumer, FrameList::Producer, FrameList::Gone})
    {
        svg.Rect(x, y - 10, 26, 12,
                 SvgAttribute("fill", ListColour(list)) + " fill-opacity=\"0.35\"" +
                     SvgAttribute("stroke", ListColour(list)));
        svg.Text(x + 32, y, std::string(NameOfFrameList(list)) + " list", " font-size=\"12\"");
        x += 128;
    }
    svg.Rect(x, y - 10, 26, 12,
             SvgAttribute("fill", ListColour(FrameList::Consumer)) + " stroke=\"#111111\" stroke-width=\"2\"");
    svg.Circle(x + 13, y - 4, 7, " fill=\"#ffffff\" stroke=\"#111111\" stroke-width=\"1\"");
    svg.Text(x + 13, y - 0.5, "1", " font-size=\"10\" font-weight=\"bold\" fill=\"#111111\" text-anchor=\"middle\"");
    svg.Text(x + 32, y, "selected (order in the first selection)", " font-size=\"12\"");
    x += 270;
    svg.Rect(x, y - 10, 26, 12,
             SvgAttribute("fill", kWindowColour) + " fill-opacity=\"0.15\"" + SvgAttribute("stroke", kWindowColour) +
                 " stroke-dasharray=\"4 3\"");
    svg.Text(x + 32, y, "selection window", " font-size=\"12\"");
    x += 150;
    svg.Line(x, y - 4, x + 26, y - 4, SvgAttribute("stroke", kGyroColour) + " stroke-width=\"2\"");
    svg.Text(x + 32, y, "gyro |\xCF\x89|", " font-size=\"12\"");
}

void DrawWindows(SvgWriter& svg, const RunResult& run, const TimeBase& base, const Layout& layout)
{
    size_t drawn = 0;
    for (const StepResult& step : run.steps)
    {
        if (step.kind != StepKind::Select || (step.windowFromNs == 0 && step.windowToNs == 0))
        {
            continue;
        }
        const double rawFrom = base.x(SensorTimeMs(run, base, std::min(step.windowFromNs, step.windowToNs)));
        const double rawTo   = base.x(SensorTimeMs(run, base, std::max(step.windowFromNs, step.windowToNs)));
        const double from    = std::clamp(rawFrom, kPlotLeft, kPlotRight);
        const double to      = std::clamp(rawTo, kPlotLeft, kPlotRight);
        const double top     = kFramesTop - 6.0;
        svg.Rect(from, top, to - from, layout.gyroBottom - top,
                 SvgAttribute("id", "window-" + std::to_string(step.index + 1)) + SvgAttribute("fill", kWindowColour) +
                     " fill-opacity=\"0.10\"" + SvgAttribute("stroke", kWindowColour) +
                     " stroke-dasharray=\"5 3\" stroke-width=\"1.2\"");
        // A window wider than the stream is cut at the plot's edge; say so rather than suggest it ends there.
        std::string label = "window of step " + std::to_string(step.index + 1);
        if (rawFrom < kPlotLeft)
        {
            label = "\xE2\x97\x80 " + label + ", opens before the first frame";
        }
        if (rawTo > kPlotRight)
        {
            label += ", closes after the last frame \xE2\x96\xB6";
        }
        const double labelY     = layout.framesBottom + 15.0 + 12.0 * static_cast<double>(drawn % 2);
        const double labelWidth = 6.2 * static_cast<double>(label.size());
        svg.Text(std::max(std::min(from + 4.0, kPlotRight - labelWidth), kPlotLeft + 2.0), labelY, label,
                 SvgAttribute("fill", kWindowColour) + " font-size=\"11\"");
        ++drawn;
    }
}

void DrawOrderBadge(SvgWriter& svg, uint32_t seq, size_t order, double cx, double cy, double rowHeight)
{
    const double radius = std::clamp(rowHeight * 0.42, 3.0, 8.0);
    svg.Circle(cx, cy, radius, " fill=\"#ffffff\" stroke=\"#111111\" stroke-width=\"1\"");
    svg.Text(cx, cy + radius * 0.45, std::to_string(order),
             SvgAttribute("id", "order-" + std::to_string(seq)) +
                 SvgAttribute("font-size", SvgNumber(std::max(radius * 1.3, 5.0))) +
                 " font-weight=\"bold\" fill=\"#111111\" text-anchor=\"middle\"");
}

/// The walk's reason beside the bar: to its right, or to its left near the plot's right edge.
void DrawReason(SvgWriter& svg, const std::string& reason, double barLeft, double barRight, double y)
{
    const double textWidth = 6.2 * static_cast<double>(reason.size());
    if (barRight + 8.0 + textWidth <= kPlotRight)
    {
        svg.Text(barRight + 8.0, y, reason, " font-size=\"11\" fill=\"#555555\"");
    }
    else
    {
        svg.Text(barLeft - 8.0, y, reason, " font-size=\"11\" fill=\"#555555\" text-anchor=\"end\"");
    }
}

/// Every other row shaded so that a bar can be followed to its label; drawn under the grid.
void DrawRowStripes(SvgWriter& svg, size_t rows, const Layout& layout)
{
    for (size_t row = 1; row < rows; row += 2)
    {
        svg.Rect(kPlotLeft, kFramesTop + layout.rowHeight * static_cast<double>(row), kPlotRight - kPlotLeft,
                 layout.rowHeight, " fill=\"#f4f4f4\"");
    }
}

void DrawFrameRow(SvgWriter& svg, const FrameRow& frame, size_t row, const TimeBase& base, const Layout& layout,
                  const FirstSelection& first)
{
    const double top    = kFramesTop + layout.rowHeight * static_cast<double>(row);
    const double middle = top + layout.rowHeight / 2.0;
    if (row % layout.labelEvery == 0)
    {
        const double fontSize = std::min(12.0, std::max(layout.rowHeight * layout.labelEvery * 0.8, 7.0));
        svg.Text(kPlotLeft - 10.0, middle + fontSize * 0.35, std::to_string(frame.seq),
                 SvgAttribute("font-size", SvgNumber(fontSize)) + " text-anchor=\"end\" fill=\"#222222\"");
    }
    const double left     = base.x(ExposureStartMs(base, frame));
    const double right    = std::max(base.x(ExposureEndMs(base, frame)), left + 1.0);
    const double barH     = std::max(layout.rowHeight * 0.72, 2.0);
    const auto   order    = first.order.find(frame.seq);
    const bool   selected = order != first.order.end();
    const char*  colour   = ListColour(frame.list);
    svg.Rect(left, middle - barH / 2.0, right - left, barH,
             SvgAttribute("id", "frame-" + std::to_string(frame.seq)) + SvgAttribute("fill", colour) +
                 (selected ? std::string(" stroke=\"#111111\" stroke-width=\"2\"")
                           : " fill-opacity=\"0.35\"" + SvgAttribute("stroke", colour)) +
                 (frame.hasMetadata ? "" : " stroke-dasharray=\"3 2\""));
    if (selected)
    {
        DrawOrderBadge(svg, frame.seq, order->second, (left + right) / 2.0, middle, layout.rowHeight);
    }
    const auto reason = first.reason.find(frame.seq);
    if (layout.rowHeight >= 11.0 && (reason != first.reason.end() || !frame.hasMetadata))
    {
        DrawReason(svg, reason != first.reason.end() ? reason->second : std::string("no metadata"), left, right,
                   middle + 4.0);
    }
}

void DrawFrames(SvgWriter& svg, const RunResult& run, const TimeBase& base, const Layout& layout,
                const FirstSelection& first)
{
    svg.Text(kPlotLeft - 10.0, kFramesTop - 10.0, "seq", " font-size=\"11\" fill=\"#555555\" text-anchor=\"end\"");
    if (run.frames.empty())
    {
        svg.Text((kPlotLeft + kPlotRight) / 2.0, kFramesTop + 13.0, "no frames",
                 " font-size=\"12\" fill=\"#555555\" text-anchor=\"middle\"");
        return;
    }
    for (size_t row = 0; row < run.frames.size(); ++row)
    {
        DrawFrameRow(svg, run.frames[row], row, base, layout, first);
    }
}

/// The selected frames' exposures repeated over the gyro panel, so the motion while each was exposed
/// can be read off.
void DrawSelectedExposures(SvgWriter& svg, const RunResult& run, const TimeBase& base, const Layout& layout,
                           const FirstSelection& first)
{
    for (const FrameRow& frame : run.frames)
    {
        const auto order = first.order.find(frame.seq);
        if (order == first.order.end())
        {
            continue;
        }
        const double left  = base.x(ExposureStartMs(base, frame));
        const double right = std::max(base.x(ExposureEndMs(base, frame)), left + 1.0);
        svg.Rect(left, layout.gyroTop, right - left, kGyroHeight,
                 SvgAttribute("fill", ListColour(frame.list)) + " fill-opacity=\"0.22\"");
        svg.Text((left + right) / 2.0, layout.gyroTop + 12.0, std::to_string(order->second),
                 " font-size=\"10\" font-weight=\"bold\" fill=\"#111111\" text-anchor=\"middle\"");
    }
}

void DrawGyro(SvgWriter& svg, const RunResult& run, const TimeBase& base, const Layout& layout)
{
    double most = 0.0;
    for (const auto& sample : run.gyroMagnitude)
    {
        most = std::max(most, sample.second);
    }
    const double      top = most > 0.0 ? most * 1.15 : 1.0;
    const LinearScale y{0.0, top, layout.gyroBottom, layout.gyroTop};
    svg.Rect(kPlotLeft, layout.gyroTop, kPlotRight - kPlotLeft, kGyroHeight, " fill=\"none\" stroke=\"#bbbbbb\"");
    DrawValueAxis(svg, y, kPlotLeft, kPlotRight, "gyro |\xCF\x89| (rad/s)");
    if (run.gyroMagnitude.empty())
    {
        svg.Text((kPlotLeft + kPlotRight) / 2.0, (layout.gyroTop + layout.gyroBottom) / 2.0, "no gyro samples",
                 " font-size=\"12\" fill=\"#555555\" text-anchor=\"middle\"");
        return;
    }
    std::vector<std::pair<double, double>> points;
    points.reserve(run.gyroMagnitude.size());
    for (const auto& [timeNs, magnitude] : run.gyroMagnitude)
    {
        points.emplace_back(base.x(base.Ms(timeNs)), y(magnitude));
    }
    svg.ClipRect("gyro-clip", kPlotLeft, layout.gyroTop, kPlotRight - kPlotLeft, kGyroHeight);
    svg.Polyline(points, " clip-path=\"url(#gyro-clip)\" fill=\"none\"" + SvgAttribute("stroke", kGyroColour) +
                             " stroke-width=\"1.5\" stroke-linejoin=\"round\"");
}

} // namespace

void WriteSvgTimeline(const RunResult& run, std::ostream& out)
{
    const Layout         layout = LayoutFor(run.frames.size());
    const TimeBase       base   = TimeBaseFor(run);
    const FirstSelection first  = FirstSelectionOf(run);
    SvgWriter            svg(out);
    svg.Begin(kWidth, layout.height, "zslsim timeline: " + run.scenario, kFont);
    DrawHeader(svg, run, first);
    if (!run.error.empty())
    {
        svg.Text(kPlotLeft - 110, 80, "error: " + run.error, " font-size=\"13\" fill=\"#b00020\"");
        svg.End();
        return;
    }
    DrawLegend(svg);
    DrawRowStripes(svg, run.frames.size(), layout);
    DrawTimeAxis(svg, base.x, kFramesTop - 6.0, layout.gyroBottom,
                 "time (ms from the first frame's exposure start, QTimer base)");
    DrawWindows(svg, run, base, layout);
    DrawFrames(svg, run, base, layout, first);
    DrawSelectedExposures(svg, run, base, layout, first);
    DrawGyro(svg, run, base, layout);
    svg.End();
}

} // namespace zslsim
