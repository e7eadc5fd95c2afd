// Interleaved timing of a road and its replay, and the recording of the replay floor.
#include "roads/roadtiming.h"

#include <algorithm>
#include <chrono>
#include <vector>

#include "hostplatform/control/hostveda.h"
#include "hostplatform/control/logcapture.h"

namespace roads
{
namespace
{
/// Passes between two clearings of the growing records.
const int64_t kClearEvery = 256;

using Clock = std::chrono::steady_clock;

// Takes a copy because nth_element reorders its input. For an even count it returns the upper of
// the two middle values, not their mean: {4, 1, 3, 2} gives index 2 and so 3.
double Median(std::vector<double> values)
{
    if (values.empty())
    {
        return 0.0;
    }
    size_t middle = values.size() / 2;
    std::nth_element(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(middle), values.end());
    return values[middle];
}

/// Seconds `pass` took; `ok` its answer.
template <typename Pass> double Timed(Pass pass, bool& ok)
{
    Clock::time_point start = Clock::now();
    ok                      = pass();
    return std::chrono::duration<double>(Clock::now() - start).count();
}
} // namespace

std::unique_ptr<host::CallReplayer> RecordRoad(Road& road, std::string& error,
                                               std::shared_ptr<const host::CallRecording>* pRecording)
{
    if (!road.Once(error))
    {
        error = "warm-up pass: " + error;
        return nullptr;
    }
    // Drops what the warm-up pass logged and published, so that the recorded pass starts with
    // these records empty.
    ClearGrowingRecords();
    host::StartCallRecording();
    bool                                       passed    = road.Once(error);
    // Recording stops before the pass is judged, so a failed pass does not leave it switched on.
    std::shared_ptr<const host::CallRecording> recording = host::StopCallRecording();
    if (!passed)
    {
        error = "recorded pass: " + error;
        return nullptr;
    }
    // Handed over before the trial replay, so the caller holds the recording even when the replay
    // mismatches and null is returned.
    if (pRecording != nullptr)
    {
        *pRecording = recording;
    }
    std::unique_ptr<host::CallReplayer> replayer(new host::CallReplayer(recording));
    if (!replayer->Run())
    {
        error = "the replay differs from the road: " + replayer->Mismatch();
        return nullptr;
    }
    return replayer;
}

// Searches the per-kind totals; a kind with no entry there counts as 0.
size_t CallsOfKind(const host::CallRecording& recording, const std::string& kind)
{
    for (const auto& count : host::CallKindCounts(recording))
    {
        if (count.first == kind)
        {
            return count.second;
        }
    }
    return 0;
}

void ClearGrowingRecords()
{
    host::ClearVedaRecords();
    host::ClearLogs();
}

void TimeInterleaved(benchmark::State& state, Road& road, host::CallReplayer& replayer)
{
    std::vector<double> roadSeconds;
    std::vector<double> replaySeconds;
    // The reservation is capped at 1048576 samples per vector. Should a run go beyond that, the
    // vector grows in push_back, which lies outside both timed spans.
    roadSeconds.reserve(static_cast<size_t>(std::min<benchmark::IterationCount>(state.max_iterations, 1 << 20)));
    replaySeconds.reserve(roadSeconds.capacity());
    std::string error;
    int64_t     passes = 0;
    for (auto _ : state)
    {
        // Passes count from 1, so the records are emptied before passes 256, 512 and so on,
        // outside the spans that Timed measures.
        if (++passes % kClearEvery == 0)
        {
            ClearGrowingRecords();
        }
        // Alternating the order spreads the cache left warm by the pass before over both sides alike.
        bool   roadFirst  = (passes % 2) == 0;
        bool   roadOk     = true;
        bool   replayOk   = true;
        // Pass 1 is odd, so the replay runs first and the road after it; pass 2 runs the road
        // first. Exactly one of the two road calls happens per pass.
        double roadTime   = roadFirst ? Timed([&]() { return road.Once(error); }, roadOk) : 0.0;
        double replayTime = Timed([&]() { return replayer.Run(); }, replayOk);
        if (!roadFirst)
        {
            roadTime = Timed([&]() { return road.Once(error); }, roadOk);
        }
        roadSeconds.push_back(roadTime);
        replaySeconds.push_back(replayTime);
        // Only the road's seconds are reported, which keeps the replay and the clearing out of the
        // benchmark's time. This relies on UseManualTime, set in RoadStatistics.
        state.SetIterationTime(roadTime);
        if (!roadOk)
        {
            state.SkipWithError(("road: " + error).c_str());
            // SkipWithError does not leave the loop by itself, hence the explicit break.
            break;
        }
        if (!replayOk)
        {
            state.SkipWithError(("replay: " + replayer.Mismatch()).c_str());
            break;
        }
    }
    ClearGrowingRecords();
    double roadMedian               = Median(roadSeconds);
    double replayMedian             = Median(replaySeconds);
    state.counters["road_us"]       = roadMedian * 1e6;
    state.counters["replay_us"]     = replayMedian * 1e6;
    state.counters["road_min_us"]   = Fastest(roadSeconds) * 1e6;
    state.counters["replay_min_us"] = Fastest(replaySeconds) * 1e6;
    // Medians of 30 us for the road and 20 us for the replay give 1.5; a replay median of zero
    // gives 0 instead of a division by zero.
    state.counters["ratio"]         = (replayMedian > 0.0) ? roadMedian / replayMedian : 0.0;
}

// Serves both the passes of one run and, through RoadStatistics, the repetitions. The empty check
// keeps the end iterator from being dereferenced.
double Fastest(const std::vector<double>& values)
{
    return values.empty() ? 0.0 : *std::min_element(values.begin(), values.end());
}

void RoadStatistics(benchmark::internal::Benchmark* pBenchmark)
{
    pBenchmark->ComputeStatistics("min", Fastest)->UseManualTime()->Repetitions(5)->MinTime(0.3);
}

} // namespace roads
