// A client road timed beside the replay of the platform calls it makes, interleaved in one loop.
#pragma once

#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "hostplatform/control/hostcallrecord.h"

namespace roads
{

/// One pass of a client road through the library's exported functions. A pass leaves the platform as
/// it found it (everything it acquired given back), so that it can be repeated and replayed.
class Road
{
public:
    virtual ~Road() = default;

    /// One pass; false with a one-line `error` when the library answered otherwise than the road expects.
    virtual bool Once(std::string& error) = 0;
};

/// The replay floor of `road`: one pass to warm up (the library resolves its scoring library, opens its
/// sensor connections, ...), one pass recorded, and one replay that must match. Null with `error`.
/// `pRecording`, when given, receives the recording.
std::unique_ptr<host::CallReplayer> RecordRoad(Road& road, std::string& error,
                                               std::shared_ptr<const host::CallRecording>* pRecording = nullptr);

/// Calls of `kind` ("VedaAddDataInfo", ...) in `recording`.
size_t CallsOfKind(const host::CallRecording& recording, const std::string& kind);

/// Empties the host's records that grow with every pass (VEDA publications, captured log lines).
/// Call outside the timed part.
void ClearGrowingRecords();

/// The benchmark loop: per iteration one road pass and one replay, each timed with steady_clock, in
/// alternating order. The iteration time (manual time) is the road's. Counters: road_us and
/// replay_us (medians of the passes), road_min_us and replay_min_us, and ratio (median road ÷ median
/// replay). A failed pass or replay ends the benchmark with an error.
void TimeInterleaved(benchmark::State& state, Road& road, host::CallReplayer& replayer);

/// The fastest of the repetitions: on a busy machine the least disturbed one.
double Fastest(const std::vector<double>& values);

/// The settings of an interleaved road benchmark (for Apply): manual time, five repetitions, and the
/// statistics reported beside the mean: median and min.
void RoadStatistics(benchmark::internal::Benchmark* pBenchmark);

} // namespace roads
