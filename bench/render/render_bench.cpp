// The renderer's cost per frame at the evaluation's 256 × 192: a frame still, shaken, shaken with the
// stabiliser and with a face; its reference and sharpness; the packing into a RAW10 buffer; and the
// chart made once per image size.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "render/cameratruth.h"
#include "render/chart.h"
#include "render/framerender.h"
#include "render/rawpacking.h"
#include "render/sharpness.h"
#include "scenario/scenario.h"

namespace
{
using zslsim::FrameSpec;
using zslsim::Scenario;

constexpr uint32_t kWidth        = 256;
constexpr uint32_t kHeight       = 192;
constexpr uint64_t kFrameNs      = 33333333;
constexpr uint64_t kFirstQtimer  = 1000000000;
constexpr uint32_t kStreamFrames = 40;

enum class Motion
{
    Still,
    Shaken,
    Stabilised,
    WithFace,
};

/// A 30 fps stream of 20 ms exposures read out over 8 ms, as the evaluation's captures stream them.
Scenario Stream(Motion motion)
{
    Scenario scenario;
    scenario.width          = kWidth;
    scenario.height         = kHeight;
    scenario.render.enabled = true;
    if (motion != Motion::Still)
    {
        scenario.shake.amplitude   = 0.5;
        scenario.shake.frequencyHz = 4.0;
        scenario.shake.seed        = 7;
    }
    scenario.ois.enabled = motion == Motion::Stabilised;
    for (uint32_t i = 0; i < kStreamFrames; i++)
    {
        FrameSpec frame;
        frame.seq                  = i + 1;
        frame.qtimerNs             = kFirstQtimer + i * kFrameNs;
        frame.sensorTimestampNs    = frame.qtimerNs;
        frame.exposureNs           = 20000000;
        frame.rollingShutterSkewNs = 8000000;
        if (motion == Motion::WithFace)
        {
            zslsim::Face face;
            face.rect[0] = 88;
            face.rect[1] = 40;
            face.rect[2] = 168;
            face.rect[3] = 120;
            face.eyeOpen = (i % 3 == 0) ? 0.0f : 1.0f;
            frame.faces  = {face};
        }
        scenario.frames.push_back(frame);
    }
    return scenario;
}

void BM_RenderFrame(benchmark::State& state, Motion motion)
{
    Scenario                      scenario = Stream(motion);
    zslsim::render::CameraTruth   truth(scenario);
    zslsim::render::FrameRenderer renderer(scenario.render, scenario.format, kWidth, kHeight, truth);
    size_t                        next = 0;
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(renderer.Render(scenario.frames[next]));
        next = (next + 1) % scenario.frames.size();
    }
}
BENCHMARK_CAPTURE(BM_RenderFrame, still, Motion::Still)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_RenderFrame, shaken, Motion::Shaken)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_RenderFrame, stabilised, Motion::Stabilised)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_RenderFrame, face_blinking, Motion::WithFace)->Unit(benchmark::kMillisecond);

/// What the rig does per frame beyond the render: the reference, the sharpness and the packing.
void BM_SharpnessAndPacking(benchmark::State& state)
{
    Scenario                      scenario = Stream(Motion::Shaken);
    zslsim::render::CameraTruth   truth(scenario);
    zslsim::render::FrameRenderer renderer(scenario.render, scenario.format, kWidth, kHeight, truth);
    zslsim::render::RenderedFrame frame = renderer.Render(scenario.frames[3]);
    std::vector<uint8_t>          bytes(zslsim::render::PackedBytes(frame.pixels.size(), frame.bits));
    for (auto _ : state)
    {
        zslsim::render::RenderedFrame reference = renderer.RenderReference(scenario.frames[3]);
        benchmark::DoNotOptimize(zslsim::render::RelativeSharpness(frame, reference));
        zslsim::render::PackRaw(frame.pixels, frame.bits, bytes.data(), bytes.size());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_SharpnessAndPacking)->Unit(benchmark::kMillisecond);

/// The true motion and the stabiliser over a whole stream of 40 frames.
void BM_TruthOfAStream(benchmark::State& state)
{
    Scenario scenario = Stream(Motion::Stabilised);
    for (auto _ : state)
    {
        zslsim::render::CameraTruth truth(scenario);
        benchmark::DoNotOptimize(truth.OisSamples(kFirstQtimer - 100000000, kFirstQtimer + kStreamFrames * kFrameNs));
    }
}
BENCHMARK(BM_TruthOfAStream)->Unit(benchmark::kMillisecond);

/// The chart of one image size, as the first frame of a process makes it (the size differs each pass).
void BM_ChartOnce(benchmark::State& state)
{
    uint32_t height = 100;
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(zslsim::render::ChartOf(kWidth, height++));
    }
}
BENCHMARK(BM_ChartOnce)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace

BENCHMARK_MAIN();
