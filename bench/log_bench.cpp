// Cost of one CHI log statement. Off (its group bit clear): against the same loop with an empty body,
// interleaved in one run. On (both sinks): against the least the two outputs need, one vsnprintf of the
// message plus each sink writing the formatted text. Both also count allocations per statement. Each
// "ratio" is the median of the per-round ratios of blocks run side by side.
#define CHX_LOG_FILE "chitbmholder"

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "common/chxlog.h"
#include "hostplatform/control/ledger.h"
#include "hostplatform/control/logcapture.h"
#include "support/allocationcounter.h"
#include "support/offagainstempty.h"

namespace
{
/// Statements per timed block: long enough that reading the clock is lost in the noise.
const int kOffBlock = 16384;
const int kOnBlock  = 64;

/// Points stderr (where liblog prints on this host) at /dev/null for its lifetime.
class QuietStderr
{
public:
    QuietStderr()
    {
        fflush(stderr);
        m_saved  = dup(STDERR_FILENO);
        int null = open("/dev/null", O_WRONLY);
        if (null >= 0)
        {
            dup2(null, STDERR_FILENO);
            close(null);
        }
    }

    ~QuietStderr()
    {
        fflush(stderr);
        if (m_saved >= 0)
        {
            dup2(m_saved, STDERR_FILENO);
            close(m_saved);
        }
    }

    QuietStderr(const QuietStderr&)            = delete;
    QuietStderr& operator=(const QuietStderr&) = delete;

private:
    int m_saved = -1;
};

/// Per-statement allocations, when this build counts them.
void ReportAllocations(benchmark::State& state, const char* pName, uint64_t allocations, uint64_t statements)
{
    if (bench::AllocationsCounted() && statements > 0)
    {
        state.counters[pName] = static_cast<double>(allocations) / static_cast<double>(statements);
    }
    else
    {
        state.SetLabel("allocations not counted");
    }
}

// Both loops stay out of line, so that each is compiled on its own with the same registers free
// whatever the benchmark around them holds.

/// kOffBlock off statements, each beside the loop's own work: a counter kept in a register, which
/// the compiler must produce on every pass. (DoNotOptimize reads it: its writing form would have the
/// compiler copy the register on each pass, which is the harness's cost, not the statement's.) Adds
/// the allocations made to `allocations`.
__attribute__((noinline)) void OffBlock(uint64_t& counter, uint64_t& allocations)
{
    uint64_t before = bench::Allocations();
    uint64_t value  = counter;
    for (int i = 0; i < kOffBlock; i++)
    {
        value++;
        benchmark::DoNotOptimize(static_cast<const uint64_t&>(value));
        CHX_LOG_INFO("seqId %u timestamp %llu selected", static_cast<UINT32>(value),
                     static_cast<unsigned long long>(value));
    }
    counter = value;
    allocations += bench::Allocations() - before;
}

/// The same loop, empty.
__attribute__((noinline)) void EmptyBlock(uint64_t& counter)
{
    uint64_t value = counter;
    for (int i = 0; i < kOffBlock; i++)
    {
        value++;
        benchmark::DoNotOptimize(static_cast<const uint64_t&>(value));
    }
    counter = value;
}

void BM_LogStatementOff(benchmark::State& state)
{
    host::ResetPlatform();
    host::EnableAllLogs(true);
    g_enableChxLogs[ChxLogLevelInfo] &= ~(1u << ChxLogGroupTBM); // only the statement's own bit is off
    g_enableSystemLog                        = 1;
    UINT64                       callsBefore = host::LogSystemCallCount();
    const bench::OffAgainstEmpty measured    = bench::MeasureOffAgainstEmpty(state, OffBlock, EmptyBlock, kOffBlock);
    bool                         reached     = host::LogSystemCallCount() != callsBefore;
    g_enableSystemLog                        = 0;
    host::ResetPlatform();
    if (reached)
    {
        state.SkipWithError("an off statement reached the CHI sink");
        return;
    }
    state.counters["ratio"]   = measured.ratio;
    state.counters["offNs"]   = measured.offNs;
    state.counters["emptyNs"] = measured.emptyNs;
    ReportAllocations(state, "allocsPerStatement", measured.allocations, measured.statements);
}
BENCHMARK(BM_LogStatementOff);

// The on statement and its reference, from the same function so that both lines are the same length.
enum class OnWay
{
    Statement, ///< the log macro
    Reference, ///< one vsnprintf, then each sink takes the text
    TwoPass,   ///< each sink formats the message itself, as the statement once did
};

void EmitOn(OnWay way, UINT32 seqId, unsigned long long timestamp, void* pTbm)
{
    switch (way)
    {
    case OnWay::Statement:
        CHX_LOG_INFO("seqId %u timestamp %llu pTBM %p selected", seqId, timestamp, pTbm);
        break;
    case OnWay::Reference:
    {
        char text[ChxLogText::InlineSize];
        snprintf(text, sizeof(text), "seqId %u timestamp %llu pTBM %p selected", seqId, timestamp, pTbm);
        __android_log_print(ANDROID_LOG_INFO, CHX_LOG_TAG, "%s %s %s:%d %s() %s\n", "[ INFO]", CHX_GROUP_TAG_TBM,
                            CHX_LOG_FILE, __LINE__, __func__, text);
        ChiLog::LogSystem("[ INFO]", "I", CHX_GROUP_TAG_TBM, CHX_LOG_FILE, __func__, __LINE__, "%s", text);
        break;
    }
    case OnWay::TwoPass:
        __android_log_print(ANDROID_LOG_INFO, CHX_LOG_TAG,
                            "[ INFO] %s %s:%d %s() seqId %u timestamp %llu pTBM %p selected\n", CHX_GROUP_TAG_TBM,
                            CHX_LOG_FILE, __LINE__, __func__, seqId, timestamp, pTbm);
        ChiLog::LogSystem("[ INFO]", "I", CHX_GROUP_TAG_TBM, CHX_LOG_FILE, __func__, __LINE__,
                          "seqId %u timestamp %llu pTBM %p selected", seqId, timestamp, pTbm);
        break;
    }
}

struct OnTotals
{
    double   seconds     = 0;
    double   lastBlock   = 0; ///< seconds of the latest block
    uint64_t allocations = 0;
};

void OnBlock(OnWay way, OnTotals& totals, UINT32& seqId)
{
    uint64_t before  = bench::Allocations();
    totals.lastBlock = bench::TimedSeconds(
        [&]
        {
            for (int i = 0; i < kOnBlock; i++)
            {
                seqId++;
                EmitOn(way, seqId, 1000000000ull + seqId * 33333333ull, &totals);
            }
        });
    totals.seconds += totals.lastBlock;
    totals.allocations += bench::Allocations() - before;
}

void BM_LogStatementOn(benchmark::State& state)
{
    host::ResetPlatform();
    host::EnableAllLogs(true);
    g_enableSystemLog = 1;
    OnTotals            statement;
    OnTotals            reference;
    OnTotals            twoPass;
    uint64_t            perWay = 0;
    UINT32              seqId  = 0;
    std::vector<double> ratios;
    std::vector<double> twoPassRatios;
    {
        QuietStderr quiet;
        int         turn = 0;
        for (auto _ : state)
        {
            // The three ways in a rotating order, so that none always follows the same one.
            const OnWay order[3][3] = {{OnWay::Statement, OnWay::Reference, OnWay::TwoPass},
                                       {OnWay::Reference, OnWay::TwoPass, OnWay::Statement},
                                       {OnWay::TwoPass, OnWay::Statement, OnWay::Reference}};
            for (OnWay way : order[turn])
            {
                OnBlock(way,
                        (way == OnWay::Statement)   ? statement
                        : (way == OnWay::Reference) ? reference
                                                    : twoPass,
                        seqId);
            }
            ratios.push_back(statement.lastBlock / reference.lastBlock);
            twoPassRatios.push_back(twoPass.lastBlock / reference.lastBlock);
            turn = (turn + 1) % 3;
            perWay += kOnBlock;
        }
    }
    g_enableSystemLog = 0;
    host::ResetPlatform();
    state.counters["ratio"]        = bench::Median(ratios);
    state.counters["twoPassRatio"] = bench::Median(twoPassRatios);
    state.counters["onNs"]         = statement.seconds * 1e9 / static_cast<double>(perWay);
    state.counters["referenceNs"]  = reference.seconds * 1e9 / static_cast<double>(perWay);
    ReportAllocations(state, "allocsPerStatement", statement.allocations, perWay);
    ReportAllocations(state, "referenceAllocsPerStatement", reference.allocations, perWay);
}
BENCHMARK(BM_LogStatementOn);
} // namespace
