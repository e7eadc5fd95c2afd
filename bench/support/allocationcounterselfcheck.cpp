// BM_AllocationCounterSelfCheck: a known number of allocations of every form, from this program, from
// inside the C and C++ libraries and from another thread, must be counted exactly.
#include <benchmark/benchmark.h>

#include <malloc.h>
#include <stdlib.h>
#include <string.h>

#include <cstdint>
#include <new>
#include <string>
#include <thread>

#include "support/allocationcounter.h"

#if defined(__has_include)
#if __has_include(<valgrind/valgrind.h>)
#include <valgrind/valgrind.h>
#define TBM_BENCH_KNOWS_VALGRIND 1
#endif
#endif

namespace
{
struct alignas(64) AlignedRecord
{
    char bytes[64];
};

/// Allocations one pass makes.
const uint64_t kPerPass = 17;

/// Makes kPerPass allocations and gives them back. Every block escapes, so none can be left out.
void OnePass()
{
    void* pBlocks[8] = {};
    pBlocks[0]       = malloc(24);
    pBlocks[1]       = calloc(2, 16);
    pBlocks[2]       = realloc(nullptr, 40);
    pBlocks[2]       = realloc(pBlocks[2], 4000);
    pBlocks[3]       = reallocarray(nullptr, 8, 8);
    pBlocks[4]       = aligned_alloc(64, 128);
    pBlocks[5]       = memalign(32, 48);
    if (posix_memalign(&pBlocks[6], 64, 80) != 0)
    {
        pBlocks[6] = nullptr;
    }
    pBlocks[7] = strdup("made inside the C library"); // 9 so far
    benchmark::DoNotOptimize(pBlocks);
    benchmark::ClobberMemory();
    for (void* pBlock : pBlocks)
    {
        free(pBlock);
    }

    int*           pOne     = new int(1);
    int*           pArray   = new int[8];
    AlignedRecord* pAligned = new AlignedRecord;
    AlignedRecord* pRecords = new AlignedRecord[3];
    int*           pNoThrow = new (std::nothrow) int(2);
    void* pRaw              = ::operator new(12); // 15 so far
    benchmark::DoNotOptimize(pOne);
    benchmark::DoNotOptimize(pArray);
    benchmark::DoNotOptimize(pAligned);
    benchmark::DoNotOptimize(pRecords);
    benchmark::DoNotOptimize(pNoThrow);
    benchmark::DoNotOptimize(pRaw);
    delete pOne;
    delete[] pArray;
    delete pAligned;
    delete[] pRecords;
    delete pNoThrow;
    ::operator delete(pRaw);

    // Made inside libstdc++ (std::string's out-of-line growth), and one more for the copy.
    std::string text(200, 'x');
    std::string copy = text;
    benchmark::DoNotOptimize(text.data());
    benchmark::DoNotOptimize(copy.data()); // 17
}

/// Why nothing is counted when nothing is, or null when this build ought to count.
const char* WhyNotCounted()
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    return "a sanitizer owns the allocator";
#else
#if defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
    return "a sanitizer owns the allocator";
#endif
#endif
#ifdef TBM_BENCH_KNOWS_VALGRIND
    if (RUNNING_ON_VALGRIND)
    {
        return "valgrind owns the allocator";
    }
#endif
    return nullptr;
#endif
}

void BM_AllocationCounterSelfCheck(benchmark::State& state)
{
    if (!bench::AllocationsCounted())
    {
        const char* pWhy = WhyNotCounted();
        if (pWhy == nullptr)
        {
            state.SkipWithError("allocations are not counted although nothing else owns the allocator");
            return;
        }
        state.SetLabel(pWhy);
        for (auto _ : state)
        {
        }
        return;
    }
    uint64_t counted      = 0;
    uint64_t threadCounts = 0;
    uint64_t passes       = 0;
    for (auto _ : state)
    {
        uint64_t before = bench::Allocations();
        OnePass();
        counted += bench::Allocations() - before;

        // Another thread's allocations count too; measured inside it, while this thread only waits.
        uint64_t    inThread = 0;
        std::thread worker(
            [&inThread]
            {
                uint64_t start = bench::Allocations();
                OnePass();
                inThread = bench::Allocations() - start;
            });
        worker.join();
        threadCounts += inThread;
        passes++;
    }
    state.counters["perPass"] = static_cast<double>(counted) / static_cast<double>(passes);
    if (counted != passes * kPerPass || threadCounts != passes * kPerPass)
    {
        std::string message = "counted " + std::to_string(counted) + " here and " + std::to_string(threadCounts) +
                              " on another thread of " + std::to_string(passes * kPerPass) + " each";
        state.SkipWithError(message.c_str());
    }
}
BENCHMARK(BM_AllocationCounterSelfCheck)->Iterations(100);
} // namespace
