// Snapshot selection through libtbmholder.so beside its replay floor, on the default capture, and on
// long and short queues where the same three newest frames qualify.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "roads/roadrig.h"
#include "roads/roadscenarios.h"
#include "roads/roadtiming.h"
#include "roads/selectionroad.h"

namespace roads
{
namespace
{

void BM_SelectionRoad(benchmark::State& state, Ordering ordering)
{
    RoadRig     rig;
    std::string error;
    if (!rig.Build(DefaultCapture(ordering), error))
    {
        state.SkipWithError(error.c_str());
        return;
    }
    SelectionRoad                       road(rig.Holder(), rig.Scenario().capture);
    std::unique_ptr<host::CallReplayer> pReplayer = RecordRoad(road, error);
    if (pReplayer == nullptr)
    {
        state.SkipWithError(error.c_str());
        return;
    }
    TimeInterleaved(state, road, *pReplayer);
    std::string ledgers = rig.Finish();
    if (!ledgers.empty())
    {
        state.SkipWithError(("unclean ledgers: " + ledgers).c_str());
    }
}

/// Selections timed per queue length in one round.
const int kScalingPasses = 200;

struct QueueTimes
{
    double road   = 0.0; ///< median seconds of a road pass
    double replay = 0.0; ///< median seconds of a replay
};

double MedianOf(std::vector<double> values)
{
    std::nth_element(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(values.size() / 2), values.end());
    return values[values.size() / 2];
}

/// One batch on a fresh rig over `frames` frames: road and replay interleaved, medians. False with
/// `error` when the selection is not the newest three frames, a pass fails or the ledgers stay unclean.
bool TimeQueue(Ordering ordering, uint32_t frames, QueueTimes& times, std::string& error)
{
    using Clock = std::chrono::steady_clock;
    RoadRig rig;
    if (!rig.Build(QualifyingTailQueue(ordering, frames), error))
    {
        return false;
    }
    SelectionRoad                       road(rig.Holder(), rig.Scenario().capture);
    std::unique_ptr<host::CallReplayer> pReplayer = RecordRoad(road, error);
    if (pReplayer == nullptr)
    {
        return false;
    }
    std::vector<UINT32> selected = road.Selected();
    std::sort(selected.begin(), selected.end());
    if (selected != std::vector<UINT32>{frames - 2, frames - 1, frames})
    {
        error = "the selection on " + std::to_string(frames) + " frames is not the newest three";
        return false;
    }
    std::vector<double> roadSeconds;
    std::vector<double> replaySeconds;
    for (int pass = 0; pass < kScalingPasses; pass++)
    {
        Clock::time_point start    = Clock::now();
        bool              roadOk   = road.Once(error);
        Clock::time_point middle   = Clock::now();
        bool              replayOk = pReplayer->Run();
        Clock::time_point end      = Clock::now();
        if (!roadOk || !replayOk)
        {
            error = roadOk ? "replay: " + pReplayer->Mismatch() : "road: " + error;
            return false;
        }
        roadSeconds.push_back(std::chrono::duration<double>(middle - start).count());
        replaySeconds.push_back(std::chrono::duration<double>(end - middle).count());
        if (pass % 64 == 63)
        {
            ClearGrowingRecords();
        }
    }
    times.road          = MedianOf(roadSeconds);
    times.replay        = MedianOf(replaySeconds);
    std::string ledgers = rig.Finish();
    if (!ledgers.empty())
    {
        error = "unclean ledgers: " + ledgers;
        return false;
    }
    return true;
}

/// Each iteration is one round: a batch on the short queue, then one on the long queue, so that both
/// see the same machine. Counters: medians over the rounds of the road's time per queue length, of
/// the ratio long ÷ short, and the same of the replay floor.
void BM_SelectionScaling(benchmark::State& state, Ordering ordering)
{
    const uint32_t      shortQueue = 8;
    const uint32_t      longQueue  = 255;
    std::vector<double> shortTimes;
    std::vector<double> longTimes;
    std::vector<double> ratios;
    std::vector<double> replayRatios;
    std::string         error;
    for (auto _ : state)
    {
        QueueTimes shortRun;
        QueueTimes longRun;
        if (!TimeQueue(ordering, shortQueue, shortRun, error) || !TimeQueue(ordering, longQueue, longRun, error))
        {
            state.SkipWithError(error.c_str());
            return;
        }
        shortTimes.push_back(shortRun.road);
        longTimes.push_back(longRun.road);
        ratios.push_back(longRun.road / shortRun.road);
        replayRatios.push_back(longRun.replay / shortRun.replay);
    }
    state.counters["time8_us"]     = MedianOf(shortTimes) * 1e6;
    state.counters["time255_us"]   = MedianOf(longTimes) * 1e6;
    state.counters["ratio"]        = MedianOf(ratios);
    state.counters["replay_ratio"] = MedianOf(replayRatios);
}

} // namespace

BENCHMARK_CAPTURE(BM_SelectionRoad, plain, Ordering::Plain)->Apply(RoadStatistics);
BENCHMARK_CAPTURE(BM_SelectionRoad, bestshot, Ordering::BestShot)->Apply(RoadStatistics);
BENCHMARK_CAPTURE(BM_SelectionScaling, plain, Ordering::Plain)->Iterations(7)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_SelectionScaling, bestshot, Ordering::BestShot)->Iterations(7)->Unit(benchmark::kMillisecond);

} // namespace roads
