// Helpers of the selection tests.
#include "selectfixture.h"

#include <algorithm>
#include <cstring>

#include "chi/chitaglayouts.h"
#include "hostplatform/control/hostduv.h"
#include "hostplatform/control/hostmetadata.h"
#include "hostplatform/control/hostveda.h"
#include "hostplatform/control/ledger.h"
#include "vev/capturetags.h"

namespace test
{

// Describes captures, fills a camera's ring with tagged frames, runs a selection over it and lists
// the handles still held afterwards. MakeCamera has to come first, since it sets the camera and
// holder pointers that adding frames and Select dereference. Every added frame goes through
// AddZslFrame, which begins it on the camera's TBMs, tags it and then completes it if asked.
// Select keeps capture and request in members, so the outputs stay readable until the next Select.
// HeldFrames and FramesOf build the same kind of sorted strings, so their results compare
// directly.
ChiVEVCaptureDataInfo CaptureOf(UINT32 frames, UINT8 exposureType)
{
    ChiVEVCaptureDataInfo capture = {};
    // Copying one byte less than the array leaves the last byte zero from the initialisation, so
    // the name is always terminated.
    std::strncpy(capture.captureModeName, "zsl", sizeof(capture.captureModeName) - 1);
    capture.dependencyCount     = frames;
    capture.captureInfoValid    = 1;
    capture.captureExposureType = exposureType;
    return capture;
}

ChiVEVCaptureDataInfo BracketCapture(const std::vector<INT32>& exposure)
{
    ChiVEVCaptureDataInfo capture = CaptureOf(static_cast<UINT32>(exposure.size()), 3);
    // The copy is bounded by the list's length alone, so the list must fit capture.exposure. For
    // {0, 0, -6} the capture has dependencyCount 3 and two leading zeros.
    std::copy(exposure.begin(), exposure.end(), capture.exposure);
    return capture;
}

ChiVEVCaptureDataInfo HdrCapture(INT32 frameCount, const std::vector<UINT32>& zslPairs, UINT32 modeWord0,
                                 UINT32 modeWord1)
{
    // For this exposure type dependencyCount stays 0 and the number of frames travels in
    // hdrFrameCount.
    ChiVEVCaptureDataInfo capture = CaptureOf(0, 4);
    capture.hdrFrameCount         = frameCount;
    // Pairs {1, 0, 1} go to entries 0, 2 and 4, while the odd entries stay zero. Pairs that would
    // land at or beyond MaxCaptureFrames are dropped.
    for (size_t k = 0; k < zslPairs.size() && 2 * k < MaxCaptureFrames; k++)
    {
        capture.hdrZslFlags[2 * k] = zslPairs[k];
    }
    capture.hdrModeWord0 = modeWord0;
    capture.hdrModeWord1 = modeWord1;
    return capture;
}

void SelectTest::SetUp()
{
    AccessTest::SetUp();
    // These records are not members of the fixture, so a new fixture object alone would not clear
    // them.
    host::detail::ResetDuv();
    host::ClearVedaRecords();
}

TestCamera& SelectTest::MakeCamera(CameraOptions options)
{
    // A capacity equal to the default cannot be told from one that was not given, so asking for
    // exactly the default also yields 300.
    if (options.capacity == CameraOptions().capacity)
    {
        options.capacity = 300;
    }
    m_pCamera = &AnnounceCamera(0, options);
    m_pHolder = RegisterHolder(*m_pCamera);
    return *m_pCamera;
}

std::vector<UINT32> SelectTest::FillZslRingBuffer(UINT32 count, const ZslFrame& frame)
{
    return FillZslRingBuffer(std::vector<ZslFrame>(count, frame));
}

std::vector<UINT32> SelectTest::FillZslRingBuffer(const std::vector<ZslFrame>& frames)
{
    std::vector<UINT32> sequenceIds;
    for (const ZslFrame& frame : frames)
    {
        sequenceIds.push_back(AddZslFrame(frame));
    }
    return sequenceIds;
}

UINT32 SelectTest::AddZslFrame(const ZslFrame& frame, bool complete)
{
    // The third frame added has m_framesAdded 2 and gets 1000000000 + 2 * 33333333 = 1066666666.
    // Frames with their own timestamp advance the counter too, so a later grid frame keeps its
    // place by position.
    UINT64 timestamp =
        (frame.sensorTimestampNs != 0) ? frame.sensorTimestampNs : kFirstFrameNs + m_framesAdded * kFramePeriodNs;
    m_framesAdded++;
    UINT32 sequenceId = host::HostTbm::InvalidSequenceId;
    for (const std::unique_ptr<TestPort>& pPort : m_pCamera->ports)
    {
        UINT32 id = pPort->pTbm->BeginFrame();
        // The first port's id becomes the reference that the other ports must match, since a
        // single id stands for the frame on every TBM.
        if (sequenceId == host::HostTbm::InvalidSequenceId)
        {
            sequenceId = id;
        }
        EXPECT_EQ(id, sequenceId) << "the camera's TBMs are out of step";
    }
    // The time is stored even when the frame carries no timestamp tag, so SensorTimestampOf still
    // answers for such a frame.
    m_sensorTimestamps[sequenceId] = timestamp;
    // Tagging comes before completion, so a frame is never completed with its status or metadata
    // still unset.
    TagFrame(sequenceId, frame, timestamp);
    if (complete)
    {
        CompleteFrame(*m_pCamera, sequenceId);
    }
    return sequenceId;
}

namespace
{
template <typename T> void SetCaptureTag(ChiMetadata& metadata, const CHAR* pName, const T& value)
{
    UINT32 tagId = host::FindVendorTag(CaptureMetadataSection, pName);
    EXPECT_NE(tagId, 0u) << pName;
    EXPECT_EQ(host::SetTagValue(metadata, tagId, value), CDKResultSuccess) << pName;
}

/// `count` faces of 40 x 40 in a 400 x 300 analysis image, mapped 1:1 onto a 400 x 300 crop.
void SetFaceTags(ChiMetadata& metadata, UINT32 count, INT32 sceneMode)
{
    CaptureTinySize        tiny     = {400, 300};
    CaptureFacePortrait    portrait = {};
    CaptureFaceRolls       rolls    = {};
    CaptureFaceEulerAngles angles   = {};
    for (UINT32 i = 0; i < count && i < CaptureMaxFaces; i++)
    {
        // Face 2 starts at 20 + 60 * 2 = 140 and ends at 180, which leaves a gap of 20 between
        // neighbours.
        INT32 left        = 20 + 60 * static_cast<INT32>(i);
        portrait.faces[i] = CaptureFaceRect{left, 100, left + 40, 140};
        rolls.roll[i]     = static_cast<INT32>(i);
        angles.angles[i]  = CaptureEulerAngles{1, 2, static_cast<INT32>(i)};
    }
    portrait.count         = static_cast<INT32>(count);
    rolls.count            = static_cast<INT32>(count);
    angles.count           = static_cast<INT32>(count);
    ChiIfeAppliedCrop crop = {};
    crop.crop              = ChiIfeCropRect{0, 0, 400, 300};
    SetCaptureTag(metadata, "tinysize", tiny);
    SetCaptureTag(metadata, "orvekFacePortrait", portrait);
    SetCaptureTag(metadata, "orvekFaceRolls", rolls);
    SetCaptureTag(metadata, "orvekFaceEulerAngles", angles);
    SetCaptureTag(metadata, "cameraSceneMode", sceneMode);
    EXPECT_EQ(host::SetTagValue(metadata, host::FindVendorTag(host::IfeCropInfoSection, "AppliedCrop"), crop),
              CDKResultSuccess);
}
} // namespace

VOID SelectTest::TagFrame(UINT32 sequenceId, const ZslFrame& frame, UINT64 timestampNs)
{
    // The buffer status is set before the metadata check below, so a camera without a metadata TBM
    // still gets it.
    for (host::HostTbm* pImage : {m_pCamera->Image(), m_pCamera->SubImage()})
    {
        if (pImage != nullptr)
        {
            pImage->SetStreamBufferStatus(sequenceId, frame.statusResult, frame.status);
        }
    }
    if (m_pCamera->Metadata() == nullptr)
    {
        return;
    }
    ChiMetadata* pMetadata = m_pCamera->Metadata()->MetadataOf(sequenceId);
    ASSERT_NE(pMetadata, nullptr);
    if (frame.withTimestamp)
    {
        EXPECT_EQ(host::SetTagValue(*pMetadata, ChiTagSensorTimestamp, timestampNs), CDKResultSuccess);
    }
    if (frame.withQtimer)
    {
        // A qtimerNs of 0 selects the frame's timestamp, even if withTimestamp is false, so a
        // QTimer value of 0 cannot be requested this way.
        UINT64 qtimer = (frame.qtimerNs != 0) ? frame.qtimerNs : timestampNs;
        EXPECT_EQ(host::SetTagValue(*pMetadata, host::FindVendorTag(host::QtimerSection, "timestamp"), qtimer),
                  CDKResultSuccess);
    }
    EXPECT_EQ(host::SetTagValue(*pMetadata, ChiTagSensorExposureTime, frame.exposureNs), CDKResultSuccess);
    EXPECT_EQ(host::SetTagValue(*pMetadata, ChiTagSensorRollingShutterSkew, frame.skewNs), CDKResultSuccess);
    EXPECT_EQ(
        host::SetTagValue(*pMetadata, host::FindVendorTag(host::FocusValueSection, "FocusValue"), frame.focusValue),
        CDKResultSuccess);
    // An empty optional leaves the tag unset, which is a different case from a tag holding 0. The
    // same holds for the two tags that follow.
    if (frame.aeState)
    {
        SetCaptureTag(*pMetadata, "AEState", *frame.aeState);
    }
    if (frame.aeStateForZsl)
    {
        SetCaptureTag(*pMetadata, "AEStateForZSL", *frame.aeStateForZsl);
    }
    if (frame.frameType)
    {
        SetCaptureTag(*pMetadata, "FrameType", *frame.frameType);
    }
    // Without faces none of the face tags are written, and sceneMode is ignored as well.
    if (frame.faces != 0)
    {
        SetFaceTags(*pMetadata, frame.faces, frame.sceneMode);
    }
}

UINT64 SelectTest::SensorTimestampOf(UINT32 sequenceId) const
{
    auto it = m_sensorTimestamps.find(sequenceId);
    EXPECT_NE(it, m_sensorTimestamps.end()) << "frame " << sequenceId << " was not added by the ring";
    // The expectation above records a failure but does not stop, so the end iterator must still be
    // kept from being dereferenced.
    return (it == m_sensorTimestamps.end()) ? 0 : it->second;
}

INT SelectTest::Select(const ChiVEVCaptureDataInfo& capture, UINT64 startTime, UINT64 endTime)
{
    // The request stores a pointer to the capture, so it must point at the member copy; the
    // caller's argument may be a temporary that is gone when LastRequest is read.
    m_capture                         = capture;
    m_request                         = ZSLSelectRequest{};
    m_request.apkcaptime              = 42;
    m_request.vevCaptureInfo          = &m_capture;
    m_request.startTime               = startTime;
    m_request.endTime                 = endTime;
    // The two outputs start at nonzero values, so a field the selection leaves alone can be told
    // from one it sets to 0.
    m_request.selectedFrameNumber     = 12345;
    m_request.selectedSensorTimestamp = 67890;
    return m_pHolder->SelectZSLFrames(&m_request);
}

std::vector<std::string> SelectTest::HeldFrames()
{
    std::vector<std::string> held;
    for (const host::OutstandingHandle& handle : host::Ledger::Get().OutstandingHandles())
    {
        // Each outstanding handle gives one string and repeats are kept, so a frame held through
        // two handles of one TBM appears twice.
        held.push_back(handle.tbmName + ":" + std::to_string(handle.sequenceId));
    }
    std::sort(held.begin(), held.end());
    return held;
}

std::vector<std::string> SelectTest::FramesOf(const host::HostTbm* pTbm, const std::vector<UINT32>& sequenceIds)
{
    std::vector<std::string> frames;
    for (UINT32 sequenceId : sequenceIds)
    {
        frames.push_back(pTbm->Name() + ":" + std::to_string(sequenceId));
    }
    // The order is that of text, not of numbers: "a:10" comes before "a:9". HeldFrames sorts the
    // same way, and both must keep doing so for comparisons to work.
    std::sort(frames.begin(), frames.end());
    return frames;
}

std::vector<std::string> SelectTest::Sorted(std::vector<std::vector<std::string>> lists)
{
    std::vector<std::string> all;
    for (const std::vector<std::string>& list : lists)
    {
        all.insert(all.end(), list.begin(), list.end());
    }
    // Joining sorted lists does not give a sorted one, so expected frames of several TBMs need
    // this sort before they can match HeldFrames.
    std::sort(all.begin(), all.end());
    return all;
}

} // namespace test
