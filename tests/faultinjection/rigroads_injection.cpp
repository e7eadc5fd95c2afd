// Fault injection on the roads a post-processing client takes on a rig-built camera without the
// simulator's steps: frames for post-processing in all three forms, and a range hold for a second select.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "chi/chitargetbuffermanager.h"
#include "faultharness.h"
#include "hostplatform/control/hostbuffers.h"
#include "hostplatform/control/ledger.h"
#include "run/camerarig.h"
#include "scenario/scenarioparse.h"
#include "tbmholder/tbmholderframeintf.h"
#include "tbmholder/tbmholderintf.h"
#include "tbmholder/tbmholderrecords.h"

namespace faultinjection
{
namespace
{

/// The image TBM of the rig being run, for the checks that compare a frame's buffers with the frames' memory.
host::HostTbm* g_pImage = nullptr;

/// A client's part on a registered holder of a built rig; answers "" or what was inconsistent.
typedef std::function<std::string(ChiTBMHolder* pHolder, const std::vector<UINT32>& consumer)> HolderRoad;

/// Builds the default camera (no scoring: these roads never score), registers, runs `road`, unregisters and
/// tears the camera down; counted from the registration to the tear-down.
std::string RunOnRig(RoadProbe& probe, const HolderRoad& road)
{
    zslsim::Scenario scenario = zslsim::DefaultScenario();
    scenario.scoring          = "none";
    // HDR feature mode on: Ex1 and Dual write their tag into the frame's metadata copy.
    scenario.hdrFeatureModeCameras = {scenario.cameraId};
    zslsim::CameraRig rig;
    std::string       error;
    if (!rig.Build(scenario, error))
    {
        return "rig: " + error;
    }
    std::vector<UINT32> consumer = rig.Image()->GetAllSequenceId(SearchOptionConsumer, 0);
    g_pImage                     = rig.Image();
    std::string problem;
    probe.Begin();
    ChiTBMHolder* pHolder = TBMHolder_Register(static_cast<INT>(rig.CameraId()));
    if (pHolder != nullptr)
    {
        problem = road(pHolder, consumer);
        TBMHolder_Unregister(pHolder);
    }
    else if (probe.FailAt() == 0)
    {
        problem = "no holder for the camera";
    }
    rig.TearDown();
    probe.End();
    g_pImage = nullptr;
    host::ResetPlatform();
    return problem;
}

/// True when an acquired handle of `seq` on the camera's image TBM is out.
bool ImageHeld(UINT32 seq)
{
    for (const host::OutstandingHandle& handle : host::Ledger::Get().OutstandingHandles())
    {
        if (handle.sequenceId == seq && handle.mode == TargetBufferAcquire &&
            handle.tbmName.find("-image") != std::string::npos)
        {
            return true;
        }
    }
    return false;
}

/// A frame handed out must be a camera frame with one buffer slot per frame of `seqs`, each buffer it has
/// showing that frame's memory (an empty slot is the documented answer of a buffer that could not be had), and
/// the image buffers of `seqs` held while it lives. Read uncounted: the checks are the test's calls.
std::string CheckFrame(const std::shared_ptr<vx::VxaIppFrame>& frame, const std::vector<UINT32>& seqs)
{
    size_t               buffers = seqs.size();
    host::UncountedScope uncounted;
    VxCamera::Frame*     pFrame = dynamic_cast<VxCamera::Frame*>(frame.get());
    if (pFrame == nullptr)
    {
        return "success without a camera frame";
    }
    std::vector<VxCamera::CameraBufferPtr> cameraBuffers = pFrame->getCameraBuffers();
    if (cameraBuffers.size() != buffers)
    {
        return "a frame with " + std::to_string(cameraBuffers.size()) + " buffer slots, not " + std::to_string(buffers);
    }
    for (size_t index = 0; index < buffers; ++index)
    {
        ChiStreamBuffer* pStreamBuffer = g_pImage->StreamBufferOf(seqs[index]);
        const VOID*      pMemory = pStreamBuffer == nullptr ? nullptr : host::BufferData(pStreamBuffer->bufferInfo);
        if (cameraBuffers[index] != nullptr && cameraBuffers[index]->getCpuAddress() != pMemory)
        {
            return "the camera buffer of frame " + std::to_string(seqs[index]) + " does not show that frame's memory";
        }
    }
    for (UINT32 seq : seqs)
    {
        if (!ImageHeld(seq))
        {
            return "the frame's buffer of frame " + std::to_string(seq) + " is not held";
        }
    }
    return "";
}

/// Post-processing attaches a named copy of its data to the frame: afterwards the frame has that copy, or
/// (when the buffer could not be had) no buffer of that name.
std::string AttachCustomBuffer(VxCamera::Frame& frame)
{
    const char kName[]  = "injection";
    UINT8      data[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    frame.attachCustomBuffer(data, static_cast<INT>(sizeof(data)), kName);
    host::UncountedScope uncounted;
    VOID*                pData = nullptr;
    INT                  size  = 0;
    frame.GetCustomBufferByName(kName, &pData, size);
    if (pData == nullptr)
    {
        return "";
    }
    if (size != static_cast<INT>(sizeof(data)) || std::memcmp(pData, data, sizeof(data)) != 0)
    {
        return "the frame's custom buffer is not the attached data";
    }
    return "";
}

/// The client fetches `seq` for a frame export; null when the fetch failed (its documented answer).
CHITARGETBUFFERINFOHANDLE Acquire(ChiTBMHolder* pHolder, UINT32 seq)
{
    CHITARGETBUFFERINFOHANDLE handle  = nullptr;
    TBMHolderBufferRequest    request = {seq, 1, &handle, 1};
    if (TBMHolder_GetTargetBuffers(pHolder, &request) != CDKResultSuccess && handle != nullptr)
    {
        TBMHolder_ReleaseTargetBuffer(pHolder, handle);
        handle = nullptr;
    }
    return handle;
}

TBMHolderFrameRequest FrameRequest(UINT32 seq, CHITARGETBUFFERINFOHANDLE* pHandles)
{
    TBMHolderFrameRequest request;
    request.handles         = pHandles;
    request.cameraId        = 0;
    request.frameNumber     = seq;
    request.phyCamId        = 0;
    request.reserved        = 0;
    request.colorFilterType = 0;
    request.sensorModeIndex = -1;
    return request;
}

/// Ex1: the client's handle, the export registers the holder itself; the frame gives both back.
std::string Ex1Road(ChiTBMHolder* pHolder, UINT32 seq)
{
    CHITARGETBUFFERINFOHANDLE handle = Acquire(pHolder, seq);
    if (handle == nullptr)
    {
        return "";
    }
    TBMHolderFrameRequest request = FrameRequest(seq, &handle);
    VxaIppFrameList       frames;
    INT32                 result = TBMHolderGetVxCameraFrameEx1(&request, &frames);
    if (result != 0)
    {
        TBMHolder_ReleaseTargetBuffer(pHolder, handle);
        return (result == -1 && frames.empty()) ? "" : "Ex1 answered " + std::to_string(result);
    }
    std::string problem = frames.size() == 1 ? CheckFrame(frames[0], {seq}) : "Ex1 appended no single frame";
    frames.clear();
    return problem.empty() ? "" : "Ex1: " + problem;
}

/// Dual over two registrations of the camera's holder with two frames: the mismatch flag must say so.
std::string DualRoad(ChiTBMHolder* pHolder, UINT32 seqA, UINT32 seqB)
{
    std::vector<ChiTBMHolder*> holders;
    for (int index = 0; index < 2; ++index)
    {
        ChiTBMHolder* pFrameHolder = TBMHolder_Register(0);
        if (pFrameHolder != nullptr)
        {
            holders.push_back(pFrameHolder);
        }
    }
    CHITARGETBUFFERINFOHANDLE handles[2] = {Acquire(pHolder, seqA), Acquire(pHolder, seqB)};
    std::string               problem;
    if (holders.size() == 2 && handles[0] != nullptr && handles[1] != nullptr)
    {
        TBMHolderFrameRequest request = FrameRequest(seqA, handles);
        VxaIppFrameList       frames;
        INT32                 result = TBMHolderGetVxCameraFrameDual(&request, &holders, &frames);
        if (result == 0)
        {
            problem       = frames.size() == 1 ? CheckFrame(frames[0], {seqA, seqB}) : "Dual appended no single frame";
            bool mismatch = false;
            if (problem.empty())
            {
                host::UncountedScope uncounted;
                dynamic_cast<VxCamera::Frame*>(frames[0].get())->getDualMatchFlag(&mismatch);
                problem = mismatch ? "" : "two frames of different ids, yet no mismatch";
            }
            frames.clear(); // the frame gives the handles and registrations back
            return problem.empty() ? "" : "Dual: " + problem;
        }
        problem = result == 5 ? "" : "Dual answered " + std::to_string(result);
    }
    // No frame: the handles and registrations are still the client's.
    for (CHITARGETBUFFERINFOHANDLE handle : handles)
    {
        if (handle != nullptr)
        {
            TBMHolder_ReleaseTargetBuffer(pHolder, handle);
        }
    }
    for (ChiTBMHolder* pFrameHolder : holders)
    {
        TBMHolder_Unregister(pFrameHolder);
    }
    return problem;
}

/// Do: the export acquires the frame on a registration the client made for the frame.
std::string DoRoad(UINT32 seq)
{
    ChiTBMHolder* pFrameHolder = TBMHolder_Register(0);
    if (pFrameHolder == nullptr)
    {
        return "";
    }
    CHITARGETBUFFERINFOHANDLE slot[1] = {nullptr};
    TBMHolderFrameRequest     request = FrameRequest(seq, slot);
    INT32                     result  = TBMHolderGetVxCameraFrameDo(pFrameHolder, &request);
    if (result != 0)
    {
        TBMHolder_Unregister(pFrameHolder);
        return (result == 5 && request.frame == nullptr) ? "" : "Do answered " + std::to_string(result);
    }
    std::string problem = CheckFrame(request.frame, {seq});
    if (problem.empty() && (request.handles == nullptr || request.handles[0] == nullptr ||
                            CHITargetBufferManager::GetSequenceId(request.handles[0]) != seq))
    {
        problem = "the request does not name the frame's handle";
    }
    if (problem.empty())
    {
        problem = AttachCustomBuffer(*dynamic_cast<VxCamera::Frame*>(request.frame.get()));
    }
    request.frame.reset();
    return problem.empty() ? "" : "Do: " + problem;
}

std::string FramesRoad(ChiTBMHolder* pHolder, const std::vector<UINT32>& consumer)
{
    if (consumer.size() < 2)
    {
        return "too few frames";
    }
    UINT32      newest  = consumer.back();
    UINT32      older   = consumer[consumer.size() - 2];
    std::string problem = Ex1Road(pHolder, newest);
    std::string dual    = DualRoad(pHolder, newest, older);
    std::string doRoad  = DoRoad(older);
    return !problem.empty() ? problem : (!dual.empty() ? dual : doRoad);
}

/// A range hold: the range is usable only when every frame of it is held.
std::string SecondSelectRoad(ChiTBMHolder* pHolder, const std::vector<UINT32>& consumer)
{
    if (consumer.size() < 4)
    {
        return "too few frames";
    }
    INT32 first    = static_cast<INT32>(consumer[consumer.size() - 4]);
    INT32 last     = static_cast<INT32>(consumer.back());
    UINT8 required = static_cast<UINT8>(last - first + 1);
    pHolder->HoldSelectSeqIdBuffer(0, first, last);
    std::string problem;
    INT         exists = pHolder->CheckHoldSeqIdExists(first, last, 0);
    INT         usable = exists == 1 ? pHolder->IsHoldBuffersForSecondSelect(required) : 0;
    if (exists != 1)
    {
        problem = "the held range's frames are reported gone";
    }
    for (INT32 seq = first; problem.empty() && usable == 1 && seq <= last; ++seq)
    {
        if (!ImageHeld(static_cast<UINT32>(seq)))
        {
            problem = "the range is reported usable but frame " + std::to_string(seq) + " is not held";
        }
    }
    if (problem.empty() && usable == 0 && !pHolder->m_zslHoldSelectBufferHandle.empty())
    {
        problem = "an unusable range hold stays listed";
    }
    pHolder->ReleaseSelectSeqIdBuffer();
    return problem;
}

TEST(FaultInjection, FramesForPostProcessing)
{
    ExpectAllHeld(RunEveryFailure("frames for post-processing (Ex1, Dual, Do)",
                                  [](RoadProbe& probe) { return RunOnRig(probe, FramesRoad); }));
}

TEST(FaultInjection, SecondSelectRangeHold)
{
    ExpectAllHeld(RunEveryFailure("second-select range hold",
                                  [](RoadProbe& probe) { return RunOnRig(probe, SecondSelectRoad); }));
}

} // namespace
} // namespace faultinjection
