// The exported frame functions: what each builds, what a dropped frame gives back, the dual-match
// flag, the HDR feature mode, early client releases and the refusals of bad input.
#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <thread>

#include "chi/extensionmodule.h"
#include "hostplatform/control/hostmetadata.h"
#include "hostplatform/control/hostservices.h"
#include "hostplatform/control/ledger.h"
#include "hostplatform/control/logcapture.h"
#include "support/casename.h"
#include "support/framefixture.h"
#include "tbmholder/tbmholderframeintf.h"
#include "tbmholder/tbmholderintf.h"

namespace
{
using test::FrameAssemblyTest;
using test::TestCamera;
using VxCamera::FrameImpl;

// Builds frames through the exports Ex1, Dual and Do, then drops them and checks that everything
// acquired went back. A test announces a camera, adds a frame to it, obtains a handle (Do acquires
// its own) and passes a request to the export. Three counts carry most checks: outstanding
// mappings, outstanding handles and the holder's m_refCount. A built frame takes over the handle
// and a registration and returns them when its last reference goes; a refused call leaves both
// with the caller. Timestamps start from this value, offset by camera id.
const INT64 kTimestamp = 777000111;

// Requires text, level and source file to match on one line, so the same words logged elsewhere do
// not count. Level tags are padded to a fixed width, as in "[ WARN]", and must be passed that way.
bool ExportLogged(const std::string& levelTag, const std::string& text)
{
    for (const host::LogLine& line : host::LogsContaining(text))
    {
        if (line.levelTag == levelTag && line.file == "chitbmholderintf")
        {
            return true;
        }
    }
    return false;
}

// Gives a borrowed pointer that is good only while the shared pointer lives, and null when the
// object is not a FrameImpl.
FrameImpl* AsFrame(const std::shared_ptr<vx::VxaIppFrame>& frame)
{
    return dynamic_cast<FrameImpl*>(frame.get());
}

// Returns null both when the frame has no metadata at the index and when the tag is absent. The
// result points into the frame's metadata, so read it before the frame is dropped.
const UINT32* HdrFeatureMode(FrameImpl& frame, UINT32 index = 0)
{
    INT          unused    = 0;
    ChiMetadata* pMetadata = static_cast<ChiMetadata*>(frame.getMdBufferAddr(&unused, static_cast<INT>(index)));
    return pMetadata == nullptr
               ? nullptr
               : static_cast<const UINT32*>(pMetadata->GetTag(host::HdrFeatureModeSection, "HDRFeatureMode"));
}

class FrameExportTest : public FrameAssemblyTest
{
protected:
    /// A camera with one complete frame carrying a sensor-mode record; returns its sequence id.
    UINT32 CameraWithFrame(UINT32 cameraId, TestCamera** ppCamera = nullptr, UINT32 sensorModeIndex = 23)
    {
        TestCamera& camera = AnnounceCamera(cameraId);
        // The camera id is added to the timestamp, so metadata from two cameras can be told apart.
        UINT32      seqId  = AddFrame(camera, kTimestamp + cameraId);
        SetSensorMode(camera, seqId, sensorModeIndex, 0x1, 2);
        if (ppCamera != nullptr)
        {
            *ppCamera = &camera;
        }
        return seqId;
    }

    /// An acquired handle as a client gets one: registered for the fetch only.
    CHITARGETBUFFERINFOHANDLE ClientHandle(UINT32 cameraId, UINT32 seqId)
    {
        ChiTBMHolder* pHolder = TBMHolder_Register(static_cast<INT>(cameraId));
        // An EXPECT, because gtest's ASSERT macros return without a value and cannot be used in a
        // function that returns one.
        EXPECT_NE(pHolder, nullptr);
        CHITARGETBUFFERINFOHANDLE handle = Acquire(pHolder, seqId);
        // The handle outlives this registration. With the count back down, the 1 that a test sees
        // after Ex1 can only be the frame's own registration.
        TBMHolder_Unregister(pHolder);
        return handle;
    }

    // Starts from an all-zero request, so unset fields are defined. Physical and logical camera
    // get the same id, and tests that need them to differ overwrite one afterwards. The mode index
    // of -1 stands for no preset; Do keeps a preset value, while Ex1 replaces it.
    static TBMHolderFrameRequest Request(CHITARGETBUFFERINFOHANDLE* pHandles, UINT32 cameraId, UINT32 frameNumber)
    {
        TBMHolderFrameRequest request = {};
        request.handles               = pHandles;
        request.cameraId              = cameraId;
        request.frameNumber           = frameNumber;
        request.phyCamId              = cameraId;
        request.sensorModeIndex       = -1;
        return request;
    }

    /// Drops the last reference on another thread, as post-processing does.
    static void DropOnAnotherThread(std::shared_ptr<vx::VxaIppFrame>& rFrame)
    {
        // The move empties the caller's pointer, so the thread holds the reference. The lambda
        // must be mutable to reset its capture, and the join makes sure that the frame's cleanup
        // has finished before the caller reads the counts.
        std::thread dropper([frame = std::move(rFrame)]() mutable { frame.reset(); });
        dropper.join();
    }
};

TEST_F(FrameExportTest, Ex1BuildsAFrameThatOwnsItsBufferAndRegistration)
{
    UINT32                    seqId  = CameraWithFrame(0);
    CHITARGETBUFFERINFOHANDLE handle = ClientHandle(0, seqId);
    ASSERT_NE(handle, nullptr);
    TBMHolderFrameRequest request = Request(&handle, 0, seqId);
    // Must come back as 23, the value CameraWithFrame recorded; the test of Do shows the opposite,
    // where a preset 5 stays.
    request.sensorModeIndex       = 5; // the export asks for the metadata's value itself
    VxaIppFrameList frames;

    ASSERT_EQ(TBMHolderGetVxCameraFrameEx1(&request, &frames), CDKResultSuccess);
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(Holder(0)->m_refCount, 1u) << "the frame carries a registration";
    EXPECT_EQ(request.sensorModeIndex, 23);
    EXPECT_EQ(request.colorFilterType, 1);
    FrameImpl* pFrame = AsFrame(frames[0]);
    ASSERT_NE(pFrame, nullptr);
    EXPECT_EQ(pFrame->getBufferCount(), 1u);
    EXPECT_NE(pFrame->getBuffer(0), nullptr);
    EXPECT_EQ(pFrame->getTimestamp(0), kTimestamp);
    EXPECT_EQ(pFrame->GetRequestID(), seqId);
    EXPECT_EQ(pFrame->GetPhysicalCameraID(0), 0u);
    UINT32 mode = 0, filter = 0;
    pFrame->GetSensorModeIndex(&mode);
    pFrame->GetColorFilterArrayType(&filter);
    EXPECT_EQ(mode, 23u);
    EXPECT_EQ(filter, 1u);
    EXPECT_EQ(OutstandingMappings(), 1u);
    EXPECT_EQ(HdrFeatureMode(*pFrame), nullptr) << "HDR feature mode is off";

    // The handle now belongs to the frame, so the test does not release it. The drop unmaps the
    // buffer, releases the handle and unregisters, taking each count from 1 to 0.
    DropOnAnotherThread(frames[0]);
    EXPECT_EQ(OutstandingMappings(), 0u);
    EXPECT_EQ(OutstandingHandles(), 0u);
    EXPECT_EQ(Holder(0)->m_refCount, 0u);
    EXPECT_TRUE(ExportLogged("[ WARN]", "release target appFrameNum 0, handle "));
}

TEST_F(FrameExportTest, Ex1WithAFailedRegistrationBuildsNothing)
{
    UINT32                    seqId   = CameraWithFrame(0);
    CHITARGETBUFFERINFOHANDLE handle  = ClientHandle(0, seqId);
    TBMHolderFrameRequest     request = Request(&handle, 0, seqId);
    // No camera 5 was announced, while cameraId stays valid. This shows that the registration goes
    // by phyCamId.
    request.phyCamId                  = 5;
    VxaIppFrameList frames;
    EXPECT_EQ(TBMHolderGetVxCameraFrameEx1(&request, &frames), -1);
    EXPECT_TRUE(ExportLogged("[ERROR]", "TBMHolderRegister error, phyCamId 5"));
    EXPECT_TRUE(frames.empty());
    EXPECT_EQ(OutstandingMappings(), 0u);
    EXPECT_EQ(OutstandingHandles(), 1u) << "the client's handle stays the client's";
    // After a failure the caller still has to release the handle; only a successful build hands it
    // over.
    EXPECT_EQ(TBMHolder_ReleaseTargetBuffer(Holder(0), handle), CDKResultSuccess);
}

TEST_F(FrameExportTest, Ex1FrameWithoutABufferStillGivesBackItsHandle)
{
    UINT32                    seqId   = CameraWithFrame(0);
    ChiTBMHolder*             pHolder = Holder(0);
    CHITARGETBUFFERINFOHANDLE handle  = nullptr;
    pHolder->GetMetadataTargetBuffers(seqId, 1, &handle, 1, nullptr, 0); // no stream buffer behind it
    TBMHolderFrameRequest request = Request(&handle, 0, seqId);
    VxaIppFrameList       frames;
    ASSERT_EQ(TBMHolderGetVxCameraFrameEx1(&request, &frames), CDKResultSuccess);
    ASSERT_EQ(frames.size(), 1u);
    // The missing buffer is no reason to refuse: the frame is built with one null entry, and the
    // problem shows only at the drop.
    EXPECT_EQ(AsFrame(frames[0])->getCameraBuffers(), std::vector<VxCamera::CameraBufferPtr>{nullptr});
    // Cleared so that the single message counted below comes from the drop and not from building
    // the frame.
    host::ClearLogs();
    frames.clear();
    EXPECT_EQ(host::LogsContaining("buffer is already released").size(), 1u);
    EXPECT_TRUE(ExportLogged("[ERROR]", "ReleaseVxCameraBuffer failed 3!"));
    // The failed buffer release must not cut the cleanup short: the handle and the registration
    // still have to go back.
    EXPECT_EQ(OutstandingHandles(), 0u);
    EXPECT_EQ(pHolder->m_refCount, 0u);
}

struct HdrCase
{
    std::string name;
    // Goes into the request's cameraId only; the registration keeps using camera 0.
    UINT32      cameraId;
    bool        hdrOn;
    bool        marked;
    bool        refused; ///< an ERROR names the camera id
};

void PrintTo(const HdrCase& value, std::ostream* pStream)
{
    *pStream << value.name;
}

class FrameHdrFeatureModeTest : public FrameExportTest, public ::testing::WithParamInterface<HdrCase>
{
};

TEST_P(FrameHdrFeatureModeTest, MarksTheFirstCopyOnlyForAKnownCameraWithHdrOn)
{
    const HdrCase& param   = GetParam();
    TestCamera*    pCamera = nullptr;
    UINT32         seqId   = CameraWithFrame(0, &pCamera);
    if (param.hdrOn)
    {
        // HDR is switched on for every id below the limit, so an unmarked frame cannot be put down
        // to a setting that was left off for one camera.
        for (UINT32 id = 0; id < ExtensionMaxCameras; id++)
        {
            host::SetCameraHdrFeatureMode(id, 1);
        }
    }
    CHITARGETBUFFERINFOHANDLE handle  = ClientHandle(0, seqId);
    TBMHolderFrameRequest     request = Request(&handle, param.cameraId, seqId);
    // Keeps the registration valid when cameraId is out of range. The bad id then affects the HDR
    // step alone: an error is logged, yet the export succeeds and returns an unmarked frame.
    request.phyCamId                  = 0;
    VxaIppFrameList frames;
    ASSERT_EQ(TBMHolderGetVxCameraFrameEx1(&request, &frames), CDKResultSuccess);
    ASSERT_EQ(frames.size(), 1u);

    const UINT32* pMode = HdrFeatureMode(*AsFrame(frames[0]));
    EXPECT_EQ(pMode != nullptr, param.marked);
    if (pMode != nullptr)
    {
        EXPECT_EQ(*pMode, 1u);
    }
    // Compares both ways: the error must appear for a refused id and must be absent for the
    // others, including camera 0 with HDR off.
    EXPECT_EQ(ExportLogged("[ERROR]", "Invalid cameraId " + std::to_string(param.cameraId)), param.refused);
    EXPECT_EQ(pCamera->Metadata()->MetadataOf(seqId)->GetTag(host::HdrFeatureModeSection, "HDRFeatureMode"), nullptr)
        << "only the frame's copy is marked";
    frames.clear();
    EXPECT_EQ(OutstandingHandles(), 0u);
}

// 16 and 17 sit on either side of the accepted range. The largest id must be logged unsigned, as
// 4294967295, because the expected text is made with std::to_string on a UINT32.
INSTANTIATE_TEST_SUITE_P(
    Cameras, FrameHdrFeatureModeTest,
    ::testing::Values(HdrCase{"camera 0 on", 0, true, true, false}, HdrCase{"camera 0 off", 0, false, false, false},
                      HdrCase{"camera 16 on", 16, true, true, false}, HdrCase{"camera 17 on", 17, true, false, true},
                      HdrCase{"camera 0xFFFFFFFF on", 0xFFFFFFFF, true, false, true}),
    [](const ::testing::TestParamInfo<HdrCase>& caseInfo) { return test::CaseName(caseInfo.param.name); });

/// Which of the request's pointers is left null.
struct NullArgumentCase
{
    std::string name;
    bool        nullRequest;
    bool        nullHandles;
    bool        nullFrames;
    bool        nullHolders; ///< Dual only
};

void PrintTo(const NullArgumentCase& value, std::ostream* pStream)
{
    *pStream << value.name;
}

class FrameExportNullTest : public FrameExportTest, public ::testing::WithParamInterface<NullArgumentCase>
{
};

TEST_P(FrameExportNullTest, MissingPointerIsRefusedWithNothingAcquired)
{
    const NullArgumentCase&   param   = GetParam();
    UINT32                    seqId   = CameraWithFrame(0);
    CHITARGETBUFFERINFOHANDLE handle  = ClientHandle(0, seqId);
    TBMHolderFrameRequest     request = Request(param.nullHandles ? nullptr : &handle, 0, seqId);
    // A marker: the exports may write the mode index on success, so an unchanged 4 shows that the
    // refusal came first.
    request.sensorModeIndex           = 4;
    VxaIppFrameList            frames;
    TBMHolderFrameRequest*     pRequest = param.nullRequest ? nullptr : &request;
    VxaIppFrameList*           pFrames  = param.nullFrames ? nullptr : &frames;
    // Dual works on registrations made by its caller, so the test makes one and, since the calls
    // are refused, has to undo it at the end.
    ChiTBMHolder*              pHolder  = TBMHolder_Register(0);
    std::vector<ChiTBMHolder*> holders{pHolder};

    EXPECT_EQ(TBMHolderGetVxCameraFrameDual(pRequest, param.nullHolders ? nullptr : &holders, pFrames),
              CDKResultEInvalidPointer);
    // Ex1 takes no holders. In that case its arguments would all be good, and it would build a
    // frame and take over the handle.
    if (!param.nullHolders)
    {
        EXPECT_EQ(TBMHolderGetVxCameraFrameEx1(pRequest, pFrames), CDKResultEInvalidPointer);
    }
    EXPECT_TRUE(ExportLogged("[ERROR]", "Invalid pointer "));
    EXPECT_TRUE(frames.empty());
    EXPECT_EQ(OutstandingMappings(), 0u);
    EXPECT_EQ(pHolder->m_refCount, 1u) << "only the test's own registration";
    EXPECT_EQ(request.sensorModeIndex, 4) << "refused before anything was done";
    TBMHolder_ReleaseTargetBuffer(pHolder, handle);
    TBMHolder_Unregister(pHolder);
}

// Each case leaves out exactly one pointer, so a check on one cannot hide a missing check on
// another.
INSTANTIATE_TEST_SUITE_P(Pointers, FrameExportNullTest,
                         ::testing::Values(NullArgumentCase{"request", true, false, false, false},
                                           NullArgumentCase{"handles", false, true, false, false},
                                           NullArgumentCase{"frames", false, false, true, false},
                                           NullArgumentCase{"holders", false, false, false, true}),
                         [](const ::testing::TestParamInfo<NullArgumentCase>& caseInfo)
                         { return test::CaseName(caseInfo.param.name); });

struct DualCase
{
    std::string name;
    UINT32      holders;  ///< cameras 0 .. holders-1
    bool        sameIds;  ///< the handles name frames of one sequence id
    bool        mismatch; ///< expected dual-match flag
};

void PrintTo(const DualCase& value, std::ostream* pStream)
{
    *pStream << value.name;
}

class FrameDualTest : public FrameExportTest, public ::testing::WithParamInterface<DualCase>
{
};

TEST_P(FrameDualTest, OneBufferPerHolderAndTheFlagComparesTheFirstTwo)
{
    const DualCase&                        param = GetParam();
    std::vector<ChiTBMHolder*>             holders;
    std::vector<CHITARGETBUFFERINFOHANDLE> handles;
    for (UINT32 cameraId = 0; cameraId < param.holders; cameraId++)
    {
        // Set by CameraWithFrame; the loop needs the camera itself to add a second frame below.
        TestCamera* pCamera = nullptr;
        UINT32      seqId   = CameraWithFrame(cameraId, &pCamera);
        if (!param.sameIds && cameraId == 1)
        {
            seqId = AddFrame(*pCamera, kTimestamp + 100); // a later frame of camera 1
        }
        // One registration per holder is handed to the frame. The test never unregisters on its
        // own, and the counts checked at the end reach zero only if the frame does it for each
        // holder.
        ChiTBMHolder* pHolder = TBMHolder_Register(static_cast<INT>(cameraId)); // the frame's registration
        holders.push_back(pHolder);
        handles.push_back(Acquire(pHolder, seqId));
    }
    TBMHolderFrameRequest request = Request(handles.data(), 0, 0);
    VxaIppFrameList       frames;

    ASSERT_EQ(TBMHolderGetVxCameraFrameDual(&request, &holders, &frames), CDKResultSuccess);
    ASSERT_EQ(frames.size(), 1u);
    FrameImpl* pFrame = AsFrame(frames[0]);
    // Starts as the opposite of the expected answer, so a getter that wrote nothing would fail.
    // With a mismatch expected, for example, it starts false and must become true.
    bool       flag   = !param.mismatch;
    pFrame->getDualMatchFlag(&flag);
    EXPECT_EQ(flag, param.mismatch);
    ASSERT_EQ(pFrame->getBufferCount(), param.holders);
    for (UINT32 i = 0; i < param.holders; i++)
    {
        EXPECT_NE(pFrame->getBuffer(static_cast<INT>(i)), nullptr);
        EXPECT_EQ(pFrame->GetPhysicalCameraID(static_cast<INT>(i)), i);
        EXPECT_EQ(pFrame->getTimestamp(static_cast<INT>(i)), kTimestamp + i) << "metadata in holder order";
    }
    EXPECT_EQ(OutstandingMappings(), param.holders);

    DropOnAnotherThread(frames[0]);
    EXPECT_EQ(OutstandingMappings(), 0u);
    EXPECT_EQ(OutstandingHandles(), 0u);
    for (ChiTBMHolder* pHolder : holders)
    {
        EXPECT_EQ(pHolder->m_refCount, 0u);
        // The holder's own list of mapped buffers must be empty too, not only the host's count.
        EXPECT_TRUE(pHolder->m_mappedBufferList.empty());
    }
    // Looks for misuse that a final count of zero need not reveal, such as the same buffer being
    // unmapped twice.
    EXPECT_TRUE(host::Ledger::Get().Violations().empty()) << "every buffer unmapped exactly once";
}

// With a single holder there is no second id to compare, and the flag then has to read false.
INSTANTIATE_TEST_SUITE_P(Holders, FrameDualTest,
                         ::testing::Values(DualCase{"same sequence ids", 2, true, false},
                                           DualCase{"different sequence ids", 2, false, true},
                                           DualCase{"single holder", 1, true, false},
                                           DualCase{"third holder is not compared", 3, true, false}),
                         [](const ::testing::TestParamInfo<DualCase>& caseInfo)
                         { return test::CaseName(caseInfo.param.name); });

TEST_F(FrameExportTest, DualWithNoHoldersBuildsAnEmptyFrame)
{
    // The address of this null handle still makes request.handles non-null, which the export
    // insists on even when there are no holders.
    CHITARGETBUFFERINFOHANDLE  handle  = nullptr;
    TBMHolderFrameRequest      request = Request(&handle, 0, 3);
    std::vector<ChiTBMHolder*> holders;
    VxaIppFrameList            frames;
    ASSERT_EQ(TBMHolderGetVxCameraFrameDual(&request, &holders, &frames), CDKResultSuccess);
    ASSERT_EQ(frames.size(), 1u);
    FrameImpl* pFrame = AsFrame(frames[0]);
    EXPECT_EQ(pFrame->getBufferCount(), 0u);
    INT unused = 0;
    EXPECT_EQ(pFrame->getMdBufferAddr(&unused, 0), nullptr) << "an empty metadata list";
    EXPECT_EQ(pFrame->GetRequestID(), 3u);
    // Starts true, so the false below must have been written by the getter.
    bool flag = true;
    pFrame->getDualMatchFlag(&flag);
    EXPECT_FALSE(flag);
}

TEST_F(FrameExportTest, DualWithANullHolderEntryUnmapsWhatItMapped)
{
    UINT32                                 seqId   = CameraWithFrame(0);
    ChiTBMHolder*                          pHolder = TBMHolder_Register(0);
    std::vector<CHITARGETBUFFERINFOHANDLE> handles{Acquire(pHolder, seqId), nullptr};
    // The valid holder comes first, so its buffer is already mapped when the null entry is met.
    // That is the state the export has to undo before it returns, whereas a null vector is refused
    // at the outset.
    std::vector<ChiTBMHolder*>             holders{pHolder, nullptr};
    TBMHolderFrameRequest                  request = Request(handles.data(), 0, seqId);
    VxaIppFrameList                        frames;

    EXPECT_EQ(TBMHolderGetVxCameraFrameDual(&request, &holders, &frames), CDKResultEInvalidPointer);
    EXPECT_TRUE(ExportLogged("[ERROR]", "Invalid pointer (nil) "));
    EXPECT_TRUE(frames.empty());
    EXPECT_EQ(OutstandingMappings(), 0u) << "no frame will ever give the first buffer back";
    EXPECT_TRUE(pHolder->m_mappedBufferList.empty());
    EXPECT_EQ(pHolder->m_refCount, 1u);
    // The failed call undoes only its own mapping. The handle and the registration were the
    // caller's and are given back here.
    TBMHolder_ReleaseTargetBuffer(pHolder, handles[0]);
    TBMHolder_Unregister(pHolder);
}

TEST_F(FrameExportTest, DoAcquiresTheFrameAndKeepsThePresetModeIndex)
{
    UINT32                seqId   = CameraWithFrame(0);
    ChiTBMHolder*         pHolder = TBMHolder_Register(0);
    // No handles are supplied: Do acquires the target buffer for the frame number itself and
    // points request.handles at the result.
    TBMHolderFrameRequest request = Request(nullptr, 0, seqId);
    request.sensorModeIndex       = 5;

    ASSERT_EQ(TBMHolderGetVxCameraFrameDo(pHolder, &request), CDKResultSuccess);
    ASSERT_NE(request.frame, nullptr);
    ASSERT_NE(request.handles, nullptr);
    EXPECT_NE(request.handles[0], nullptr);
    EXPECT_EQ(CHITargetBufferManager::GetSequenceId(request.handles[0]), seqId);
    EXPECT_EQ(request.sensorModeIndex, 5);
    // The preset protects the mode index only; the colour filter type is still filled in.
    EXPECT_EQ(request.colorFilterType, 1);
    EXPECT_EQ(host::LogsContaining("sensorModeIndex 5 colorFilterType 1").size(), 1u);
    FrameImpl* pFrame = AsFrame(request.frame);
    ASSERT_NE(pFrame, nullptr);
    // An impossible start value, so the 0 below is known to come from the frame. The preset 5
    // stays in the request and is not passed on to the frame.
    UINT32 mode = 99;
    pFrame->GetSensorModeIndex(&mode);
    EXPECT_EQ(mode, 0u) << "the frame gets no sensor-mode setting";
    EXPECT_EQ(pFrame->getTimestamp(0), kTimestamp);
    EXPECT_EQ(OutstandingHandles(), 1u);
    EXPECT_EQ(OutstandingMappings(), 1u);

    DropOnAnotherThread(request.frame);
    EXPECT_EQ(OutstandingHandles(), 0u);
    EXPECT_EQ(OutstandingMappings(), 0u);
    // On success the caller's registration passes to the frame, so the caller must not unregister
    // it as well.
    EXPECT_EQ(pHolder->m_refCount, 0u) << "the frame's callback unregistered the caller's registration";
    EXPECT_TRUE(ExportLogged("[ INFO]", "release appFrameNum 0, tBMHolderHandle "));
}

TEST_F(FrameExportTest, DoReplacesAnEarlierFrameOfTheRequest)
{
    UINT32        seqId   = CameraWithFrame(0);
    ChiTBMHolder* pHolder = TBMHolder_Register(0);
    // A second registration, because each successful Do hands one to its frame. The count goes
    // from 2 to 1 when the second frame replaces the first, and to 0 when that one is dropped.
    TBMHolder_Register(0);
    TBMHolderFrameRequest request = Request(nullptr, 0, seqId);
    ASSERT_EQ(TBMHolderGetVxCameraFrameDo(pHolder, &request), CDKResultSuccess);
    // A weak pointer watches the first frame without keeping it alive; a shared one would hold
    // back the cleanup being tested.
    std::weak_ptr<vx::VxaIppFrame> first = request.frame;
    ASSERT_EQ(TBMHolderGetVxCameraFrameDo(pHolder, &request), CDKResultSuccess);
    EXPECT_TRUE(first.expired());
    EXPECT_EQ(pHolder->m_refCount, 1u);
    EXPECT_EQ(OutstandingHandles(), 1u);
    EXPECT_EQ(CHITargetBufferManager::GetSequenceId(request.handles[0]), seqId) << "handles names the live frame's";
    request.frame.reset();
    EXPECT_EQ(pHolder->m_refCount, 0u);
}

struct DoRefusalCase
{
    std::string name;
    bool        nullHolder;
    bool        nullRequest;
    UINT32      frameNumber; ///< kSeq for the camera's frame
    bool        failFetch;
    INT32       result;
    std::string error;
};

void PrintTo(const DoRefusalCase& value, std::ostream* pStream)
{
    *pStream << value.name;
}

// Stands in for a sequence id that is not known yet: the case table is built before any camera
// exists, and the test body swaps in the real id.
const UINT32 kSeq = 0xABCD0000;

class FrameDoRefusalTest : public FrameExportTest, public ::testing::WithParamInterface<DoRefusalCase>
{
};

TEST_P(FrameDoRefusalTest, RefusesWithNothingAcquired)
{
    const DoRefusalCase& param   = GetParam();
    TestCamera*          pCamera = nullptr;
    UINT32               seqId   = CameraWithFrame(0, &pCamera);
    if (param.failFetch)
    {
        // The fetch fails with CDKResultEFailed, but the table expects 5 and a null-pointer
        // message. What Do reports is the missing target buffer, not the result of the fetch.
        pCamera->Image()->FailFetch(seqId, CDKResultEFailed, true);
    }
    ChiTBMHolder*             pHolder   = TBMHolder_Register(0);
    // Its address serves as a marker: request.handles must still point here afterwards, so a
    // refusal may not replace the caller's array.
    CHITARGETBUFFERINFOHANDLE untouched = nullptr;
    TBMHolderFrameRequest     request   = Request(&untouched, 0, param.frameNumber == kSeq ? seqId : param.frameNumber);

    EXPECT_EQ(TBMHolderGetVxCameraFrameDo(param.nullHolder ? nullptr : pHolder, param.nullRequest ? nullptr : &request),
              param.result);
    EXPECT_TRUE(ExportLogged("[ERROR]", param.error)) << param.error;
    EXPECT_EQ(request.frame, nullptr);
    EXPECT_EQ(request.handles, &untouched);
    EXPECT_EQ(OutstandingHandles(), 0u);
    EXPECT_EQ(OutstandingMappings(), 0u);
    // A refused call does not take over the registration, unlike a successful one, so the test
    // unregisters it itself.
    EXPECT_EQ(pHolder->m_refCount, 1u);
    TBMHolder_Unregister(pHolder);
}

// The frame number 0xFFFFFFFF is expected in the log as -1, printed signed, unlike the camera id
// in the HDR cases. The other rows expect "(nil)", the way glibc prints a null pointer with %p.
INSTANTIATE_TEST_SUITE_P(
    Refusals, FrameDoRefusalTest,
    ::testing::Values(DoRefusalCase{"null holder", true, false, kSeq, false, 5, "Invalid pointer (nil) "},
                      DoRefusalCase{"null request", false, true, kSeq, false, 5, " (nil)"},
                      DoRefusalCase{"invalid frame number", false, false, 0xFFFFFFFF, false, 1,
                                    "Invalid frameNumber -1"},
                      DoRefusalCase{"no target buffer", false, false, kSeq, true, 5, "Invalid pointer (nil)"}),
    [](const ::testing::TestParamInfo<DoRefusalCase>& caseInfo) { return test::CaseName(caseInfo.param.name); });

TEST_F(FrameExportTest, ClientReleaseBeforeTheDropUnmapsOnce)
{
    UINT32                seqId   = CameraWithFrame(0);
    ChiTBMHolder*         pHolder = TBMHolder_Register(0);
    TBMHolderFrameRequest request = Request(nullptr, 0, seqId);
    ASSERT_EQ(TBMHolderGetVxCameraFrameDo(pHolder, &request), CDKResultSuccess);
    ASSERT_EQ(OutstandingMappings(), 1u);

    // A borrowed pointer: request.frame still owns the frame, and the release works on its buffers
    // without destroying it.
    VxCamera::Frame* pFrame = AsFrame(request.frame);
    EXPECT_EQ(TBMHolderReleaseVxCameraFrame(pHolder, &pFrame), CDKResultSuccess);
    EXPECT_EQ(OutstandingMappings(), 0u);
    // Cleared so that the search for PutCPUAddress covers the drop alone and not the unmapping
    // just done.
    host::ClearLogs();

    request.frame.reset();
    EXPECT_TRUE(host::LogsContaining("PutCPUAddress").empty()) << "nothing left to unmap";
    EXPECT_TRUE(host::Ledger::Get().Violations().empty());
    // The early release gave back only the mapping. The handle and the registration stay with the
    // frame until it is dropped.
    EXPECT_EQ(OutstandingHandles(), 0u);
    EXPECT_EQ(pHolder->m_refCount, 0u);
}

TEST_F(FrameExportTest, ReleaseFrameRefusesMissingPointers)
{
    AnnounceCamera(0);
    auto             frame  = MakeFrame();
    VxCamera::Frame* pFrame = frame.get();
    VxCamera::Frame* pNull  = nullptr;
    EXPECT_EQ(TBMHolderReleaseVxCameraFrame(nullptr, &pFrame), CDKResultEInvalidPointer);
    EXPECT_EQ(TBMHolderReleaseVxCameraFrame(Holder(0), nullptr), CDKResultEInvalidPointer);
    EXPECT_EQ(TBMHolderReleaseVxCameraFrame(Holder(0), &pNull), CDKResultEInvalidPointer);
    // One line for each refusal: no holder, no pointer to a frame pointer, and a null frame. The
    // last call adds none, since a frame without buffers is simply a success.
    EXPECT_EQ(host::LogsContaining("Invalid pointer ").size(), 3u);
    EXPECT_EQ(TBMHolderReleaseVxCameraFrame(Holder(0), &pFrame), CDKResultSuccess) << "no buffers";
}

TEST_F(FrameExportTest, ReleaseFrameAnswersTheLastBuffersResult)
{
    UINT32                    seqId   = CameraWithFrame(0);
    ChiTBMHolder*             pHolder = Holder(0);
    CHITARGETBUFFERINFOHANDLE handle  = Acquire(pHolder, seqId);
    // Maps the buffer without building a frame through an export, so the release under test is the
    // only thing that unmaps it.
    VxCamera::CameraBufferPtr pBuffer = pHolder->GetVxCameraBuffer(handle);
    ASSERT_NE(pBuffer, nullptr);

    // The same kind of failure is tried in both positions. With the null entry last the answer is
    // its error, although the first buffer was unmapped; with it first the answer is success. The
    // result therefore speaks for the last buffer only, and earlier failures show in the log.
    auto             emptyLast = MakeFrame({pBuffer, nullptr});
    VxCamera::Frame* pFrame    = emptyLast.get();
    EXPECT_EQ(TBMHolderReleaseVxCameraFrame(pHolder, &pFrame), CDKResultEInvalidState);
    EXPECT_TRUE(ExportLogged("[ERROR]", "ReleaseVxCameraBuffer failed 3!"));
    EXPECT_EQ(OutstandingMappings(), 0u) << "the failing entry does not stop the others";

    auto emptyFirst = MakeFrame({nullptr, Buffer(2, 2)});
    pFrame          = emptyFirst.get();
    EXPECT_EQ(TBMHolderReleaseVxCameraFrame(pHolder, &pFrame), CDKResultSuccess);
    // Releasing a frame's buffers does not release the handle, so it is given back separately.
    TBMHolder_ReleaseTargetBuffer(pHolder, handle);
}

} // namespace
