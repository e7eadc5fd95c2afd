// The gyro trace per segment of the time axis, thinned to what the pixels can show.
#include "report/svggyro.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "report/svgaxes.h"

namespace zslsim
{
namespace
{
using Sample = std::pair<uint64_t, double>;

/// The samples of [begin, end) as points on `x`, at most two per pixel column.
std::vector<std::pair<double, double>> Thinned(const std::vector<Sample>& samples, size_t begin, size_t end,
                                               const TimeMap& time, const LinearScale& x, const LinearScale& y)
{
    // Takes the samples one pixel column at a time and keeps each column's extremes, so a short
    // peak survives where picking every nth sample could lose it. The samples must be in time
    // order, or those of one column would not be adjacent.
    std::vector<std::pair<double, double>> points;
    size_t                                 i = begin;
    while (i < end)
    {
        const double column = std::floor(x(time.Ms(samples[i].first)));
        size_t       low    = i;
        size_t       high   = i;
        size_t       next   = i;
        while (next < end && std::floor(x(time.Ms(samples[next].first))) == column)
        {
            // The comparisons are strict, so among equal values the earliest sample is kept.
            low  = samples[next].second < samples[low].second ? next : low;
            high = samples[next].second > samples[high].second ? next : high;
            ++next;
        }
        // Puts the two extremes back in time order, so the line does not run backwards. If the
        // lowest is sample 14 and the highest sample 11, 11 comes first.
        const size_t first  = std::min(low, high);
        const size_t second = std::max(low, high);
        points.emplace_back(x(time.Ms(samples[first].first)), y(samples[first].second));
        // With a single sample in the column, or all values equal, both extremes are the same
        // sample and one point is enough.
        if (second != first)
        {
            points.emplace_back(x(time.Ms(samples[second].first)), y(samples[second].second));
        }
        i = next;
    }
    return points;
}

/// The samples inside `segment`, with one on each side so the trace runs to the clip's edge.
void DrawSegmentTrace(SvgWriter& svg, const RunResult& run, const TimeMap& time, const TimeSegment& segment,
                      size_t number, const LinearScale& y, double top)
{
    // Both binary searches need the samples sorted by time. They find the first sample at or after
    // msLo and the first one after msHi.
    const std::vector<Sample>& samples = run.gyroMagnitude;
    auto                       lower   = std::lower_bound(samples.begin(), samples.end(), segment.msLo,
                                                          [&](const Sample& sample, double ms) { return time.Ms(sample.first) < ms; });
    auto                       upper   = std::upper_bound(samples.begin(), samples.end(), segment.msHi,
                                                          [&](double ms, const Sample& sample) { return ms < time.Ms(sample.first); });
    size_t                     begin   = static_cast<size_t>(lower - samples.begin());
    size_t                     end     = static_cast<size_t>(upper - samples.begin());
    // Adds a neighbour on each side without leaving the vector: bounds of 10 and 20 become 9 and
    // 21. A segment with no sample of its own, say 10 and 10, becomes 9 and 11, so the line
    // between its two neighbours still crosses it.
    begin                              = begin > 0 ? begin - 1 : begin;
    end                                = std::min(end + 1, samples.size());
    if (begin >= end)
    {
        return;
    }
    // The polyline refers to its clip by this id, so `number` must differ between segments, or one
    // trace could be cut to another's rectangle.
    const std::string clip = "gyro-clip-" + std::to_string(number);
    svg.ClipRect(clip, segment.xLo, top, segment.xHi - segment.xLo, kSvgGyroHeight);
    // The segment's own scale, also for the samples just outside it: the clip cuts them at its edge.
    const LinearScale x{segment.msLo, segment.msHi, segment.xLo, segment.xHi};
    svg.Polyline(Thinned(samples, begin, end, time, x, y), " clip-path=\"url(#" + clip + ")\" fill=\"none\"" +
                                                               SvgAttribute("stroke", kSvgGyroColour) +
                                                               " stroke-width=\"1.5\" stroke-linejoin=\"round\"");
}

} // namespace

void DrawGyro(SvgWriter& svg, const RunResult& run, const TimeMap& time, double top)
{
    const double bottom = top + kSvgGyroHeight;
    double       most   = 0.0;
    // The peak is taken over the whole run, including samples outside the drawn segments, so the
    // value scale does not change with the zoom.
    for (const auto& sample : run.gyroMagnitude)
    {
        most = std::max(most, sample.second);
    }
    // The range runs from `bottom` to `top`, so larger values are drawn higher. The 15 percent of
    // headroom puts a peak of 2.0 on a scale to 2.3, about 113 of the 130 px up. With no motion or
    // no samples the scale is 0 to 1, which avoids a domain of zero width.
    const LinearScale y{0.0, most > 0.0 ? most * 1.15 : 1.0, bottom, top};
    for (const TimeSegment& segment : time.Segments())
    {
        svg.Rect(segment.xLo, top, segment.xHi - segment.xLo, kSvgGyroHeight, " fill=\"none\" stroke=\"#bbbbbb\"");
    }
    DrawValueAxis(svg, y, kSvgPlotLeft, kSvgPlotRight, "gyro |\xCF\x89| (rad/s)");
    if (run.gyroMagnitude.empty())
    {
        svg.Text((kSvgPlotLeft + kSvgPlotRight) / 2.0, (top + bottom) / 2.0, "no gyro samples",
                 " font-size=\"12\" fill=\"#555555\" text-anchor=\"middle\"");
        return;
    }
    // Numbered from 1, which gives each segment's clip its own id.
    for (size_t i = 0; i < time.Segments().size(); ++i)
    {
        DrawSegmentTrace(svg, run, time, time.Segments()[i], i + 1, y, top);
    }
}

// Draws a tinted band and the order number for each drawn frame in `first.order`. Pass the same
// `top` as to DrawGyro, so the bands cover the panel.
void DrawSelectedExposures(SvgWriter& svg, const RunResult& run, const Zoom& zoom, const TimeMap& time,
                           const FirstSelection& first, double top)
{
    for (const FrameRun& frames : zoom.runs)
    {
        for (size_t index = frames.first; index <= frames.last; ++index)
        {
            const FrameRow& frame = run.frames[index];
            const auto      order = first.order.find(frame.seq);
            if (order == first.order.end())
            {
                continue;
            }
            // Computed as for the bars in FrameRows, including the minimum width of 1 px, so each
            // band lines up with its bar above.
            const double left  = time.X(ExposureStartMs(time, frame));
            const double right = std::max(time.X(ExposureEndMs(time, frame)), left + 1.0);
            // The low opacity lets a trace drawn earlier show through the band.
            svg.Rect(left, top, right - left, kSvgGyroHeight,
                     SvgAttribute("fill", ListColour(frame.list)) + " fill-opacity=\"0.22\"");
            svg.Text((left + right) / 2.0, top + 12.0, std::to_string(order->second),
                     " font-size=\"10\" font-weight=\"bold\" fill=\"#111111\" text-anchor=\"middle\"");
        }
    }
}

} // namespace zslsim
