// A camera team's own test against the installed package: a camera built with the host kit, one capture
// through the client road, and the ledgers read at each step. Exits 0 when every check holds.
#include <dlfcn.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "algo/zslframeselect.h"
#include "chi/chifeature2.h"
#include "chi/chimetadata.h"
#include "chi/chistream.h"
#include "client_road.h"
#include "hostplatform/control/hostcamera.h"
#include "hostplatform/control/hostmetadata.h"
#include "hostplatform/control/hostservices.h"
#include "hostplatform/control/hosttbm.h"
#include "hostplatform/control/ledger.h"
#include "tbmholder/chitbmholder.h"
#include "tbmholder/tbmholderintf.h"

namespace
{

const UINT32 kCameraId       = 3;
const UINT8  kImagePortId    = 1;
const UINT8  kMetadataPortId = 2;
const UINT32 kMetadataTarget = 7;
const UINT64 kFirstFrameNs   = 1000000000ull;
const UINT64 kFramePeriodNs  = 33333333ull;
const UINT32 kRingFrames     = 6;
const UINT32 kCaptureFrames  = 2;
const UINT64 kSettledAeState = 2;

int g_failures = 0;

void Check(bool condition, const std::string& what)
{
    if (!condition)
    {
        std::fprintf(stderr, "FAILED: %s\n", what.c_str());
        g_failures++;
    }
}

/// One announced port of the camera: its TBM and the port data the graph passes with it.
struct Port
{
    host::HostTbm*                      pTbm = nullptr;
    std::string                         name;
    ChiFeature2Base::ChiFeaturePortData data = {};
};

/// A camera as the feature graph sets it up: an image and a metadata TBM announced to the manager.
class KitCamera
{
public:
    KitCamera()
    {
        m_stream.width       = 64;
        m_stream.height      = 48;
        m_stream.format      = ChiStreamFormatRaw10;
        m_stream.rawBitDepth = 10;

        host::TbmOptions image;
        image.name     = "consumer-image";
        image.capacity = 16;
        image.pStream  = &m_stream;
        AddPort("ImageOut", kImagePortId, ChiFeature2PortTypeImage, image);

        host::TbmOptions metadata;
        metadata.name             = "consumer-meta";
        metadata.capacity         = 16;
        metadata.metadataTargetId = kMetadataTarget;
        AddPort("MetadataOut", kMetadataPortId, ChiFeature2PortTypeMetadata, metadata);

        for (Port& port : m_ports)
        {
            port.data.pPortName = port.name.c_str(); // the vector no longer moves its ports
            ChiTBMHolderManager::GetInstance()->OnTargetBufferManagerCreated(port.pTbm, kCameraId, &port.data, 0,
                                                                             kImagePortId, kMetadataPortId);
        }
    }

    /// One settled frame on both TBMs with the tags a selection reads (intact: the host default); its
    /// sequence id.
    UINT32 AddFrame(UINT64 timestampNs)
    {
        UINT32 seqId = m_ports[0].pTbm->BeginFrame();
        Check(m_ports[1].pTbm->BeginFrame() == seqId, "the camera's TBMs stay in step");
        ChiMetadata* pMetadata = m_ports[1].pTbm->MetadataOf(seqId);
        Check(pMetadata != nullptr, "a metadata TBM frame carries metadata");
        if (pMetadata != nullptr)
        {
            Tag(*pMetadata, ChiTagSensorTimestamp, static_cast<INT64>(timestampNs));
            Tag(*pMetadata, host::FindVendorTag(host::QtimerSection, "timestamp"), timestampNs);
            Tag(*pMetadata, ChiTagSensorExposureTime, static_cast<INT64>(10000000));
            Tag(*pMetadata, ChiTagSensorRollingShutterSkew, static_cast<INT64>(5000000));
            Tag(*pMetadata, host::FindVendorTag(host::FocusValueSection, "FocusValue"), 100.0f);
            Tag(*pMetadata, host::FindVendorTag(host::CaptureSection, "AEState"), kSettledAeState);
            Tag(*pMetadata, host::FindVendorTag(host::CaptureSection, "AEStateForZSL"), kSettledAeState);
            Tag(*pMetadata, host::FindVendorTag(host::CaptureSection, "FrameType"), static_cast<UINT32>(0));
        }
        for (Port& port : m_ports)
        {
            port.pTbm->CompleteFrame(seqId);
        }
        return seqId;
    }

    /// The graph tears the camera down; a TBM the manager leaves to the caller is destroyed here.
    void TearDown()
    {
        for (Port& port : m_ports)
        {
            if (ChiTBMHolderManager::GetInstance()->OnTargetBufferManagerDestroy(port.pTbm, kCameraId, &port.data, 0))
            {
                port.pTbm->Destroy();
            }
        }
    }

private:
    void AddPort(const char* pName, UINT8 portId, UINT32 portType, const host::TbmOptions& options)
    {
        Port port;
        port.name                            = pName;
        port.pTbm                            = host::HostTbm::Create(options);
        port.data.globalId.port              = portId;
        port.data.globalId.portDirectionType = ChiFeature2PortDirectionOutput;
        port.data.globalId.portType          = portType;
        port.data.pChiStream                 = options.pStream;
        port.data.metadataTargetId           = (portType == ChiFeature2PortTypeMetadata) ? kMetadataTarget : 0;
        m_ports.push_back(port);
    }

    template <typename T> static void Tag(ChiMetadata& metadata, UINT32 tagId, const T& value)
    {
        Check(tagId != 0 && host::SetTagValue(metadata, tagId, value) == CDKResultSuccess, "a frame tag is stored");
    }

    ChiStream         m_stream = {};
    std::vector<Port> m_ports;
};

void CheckLedgersClean(const char* pWhen)
{
    std::string report = host::Ledger::Get().Report();
    Check(report.empty(), std::string("ledgers clean ") + pWhen + (report.empty() ? "" : ":\n" + report));
}

/// Whether the scoring library in the device root `root` is open: a capture opens it, and the camera's
/// holder keeps it open while it lives.
bool ScoringLibraryOpen(const std::string& root)
{
    std::string path    = root + ZSLFrameSelectLibraryPath;
    void*       pHandle = dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (pHandle != nullptr)
    {
        dlclose(pHandle);
    }
    return pHandle != nullptr;
}

/// The kit's ready camera, as installed: one call gives a camera whose frames the capture takes.
void CheckReadyCamera()
{
    host::ReadyCameraOptions options;
    options.cameraId = kCameraId + 1;
    {
        host::ReadyCamera camera(options);
        Check(RunCapture(options.cameraId, kCaptureFrames) == static_cast<int>(kCaptureFrames),
              "the capture on a ready camera builds one frame object per requested frame");
    }
    Check(TBMHolder_Register(static_cast<INT>(options.cameraId)) == nullptr, "the ready camera is torn down");
    CheckLedgersClean("after the ready camera");
}

/// The kit's ledger catches a broken contract: a handle given back twice.
void CheckLedgerCatchesDoubleRelease()
{
    host::TbmOptions options;
    options.name                     = "consumer-probe";
    options.metadataTargetId         = kMetadataTarget;
    host::HostTbm*            pTbm   = host::HostTbm::Create(options);
    UINT32                    seqId  = pTbm->AddCompletedFrame();
    CHITARGETBUFFERINFOHANDLE handle = nullptr;
    Check(pTbm->GetTargetBuffers(seqId, 1, &handle, 1, nullptr, 0, TargetBufferAcquire, 0) == CDKResultSuccess &&
              handle != nullptr,
          "the probe TBM hands out a handle");
    Check(!host::Ledger::Get().OutstandingHandles().empty(), "the ledger lists the handle while it is out");
    pTbm->ReleaseTargetBuffer(handle, 1);
    pTbm->ReleaseTargetBuffer(handle, 1);
    Check(!host::Ledger::Get().Violations().empty(), "the ledger records the second release as a violation");
    host::ResetPlatform();
    CheckLedgersClean("after ResetPlatform");
}

} // namespace

int main(int argc, char** argv)
{
    host::ResetPlatform();
    if (argc > 1)
    {
        host::SetDeviceRoot(argv[1]); // device paths stay inside the caller's scratch directory
    }

    Check(RunCapture(kCameraId, kCaptureFrames) == -1, "a camera that was never announced has no holder");

    KitCamera camera;
    for (UINT32 frame = 0; frame < kRingFrames; frame++)
    {
        camera.AddFrame(kFirstFrameNs + frame * kFramePeriodNs);
    }
    Check(RunCapture(kCameraId, kCaptureFrames) == static_cast<int>(kCaptureFrames),
          "the capture builds one frame object per requested frame");
    if (argc > 2 && std::string(argv[2]) == "--scoring-installed")
    {
        Check(ScoringLibraryOpen(argv[1]), "the capture opened the scoring library linked into the device root");
    }
    CheckLedgersClean("after the capture");

    camera.TearDown();
    ChiTBMHolder* pHolder = TBMHolder_Register(static_cast<INT>(kCameraId));
    Check(pHolder == nullptr, "the holder is gone with its TBMs");
    if (pHolder != nullptr)
    {
        TBMHolder_Unregister(pHolder);
    }
    CheckLedgersClean("after the teardown");

    CheckReadyCamera();
    CheckLedgerCatchesDoubleRelease();

    if (g_failures != 0)
    {
        std::fprintf(stderr, "%d check(s) failed\n", g_failures);
        return 1;
    }
    std::printf("consumer: capture of %u frames, ledgers clean\n", kCaptureFrames);
    return 0;
}
