// A run as a Chrome trace (the JSON object format that Perfetto UI and chrome://tracing open): one
// track per thread of the run, the library's sections as slices, its decisions and notes as instant
// events, each scenario step as the outer slice of the client's track, the sensor's deliveries on its own.
#pragma once

#include <ostream>

#include "report/runresult.h"

namespace zslsim
{

/// Writes `run` as {"displayTimeUnit": "ns", "otherData": {...}, "traceEvents": [...]}: "X" slices
/// with their "dur", "i" instants of thread scope, "M" names for the process and every thread with
/// events; one pid, the run's own thread ids. "ts" counts microseconds from the run's first event
/// (otherData.monotonicOriginNs on CLOCK_MONOTONIC); the events are in time order. A section the
/// trace left open ends at its thread's last event of the step.
void WriteChromeTrace(const RunResult& run, std::ostream& out);

} // namespace zslsim
