// The test kit's cameras as a camera team builds them: the guide's steps one by one, and the ready
// camera of one call. A selection must take their frames, as it takes a device's ordinary frames.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "chi/chifeature2.h"
#include "chi/chimetadata.h"
#include "chi/chistream.h"
#include "hostplatform/control/hostcamera.h"
#include "hostplatform/control/hostmetadata.h"
#include "hostplatform/control/hostports.h"
#include "hostplatform/control/hosttbm.h"
#include "support/holdertest.h"
#include "tbmholder/chitbmholder.h"
#include "tbmholder/selectintf.h"
#include "tbmholder/tbmholderintf.h"

namespace test
{
namespace
{

/// What one selection through the exported functions chose.
struct Selection
{
    std::vector<UINT32> sequenceIds; ///< m_zslFinalList
    // Stays -1 if registration fails; the tests treat -1 as no frame chosen.
    INT32               selectedFrameNumber     = -1;
    UINT64              selectedSensorTimestamp = 0;
};

/// The guide's client road up to the release: register, select `frames` frames, read what was chosen,
/// give back what the selection held, unregister.
Selection SelectFrames(UINT32 cameraId, UINT32 frames)
{
    Selection     selection;
    ChiTBMHolder* pHolder = TBMHolder_Register(static_cast<INT>(cameraId));
    // ASSERT_NE cannot be used in a function that returns a value, so the failure is recorded here
    // and the null check below returns the defaults.
    EXPECT_NE(pHolder, nullptr) << "camera " << cameraId << " was announced";
    if (pHolder == nullptr)
    {
        return selection;
    }
    ChiVEVCaptureDataInfo capture = {};
    // Copies at most one byte less than the array holds. The struct was zeroed, so the last byte
    // remains the terminator.
    std::strncpy(capture.captureModeName, "zsl", sizeof(capture.captureModeName) - 1);
    // The number of frames wanted travels as the dependency count.
    capture.dependencyCount  = frames;
    capture.captureInfoValid = 1;
    ZSLSelectRequest request = {};
    // The request only points at the capture data, so both locals must stay alive until the
    // selection has returned.
    request.vevCaptureInfo   = &capture;
    TBMHolder_SelectBuffer(pHolder, &request);
    // The result comes back in two places: the list in the holder, the chosen frame's number and
    // timestamp in the request. The list is copied out now, because the holder is released and
    // unregistered next and must not be touched after that.
    selection.sequenceIds             = pHolder->m_zslFinalList;
    selection.selectedFrameNumber     = request.selectedFrameNumber;
    selection.selectedSensorTimestamp = request.selectedSensorTimestamp;
    pHolder->ReleaseFrameAndMetadata();
    TBMHolder_Unregister(pHolder);
    return selection;
}

// The value type is deduced and decides how many bytes are written, which is why callers cast to
// the exact type of each tag. A failed assertion returns from this helper only; the calling test
// runs on.
template <typename T> void Tag(ChiMetadata& metadata, UINT32 tagId, const T& value)
{
    // FindVendorTag results are passed straight in, so an id of 0 is caught here as a tag that was
    // not found.
    ASSERT_NE(tagId, 0u);
    EXPECT_EQ(host::SetTagValue(metadata, tagId, value), CDKResultSuccess);
}

class TestKitCameraTest : public HolderTest
{
};

// docs/test-kit.md, "Build a camera", step by step: two TBMs, their announcement, frames tagged with
// the tags a selection reads, the teardown. No stream status is set: the host delivers frames intact.
TEST_F(TestKitCameraTest, GuideCameraBuiltStepByStepHasItsFramesSelected)
{
    const UINT32 cameraId  = 1;
    const UINT8  imagePort = 1, metadataPort = 2;
    // The same target id must be given to the metadata TBM's options and to its port data below.
    const UINT32 metadataTarget = 7;
    ChiStream    stream         = {};
    stream.width                = 64;
    stream.height               = 48;
    stream.format               = ChiStreamFormatRaw10;

    // 1. The TBMs.
    host::TbmOptions imageOptions;
    imageOptions.name     = "guide-image";
    imageOptions.capacity = 8;
    imageOptions.pStream  = &stream;
    host::TbmOptions metadataOptions;
    metadataOptions.name             = "guide-meta";
    metadataOptions.capacity         = 8;
    metadataOptions.metadataTargetId = metadataTarget;
    // Index 0 is the image TBM and index 1 the metadata TBM. The ports are listed in the same
    // order, and the loops pair the two by index.
    std::vector<host::HostTbm*> tbms = {host::HostTbm::Create(imageOptions), host::HostTbm::Create(metadataOptions)};

    // 2. The announcement, with port data that lives until the teardown.
    std::vector<ChiFeature2Base::ChiFeaturePortData> ports = {
        host::OutputPortData("ImageOut", imagePort, ChiFeature2PortTypeImage, &stream, 0),
        host::OutputPortData("MetadataOut", metadataPort, ChiFeature2PortTypeMetadata, nullptr, metadataTarget)};
    for (size_t index = 0; index < tbms.size(); index++)
    {
        Manager()->OnTargetBufferManagerCreated(tbms[index], cameraId, &ports[index], 0, imagePort, metadataPort);
    }

    // 3. Frames: begun on every TBM, tagged, completed.
    std::vector<UINT32> frames;
    // Six frames fit the capacity of 8. They are spaced 33333333 ns apart, so the last one, n = 5,
    // is stamped 1166666665 ns.
    for (UINT64 n = 0; n < 6; n++)
    {
        UINT32 seqId = tbms[0]->BeginFrame();
        // Image and metadata of a frame belong together through their sequence id, so both TBMs
        // must hand out the same one.
        ASSERT_EQ(tbms[1]->BeginFrame(), seqId);
        ChiMetadata* pMetadata = tbms[1]->MetadataOf(seqId);
        ASSERT_NE(pMetadata, nullptr);
        UINT64 timestampNs = 1000000000ull + n * 33333333ull;
        Tag(*pMetadata, ChiTagSensorTimestamp, static_cast<INT64>(timestampNs));
        Tag(*pMetadata, ChiTagSensorExposureTime, static_cast<INT64>(10000000));
        Tag(*pMetadata, ChiTagSensorRollingShutterSkew, static_cast<INT64>(5000000));
        // The same time is written twice: as a signed value in the sensor tag above and as an
        // unsigned one in the vendor tag here.
        Tag(*pMetadata, host::FindVendorTag(host::QtimerSection, "timestamp"), timestampNs);
        Tag(*pMetadata, host::FindVendorTag(host::FocusValueSection, "FocusValue"), 100.0f);
        Tag(*pMetadata, host::FindVendorTag(host::CaptureSection, "AEState"), static_cast<UINT64>(2));
        Tag(*pMetadata, host::FindVendorTag(host::CaptureSection, "AEStateForZSL"), static_cast<UINT64>(2));
        Tag(*pMetadata, host::FindVendorTag(host::CaptureSection, "FrameType"), static_cast<UINT32>(0));
        // Completion comes last, on both TBMs, so that a frame is never offered to a selection
        // before its tags are set.
        tbms[0]->CompleteFrame(seqId);
        tbms[1]->CompleteFrame(seqId);
        frames.push_back(seqId);
    }

    Selection selection = SelectFrames(cameraId, 2);
    EXPECT_EQ(selection.sequenceIds.size(), 2u) << "a guide camera's ordinary frames are taken";
    // Which two frames win is left open; they only have to be among those begun above.
    for (UINT32 seqId : selection.sequenceIds)
    {
        EXPECT_NE(std::find(frames.begin(), frames.end(), seqId), frames.end()) << seqId;
    }
    EXPECT_NE(selection.selectedFrameNumber, -1);

    // 4. The teardown.
    for (size_t index = 0; index < tbms.size(); index++)
    {
        // Destroy runs only when the manager answers true. Otherwise a client still holds the
        // camera and the manager destroys the TBM later, so destroying it here as well would do it
        // twice.
        if (Manager()->OnTargetBufferManagerDestroy(tbms[index], cameraId, &ports[index], 0))
        {
            tbms[index]->Destroy();
        }
    }
    EXPECT_EQ(TBMHolder_Register(static_cast<INT>(cameraId)), nullptr) << "the camera is gone with its TBMs";
}

TEST_F(TestKitCameraTest, ReadyCameraHasItsFramesSelected)
{
    host::ReadyCameraOptions options;
    options.cameraId = 2;
    options.frames   = 6;
    host::ReadyCamera camera(options);
    ASSERT_EQ(camera.SequenceIds().size(), 6u);

    Selection selection = SelectFrames(options.cameraId, 3);

    ASSERT_EQ(selection.sequenceIds.size(), 3u);
    for (UINT32 seqId : selection.sequenceIds)
    {
        // TimestampOf is taken to give 0 for an id the camera did not add, so a non-zero time
        // proves the frame is its own.
        EXPECT_NE(camera.TimestampOf(seqId), 0u) << "frame " << seqId << " is one the camera added";
    }
    // Asserted because of the cast below: -1 as UINT32 would become 4294967295 and look up a frame
    // that does not exist.
    ASSERT_NE(selection.selectedFrameNumber, -1);
    EXPECT_EQ(selection.selectedSensorTimestamp,
              camera.TimestampOf(static_cast<UINT32>(selection.selectedFrameNumber)));
}

// Checks the tags on a frame added after construction, which must continue the time grid of the
// initial ones.
TEST_F(TestKitCameraTest, ReadyCameraFramesCarryTheUsualTagsOnAFrameGrid)
{
    host::ReadyCameraOptions options;
    options.frames           = 3;
    options.firstTimestampNs = 5000000000ull;
    options.framePeriodNs    = 10000000ull;
    host::ReadyCamera camera(options);
    // The fourth frame sits three periods after the first: 5000000000 + 3 * 10000000 = 5030000000
    // ns.
    UINT32            added = camera.AddFrame();

    ASSERT_EQ(camera.SequenceIds().size(), 4u);
    EXPECT_EQ(camera.SequenceIds().back(), added);
    // Whole vectors are compared, so both TBMs must list the same ids in the same order as the
    // camera.
    EXPECT_EQ(camera.Image()->GetAllSequenceId(SearchOptionConsumer, 1), camera.SequenceIds());
    EXPECT_EQ(camera.Metadata()->GetAllSequenceId(SearchOptionConsumer, 1), camera.SequenceIds());
    ChiMetadata* pMetadata = camera.Metadata()->MetadataOf(added);
    ASSERT_NE(pMetadata, nullptr);
    // GetTag returns an untyped pointer, so the cast has to match the type the tag was written
    // with: signed here, unsigned for the vendor timestamp.
    const INT64* pTimestamp = static_cast<const INT64*>(pMetadata->GetTag(ChiTagSensorTimestamp, 0));
    ASSERT_NE(pTimestamp, nullptr);
    EXPECT_EQ(*pTimestamp, 5030000000ll);
    EXPECT_EQ(camera.TimestampOf(added), 5030000000ull);
    const UINT64* pQtimer =
        static_cast<const UINT64*>(pMetadata->GetTag(host::FindVendorTag(host::QtimerSection, "timestamp"), 0));
    ASSERT_NE(pQtimer, nullptr);
    EXPECT_EQ(*pQtimer, 5030000000ull);
    for (const char* pName : {"AEState", "AEStateForZSL"})
    {
        const UINT64* pState =
            static_cast<const UINT64*>(pMetadata->GetTag(host::FindVendorTag(host::CaptureSection, pName), 0));
        ASSERT_NE(pState, nullptr) << pName;
        EXPECT_EQ(*pState, 2u) << pName;
    }
    // For these tags only presence is checked, by a non-zero size. The casts give the braced list
    // one element type, without which the loop would not compile.
    for (UINT32 tagId :
         {static_cast<UINT32>(ChiTagSensorExposureTime), static_cast<UINT32>(ChiTagSensorRollingShutterSkew),
          host::FindVendorTag(host::FocusValueSection, "FocusValue"),
          host::FindVendorTag(host::CaptureSection, "FrameType")})
    {
        EXPECT_NE(host::TagByteSize(*pMetadata, tagId), 0u) << "tag " << tagId;
    }
}

// An explicit status still marks a frame: the corrupt newest frame is passed over for older ones.
TEST_F(TestKitCameraTest, ReadyCameraFrameMarkedCorruptIsPassedOver)
{
    host::ReadyCamera camera;
    UINT32            newest = camera.SequenceIds().back();
    // Only the image TBM's buffer is marked. The status itself remains valid and the last
    // argument, 1, flags the corruption.
    camera.Image()->SetStreamBufferStatus(newest, TargetStreamBufferStatusValid, 1);

    Selection selection = SelectFrames(camera.CameraId(), 2);

    // The full count is still required: the marked frame is replaced by an older one, not merely
    // dropped.
    ASSERT_EQ(selection.sequenceIds.size(), 2u);
    EXPECT_EQ(std::find(selection.sequenceIds.begin(), selection.sequenceIds.end(), newest),
              selection.sequenceIds.end());
}

// A client still holding the camera at the teardown keeps its TBMs alive; they go with its last
// registration, and the ready camera's own teardown does not destroy them a second time.
TEST_F(TestKitCameraTest, ReadyCameraTornDownWhileHeldLeavesTheTbmsToTheManager)
{
    host::ReadyCamera camera;
    ChiTBMHolder*     pHolder = TBMHolder_Register(static_cast<INT>(camera.CameraId()));
    ASSERT_NE(pHolder, nullptr);

    // The registration above is still open, so this teardown must leave the TBMs undestroyed.
    camera.TearDown();
    EXPECT_FALSE(camera.Image()->IsDestroyed());
    // The last registration ends here, and with it the manager destroys both TBMs.
    TBMHolder_Unregister(pHolder);
    EXPECT_EQ(camera.Image()->DestroyCount(), 1u);
    EXPECT_EQ(camera.Metadata()->DestroyCount(), 1u);
    // A repeated teardown must change nothing; the count stays at 1.
    camera.TearDown();
    EXPECT_EQ(camera.Image()->DestroyCount(), 1u);
    EXPECT_EQ(TBMHolder_Register(static_cast<INT>(camera.CameraId())), nullptr);
}

} // namespace
} // namespace test
