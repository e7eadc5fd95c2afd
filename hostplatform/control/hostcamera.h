// Test control of a whole camera in one call: an image and a metadata TBM announced to the holder
// manager as the feature graph announces them, holding complete, intact frames that carry the tags a
// selection reads. Header only: it calls the library's manager, so a test links libtbmholder.so
// (tbmholder::tbmholder) beside the kit, as every kit user does.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "chi/chifeature2.h"
#include "chi/chimetadata.h"
#include "chi/chistream.h"
#include "hostplatform/control/hostmetadata.h"
#include "hostplatform/control/hostports.h"
#include "hostplatform/control/hosttbm.h"
#include "tbmholder/chitbmholder.h"

namespace host
{

/// What a ReadyCamera is made of. The defaults give a 30 fps camera of settled, automatic-exposure
/// frames that every selection takes.
struct ReadyCameraOptions
{
    UINT32 cameraId         = 0;
    UINT32 frames           = 8;  ///< complete frames added when the camera is made
    UINT32 capacity         = 16; ///< frames each TBM keeps before it recycles the oldest
    UINT32 width            = 64;
    UINT32 height           = 48;
    UINT32 format           = ChiStreamFormatRaw10;
    UINT64 firstTimestampNs = 1000000000ull; ///< sensor timestamp of the first frame
    UINT64 framePeriodNs    = 33333333ull;   ///< between two frames' sensor timestamps
    INT64  exposureNs       = 10000000;
    INT64  rollingShutterNs = 5000000;
    FLOAT  focusValue       = 100.0f;
    UINT8  imagePortId      = 1;
    UINT8  metadataPortId   = 2;
    UINT32 metadataTargetId = 7;
};

/// A camera as the feature graph sets it up, ready for a client: made, announced and filled by the
/// constructor; torn down (OnTargetBufferManagerDestroy per TBM, Destroy when the manager leaves the TBM
/// to the caller) by TearDown or the destructor. Every frame carries android.sensor.timestamp, exposure
/// time and rolling-shutter skew, the QTimer timestamp (equal to the sensor timestamp), the focus value,
/// "AEState" and "AEStateForZSL" 2 (settled) and "FrameType" 0 (automatic exposure); its image status is
/// the TBM's default, intact. Destroy it before host::ResetPlatform, which destroys its TBMs. Not
/// copyable: the manager keeps pointers to its port data until the teardown.
class ReadyCamera
{
public:
    explicit ReadyCamera(const ReadyCameraOptions& options = ReadyCameraOptions()) : m_options(options)
    {
        m_stream.width       = options.width;
        m_stream.height      = options.height;
        m_stream.format      = options.format;
        m_stream.rawBitDepth = 10;
        AddPort(PortName::Image);
        AddPort(PortName::Metadata);
        for (UINT32 frame = 0; frame < options.frames; frame++)
        {
            AddFrame();
        }
    }

    ~ReadyCamera() { TearDown(); }

    ReadyCamera(const ReadyCamera&)            = delete;
    ReadyCamera& operator=(const ReadyCamera&) = delete;

    /// One more complete frame on both TBMs, a frame period after the previous one; its sequence id.
    UINT32 AddFrame()
    {
        UINT64 timestampNs = m_options.firstTimestampNs + m_options.framePeriodNs * m_timestamps.size();
        UINT32 seqId       = Image()->BeginFrame();
        Metadata()->BeginFrame();
        ChiMetadata* pMetadata = Metadata()->MetadataOf(seqId);
        if (pMetadata != nullptr)
        {
            TagFrame(*pMetadata, timestampNs);
        }
        Image()->CompleteFrame(seqId);
        Metadata()->CompleteFrame(seqId);
        m_timestamps[seqId] = timestampNs;
        m_sequenceIds.push_back(seqId);
        return seqId;
    }

    UINT32     CameraId() const { return m_options.cameraId; }
    HostTbm*   Image() const { return m_ports[0]->pTbm; }
    HostTbm*   Metadata() const { return m_ports[1]->pTbm; }
    ChiStream* Stream() { return &m_stream; }

    /// Every frame added, oldest first.
    const std::vector<UINT32>& SequenceIds() const { return m_sequenceIds; }

    /// The sensor timestamp frame `seqId` carries; 0 for a frame this camera did not add.
    UINT64 TimestampOf(UINT32 seqId) const
    {
        auto it = m_timestamps.find(seqId);
        return (it == m_timestamps.end()) ? 0 : it->second;
    }

    /// The graph tears the camera down; a second call does nothing. While a client still holds the
    /// camera the manager keeps its TBMs and destroys them after the last client lets go.
    VOID TearDown()
    {
        for (std::unique_ptr<Port>& pPort : m_ports)
        {
            if (pPort->announced && ChiTBMHolderManager::GetInstance()->OnTargetBufferManagerDestroy(
                                        pPort->pTbm, m_options.cameraId, &pPort->data, 0))
            {
                pPort->pTbm->Destroy();
            }
            pPort->announced = false;
        }
    }

private:
    enum class PortName
    {
        Image,
        Metadata,
    };

    struct Port
    {
        std::string                         name;
        HostTbm*                            pTbm      = nullptr;
        ChiFeature2Base::ChiFeaturePortData data      = {};
        bool                                announced = false;
    };

    VOID AddPort(PortName which)
    {
        bool                  image = (which == PortName::Image);
        TbmOptions            tbm;
        std::unique_ptr<Port> pPort(new Port());
        pPort->name          = image ? "ImageOut" : "MetadataOut";
        tbm.name             = "camera" + std::to_string(m_options.cameraId) + (image ? "-image" : "-meta");
        tbm.capacity         = m_options.capacity;
        tbm.pStream          = image ? &m_stream : nullptr;
        tbm.metadataTargetId = image ? 0 : m_options.metadataTargetId;
        pPort->pTbm          = HostTbm::Create(tbm);
        pPort->data = OutputPortData(pPort->name.c_str(), image ? m_options.imagePortId : m_options.metadataPortId,
                                     image ? ChiFeature2PortTypeImage : ChiFeature2PortTypeMetadata, tbm.pStream,
                                     m_options.metadataTargetId);
        ChiTBMHolderManager::GetInstance()->OnTargetBufferManagerCreated(
            pPort->pTbm, m_options.cameraId, &pPort->data, 0, m_options.imagePortId, m_options.metadataPortId);
        pPort->announced = true;
        m_ports.push_back(std::move(pPort));
    }

    VOID TagFrame(ChiMetadata& metadata, UINT64 timestampNs) const
    {
        const UINT64 settled = 2;
        SetTagValue(metadata, ChiTagSensorTimestamp, static_cast<INT64>(timestampNs));
        SetTagValue(metadata, ChiTagSensorExposureTime, m_options.exposureNs);
        SetTagValue(metadata, ChiTagSensorRollingShutterSkew, m_options.rollingShutterNs);
        SetTagValue(metadata, FindVendorTag(QtimerSection, "timestamp"), timestampNs);
        SetTagValue(metadata, FindVendorTag(FocusValueSection, "FocusValue"), m_options.focusValue);
        SetTagValue(metadata, FindVendorTag(CaptureSection, "AEState"), settled);
        SetTagValue(metadata, FindVendorTag(CaptureSection, "AEStateForZSL"), settled);
        SetTagValue(metadata, FindVendorTag(CaptureSection, "FrameType"), static_cast<UINT32>(0));
    }

    ReadyCameraOptions                 m_options;
    ChiStream                          m_stream = {};
    std::vector<std::unique_ptr<Port>> m_ports;
    std::vector<UINT32>                m_sequenceIds;
    std::map<UINT32, UINT64>           m_timestamps;
};

} // namespace host
