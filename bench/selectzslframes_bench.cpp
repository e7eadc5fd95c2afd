// Cost of one snapshot selection (SelectZSLFrames, then the release of what it held) on queues of 8,
// 32 and 255 complete frames of which the newest three qualify, with plain ordering and with best-shot
// scoring through the reference library: it must follow the frames examined, not the queue length. The
// heap allocations per selection are reported beside the time.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "algo/zslframeselect.h"
#include "hostplatform/control/hostmetadata.h"
#include "hostplatform/control/hostservices.h"
#include "hostplatform/control/hosttbm.h"
#include "hostplatform/control/hosttrace.h"
#include "hostplatform/control/hostveda.h"
#include "hostplatform/control/ledger.h"
#include "hostplatform/control/logcapture.h"
#include "support/allocationcounter.h"
#include "support/offagainstempty.h"
#include "tbmholder/chitbmholder.h"
#include "tbmholder/zslselectrequest.h"

namespace
{
const UINT32 kMetadataTargetId = 7;
const UINT64 kFirstFrameNs     = 1000000000ull;
const UINT64 kFramePeriodNs    = 33333333ull;

/// Where the reference library was built: the build says so, or it lies beside the benchmark's build
/// directory (framesel/ next to bench/).
std::string ReferenceLibraryPath()
{
#ifdef TBM_FRAMESEL_LIBRARY
    return TBM_FRAMESEL_LIBRARY;
#else
    std::error_code       error;
    std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
    std::filesystem::path path = self.parent_path().parent_path() / "framesel" / "libframeSelectGyroOIS.so";
    return (!error && std::filesystem::exists(path)) ? path.string() : std::string();
#endif
}

template <typename T> void SetTag(ChiMetadata& metadata, const CHAR* pSection, const CHAR* pName, const T& value)
{
    host::SetTagValue(metadata, host::FindVendorTag(pSection, pName), value);
}

/// A holder over a queue of `frames` complete frames; only the newest `qualifying` carry an intact
/// buffer (status 1), so only they qualify.
class Queue
{
public:
    explicit Queue(UINT32 frames, UINT32 qualifying = 3)
    {
        host::ResetPlatform();
        host::EnableAllLogs(false);
        m_stream.width       = 640;
        m_stream.height      = 480;
        m_stream.format      = ChiStreamFormatRaw10;
        m_stream.rawBitDepth = 10;

        host::TbmOptions image;
        image.name            = "bench-image";
        image.capacity        = 300;
        image.pStream         = &m_stream;
        image.firstSequenceId = 1;
        m_pImage              = host::HostTbm::Create(image);
        host::TbmOptions metadata;
        metadata.name             = "bench-meta";
        metadata.capacity         = 300;
        metadata.metadataTargetId = kMetadataTargetId;
        metadata.firstSequenceId  = 1;
        m_pMetadata               = host::HostTbm::Create(metadata);

        m_pHolder                                 = ChiTBMHolder::Create(0);
        m_pHolder->m_pImageTargetBufferManager    = m_pImage;
        m_pHolder->m_pImageStream                 = &m_stream;
        m_pHolder->m_pMetadataTargetBufferManager = m_pMetadata;
        m_pHolder->m_metadataTargetId             = kMetadataTargetId;
        for (UINT32 i = 0; i < frames; i++)
        {
            AddFrame(i, i + qualifying >= frames);
        }
    }

    ~Queue()
    {
        m_pHolder->Destroy(0);
        host::ResetPlatform();
    }

    ChiTBMHolder* Holder() const { return m_pHolder; }

private:
    VOID AddFrame(UINT32 index, bool qualifies)
    {
        UINT32 id = m_pImage->AddCompletedFrame();
        m_pMetadata->AddCompletedFrame();
        m_pImage->SetStreamBufferStatus(id, CDKResultSuccess, qualifies ? 1 : 0);
        ChiMetadata& metadata  = *m_pMetadata->MetadataOf(id);
        UINT64       timestamp = kFirstFrameNs + index * kFramePeriodNs;
        host::SetTagValue(metadata, ChiTagSensorTimestamp, timestamp);
        host::SetTagValue(metadata, ChiTagSensorExposureTime, INT64{10000000});
        host::SetTagValue(metadata, ChiTagSensorRollingShutterSkew, INT64{5000000});
        SetTag(metadata, host::QtimerSection, "timestamp", timestamp);
        SetTag(metadata, host::FocusValueSection, "FocusValue", 100.0f + static_cast<FLOAT>(index % 7));
        SetTag(metadata, host::CaptureSection, "AEState", UINT64{2});
        SetTag(metadata, host::CaptureSection, "FrameType", UINT32{0});
    }

    ChiStream      m_stream    = {};
    host::HostTbm* m_pImage    = nullptr; ///< owned by the host platform
    host::HostTbm* m_pMetadata = nullptr;
    ChiTBMHolder*  m_pHolder   = nullptr; ///< owned; destroyed with the queue
};

ChiVEVCaptureDataInfo ZslFrames(UINT32 count)
{
    ChiVEVCaptureDataInfo capture = {};
    capture.dependencyCount       = count;
    capture.captureInfoValid      = 1;
    return capture;
}

VOID RunSelections(benchmark::State& state, ChiTBMHolder* pHolder, UINT32 queueLength, UINT32 zslFrames = 3)
{
    ChiVEVCaptureDataInfo capture = ZslFrames(zslFrames);
    ZSLSelectRequest      request = {};
    request.vevCaptureInfo        = &capture;
    UINT32   selections           = 0;
    uint64_t before               = bench::Allocations();
    for (auto _ : state)
    {
        INT result = pHolder->SelectZSLFrames(&request);
        pHolder->ReleaseFrameAndMetadata();
        // The host VEDA service keeps every record; a long run must not grow without bound.
        if (++selections % 256 == 0)
        {
            host::ClearVedaRecords();
        }
        if (result != 0)
        {
            state.SkipWithError("nothing was selected");
            break;
        }
        benchmark::DoNotOptimize(request.selectedFrameNumber);
    }
    state.counters["queue"] = static_cast<double>(queueLength);
    if (bench::AllocationsCounted() && state.iterations() > 0)
    {
        // The VEDA clearing every 256 selections is the benchmark's own and small beside a selection's.
        state.counters["allocs"] =
            static_cast<double>(bench::Allocations() - before) / static_cast<double>(state.iterations());
    }
}

void BM_SelectZSLFramesPlainOrder(benchmark::State& state)
{
    Queue queue(static_cast<UINT32>(state.range(0)));
    host::SetAnchorSelectionAlgorithmType(1);
    RunSelections(state, queue.Holder(), static_cast<UINT32>(state.range(0)));
}

/// A temporary device root holding the reference library at its device path.
class DeviceRoot
{
public:
    explicit DeviceRoot(const std::string& library)
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "tbmholder-bench-XXXXXX").string();
        if (mkdtemp(&pattern[0]) == nullptr || library.empty())
        {
            return;
        }
        m_root                      = pattern;
        std::filesystem::path where = std::filesystem::path(m_root + ZSLFrameSelectLibraryPath);
        std::error_code       error;
        std::filesystem::create_directories(where.parent_path(), error);
        m_ready = !error && std::filesystem::copy_file(library, where, error) && !error;
        host::SetDeviceRoot(m_root);
    }

    ~DeviceRoot()
    {
        host::SetDeviceRoot("");
        std::error_code error;
        if (!m_root.empty())
        {
            std::filesystem::remove_all(m_root, error);
        }
    }

    bool Ready() const { return m_ready; }

private:
    std::string m_root;
    bool        m_ready = false;
};

void BM_SelectZSLFramesBestShot(benchmark::State& state)
{
    DeviceRoot root(ReferenceLibraryPath());
    if (!root.Ready())
    {
        state.SkipWithError("the reference frame-selection library was not found");
        return;
    }
    unsetenv("FRAMESEL_CONFIG");
    Queue queue(static_cast<UINT32>(state.range(0)));
    host::SetAnchorSelectionAlgorithmType(0);
    RunSelections(state, queue.Holder(), static_cast<UINT32>(state.range(0)));
}

/// The default capture's shape: 40 complete frames of which every one qualifies, five ZSL frames, plain
/// ordering (argument 1) or best-shot scoring through the reference library (argument 0).
void BM_SelectZSLFramesDefaultCapture(benchmark::State& state)
{
    bool       bestShot = state.range(0) == 0;
    DeviceRoot root(bestShot ? ReferenceLibraryPath() : std::string());
    if (bestShot && !root.Ready())
    {
        state.SkipWithError("the reference frame-selection library was not found");
        return;
    }
    unsetenv("FRAMESEL_CONFIG");
    Queue queue(40, 40);
    host::SetAnchorSelectionAlgorithmType(bestShot ? 0 : 1);
    RunSelections(state, queue.Holder(), 40, 5);
}

/// One selection and its release with tracing on or off; its time in seconds, 0 when nothing was selected.
double TimedSelection(ChiTBMHolder* pHolder, ZSLSelectRequest& request, bool traced)
{
    host::EnableTrace(traced);
    auto start  = std::chrono::steady_clock::now();
    INT  result = pHolder->SelectZSLFrames(&request);
    pHolder->ReleaseFrameAndMetadata();
    auto end = std::chrono::steady_clock::now();
    host::EnableTrace(false);
    return (result == 0) ? std::chrono::duration<double>(end - start).count() : 0.0;
}

/// The default capture with plain ordering, a selection with tracing on beside one with it off in every
/// iteration (which goes first alternates): what tracing costs a selection, and the events it reports.
void BM_SelectZSLFramesTraced(benchmark::State& state)
{
    Queue queue(40, 40);
    host::SetAnchorSelectionAlgorithmType(1);
    ChiVEVCaptureDataInfo capture = ZslFrames(5);
    ZSLSelectRequest      request = {};
    request.vevCaptureInfo        = &capture;
    host::EnableTrace(true); // the recorder's memory is reserved before anything is timed
    host::EnableTrace(false);
    std::vector<double> traced;
    std::vector<double> untraced;
    size_t              events     = 0;
    bool                tracedLast = false;
    for (auto _ : state)
    {
        double on  = 0.0;
        double off = 0.0;
        if (tracedLast)
        {
            on  = TimedSelection(queue.Holder(), request, true);
            off = TimedSelection(queue.Holder(), request, false);
        }
        else
        {
            off = TimedSelection(queue.Holder(), request, false);
            on  = TimedSelection(queue.Holder(), request, true);
        }
        tracedLast = !tracedLast;
        if (on == 0.0 || off == 0.0)
        {
            state.SkipWithError("nothing was selected");
            return;
        }
        state.PauseTiming();
        events = host::TraceEvents().size();
        host::ClearTrace();
        host::ClearVedaRecords();
        state.ResumeTiming();
        traced.push_back(on);
        untraced.push_back(off);
    }
    double onUs                         = bench::Median(traced) * 1e6;
    double offUs                        = bench::Median(untraced) * 1e6;
    state.counters["traced_us"]         = onUs;
    state.counters["untraced_us"]       = offUs;
    state.counters["cost_us"]           = onUs - offUs;
    state.counters["events"]            = static_cast<double>(events);
    state.counters["cost_ns_per_event"] = (events == 0) ? 0.0 : (onUs - offUs) * 1e3 / static_cast<double>(events);
}

/// The fastest repetition: on a busy machine the least disturbed one.
double Fastest(const std::vector<double>& times)
{
    return times.empty() ? 0.0 : *std::min_element(times.begin(), times.end());
}

BENCHMARK(BM_SelectZSLFramesPlainOrder)->Arg(8)->Arg(32)->Arg(255)->ComputeStatistics("min", Fastest);
BENCHMARK(BM_SelectZSLFramesBestShot)->Arg(8)->Arg(32)->Arg(255)->ComputeStatistics("min", Fastest);
BENCHMARK(BM_SelectZSLFramesDefaultCapture)->Arg(1)->Arg(0)->ComputeStatistics("min", Fastest);
BENCHMARK(BM_SelectZSLFramesTraced);
} // namespace
