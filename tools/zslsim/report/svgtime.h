// Where times go across the page: milliseconds from the first frame's exposure start on the QTimer
// base, along an axis broken into one segment per run of drawn frames when a long stream is zoomed.
#pragma once

#include <cstdint>
#include <vector>

#include "report/runresult.h"
#include "report/svgzoom.h"

namespace zslsim
{

/// One unbroken stretch of the time axis: [msLo, msHi] drawn over [xLo, xHi].
struct TimeSegment
{
    double msLo = 0.0;
    double msHi = 1.0;
    double xLo  = 0.0;
    double xHi  = 1.0;
};

class TimeMap
{
public:
    TimeMap() = default;
    TimeMap(uint64_t originNs, std::vector<TimeSegment> segments);

    /// A QTimer time as milliseconds from the origin.
    double Ms(uint64_t qtimerNs) const;
    /// Linear inside a segment; a time between two segments goes to the middle of the break, one
    /// before the first or after the last to that end.
    double X(double ms) const;
    bool   Inside(double ms) const;
    double Left() const;
    double Right() const;

    const std::vector<TimeSegment>& Segments() const { return m_segments; }

private:
    uint64_t                 m_originNs = 0;
    std::vector<TimeSegment> m_segments;
};

double ExposureStartMs(const TimeMap& time, const FrameRow& frame);
double ExposureEndMs(const TimeMap& time, const FrameRow& frame);

/// A sensor timestamp on the QTimer base, through the offset of the frame nearest to it.
double SensorTimeMs(const RunResult& run, const TimeMap& time, uint64_t sensorNs);

/// One segment per run of `zoom` between `left` and `right`, each as wide as its share of the rows
/// (but never narrower than a readable minimum); a stream drawn whole also shows windows that end a
/// little beyond it.
TimeMap TimeMapFor(const RunResult& run, const Zoom& zoom, double left, double right);

/// The pixels between two segments.
inline constexpr double kSvgSegmentGap = 26.0;

} // namespace zslsim
