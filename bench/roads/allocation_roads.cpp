// Heap allocations of one selection road through libtbmholder.so and of its replay, on the default
// capture and with two and four times its motion samples: none may be made per sample fetched.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <string>

#include "roads/roadrig.h"
#include "roads/roadscenarios.h"
#include "roads/roadtiming.h"
#include "roads/selectionroad.h"
#include "support/allocationcounter.h"

namespace roads
{
namespace
{
/// Passes counted; the counters are the fewest of any pass (the platform's own records may grow now
/// and then) and the most.
const int kCountedPasses = 32;

/// `density` 0: the default capture as it is; 1, 2, 4: with that many gyro and OIS samples per
/// millisecond of each frame's sample window.
void BM_SelectionAllocations(benchmark::State& state, Ordering ordering)
{
    if (!bench::AllocationsCounted())
    {
        state.SkipWithError("allocations are not counted in this build");
        return;
    }
    uint32_t    density = static_cast<uint32_t>(state.range(0));
    RoadRig     rig;
    std::string error;
    if (!rig.Build(density == 0 ? DefaultCapture(ordering) : DenseMotionCapture(ordering, density), error))
    {
        state.SkipWithError(error.c_str());
        return;
    }
    SelectionRoad                              road(rig.Holder(), rig.Scenario().capture);
    std::shared_ptr<const host::CallRecording> recording;
    std::unique_ptr<host::CallReplayer>        pReplayer = RecordRoad(road, error, &recording);
    if (pReplayer == nullptr)
    {
        state.SkipWithError(error.c_str());
        return;
    }
    uint64_t roadFewest   = UINT64_MAX;
    uint64_t roadMost     = 0;
    uint64_t replayFewest = UINT64_MAX;
    for (auto _ : state)
    {
        for (int pass = 0; pass < kCountedPasses; pass++)
        {
            ClearGrowingRecords();
            uint64_t before   = bench::Allocations();
            bool     roadOk   = road.Once(error);
            uint64_t between  = bench::Allocations();
            bool     replayOk = pReplayer->Run();
            uint64_t after    = bench::Allocations();
            if (!roadOk || !replayOk)
            {
                state.SkipWithError(roadOk ? ("replay: " + pReplayer->Mismatch()).c_str() : error.c_str());
                return;
            }
            roadFewest   = std::min(roadFewest, between - before);
            roadMost     = std::max(roadMost, between - before);
            replayFewest = std::min(replayFewest, after - between);
        }
    }
    std::string ledgers = rig.Finish();
    if (!ledgers.empty())
    {
        state.SkipWithError(("unclean ledgers: " + ledgers).c_str());
        return;
    }
    state.counters["allocs"]         = static_cast<double>(roadFewest);
    state.counters["allocs_most"]    = static_cast<double>(roadMost);
    state.counters["allocs_replay"]  = static_cast<double>(replayFewest);
    state.counters["allocs_library"] = static_cast<double>(roadFewest) - static_cast<double>(replayFewest);
    state.counters["density"]        = static_cast<double>(density);
    state.counters["calls"]          = static_cast<double>(host::CallCount(*recording));
    state.counters["veda_records"]   = static_cast<double>(CallsOfKind(*recording, "VedaAddDataInfo"));
    state.counters["sensor_fetches"] = static_cast<double>(CallsOfKind(*recording, "SensorGetData"));
}
} // namespace

BENCHMARK_CAPTURE(BM_SelectionAllocations, plain, Ordering::Plain)
    ->ArgName("density")
    ->Arg(0)
    ->Arg(1)
    ->Arg(2)
    ->Arg(4)
    ->Iterations(1);
BENCHMARK_CAPTURE(BM_SelectionAllocations, bestshot, Ordering::BestShot)
    ->ArgName("density")
    ->Arg(0)
    ->Arg(1)
    ->Arg(2)
    ->Arg(4)
    ->Iterations(1);

} // namespace roads
