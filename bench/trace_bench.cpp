// Cost of one holder trace point while tracing is off, against the same loop with an empty body,
// interleaved in one run; the allocations per point are counted beside it. The "ratio" is the median of
// the per-round ratios of blocks run side by side.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <vector>

#include "hostplatform/control/hosttrace.h"
#include "hostplatform/control/ledger.h"
#include "support/allocationcounter.h"
#include "trace/holdertrace.h"

namespace
{
using Clock = std::chrono::steady_clock;

/// Points per timed block: long enough that reading the clock is lost in the noise.
const int kBlock = 16384;

double Seconds(Clock::time_point start, Clock::time_point end)
{
    return std::chrono::duration<double>(end - start).count();
}

double Median(std::vector<double> ratios)
{
    if (ratios.empty())
    {
        return 0;
    }
    std::nth_element(ratios.begin(), ratios.begin() + static_cast<std::ptrdiff_t>(ratios.size() / 2), ratios.end());
    return ratios[ratios.size() / 2];
}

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

double TimedOff(uint64_t& counter, uint64_t& allocations)
{
    Clock::time_point start = Clock::now();
    OffBlock(counter, allocations);
    return Seconds(start, Clock::now());
}

double TimedEmpty(uint64_t& counter)
{
    Clock::time_point start = Clock::now();
    EmptyBlock(counter);
    return Seconds(start, Clock::now());
}

void BM_TracePointOff(benchmark::State& state)
{
    host::ResetPlatform();
    double              offSeconds   = 0;
    double              emptySeconds = 0;
    uint64_t            allocations  = 0;
    uint64_t            points       = 0;
    uint64_t            counter      = 0;
    bool                offFirst     = true;
    std::vector<double> ratios;
    for (auto _ : state)
    {
        // Alternating which loop runs first keeps any warm-up or frequency drift off one side.
        double off   = 0;
        double empty = 0;
        if (offFirst)
        {
            off   = TimedOff(counter, allocations);
            empty = TimedEmpty(counter);
        }
        else
        {
            empty = TimedEmpty(counter);
            off   = TimedOff(counter, allocations);
        }
        offSeconds += off;
        emptySeconds += empty;
        ratios.push_back(off / empty);
        points += kBlock;
        offFirst = !offFirst;
    }
    bool reached = !host::TraceEvents().empty() || host::DroppedTraceEvents() != 0;
    host::ResetPlatform();
    if (reached)
    {
        state.SkipWithError("a trace point that is off reached the recorder");
        return;
    }
    state.counters["ratio"]   = Median(ratios);
    state.counters["offNs"]   = offSeconds * 1e9 / static_cast<double>(points);
    state.counters["emptyNs"] = emptySeconds * 1e9 / static_cast<double>(points);
    if (bench::AllocationsCounted() && points > 0)
    {
        state.counters["allocsPerPoint"] = static_cast<double>(allocations) / static_cast<double>(points);
    }
}
BENCHMARK(BM_TracePointOff);
} // namespace
