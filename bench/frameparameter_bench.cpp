// Cost of making a selection's per-frame parameter and filling three of its slots, for a short queue
// and for a full one: it must not grow with the slots nobody touches.
#include <benchmark/benchmark.h>

#include "select/zslselectrecords.h"

namespace
{
/// What a walk writes into one frame's slot.
void FillSlot(FrameSelectFrameParameter& parameter, size_t slot)
{
    parameter.focusValue[slot]         = 1.0f;
    parameter.sensorTimestamp[slot]    = 1000;
    parameter.exposureTime[slot]       = 10000;
    parameter.rollingShutterSkew[slot] = 5000;
    parameter.frameTimeStamp[slot]     = 1000000;
    gyrodata_s& gyro                   = parameter.gyroData[slot];
    oisdata_s&  ois                    = parameter.oisData[slot];
    for (INT32 i = 0; i < 64; i++)
    {
        gyro.x[i]         = static_cast<FLOAT>(i);
        gyro.timestamp[i] = static_cast<UINT64>(i);
        ois.w[i]          = static_cast<FLOAT>(i);
        ois.timestamp[i]  = static_cast<UINT64>(i);
    }
    gyro.count = 64;
    ois.count  = 64;
    SetPortraitFaceCount(parameter.faceInfo[slot], 1);
    parameter.orientation[slot]  = 90;
    parameter.bayerPattern[slot] = 2;
}

void BM_FrameParameterThreeSlotsFilled(benchmark::State& state)
{
    const size_t slots = static_cast<size_t>(state.range(0));
    for (auto _ : state)
    {
        FrameSelectFrameParameter parameter(slots);
        // The newest consumer frames, as a walk fills them first.
        for (size_t slot = slots - 3; slot < slots; slot++)
        {
            FillSlot(parameter, slot);
        }
        benchmark::DoNotOptimize(parameter.gyroData.data());
        benchmark::ClobberMemory();
    }
}

BENCHMARK(BM_FrameParameterThreeSlotsFilled)->Arg(16)->Arg(510);
} // namespace
