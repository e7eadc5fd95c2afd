// Cost of one holder trace point while tracing is off, against the same loop with an empty body,
// interleaved in one run; the allocations per point are counted beside it. The "ratio" is the median of
// the per-round ratios of blocks run side by side.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "hostplatform/control/hosttrace.h"
#include "hostplatform/control/ledger.h"
#include "support/allocationcounter.h"
#include "support/offagainstempty.h"
#include "trace/holdertrace.h"

namespace
{
/// Points per timed block: long enough that reading the clock is lost in the noise.
const int kBlock = 16384;

// Both loops stay out of line, compiled on their own with the same registers free. The loop's own
// work is a counter kept in a register that the compiler must produce on every pass; the trace point's
// arguments are made from it, as a walk's are from its frame.

/// kBlock decisions that are off; adds the allocations made to `allocations`.
__attribute__((noinline)) void OffBlock(uint64_t& counter, uint64_t& allocations)
{
    uint64_t before = bench::Allocations();
    uint64_t value  = counter;
    for (int i = 0; i < kBlock; i++)
    {
        value++;
        benchmark::DoNotOptimize(static_cast<const uint64_t&>(value));
        HOLDER_TRACE_DECISION(HolderTrace::Walk::Consumer, static_cast<UINT32>(value), (value & 1) != 0,
                              HolderTrace::Reason::AlreadyUsed);
    }
    counter = value;
    allocations += bench::Allocations() - before;
}

/// The same loop, empty.
__attribute__((noinline)) void EmptyBlock(uint64_t& counter)
{
    uint64_t value = counter;
    for (int i = 0; i < kBlock; i++)
    {
        value++;
        benchmark::DoNotOptimize(static_cast<const uint64_t&>(value));
    }
    counter = value;
}

void BM_TracePointOff(benchmark::State& state)
{
    host::ResetPlatform();
    const bench::OffAgainstEmpty measured = bench::MeasureOffAgainstEmpty(state, OffBlock, EmptyBlock, kBlock);
    bool                         reached  = !host::TraceEvents().empty() || host::DroppedTraceEvents() != 0;
    host::ResetPlatform();
    if (reached)
    {
        state.SkipWithError("a trace point that is off reached the recorder");
        return;
    }
    state.counters["ratio"]   = measured.ratio;
    state.counters["offNs"]   = measured.offNs;
    state.counters["emptyNs"] = measured.emptyNs;
    if (bench::AllocationsCounted() && measured.statements > 0)
    {
        state.counters["allocsPerPoint"] =
            static_cast<double>(measured.allocations) / static_cast<double>(measured.statements);
    }
}
BENCHMARK(BM_TracePointOff);
} // namespace
