// Timing a block of switched-off statements against the same loop with an empty body, interleaved in
// one run: the harness the log and trace benchmarks share.
#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace bench
{

/// The middle of `values`: a round that the scheduler interrupted cannot move it. 0 for none.
inline double Median(std::vector<double> values)
{
    if (values.empty())
    {
        return 0;
    }
    std::nth_element(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(values.size() / 2), values.end());
    return values[values.size() / 2];
}

/// Seconds `run` takes.
template <typename Run> double TimedSeconds(Run run)
{
    std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();
    run();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

/// What the rounds measured.
struct OffAgainstEmpty
{
    double   ratio       = 0; ///< median of the per-round off ÷ empty
    double   offNs       = 0; ///< per statement
    double   emptyNs     = 0; ///< per pass of the empty loop
    uint64_t statements  = 0;
    uint64_t allocations = 0; ///< made by the off blocks
};

/// One off block and one empty block per benchmark round, which goes first alternating so that any
/// warm-up or frequency drift stays off one side. `offBlock(counter, allocations)` runs `perBlock`
/// off statements and adds the allocations they made; `emptyBlock(counter)` the same loop, empty.
/// Both should be out-of-line functions, so that each is compiled with the same registers free.
inline OffAgainstEmpty MeasureOffAgainstEmpty(benchmark::State& state, void (*offBlock)(uint64_t&, uint64_t&),
                                              void (*emptyBlock)(uint64_t&), int perBlock)
{
    OffAgainstEmpty     measured;
    double              offSeconds   = 0;
    double              emptySeconds = 0;
    uint64_t            counter      = 0;
    bool                offFirst     = true;
    std::vector<double> ratios;
    auto                timeOff   = [&] { return TimedSeconds([&] { offBlock(counter, measured.allocations); }); };
    auto                timeEmpty = [&] { return TimedSeconds([&] { emptyBlock(counter); }); };
    for (auto _ : state)
    {
        double off   = 0;
        double empty = 0;
        if (offFirst)
        {
            off   = timeOff();
            empty = timeEmpty();
        }
        else
        {
            empty = timeEmpty();
            off   = timeOff();
        }
        offSeconds += off;
        emptySeconds += empty;
        ratios.push_back(off / empty);
        measured.statements += static_cast<uint64_t>(perBlock);
        offFirst = !offFirst;
    }
    measured.ratio = Median(ratios);
    if (measured.statements > 0)
    {
        measured.offNs   = offSeconds * 1e9 / static_cast<double>(measured.statements);
        measured.emptyNs = emptySeconds * 1e9 / static_cast<double>(measured.statements);
    }
    return measured;
}

} // namespace bench
