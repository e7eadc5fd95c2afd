// The SVG timeline of a run: one exposure bar per frame on the QTimer time axis, coloured by list and
// by selection (with the order), each selection's window as a band, the gyro magnitude underneath.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "report/report.h"
#include "report/svgaxes.h"
#include "report/svgtimelineparts.h"
#include "report/svgwriter.h"

namespace zslsim
{
namespace
{
constexpr double kPlotLeft   = kSvgPlotLeft;
constexpr double kPlotRight  = kSvgPlotRight;
constexpr double kGyroHeight = 130.0;

/// Where things go vertically; rows shrink when there are many frames.
struct Layout
{
    double framesTop    = 0.0;
    double rowHeight    = 18.0;
    double framesBottom = 0.0;
    double gyroTop      = 0.0;
    double gyroBottom   = 0.0;
    double height       = 0.0;
    size_t labelEvery   = 1; ///< label every n-th row when rows are too thin for each
};

/// `headerBottom`: the y of the legend's baseline.
Layout LayoutFor(size_t frameCount, double headerBottom)
{
    Layout       layout;
    const size_t rows   = std::max<size_t>(frameCount, 1);
    layout.framesTop    = headerBottom + 34.0;
    layout.rowHeight    = rows <= 36 ? 18.0 : std::max(4.0, 650.0 / static_cast<double>(rows));
    layout.labelEvery   = layout.rowHeight >= 11.0 ? 1 : static_cast<size_t>(std::ceil(11.0 / layout.rowHeight));
    layout.framesBottom = layout.framesTop + layout.rowHeight * static_cast<double>(rows);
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
    // A window that ends a little beyond the frames is shown whole; a far wider one is cut at the edge.
    const double reach = (hi - lo) * 0.25;
    for (const StepResult& step : run.steps)
    {
        if (step.kind != StepKind::Select || (step.windowFromNs == 0 && step.windowToNs == 0))
        {
            continue;
        }
        for (uint64_t edgeNs : {step.windowFromNs, step.windowToNs})
        {
            const double edge = SensorTimeMs(run, base, edgeNs);
            lo                = edge < lo && edge >= lo - reach ? edge : lo;
            hi                = edge > hi && edge <= hi + reach ? edge : hi;
        }
    }
    const double pad = std::max((hi - lo) * 0.02, 1.0);
    base.x           = LinearScale{lo - pad, hi + pad, kPlotLeft, kPlotRight};
    return base;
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
        const double top     = layout.framesTop - 6.0;
        svg.Rect(from, top, to - from, layout.gyroBottom - top,
                 SvgAttribute("id", "window-" + std::to_string(step.index + 1)) +
                     SvgAttribute("fill", kSvgWindowColour) + " fill-opacity=\"0.10\"" +
                     SvgAttribute("stroke", kSvgWindowColour) + " stroke-dasharray=\"5 3\" stroke-width=\"1.2\"");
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
                 SvgAttribute("fill", kSvgWindowColour) + " font-size=\"11\"");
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
        svg.Rect(kPlotLeft, layout.framesTop + layout.rowHeight * static_cast<double>(row), kPlotRight - kPlotLeft,
                 layout.rowHeight, " fill=\"#f4f4f4\"");
    }
}

void DrawFrameRow(SvgWriter& svg, const FrameRow& frame, size_t row, const TimeBase& base, const Layout& layout,
                  const FirstSelection& first)
{
    const double top    = layout.framesTop + layout.rowHeight * static_cast<double>(row);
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
    const auto  reason = first.reason.find(frame.seq);
    std::string note   = reason != first.reason.end() ? reason->second : std::string();
    if (!frame.hasMetadata && note.find("no metadata") == std::string::npos)
    {
        note += note.empty() ? "no metadata" : " (no metadata)";
    }
    if (layout.rowHeight >= 11.0 && !note.empty())
    {
        DrawReason(svg, note, left, right, middle + 4.0);
    }
}

void DrawFrames(SvgWriter& svg, const RunResult& run, const TimeBase& base, const Layout& layout,
                const FirstSelection& first)
{
    svg.Text(kPlotLeft - 10.0, layout.framesTop - 10.0, "seq",
             " font-size=\"11\" fill=\"#555555\" text-anchor=\"end\"");
    if (run.frames.empty())
    {
        svg.Text((kPlotLeft + kPlotRight) / 2.0, layout.framesTop + 13.0, "no frames",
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
    svg.Polyline(points, " clip-path=\"url(#gyro-clip)\" fill=\"none\"" + SvgAttribute("stroke", kSvgGyroColour) +
                             " stroke-width=\"1.5\" stroke-linejoin=\"round\"");
}

} // namespace

void WriteSvgTimeline(const RunResult& run, std::ostream& out)
{
    const std::vector<std::string> titleLines = TitleLines(run.scenario);
    const Layout                   layout     = LayoutFor(run.frames.size(), HeaderBottom(titleLines.size()));
    const TimeBase                 base       = TimeBaseFor(run);
    const FirstSelection           first      = FirstSelectionOf(run);
    SvgWriter                      svg(out);
    svg.Begin(kSvgWidth, layout.height, "zslsim timeline: " + run.scenario, kSvgFont);
    if (!run.error.empty())
    {
        DrawHeader(svg, titleLines, FirstSelection());
        svg.Text(kSvgTextLeft, layout.framesTop, "error: " + run.error, " font-size=\"13\" fill=\"#b00020\"");
        svg.End();
        return;
    }
    DrawHeader(svg, titleLines, first);
    DrawRowStripes(svg, run.frames.size(), layout);
    DrawTimeAxis(svg, base.x, layout.framesTop - 6.0, layout.gyroBottom,
                 "time (ms from the first frame's exposure start, QTimer base)");
    DrawWindows(svg, run, base, layout);
    DrawFrames(svg, run, base, layout, first);
    DrawSelectedExposures(svg, run, base, layout, first);
    DrawGyro(svg, run, base, layout);
    svg.End();
}

} // namespace zslsim
