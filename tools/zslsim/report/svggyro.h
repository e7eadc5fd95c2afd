// The gyro panel under the step lanes: |ω| over each drawn stretch of time, with the first
// selection's exposures repeated on it so the motion while each was exposed can be read off.
#pragma once

#include "report/runresult.h"
#include "report/svgtime.h"
#include "report/svgtimelineparts.h"
#include "report/svgwriter.h"
#include "report/svgzoom.h"

namespace zslsim
{

inline constexpr double kSvgGyroHeight = 130.0;

/// The panel from `top` down kSvgGyroHeight. Where a stretch holds more samples than its pixels can
/// show, each pixel column keeps its lowest and highest sample, in time order.
void DrawGyro(SvgWriter& svg, const RunResult& run, const TimeMap& time, double top);

void DrawSelectedExposures(SvgWriter& svg, const RunResult& run, const Zoom& zoom, const TimeMap& time,
                           const FirstSelection& first, double top);

} // namespace zslsim
