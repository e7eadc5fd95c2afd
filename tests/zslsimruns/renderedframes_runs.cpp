// Rendered frames through the real library: the bytes a frame object hands to post-processing are
// the renderer's pixels in the stream's packing, a stream without rendering keeps its buffers as the
// TBM made them, a run keeps each frame's sharpness with clean ledgers, and the stabiliser model's
// samples are what the library fetches as OIS samples.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "hostplatform/control/hostbuffers.h"
#include "hostplatform/control/hostsensor.h"
#include "hostplatform/control/ledger.h"
#include "ncs/chincs.h"
#include "render/cameratruth.h"
#include "render/framerender.h"
#include "render/rawpacking.h"
#include "run/camerarig.h"
#include "run/simulator.h"
#include "scenario/scenarioparse.h"
#include "tbmholder/tbmholderframeintf.h"
#include "tbmholder/tbmholderintf.h"
#include "tbmholder/tbmholderrecords.h"

namespace zslsim
{
/// ctest and gtest show a format by its name rather than as raw bytes (found by argument lookup).
static void PrintTo(StreamFormat format, std::ostream* pOut)
{
    *pOut << (format == StreamFormat::Raw10 ? "RAW10" : (format == StreamFormat::Raw12 ? "RAW12" : "RAW16"));
}
} // namespace zslsim

namespace
{
using zslsim::Scenario;
using zslsim::StreamFormat;

/// A shaken 30 fps stream whose frames are drawn, with a stabiliser and one frame with a face.
const char kRendered[] = R"json({
  "name": "rendered",
  "stream": {"format": "RAW10", "width": 128, "height": 96},
  "render": {"seed": 3},
  "ois": {"strength": 0.5, "jitterUm": 0.2, "sampleNoiseUm": 0.05},
  "generate": {"count": 12, "exposureNs": 20000000, "rollingShutterSkewNs": 8000000,
               "shake": {"amplitude": 1.5, "frequencyHz": 5, "seed": 3, "still": [[1210000000, 1245000000]]}},
  "frames": [{"seq": 11, "tinysize": [128, 96], "crop": [0, 0, 128, 96],
              "faces": [{"rect": [40, 20, 90, 70], "eyeOpen": 0.0}]}],
  "capture": {"modeName": "zsl", "dependencyCount": 4}
})json";

Scenario Parsed(const std::string& text)
{
    Scenario    scenario;
    std::string error;
    EXPECT_TRUE(zslsim::ParseScenario(text, "rendered.json", scenario, error)) << error;
    return scenario;
}

/// What the renderer draws of every frame of `scenario`, by a truth and renderer of the test's own.
std::vector<zslsim::render::RenderedFrame> Drawn(const Scenario& scenario)
{
    zslsim::render::CameraTruth   truth(scenario);
    zslsim::render::FrameRenderer renderer(scenario.render, scenario.format, scenario.width, scenario.height, truth);
    std::vector<zslsim::render::RenderedFrame> frames;
    for (const zslsim::FrameSpec& frame : scenario.frames)
    {
        frames.push_back(renderer.Render(frame));
    }
    return frames;
}

std::string LedgerProblems()
{
    const host::Ledger& ledger = host::Ledger::Get();
    return ledger.Report();
}

/// The bytes of frame `seq`'s image buffer as the frame object post-processing gets shows them.
std::vector<uint8_t> FrameObjectBytes(uint32_t cameraId, uint32_t seq)
{
    ChiTBMHolder* pHolder = TBMHolder_Register(static_cast<INT>(cameraId));
    if (pHolder == nullptr)
    {
        ADD_FAILURE() << "no holder";
        return {};
    }
    CHITARGETBUFFERINFOHANDLE handleSlot[1] = {nullptr};
    TBMHolderFrameRequest     request;
    request.handles         = handleSlot;
    request.cameraId        = cameraId;
    request.frameNumber     = seq;
    request.phyCamId        = cameraId;
    request.reserved        = 0;
    request.colorFilterType = 0;
    request.sensorModeIndex = -1;
    if (TBMHolderGetVxCameraFrameDo(pHolder, &request) != 0 || request.frame == nullptr)
    {
        TBMHolder_Unregister(pHolder);
        ADD_FAILURE() << "no frame object for " << seq;
        return {};
    }
    std::vector<uint8_t> bytes;
    auto*                pFrame = dynamic_cast<VxCamera::Frame*>(request.frame.get());
    if (pFrame != nullptr && !pFrame->getCameraBuffers().empty() && pFrame->getCameraBuffers()[0] != nullptr)
    {
        VxCamera::CameraBufferPtr pBuffer = pFrame->getCameraBuffers()[0];
        const uint8_t*            pBytes  = static_cast<const uint8_t*>(pBuffer->getCpuAddress());
        bytes.assign(pBytes, pBytes + pBuffer->getSize());
    }
    // Post-processing is done: the frame's release gives its buffer and registration back.
    request.frame.reset();
    return bytes;
}

class RenderedFormatTest : public ::testing::TestWithParam<StreamFormat>
{
};

TEST_P(RenderedFormatTest, FrameObjectHandsOutTheRenderedPixels)
{
    Scenario scenario                                = Parsed(kRendered);
    scenario.format                                  = GetParam();
    std::vector<zslsim::render::RenderedFrame> drawn = Drawn(scenario);
    {
        zslsim::CameraRig rig;
        std::string       error;
        ASSERT_TRUE(rig.Build(scenario, error)) << error;
        for (uint32_t seq : {3u, 10u, 11u})
        {
            const zslsim::render::RenderedFrame& want  = drawn[seq - scenario.frames.front().seq];
            std::vector<uint8_t>                 bytes = FrameObjectBytes(rig.CameraId(), seq);
            size_t                               size  = zslsim::render::PackedBytes(want.pixels.size(), want.bits);
            ASSERT_GE(bytes.size(), size) << "frame " << seq;
            EXPECT_EQ(zslsim::render::UnpackRaw(bytes.data(), bytes.size(), want.bits, want.pixels.size()), want.pixels)
                << "frame " << seq;
            std::vector<uint8_t> packed(size);
            zslsim::render::PackRaw(want.pixels, want.bits, packed.data(), packed.size());
            EXPECT_TRUE(std::equal(packed.begin(), packed.end(), bytes.begin())) << "frame " << seq;
        }
        // Frames of a shaken stream differ: the buffers are each frame's own.
        EXPECT_NE(drawn[2].pixels, drawn[9].pixels);
        rig.TearDown();
    }
    EXPECT_EQ(LedgerProblems(), "");
    host::ResetPlatform();
}

INSTANTIATE_TEST_SUITE_P(Formats, RenderedFormatTest,
                         ::testing::Values(StreamFormat::Raw10, StreamFormat::Raw12, StreamFormat::Raw16),
                         [](const ::testing::TestParamInfo<StreamFormat>& caseInfo)
                         {
                             return caseInfo.param == StreamFormat::Raw10
                                        ? "RAW10"
                                        : (caseInfo.param == StreamFormat::Raw12 ? "RAW12" : "RAW16");
                         });

TEST(RenderedFramesTest, HdrShortImageCarriesThePixelsToo)
{
    Scenario scenario                                = Parsed(kRendered);
    scenario.hdr                                     = true;
    std::vector<zslsim::render::RenderedFrame> drawn = Drawn(scenario);
    {
        zslsim::CameraRig rig;
        std::string       error;
        ASSERT_TRUE(rig.Build(scenario, error)) << error;
        for (host::HostTbm* pTbm : {rig.Image(), rig.SubImage()})
        {
            ASSERT_NE(pTbm, nullptr);
            std::vector<UINT8> bytes = host::ReadBuffer(pTbm->StreamBufferOf(5)->bufferInfo);
            EXPECT_EQ(zslsim::render::UnpackRaw(bytes.data(), bytes.size(), 10, drawn[4].pixels.size()),
                      drawn[4].pixels)
                << pTbm->Name();
        }
        rig.TearDown();
    }
    EXPECT_EQ(LedgerProblems(), "");
    host::ResetPlatform();
}

TEST(RenderedFramesTest, StreamWithoutRenderingKeepsItsBuffersAsTheTbmMadeThem)
{
    Scenario scenario       = Parsed(kRendered);
    scenario.render.enabled = false;
    {
        zslsim::CameraRig rig;
        std::string       error;
        ASSERT_TRUE(rig.Build(scenario, error)) << error;
        for (const zslsim::FrameSpec& frame : scenario.frames)
        {
            std::vector<UINT8> bytes = host::ReadBuffer(rig.Image()->StreamBufferOf(frame.seq)->bufferInfo);
            ASSERT_FALSE(bytes.empty());
            EXPECT_TRUE(std::all_of(bytes.begin(), bytes.end(), [](UINT8 b) { return b == 0; })) << frame.seq;
        }
        std::vector<zslsim::FrameRow> rows = rig.Rows();
        EXPECT_TRUE(std::none_of(rows.begin(), rows.end(), [](const zslsim::FrameRow& row) { return row.sharpness; }));
        rig.TearDown();
    }
    host::ResetPlatform();
}

TEST(RenderedFramesTest, RunKeepsEveryFramesSharpnessWithCleanLedgers)
{
    Scenario           scenario = Parsed(kRendered);
    zslsim::RunOptions options;
    options.quiet         = true;
    zslsim::RunResult run = zslsim::RunScenario(scenario, options);
    ASSERT_EQ(run.error, "");
    EXPECT_TRUE(run.ledgers.Clean()) << run.ledgers.report;
    ASSERT_EQ(run.steps.size(), 1u);
    ASSERT_TRUE(run.steps[0].result.has_value());
    EXPECT_EQ(*run.steps[0].result, 0);
    ASSERT_EQ(run.frames.size(), scenario.frames.size());
    double sharpest = 0.0;
    double bluriest = 1.0;
    for (const zslsim::FrameRow& row : run.frames)
    {
        ASSERT_TRUE(row.sharpness.has_value()) << row.seq;
        EXPECT_GT(*row.sharpness, 0.0) << row.seq;
        EXPECT_LE(*row.sharpness, 1.0) << row.seq;
        sharpest = std::max(sharpest, *row.sharpness);
        bluriest = std::min(bluriest, *row.sharpness);
    }
    // The hand holds still over frame 8's exposure (all rows): it is as sharp as a still frame, and
    // the shaken ones are not.
    EXPECT_GT(*run.frames[7].sharpness, 0.99);
    EXPECT_LT(bluriest, sharpest - 0.02);
}

/// The OIS sample counts the library was answered for each OIS window of a selection.
std::vector<UINT32> OisWindowSamples(const Scenario& scenario)
{
    std::vector<UINT32> counts;
    zslsim::RunOptions  options;
    options.quiet      = true;
    options.onSelected = [&counts](const zslsim::StepResult&)
    {
        for (const host::SensorWindowRequest& request : host::SensorWindowRequests())
        {
            if (request.dataSourceType == ChiNCSDataOis)
            {
                counts.push_back(request.samples);
            }
        }
    };
    zslsim::RunResult run = zslsim::RunScenario(scenario, options);
    EXPECT_TRUE(run.ledgers.Clean()) << run.ledgers.report;
    return counts;
}

TEST(RenderedFramesTest, StabiliserSamplesAreWhatTheLibraryFetches)
{
    Scenario scenario = Parsed(kRendered);
    // One sample a millisecond over each window of [qtimer − 2 exposures, qtimer + 2 skews].
    std::vector<UINT32> counts = OisWindowSamples(scenario);
    ASSERT_FALSE(counts.empty());
    for (UINT32 count : counts)
    {
        EXPECT_GE(count, 55u);
        EXPECT_LE(count, 57u);
    }
    scenario.ois.samplesMissing = true;
    counts                      = OisWindowSamples(scenario);
    ASSERT_FALSE(counts.empty());
    EXPECT_TRUE(std::all_of(counts.begin(), counts.end(), [](UINT32 count) { return count == 0; }));
}

} // namespace
