// Cost of a client's lookup by sensor timestamp on a 64-frame queue and of a frame built with
// TBMHolderGetVxCameraFrameDo and dropped, each against a camera announced to the manager, with the heap
// allocations one road makes.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "hostplatform/control/hostmetadata.h"
#include "hostplatform/control/hostports.h"
#include "hostplatform/control/hosttbm.h"
#include "hostplatform/control/ledger.h"
#include "hostplatform/control/logcapture.h"
#include "support/allocationcounter.h"
#include "tbmholder/chitbmholder.h"
#include "tbmholder/tbmholderframeintf.h"
#include "tbmholder/tbmholderintf.h"

namespace
{
const UINT8  kImagePortId      = 1;
const UINT8  kMetadataPortId   = 2;
const UINT32 kMetadataTargetId = 7;
const UINT32 kCameraId         = 0;
const UINT64 kFirstFrameNs     = 1000000000ull;
const UINT64 kFramePeriodNs    = 33333333ull;

/// One camera announced to the manager as the feature graph does: an image and a metadata TBM with
/// `frames` complete frames; torn down with the object.
class AnnouncedCamera
{
public:
    explicit AnnouncedCamera(UINT32 frames)
    {
        host::ResetPlatform();
        host::EnableAllLogs(false);
        m_stream.width       = 640;
        m_stream.height      = 480;
        m_stream.format      = ChiStreamFormatRaw10;
        m_stream.rawBitDepth = 10;

        host::TbmOptions image;
        image.name            = "bench-image";
        image.capacity        = frames + 8;
        image.pStream         = &m_stream;
        image.firstSequenceId = 1;
        m_pImage              = host::HostTbm::Create(image);
        host::TbmOptions metadata;
        metadata.name             = "bench-meta";
        metadata.capacity         = frames + 8;
        metadata.metadataTargetId = kMetadataTargetId;
        metadata.firstSequenceId  = 1;
        m_pMetadata               = host::HostTbm::Create(metadata);

        m_imagePort    = host::OutputPortData("ImageOut", kImagePortId, ChiFeature2PortTypeImage, &m_stream, 0);
        m_metadataPort = host::OutputPortData("MetadataOut", kMetadataPortId, ChiFeature2PortTypeMetadata, nullptr,
                                              kMetadataTargetId);
        ChiTBMHolderManager* pManager = ChiTBMHolderManager::GetInstance();
        pManager->OnTargetBufferManagerCreated(m_pImage, kCameraId, &m_imagePort, 0, kImagePortId, kMetadataPortId);
        pManager->OnTargetBufferManagerCreated(m_pMetadata, kCameraId, &m_metadataPort, 0, kImagePortId,
                                               kMetadataPortId);
        for (UINT32 i = 0; i < frames; i++)
        {
            UINT32 id = m_pImage->AddCompletedFrame();
            m_pMetadata->AddCompletedFrame();
            host::SetTagValue(*m_pMetadata->MetadataOf(id), ChiTagSensorTimestamp, TimestampOf(i));
            m_lastId = id;
        }
    }

    ~AnnouncedCamera()
    {
        ChiTBMHolderManager* pManager = ChiTBMHolderManager::GetInstance();
        if (pManager->OnTargetBufferManagerDestroy(m_pImage, kCameraId, &m_imagePort, 0))
        {
            m_pImage->Destroy();
        }
        if (pManager->OnTargetBufferManagerDestroy(m_pMetadata, kCameraId, &m_metadataPort, 0))
        {
            m_pMetadata->Destroy();
        }
        host::ResetPlatform();
    }

    static UINT64 TimestampOf(UINT32 index) { return kFirstFrameNs + index * kFramePeriodNs; }

    UINT32 LastId() const { return m_lastId; }

private:
    ChiStream                           m_stream       = {};
    host::HostTbm*                      m_pImage       = nullptr; ///< owned by the host platform
    host::HostTbm*                      m_pMetadata    = nullptr;
    ChiFeature2Base::ChiFeaturePortData m_imagePort    = {};
    ChiFeature2Base::ChiFeaturePortData m_metadataPort = {};
    UINT32                              m_lastId       = 0;
};

/// Allocations per iteration of a finished benchmark loop.
VOID ReportAllocations(benchmark::State& state, uint64_t before)
{
    if (bench::AllocationsCounted() && state.iterations() > 0)
    {
        state.counters["allocs"] =
            static_cast<double>(bench::Allocations() - before) / static_cast<double>(state.iterations());
    }
}

/// TBMHolder_FindAndGetTargetBuffers by the sensor timestamp of the middle frame of 64, then the
/// release of the handle it acquired.
void BM_FindByTimestamp(benchmark::State& state)
{
    const UINT32    frames = 64;
    AnnouncedCamera camera(frames);
    ChiTBMHolder*   pHolder = TBMHolder_Register(kCameraId);
    if (pHolder == nullptr)
    {
        state.SkipWithError("the camera's holder could not be registered");
        return;
    }
    CHITARGETBUFFERINFOHANDLE handle     = nullptr;
    UINT32                    sequenceId = 0;
    TBMHolderFindRequest      request    = {};
    request.option                       = 1;
    request.numBuffers                   = 1;
    request.targetTimestamp              = AnnouncedCamera::TimestampOf(frames / 2);
    request.phTBMHandles                 = &handle;
    request.pSequenceIds                 = &sequenceId;
    request.timeout                      = 100;
    uint64_t before                      = bench::Allocations();
    for (auto _ : state)
    {
        handle          = nullptr;
        CDKResult found = TBMHolder_FindAndGetTargetBuffers(pHolder, &request);
        if (found != CDKResultSuccess || handle == nullptr)
        {
            state.SkipWithError("the frame was not found");
            break;
        }
        TBMHolder_ReleaseTargetBuffer(pHolder, handle);
        benchmark::DoNotOptimize(sequenceId);
    }
    ReportAllocations(state, before);
    TBMHolder_Unregister(pHolder);
}

/// A frame of the newest sequence id built with TBMHolderGetVxCameraFrameDo and dropped at once: its
/// last reference gives the buffer and the registration back.
void BM_FrameDoAndDrop(benchmark::State& state)
{
    AnnouncedCamera       camera(8);
    TBMHolderFrameRequest request = {};
    request.cameraId              = kCameraId;
    request.frameNumber           = camera.LastId();
    uint64_t before               = bench::Allocations();
    for (auto _ : state)
    {
        ChiTBMHolder* pHolder   = TBMHolder_Register(kCameraId);
        request.sensorModeIndex = -1;
        INT32 result            = TBMHolderGetVxCameraFrameDo(pHolder, &request);
        if (result != 0 || request.frame == nullptr)
        {
            TBMHolder_Unregister(pHolder);
            state.SkipWithError("no frame was built");
            break;
        }
        request.frame.reset();
    }
    ReportAllocations(state, before);
}

/// The fastest repetition: on a busy machine the least disturbed one.
double Fastest(const std::vector<double>& times)
{
    return times.empty() ? 0.0 : *std::min_element(times.begin(), times.end());
}

BENCHMARK(BM_FindByTimestamp)->ComputeStatistics("min", Fastest);
BENCHMARK(BM_FrameDoAndDrop)->ComputeStatistics("min", Fastest);
} // namespace
