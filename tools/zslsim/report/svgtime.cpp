// The broken time axis: segment ranges from the drawn frames' exposures, widths from their row counts.
#include "report/svgtime.h"

#include <algorithm>

namespace zslsim
{
namespace
{
// Turns QTimer times into x positions on an axis that may be broken into several segments.
// TimeMapFor first builds a map without segments, which knows only the origin, and uses its Ms
// through ExposureStartMs, ExposureEndMs and SensorTimeMs to measure the millisecond range of each
// frame run. It then lays those ranges side by side and returns the final map with the same
// origin. X and Inside answer from the finished segments, and X walks them front to back, so they
// must be in ascending time order.
constexpr double kMinSegmentWidth = 90.0;

double Linear(const TimeSegment& segment, double ms)
{
    // A segment without duration would divide by zero, so its times all go to its middle.
    if (segment.msHi == segment.msLo)
    {
        return (segment.xLo + segment.xHi) / 2.0;
    }
    return segment.xLo + (ms - segment.msLo) * (segment.xHi - segment.xLo) / (segment.msHi - segment.msLo);
}

/// The exposures of frames [first, last] as a padded millisecond range.
TimeSegment RangeOf(const RunResult& run, const TimeMap& time, const FrameRun& frames)
{
    TimeSegment segment;
    segment.msLo = ExposureStartMs(time, run.frames[frames.first]);
    segment.msHi = segment.msLo;
    // Exposure lengths differ between frames, so the first frame need not start earliest nor the
    // last end latest. Both indices are inclusive and must be valid in run.frames.
    for (size_t index = frames.first; index <= frames.last; ++index)
    {
        segment.msLo = std::min(segment.msLo, ExposureStartMs(time, run.frames[index]));
        segment.msHi = std::max(segment.msHi, ExposureEndMs(time, run.frames[index]));
    }
    return segment;
}

/// A window that ends a little beyond the whole stream is shown whole; a far wider one is cut at the edge.
void ReachForWindows(const RunResult& run, const TimeMap& time, TimeSegment& segment)
{
    // Frames over 0 to 400 ms give a reach of 100: a window edge at 480 stretches the segment to
    // 480, one at 600 leaves it alone. The limits use lo and hi from before the loop, so one
    // stretch cannot make room for the next.
    const double reach = (segment.msHi - segment.msLo) * 0.25;
    const double lo    = segment.msLo;
    const double hi    = segment.msHi;
    for (const StepResult& step : run.steps)
    {
        // A window with both edges 0 counts as no window.
        if (step.kind != StepKind::Select || (step.windowFromNs == 0 && step.windowToNs == 0))
        {
            continue;
        }
        for (uint64_t edgeNs : {step.windowFromNs, step.windowToNs})
        {
            const double edge = SensorTimeMs(run, time, edgeNs);
            segment.msLo      = edge < segment.msLo && edge >= lo - reach ? edge : segment.msLo;
            segment.msHi      = edge > segment.msHi && edge <= hi + reach ? edge : segment.msHi;
        }
    }
}

// Zero on the axis is the first frame's exposure start, or the first gyro sample when there are no
// frames.
uint64_t OriginOf(const RunResult& run)
{
    if (!run.frames.empty())
    {
        return run.frames.front().qtimerNs - static_cast<uint64_t>(run.frames.front().exposureNs);
    }
    return run.gyroMagnitude.empty() ? 0 : run.gyroMagnitude.front().first;
}

} // namespace

TimeMap::TimeMap(uint64_t originNs, std::vector<TimeSegment> segments)
    : m_originNs(originNs), m_segments(std::move(segments))
{
}

double TimeMap::Ms(uint64_t qtimerNs) const
{
    // The unsigned difference wraps for a time before the origin, and the signed cast turns it
    // back into a negative: origin 5000000 and time 3000000 give -2 ms.
    return static_cast<double>(static_cast<int64_t>(qtimerNs - m_originNs)) / 1e6;
}

double TimeMap::X(double ms) const
{
    if (m_segments.empty())
    {
        return 0.0;
    }
    if (ms <= m_segments.front().msLo)
    {
        return Left();
    }
    for (size_t i = 0; i < m_segments.size(); ++i)
    {
        const TimeSegment& segment = m_segments[i];
        // Linear never gets a time below its segment: such a time was caught by the clamp above or
        // by the break test of the previous pass.
        if (ms <= segment.msHi)
        {
            return Linear(segment, ms);
        }
        if (i + 1 < m_segments.size() && ms < m_segments[i + 1].msLo)
        {
            return (segment.xHi + m_segments[i + 1].xLo) / 2.0;
        }
    }
    return Right();
}

bool TimeMap::Inside(double ms) const
{
    for (const TimeSegment& segment : m_segments)
    {
        if (ms >= segment.msLo && ms <= segment.msHi)
        {
            return true;
        }
    }
    return false;
}

double TimeMap::Left() const
{
    return m_segments.empty() ? 0.0 : m_segments.front().xLo;
}

double TimeMap::Right() const
{
    return m_segments.empty() ? 0.0 : m_segments.back().xHi;
}

double ExposureStartMs(const TimeMap& time, const FrameRow& frame)
{
    // The frame's QTimer time counts as the end of its exposure, so the start lies exposureNs
    // before it.
    return time.Ms(frame.qtimerNs) - static_cast<double>(frame.exposureNs) / 1e6;
}

double ExposureEndMs(const TimeMap& time, const FrameRow& frame)
{
    // A negative skew counts as 0, which keeps the end from falling before the QTimer time.
    return time.Ms(frame.qtimerNs) + static_cast<double>(std::max<int64_t>(frame.rollingShutterSkewNs, 0)) / 1e6;
}

double SensorTimeMs(const RunResult& run, const TimeMap& time, uint64_t sensorNs)
{
    const size_t nearest = NearestFrame(run, sensorNs);
    // With no frame to give an offset, the timestamp is read as if it were already on the QTimer
    // base.
    if (nearest == kNoFrame)
    {
        return time.Ms(sensorNs);
    }
    const FrameRow& frame = run.frames[nearest];
    // A frame at 100 ms on the axis with sensor time 5000 ms puts sensor time 5010 ms at 110 ms.
    return time.Ms(frame.qtimerNs) +
           static_cast<double>(static_cast<int64_t>(sensorNs - frame.sensorTimestampNs)) / 1e6;
}

TimeMap TimeMapFor(const RunResult& run, const Zoom& zoom, double left, double right)
{
    const TimeMap origin(OriginOf(run), {});
    if (zoom.runs.empty())
    {
        const double hi  = run.gyroMagnitude.empty() ? 100.0 : origin.Ms(run.gyroMagnitude.back().first);
        const double pad = std::max(hi * 0.02, 1.0);
        return TimeMap(OriginOf(run), {TimeSegment{-pad, hi + pad, left, right}});
    }
    const size_t             count     = zoom.runs.size();
    const double             gaps      = kSvgSegmentGap * static_cast<double>(count - 1);
    // Each run gets the minimum first and the spare pixels go out by row count. With 1040 px and 3
    // runs, the gaps take 52 and the minimums 270, leaving 718; a run with 10 of 40 rows is 90 +
    // 179.5 px wide. With many runs the minimum shrinks to an equal share, so spare does not go
    // negative.
    const double             minWidth  = std::min(kMinSegmentWidth, (right - left - gaps) / static_cast<double>(count));
    const double             spare     = right - left - gaps - minWidth * static_cast<double>(count);
    const double             totalRows = static_cast<double>(std::max<size_t>(zoom.drawn, 1));
    std::vector<TimeSegment> segments;
    double                   x = left;
    for (const FrameRun& frames : zoom.runs)
    {
        TimeSegment segment = RangeOf(run, origin, frames);
        if (zoom.Whole())
        {
            ReachForWindows(run, origin, segment);
        }
        // At least 1 ms of padding also gives a run of zero duration a real range.
        const double pad = std::max((segment.msHi - segment.msLo) * 0.02, 1.0);
        segment.msLo -= pad;
        segment.msHi += pad;
        segment.xLo = x;
        segment.xHi = x + minWidth + spare * static_cast<double>(frames.Count()) / totalRows;
        x           = segment.xHi + kSvgSegmentGap;
        segments.push_back(segment);
    }
    segments.back().xHi = right; // rounding must not leave a sliver at the right edge
    return TimeMap(OriginOf(run), std::move(segments));
}

} // namespace zslsim
