// The client road of a run, step by step: selection and its frame objects, lookups, AF status, offsets, jitter.
#include "run/road.h"

#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <utility>

#include "hostplatform/control/hostduv.h"
#include "hostplatform/control/hosttrace.h"
#include "run/devicefiles.h"
#include "run/devicesetup.h"
#include "support/capturerecord.h"
#include "support/expectations.h"
#include "support/tracereasons.h"
#include "tbmholder/afstatusintf.h"
#include "tbmholder/jitterdata.h"
#include "tbmholder/tbmholderframeintf.h"
#include "tbmholder/tbmholderintf.h"
#include "tbmholder/tbmholderrecords.h"

namespace zslsim
{
namespace
{

/// What the lookups preset their sequence-id slots to: no frame has it.
const UINT32 kNoSequenceId = 0xFFFFFFFF;

// Joins without spaces: {4, 7, 9} gives "4,7,9". An empty list gives "none", so a summary never
// ends in a blank.
std::string JoinIds(const std::vector<uint32_t>& ids)
{
    if (ids.empty())
    {
        return "none";
    }
    std::ostringstream text;
    for (size_t index = 0; index < ids.size(); index++)
    {
        text << (index == 0 ? "" : ",") << ids[index];
    }
    return text.str();
}

/// Now on the monotonic clock the trace stamps its events with.
uint64_t MonotonicNs()
{
    timespec now = {};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<uint64_t>(now.tv_sec) * 1000000000u + static_cast<uint64_t>(now.tv_nsec);
}

// The kernel's thread id, the same kind FrameDropper reports, so that both can be listed side by
// side in m_threads and matched with the trace.
uint64_t CurrentThreadId()
{
    return static_cast<uint64_t>(syscall(SYS_gettid));
}

/// The DUV publications since `firstCount` publications had been made, oldest first.
std::vector<DuvEntry> DuvSince(uint64_t firstCount)
{
    std::vector<host::DuvPublication> kept  = host::DuvPublications();
    // The publication count can run ahead of the list that is kept, hence the minimum. With a
    // count of 12 now, 9 before and 8 entries kept, 3 are fresh and the loop starts at index 5.
    // With only 2 kept, both are returned and the third is lost. `firstCount` must have been read
    // earlier in the same run of the counter, as the subtraction is unsigned.
    uint64_t                          fresh = std::min<uint64_t>(host::DuvPublicationCount() - firstCount, kept.size());
    std::vector<DuvEntry>             entries;
    for (size_t index = kept.size() - static_cast<size_t>(fresh); index < kept.size(); index++)
    {
        entries.push_back(DuvEntry{kept[index].key, kept[index].size});
    }
    return entries;
}

/// A request list for `frames` frames of two enabled entries each: the image and the sub image.
std::unique_ptr<unsigned char[]> HdrPairRequest(uint32_t frames)
{
    // The groups follow the header in one block, so its size depends on the frame count. The lower
    // bound keeps the block at least as large as the declared structure, also for 0 frames, where
    // the header is still written below.
    size_t bytes = std::max(TargetBufferRequestInfoSize(frames), sizeof(TargetBufferRequestInfo));
    std::unique_ptr<unsigned char[]> block(new unsigned char[bytes]);
    // Clears the header and the group fields that are not assigned below.
    std::memset(block.get(), 0, bytes);
    TargetBufferRequestInfo* pInfo = reinterpret_cast<TargetBufferRequestInfo*>(block.get());
    pInfo->groupCount              = frames;
    for (uint32_t frame = 0; frame < frames; frame++)
    {
        TargetBufferRequestGroup& group = pInfo->groups[frame];
        group.entryCount                = static_cast<INT32>(TargetBufferRequestEntriesPerGroup);
        // The order matters to the caller's slots: image first, sub image second, for each frame.
        group.entries[0]                = TargetBufferRequestEntry{1, 0, TargetBufferRequestKindImage};
        group.entries[1]                = TargetBufferRequestEntry{1, 0, TargetBufferRequestKindSubImage};
    }
    return block;
}

// A step without a result is treated like a failed one, through the default of 1; only an explicit
// 0 leads to the list of frames.
std::string SelectSummary(const StepResult& out)
{
    if (out.result.value_or(1) != 0)
    {
        return "nothing selected (result " + std::to_string(out.result.value_or(1)) + ")";
    }
    std::ostringstream text;
    text << out.zslFinalList.size() << " selected: " << JoinIds(out.zslFinalList) << "; " << out.framesBuilt
         << " frame object" << (out.framesBuilt == 1 ? "" : "s") << " built and dropped";
    return text.str();
}

} // namespace

// Takes the constructing thread as the client thread, and the trace readers pick out events by
// that id. Run must therefore be called on the same thread, or the selection and lookup events
// will not be recognised as the client's.
ClientRoad::ClientRoad(const Scenario& scenario, CameraRig& rig, ChiTBMHolder* pHolder, LogCollector& log,
                       std::function<void(const StepResult&)> onSelected)
    : m_scenario(scenario), m_rig(rig), m_pHolder(pHolder), m_log(log), m_onSelected(std::move(onSelected)),
      m_clientThread(CurrentThreadId())
{
    // The dropper's id can be read here because its constructor returns only after the id is
    // known.
    m_threads.push_back(TraceThread{m_clientThread, "client"});
    m_threads.push_back(TraceThread{m_dropper.ThreadId(), "frame dropper"});
}

// Wraps each step in the same frame: clear the trace, list the dump files, do the step between two
// clock readings, then collect what it left behind and compare it with the expectation. The step
// methods fill only their own fields of the result, so the ones that do not apply keep their
// defaults.
StepResult ClientRoad::Run(const Step& step, size_t index)
{
    StepResult out;
    out.kind  = step.kind;
    out.index = index;
    m_log.Drain();
    // Cleared for each step, so that the events read afterwards belong to this step alone.
    host::ClearTrace();
    // Taken before the begin time, and the second listing after the end time, so that walking the
    // directory does not count as part of the step. The dumps are the difference between the two
    // listings.
    const std::map<std::string, FileStamp> filesBefore = ListDeviceFiles(m_rig.DeviceTree(), CameraDataDevicePath);
    out.beginNs                                        = MonotonicNs();
    switch (step.kind)
    {
    case StepKind::Select:
        Select(step, out);
        break;
    case StepKind::Find:
        Find(step, out);
        break;
    case StepKind::FindHandle:
        FindHandle(step, out);
        break;
    case StepKind::AfStatus:
        AfStatus(out);
        break;
    case StepKind::ZslOffsets:
        ZslOffsets(step, out);
        break;
    case StepKind::Jitter:
        Jitter(step, out);
        break;
    case StepKind::Advance:
        Advance(step, out);
        break;
    }
    out.endNs = MonotonicNs();
    out.dumps = FilesWritten(filesBefore, ListDeviceFiles(m_rig.DeviceTree(), CameraDataDevicePath));
    // Must come before the comparison, since it fills fields such as the reasons, the matched
    // count and the waits.
    ReadTrace(out);
    out.mismatches = CompareWithExpect(out, step.expect);
    return out;
}

void ClientRoad::ReadTrace(StepResult& out)
{
    // Read once, after the step: what a selection or lookup reports is told apart from the frames'
    // build and release by thread and by kind, so those events do not disturb it.
    const std::vector<host::TraceEvent> events = host::TraceEvents();
    if (out.kind == StepKind::Select)
    {
        ReadSelection(events, out);
    }
    else if (out.kind == StepKind::Find)
    {
        ReadLookup(events, out);
    }
    // Appended after the selection was read, because ReadSelection overwrites the outcome. The
    // note warns that reasons or counts derived from the trace may be short.
    size_t dropped = host::DroppedTraceEvents();
    if (dropped != 0)
    {
        out.outcome += (out.outcome.empty() ? "" : "; ") + std::string("trace incomplete: ") + std::to_string(dropped) +
                       " events not kept";
    }
    // The records are stamped with the step's index and added to those of earlier steps, so
    // m_trace grows over the whole run although the host's trace is cleared each time.
    std::vector<TraceRecord> records = ToTraceRecords(events, out.index);
    m_trace.insert(m_trace.end(), records.begin(), records.end());
}

void ClientRoad::ReadLookup(const std::vector<host::TraceEvent>& events, StepResult& out)
{
    LookupTrace lookup = ReadLookupTrace(events, m_clientThread);
    out.matched        = lookup.matched;
    out.waits          = std::move(lookup.waits);
    out.fillPhase      = std::move(lookup.fillPhase);
}

// A step's own capture replaces the scenario's as a whole; the two are not merged field by field.
const Capture& ClientRoad::CaptureOf(const Step& step) const
{
    return step.capture.has_value() ? *step.capture : m_scenario.capture;
}

void ClientRoad::Select(const Step& step, StepResult& out)
{
    const Capture&        capture     = CaptureOf(step);
    ChiVEVCaptureDataInfo captureInfo = CaptureDataInfoOf(capture);
    ZSLSelectRequest      request     = SelectRequestOf(capture, captureInfo);
    // Read before the selection, so that DuvSince returns only what this call published.
    uint64_t              duvCount    = host::DuvPublicationCount();

    // The exported member rather than TBMHolder_SelectBuffer, which drops the 0/1 answer.
    out.result                  = m_pHolder->SelectZSLFrames(&request);
    // Copied now, while the answer is fresh: the holder is released further down, and the result
    // must not depend on what its list holds after that.
    out.zslFinalList            = m_pHolder->m_zslFinalList;
    out.selectedFrameNumber     = request.selectedFrameNumber;
    out.selectedSensorTimestamp = request.selectedSensorTimestamp;
    out.duv                     = DuvSince(duvCount);
    // The callback runs before any frame is built or any hold released. It therefore sees the
    // selection, the frame number and the DUV entries, but not yet framesBuilt, the summary or
    // anything read from the trace.
    if (m_onSelected)
    {
        m_onSelected(out);
    }
    if (out.result == 0)
    {
        UseSelection(out);
    }
    else
    {
        // Holds of earlier selections may still be listed.
        m_pHolder->ReleaseFrameAndMetadata();
    }
    out.summary = SelectSummary(out);
}

// Only the client thread's events count here, so builds and releases seen on the dropper's thread
// do not mix with the selection's reasons.
void ClientRoad::ReadSelection(const std::vector<host::TraceEvent>& events, StepResult& out)
{
    SelectionTrace trace = ReadSelectionTrace(events, m_clientThread);
    out.reasons          = std::move(trace.reasons);
    out.zslRequests      = trace.zslRequests;
    out.nonZslRequests   = trace.nonZslRequests;
    out.outcome          = std::move(trace.outcome);
    // A selection whose trace shows no shutter time reports 0.
    out.lastShutterNs    = trace.lastShutterNs.value_or(0);
    // Without a known window both bounds keep their defaults, so a reader does not take them for a
    // measured range.
    if (trace.windowKnown)
    {
        out.windowFromNs = trace.windowFromNs;
        out.windowToNs   = trace.windowToNs;
    }
}

// Does what a client does with a successful selection: build a frame object for each id, let them
// all go, give back the selection's holds and then report how far it got. An id that cannot be
// built is left out of framesBuilt and does not stop the others.
void ClientRoad::UseSelection(StepResult& out)
{
    for (uint32_t sequenceId : out.zslFinalList)
    {
        if (BuildAndDropFrame(sequenceId))
        {
            out.framesBuilt++;
        }
    }
    // The release callbacks run on the dropper's thread. Waiting here makes sure they are finished
    // before the holds are released, and keeps their events inside this step's trace.
    m_dropper.WaitUntilDropped();
    m_pHolder->ReleaseFrameAndMetadata();
    if (!out.zslFinalList.empty())
    {
        // The highest id is searched for, not taken from the end, so the list need not be sorted:
        // {12, 10, 11} gives 12. An empty list has no maximum, hence the check above.
        m_pHolder->SetLastZSLFrameinTBM(*std::max_element(out.zslFinalList.begin(), out.zslFinalList.end()));
    }
}

// Returns true when the frame was built and queued, not when it has been released; UseSelection
// waits for that. Each registration made here is given back exactly once: by the release callback
// when a frame exists, by this method when none does.
bool ClientRoad::BuildAndDropFrame(uint32_t sequenceId)
{
    // The frame's release callback unregisters its holder once: the frame gets a registration of its own.
    ChiTBMHolder* pFrameHolder = TBMHolder_Register(static_cast<INT>(m_scenario.cameraId));
    if (pFrameHolder == nullptr)
    {
        return false;
    }
    // One slot is enough, since the request asks for a single frame. It lives on the stack and
    // must stay valid until the call below returns.
    CHITARGETBUFFERINFOHANDLE handleSlot[1] = {nullptr};
    TBMHolderFrameRequest     request;
    request.handles         = handleSlot;
    request.cameraId        = m_scenario.cameraId;
    request.frameNumber     = sequenceId;
    request.phyCamId        = m_scenario.cameraId;
    request.reserved        = 0;
    request.colorFilterType = 0;
    request.sensorModeIndex = -1;
    INT32 result            = TBMHolderGetVxCameraFrameDo(pFrameHolder, &request);
    if (result != 0 || request.frame == nullptr)
    {
        // No frame, so no callback: the registration is the client's to give back.
        TBMHolder_Unregister(pFrameHolder);
        return false;
    }
    // Post-processing is done with it: the last reference goes on the dropper's thread, the release
    // callback runs there.
    m_dropper.Drop(std::move(request.frame));
    // The frame was moved into the queue, not copied. A copy left in `request` would live until
    // this return and could make the release run on the client's thread.
    return true;
}

// Both arrays run in parallel and must have the same length. Every handle that is set is released,
// whatever result the lookup gave, so the step ends without holding a buffer; only the ids are
// kept, in slot order.
void ClientRoad::CollectFound(const std::vector<CHITARGETBUFFERINFOHANDLE>& handles, const std::vector<UINT32>& ids,
                              StepResult& out)
{
    for (size_t index = 0; index < handles.size(); index++)
    {
        if (handles[index] == nullptr)
        {
            continue;
        }
        // A lookup that fails after acquiring leaves handles whose ids it never wrote.
        if (ids[index] != kNoSequenceId)
        {
            out.sequenceIds.push_back(ids[index]);
        }
        TBMHolder_ReleaseTargetBuffer(m_pHolder, handles[index]);
    }
}

void ClientRoad::Find(const Step& step, StepResult& out)
{
    // One slot per frame, two with the image and sub image pair; never none, so the arrays exist.
    size_t slots = std::max<size_t>(1, static_cast<size_t>(step.numBuffers) * (step.hdrPairs ? 2 : 1));
    // Three frames with pairs give 6 slots, three without give 3, and a request for 0 frames still
    // gets 1. Null handles and preset ids let CollectFound tell the slots the lookup filled from
    // the untouched ones.
    std::vector<CHITARGETBUFFERINFOHANDLE> handles(slots, nullptr);
    std::vector<UINT32>                    ids(slots, kNoSequenceId);
    // Declared outside the branch because the request points into it until the lookup returns.
    // Without pairs it stays empty, and the request then carries a null pRequestInfo.
    std::unique_ptr<unsigned char[]>       requestInfo;
    if (step.hdrPairs)
    {
        requestInfo = HdrPairRequest(step.numBuffers);
    }
    TBMHolderFindRequest request;
    // Fields that are not set below, such as the buffer handle, are passed as zero.
    std::memset(&request, 0, sizeof(request));
    // This request goes by timestamp and count; FindHandle uses option 0 and goes by buffer handle
    // instead.
    request.option          = 1;
    request.numBuffers      = step.numBuffers;
    request.targetTimestamp = step.timestampNs;
    request.phTBMHandles    = handles.data();
    request.pSequenceIds    = ids.data();
    request.timeout         = step.timeoutMs;
    request.pRequestInfo    = reinterpret_cast<TargetBufferRequestInfo*>(requestInfo.get());
    out.targetTimestampNs   = step.timestampNs;
    out.result              = TBMHolder_FindAndGetTargetBuffers(m_pHolder, &request);
    // Called for a failed lookup too, since handles may have been acquired before it failed.
    CollectFound(handles, ids, out);

    std::ostringstream text;
    text << "result " << *out.result << ", ids " << JoinIds(out.sequenceIds) << " (" << step.numBuffers
         << (step.hdrPairs ? " image pairs" : " frames") << " at " << step.timestampNs << " ns)";
    out.summary = text.str();
}

// Looks up the one frame that owns a given buffer. The handle comes from the rig by the frame's
// seq, and the request points to this local copy, which must outlive the call. Count, timestamp
// and timeout stay zero.
void ClientRoad::FindHandle(const Step& step, StepResult& out)
{
    CHIBUFFERHANDLE                        bufferHandle = m_rig.BufferHandleOf(step.seq);
    std::vector<CHITARGETBUFFERINFOHANDLE> handles(1, nullptr);
    std::vector<UINT32>                    ids(1, kNoSequenceId);
    TBMHolderFindRequest                   request;
    std::memset(&request, 0, sizeof(request));
    request.option        = 0;
    request.pBufferHandle = &bufferHandle;
    request.phTBMHandles  = handles.data();
    request.pSequenceIds  = ids.data();
    out.result            = TBMHolder_FindAndGetTargetBuffers(m_pHolder, &request);
    CollectFound(handles, ids, out);

    std::ostringstream text;
    text << "result " << *out.result << ", ids " << JoinIds(out.sequenceIds) << " (buffer of frame " << step.seq << ")";
    out.summary = text.str();
}

// Fills only the status and leaves the result unset, since the call has no separate success code
// here.
void ClientRoad::AfStatus(StepResult& out)
{
    out.status  = TBMHolder_GetAFStatus(m_pHolder);
    out.summary = "status " + std::to_string(out.status) + (out.status == 1 ? " (focused)" : "");
}

// Runs the offset calculation on its own, with the same request a Select step would build. No
// frame object is built and no hold is released. The list is read from the holder whatever the
// result is.
void ClientRoad::ZslOffsets(const Step& step, StepResult& out)
{
    ChiVEVCaptureDataInfo captureInfo = CaptureDataInfoOf(CaptureOf(step));
    ZSLSelectRequest      request     = SelectRequestOf(CaptureOf(step), captureInfo);
    out.result                        = m_pHolder->CalcZSLOffSets(&request);
    out.zslFinalList                  = m_pHolder->m_zslFinalList;
    out.summary = "result " + std::to_string(*out.result) + ", zslFinalList " + JoinIds(out.zslFinalList);
}

void ClientRoad::Jitter(const Step& step, StepResult& out)
{
    std::multimap<FLOAT, FrameJitterData> ratings;
    out.result = m_pHolder->GetFrameJitterData(step.first, step.last, CaptureOf(step).apkcaptime, ratings);
    // The multimap is sorted by rating, lowest first, and keeps frames with equal ratings. Ratings
    // of 0.8 for frame 20 and 0.3 for frame 21 give the list (21, 0.3), (20, 0.8), so the front
    // entry is the steadiest one named in the summary.
    for (const auto& rating : ratings)
    {
        out.jitter.emplace_back(static_cast<uint32_t>(rating.second.frameNo), rating.first);
    }
    std::ostringstream text;
    // Shows how many frames were rated next to the range asked for, as a range may hold frames
    // without a rating.
    text << "result " << *out.result << ", " << out.jitter.size() << " of " << step.first << ".." << step.last
         << " rated";
    if (!out.jitter.empty())
    {
        text << ", steadiest " << out.jitter.front().first << " (" << out.jitter.front().second << " mrad)";
    }
    out.summary = text.str();
}

// Lets the producer move on between client steps. The rig fills both counts, which are reported
// separately because a frame can be completed without being streamed or the other way round; no
// result is set.
void ClientRoad::Advance(const Step& step, StepResult& out)
{
    m_rig.Advance(step.frames, out.framesCompleted, out.framesStreamed);
    out.summary = std::to_string(out.framesCompleted) + " producer frames completed, " +
                  std::to_string(out.framesStreamed) + " streamed";
}

} // namespace zslsim
