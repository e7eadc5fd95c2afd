// Cost of one snapshot's selection debug data on the result path: ten offsets and ten ignored frames set,
// then ten output frames processed, the last one publishing the record; with the log lines on and off.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "hostplatform/control/hostmetadata.h"
#include "hostplatform/control/hostrequest.h"
#include "hostplatform/control/ledger.h"
#include "hostplatform/control/logcapture.h"
#include "tbmholder/zslselectdebug.h"

namespace
{
void BM_DebugMetadataSnapshot(benchmark::State& state)
{
    host::ResetPlatform();
    host::EnableAllLogs(state.range(0) != 0);
    ZSLSelectDebug*              pDebug  = ZSLSelectDebug::GetInstance();
    std::unique_ptr<ChiMetadata> pResult = host::NewMetadata();
    host::HostUsecaseRequest     usecase(1);
    host::HostRequestObject      request(&usecase);
    const std::vector<INT32>     offsets = {-10, -9, -8, -7, -6, -5, -4, -3, -2, -1};
    for (auto _ : state)
    {
        for (INT32 i = 0; i < 10; i++)
        {
            ZSLSelectDebug::IgnoredOffset ignored = {-20 + i, static_cast<UINT32>(i), 0};
            pDebug->RegisterIgnoredOffset(0, ignored);
        }
        pDebug->SetSelectedOffsets(0, offsets);
        for (UINT8 sequence = 0; sequence < 10; sequence++)
        {
            pDebug->Process(&request, pResult.get(), 0, sequence);
        }
        benchmark::DoNotOptimize(pResult.get());
    }
    state.SetLabel(state.range(0) != 0 ? "logs on" : "logs off");
    host::ResetPlatform();
}
BENCHMARK(BM_DebugMetadataSnapshot)->Arg(0)->Arg(1);
} // namespace
