// Lookup by sensor timestamp through libtbmholder.so beside its replay floor on a 64-frame queue, and
// the metadata reads per frame of a lookup that waits for its target.
#include <benchmark/benchmark.h>

#include <cinttypes>
#include <cstdio>
#include <memory>
#include <string>

#include "hostplatform/control/hostcallrecord.h"
#include "roads/lookuproad.h"
#include "roads/roadrig.h"
#include "roads/roadscenarios.h"
#include "roads/roadtiming.h"
#include "roads/waitingreads.h"

namespace roads
{
namespace
{
/// The queue: 64 complete frames; the capture's five frames are wanted around the third newest.
const uint32_t kQueueFrames = 64;
const uint32_t kTargetSeq   = 62;
const uint32_t kNumBuffers  = 5;
/// What a client passes as the fetch time-out (ms).
const uint32_t kTimeoutMs = 3000;

void BM_LookupRoad(benchmark::State& state)
{
    RoadRig     rig;
    std::string error;
    if (!rig.Build(LookupQueue(kQueueFrames, 0), error))
    {
        state.SkipWithError(error.c_str());
        return;
    }
    LookupRoad road(rig.Holder(), rig.Rig().SensorTimestampOf(kTargetSeq), kNumBuffers, kTimeoutMs);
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

/// How a DescribeCalls line names an object no recorded call handed out (a TBM the rig made).
std::string ObjectText(const void* pObject)
{
    char text[32];
    std::snprintf(text, sizeof(text), "0x%" PRIxPTR, reinterpret_cast<uintptr_t>(pObject));
    return text;
}

/// Not timed: one lookup whose target is the newest of three frames still being produced, so that the
/// wait makes a pass per frame the sensor delivers; counted from its recording.
void BM_LookupWaitingReads(benchmark::State& state)
{
    const uint32_t complete  = kQueueFrames - 3;
    const uint32_t producing = 3;
    for (auto _ : state)
    {
        RoadRig     rig;
        std::string error;
        if (!rig.Build(LookupQueue(complete, producing), error))
        {
            state.SkipWithError(error.c_str());
            return;
        }
        LookupRoad road(rig.Holder(), rig.Rig().SensorTimestampOf(complete + producing), kNumBuffers, kTimeoutMs);
        host::StartCallRecording();
        bool                                       passed    = road.Once(error);
        std::shared_ptr<const host::CallRecording> recording = host::StopCallRecording();
        if (!passed)
        {
            state.SkipWithError(error.c_str());
            return;
        }
        WaitingReads reads   = CountWaitingReads(host::DescribeCalls(*recording), ObjectText(rig.Rig().Metadata()),
                                                 ObjectText(rig.Rig().Image()));
        std::string  ledgers = rig.Finish();
        if (!ledgers.empty())
        {
            state.SkipWithError(("unclean ledgers: " + ledgers).c_str());
            return;
        }
        if (reads.waits == 0)
        {
            state.SkipWithError("the lookup did not wait: its target was complete");
            return;
        }
        state.counters["waits"]                   = static_cast<double>(reads.waits);
        state.counters["frames"]                  = static_cast<double>(reads.frames);
        state.counters["max_reads_per_frame"]     = reads.maxFetches;
        state.counters["max_tag_reads_per_frame"] = reads.maxTagReads;
        state.counters["max_reads_whole_call"]    = reads.maxFetchesCall;
        state.counters["phase_separated"]         = reads.separated ? 1.0 : 0.0;
    }
}
} // namespace

BENCHMARK(BM_LookupRoad)->Apply(RoadStatistics);
BENCHMARK(BM_LookupWaitingReads)->Iterations(1);

} // namespace roads
