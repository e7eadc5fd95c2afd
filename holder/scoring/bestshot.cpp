// ChiTBMHolder::BestShot: scores the candidate frames of a selection through the frame-selection
// library and puts the best one first.
#define CHX_LOG_FILE "chiselectzslframes"

#include "android/properties.h"
#include "common/chxlog.h"
#include "scoring/bestshotcandidates.h"
#include "scoring/bestshotlibrary.h"
#include "scoring/bestshotorder.h"
#include "scoring/bestshotreport.h"
#include "scoring/bestshotsensors.h"
#include "tbmholder/chitbmholder.h"
#include "trace/holdertrace.h"

namespace
{
/// What the scoring loop works on; shared by every candidate of one selection.
struct ScoringInputs
{
    // Both pointers are borrowed from the arguments of BestShot, and the sensor names below from
    // its stack buffers, so this struct must not outlive that call.
    const FrameSelectRequestInfo*    pInfo      = nullptr;
    const FrameSelectFrameParameter* pParameter = nullptr;
    ScoringQueue                     queue;
    ImageRecordContext               records;
    const CHAR*                      pGyroName = nullptr;
    const CHAR*                      pOisName  = nullptr;
};

/// The loop's result. `completed` false: a failure of the table ended scoring (already logged).
struct ScoringOutcome
{
    // Starts true, so a selection with no candidate to score still goes on to ordering and
    // trimming.
    bool   completed  = true;
    // Overwritten by the library's answer after each candidate, so the answer to the last call is
    // the one that counts. It stays 0 when nothing was scored.
    INT32  bestOffset = 0;
    INT32  frameCount = 0;
    UINT32 width      = 0; ///< of the last candidate
    UINT32 height     = 0;
};

/// Lens facing of the first frame, for the log only: read through the metadata TBM's own handle (an
/// image TBM handle names no frame of the metadata TBM). The tag holds one byte. 0 when anything is missing.
INT32 LensFacingOf(const ChiTBMHolder& holder, UINT32 sequenceId)
{
    CHITargetBufferManager* pMetadataTbm = holder.m_pMetadataTargetBufferManager;
    if (pMetadataTbm == nullptr)
    {
        return 0;
    }
    CHITARGETBUFFERINFOHANDLE hMetadata = nullptr;
    // Success is judged by the handle and not by a return value, which is why hMetadata starts as
    // null. Once it is set, every path below reaches the release.
    pMetadataTbm->GetTargetBuffers(sequenceId, 1, &hMetadata, 1, nullptr, 0, TargetBufferPeek, TargetBufferTimeoutMs);
    if (hMetadata == nullptr)
    {
        return 0;
    }
    INT32        facing    = 0;
    ChiMetadata* pMetadata = static_cast<ChiMetadata*>(pMetadataTbm->GetTarget(hMetadata, holder.m_metadataTargetId));
    const UINT8* pFacing =
        (pMetadata != nullptr) ? static_cast<const UINT8*>(pMetadata->GetTag(ChiTagLensFacing, 0)) : nullptr;
    if (pFacing != nullptr)
    {
        // Copies the byte out while the buffer is still held; the tag pointer is not used after
        // the release below.
        facing = *pFacing;
    }
    pMetadataTbm->ReleaseTargetBuffer(hMetadata);
    return facing;
}

/// Scores one candidate; false when a failure of the table ends scoring.
bool ScoreCandidate(ChiTBMHolder& holder, const ScoringInputs& inputs, INT32 offset, ScoringOutcome& outcome)
{
    const FrameSelectFrameParameter& parameter = *inputs.pParameter;
    // ScorableCandidates has already checked this slot against the frame slots and the wall-clock
    // list, so the per-frame lists below are indexed without another test.
    const INT32                      slot      = FrameSlot(ListCount(inputs.pInfo->consumerList), offset);

    CandidateCall  call;
    CandidateImage image;
    // Only a negative offset names a frame held in the consumer list, and testing it first keeps
    // the other offsets from indexing that list. A candidate without an image is still scored,
    // with size 0 by 0 and its sensor and face data.
    if (offset < 0 && image.Fetch(inputs.queue, inputs.pInfo->consumerList[slot]) && image.Stream() != nullptr)
    {
        const ChiStream* pStream = image.Stream();
        outcome.width            = pStream->width;
        outcome.height           = pStream->height;
        call.rawBit              = static_cast<INT32>(pStream->rawBitDepth);
        CHX_LOG_INFO("width %d height %d rawBit %d!", outcome.width, outcome.height, call.rawBit);
        call.pRawPixels = image.Map();
    }
    else
    {
        outcome.width  = 0;
        outcome.height = 0;
    }
    call.image = MakeImageInfo(inputs.records, offset, slot, outcome.width, outcome.height);

    // The call record keeps plain pointers into these two arrays. They are locals of this function
    // so that the blocks last through the library call and are freed on every return, including
    // the failure paths.
    SampleArray gyro;
    SampleArray ois;
    if (!gyro.Fill(parameter.gyroData[slot]))
    {
        CHX_LOG_ERROR("malloc gyroinfo data failed");
        return false;
    }
    if (!ois.Fill(parameter.oisData[slot]))
    {
        CHX_LOG_ERROR("malloc oisinfo data failed");
        return false;
    }
    call.gyro         = ZSLGyroInfo{inputs.pGyroName, gyro.Data(), gyro.Count()};
    call.ois          = ZSLOisInfo{inputs.pOisName, ois.Data(), ois.Count()};
    call.faces        = FaceBlocksOf(parameter, slot);
    call.orientation  = parameter.orientation[slot];
    call.bayerPattern = parameter.bayerPattern[slot];
    call.frameCount   = outcome.frameCount;

    // A failure here ends scoring for the whole list, not just for this candidate.
    if (!PrepareFrameSelectLibrary(holder))
    {
        return false;
    }
    outcome.bestOffset = CallFrameSelectLibrary(holder, call);
    return true;
}

// The outcome comes in by value, already holding the first frame's size, and goes back unchanged
// but for frameCount when the list is empty. The first failing candidate stops the loop, and those
// after it are not scored.
ScoringOutcome ScoreCandidates(ChiTBMHolder& holder, const ScoringInputs& inputs, const std::vector<INT32>& candidates,
                               ScoringOutcome outcome)
{
    // Set before the loop because ScoreCandidate copies it into every library call: with five
    // candidates, each call is told 5, not its own position.
    outcome.frameCount = static_cast<INT32>(candidates.size());
    for (INT32 offset : candidates)
    {
        if (!ScoreCandidate(holder, inputs, offset, outcome))
        {
            outcome.completed = false;
            break;
        }
    }
    return outcome;
}

// The property is read at each selection, so dumping can be switched on while the process runs.
// BestShot calls this between reordering and trimming, so the dump gets the full reordered list,
// not just the kept frames.
VOID DumpWhenAsked(const ChiTBMHolder& holder, const FrameSelectRequestInfo& info,
                   const FrameSelectFrameParameter& parameter, const std::vector<UINT64>& wallClock, UINT64 apkcaptime,
                   INT32 bestOffset, INT32 aeChangeFlag, const CHAR* pGyroName, const CHAR* pOisName)
{
    if (property_get_int32("vendor.debug.camera.zsldump.enable", 0) == 0)
    {
        return;
    }
    CHX_LOG_INFO("dump zslraw in Bestshot!");
    holder.DumpRawAndMeta(info.consumerList, info.producerList, info.offsets, parameter.focusValue, wallClock,
                          parameter.exposureTime, parameter.rollingShutterSkew, parameter.frameTimeStamp, apkcaptime,
                          parameter.gyroData, parameter.oisData, bestOffset, aeChangeFlag, holder.m_deviceType,
                          pGyroName, pOisName, parameter.faceInfo);
}
} // namespace

// Works on info.offsets in place: sort and prune, score the candidates, move the best one forward,
// then cut the list to the requested count. The early returns leave the list sorted and pruned but
// neither reordered nor trimmed, so a caller can't take its length as the requested count.
VOID ChiTBMHolder::BestShot(FrameSelectRequestInfo& info, FrameSelectFrameParameter& parameter,
                            const ChiVEVCaptureDataInfo* pCaptureInfo, UINT64 apkcaptime)
{
    // The clock conversion below works on this copy, so parameter.sensorTimestamp keeps the
    // original sensor times.
    std::vector<UINT64> wallClock = CopyTimestamps(parameter.sensorTimestamp);
    // Comes before the empty test so that a list emptied by pruning is caught as well.
    SortAndPruneOffsets(info.offsets);
    const UINT32 requested = info.orignalNumberOfZSLReqs;
    if (info.offsets.empty() || requested == 0)
    {
        // Nothing to order, or nothing asked for: every step below indexes the list by R or by its front.
        CHX_LOG_ERROR("BestShot needs offsets and frames to select: %zu offsets, orignalNumberOfZSLReqs %u",
                      info.offsets.size(), requested);
        return;
    }
    ScoringInputs inputs;
    inputs.pInfo      = &info;
    inputs.pParameter = &parameter;
    inputs.queue      = ScoringQueueOf(*this);
    if (inputs.queue.pTbm == nullptr)
    {
        CHX_LOG_ERROR("ImageTargetBufferManager is nullptr");
        return;
    }

    const UINT8    consumerCount = ListCount(info.consumerList);
    const INT32    firstSlot     = FrameSlot(consumerCount, info.offsets.front());
    // Decides whether scoring can run at all. When the first offset names no held frame, scoring
    // is skipped, yet the list is still reordered and trimmed below.
    const bool     firstIsHeld   = info.offsets.front() < 0 && firstSlot >= 0;
    CandidateImage first;
    if (!firstIsHeld)
    {
        CHX_LOG_ERROR("first offset %d names no frame of the %u consumer frames: no scoring", info.offsets.front(),
                      consumerCount);
    }
    else
    {
        first.Fetch(inputs.queue, info.consumerList[firstSlot]);
    }

    // The lookup runs only while the type is -1. It has to come before the image records are set
    // up, since they copy m_deviceType.
    if (m_deviceType == -1)
    {
        GetDeviceType();
    }
    // These buffers live until the end of the function because both the scoring inputs and the
    // dump refer to them by pointer.
    CHAR gyroName[SensorNameBytes];
    CHAR oisName[SensorNameBytes];
    ReadGyroSensorName(gyroName);
    ReadOisSensorName(m_phyCameraId, oisName);
    CHX_LOG_INFO("getGyroSensorName %s, getOISSensor %s", gyroName, oisName);
    inputs.pGyroName = gyroName;
    inputs.pOisName  = oisName;

    // Must run before scoring: the image records point at this vector and take each frame's sensor
    // time from it.
    MoveToWallClock(wallClock, info.offsets, consumerCount);

    const INT32 facing       = first.Fetched() ? LensFacingOf(*this, info.consumerList[firstSlot]) : 0;
    // Any non-zero number of non-ZSL requests counts as a change: 3 requests give 1, none gives 0.
    const INT32 aeChangeFlag = (info.numNonZSLRequests != 0) ? 1 : 0;
    CHX_LOG_CONFIG("tolvar devicetype = %d, m_phyCameraId %d, facing %d, aeChangeFlag = %d, numNonZSLRequests %d",
                   m_deviceType, m_phyCameraId, facing, aeChangeFlag, info.numNonZSLRequests);

    // Built once, after pruning, and used both to choose candidates and to reorder, so the two
    // steps work from the same flags and the same list length.
    const SelectFlagView flags = ViewSelectFlags(pCaptureInfo, info.offsets.size(), requested);
    ScoringOutcome       outcome;
    if (first.Fetched())
    {
        const ChiStream* pFirstStream = first.Stream();
        // Seeds the size that the final report uses if no candidate gets scored. A fetched frame
        // can still lack a stream, hence the null tests.
        outcome.width                 = (pFirstStream != nullptr) ? pFirstStream->width : 0;
        outcome.height                = (pFirstStream != nullptr) ? pFirstStream->height : 0;

        inputs.records =
            ImageRecordContext{&parameter, &wallClock, m_phyCameraId, m_deviceType, aeChangeFlag, apkcaptime};
        // The flags narrow the list first, then offsets whose slot lies outside the per-frame
        // lists are dropped, which is what lets ScoreCandidate index freely.
        std::vector<INT32> candidates =
            ScorableCandidates(CandidateOffsets(info.offsets, flags), consumerCount, parameter, wallClock);
        {
            HOLDER_TRACE_SECTION(Scoring, candidates.size());
            outcome = ScoreCandidates(*this, inputs, candidates, outcome);
        }
        if (!outcome.completed)
        {
            // No best frame is known here, so ordering, dumping and trimming are all skipped.
            return;
        }
        ReportBestFrame(outcome.bestOffset, outcome.frameCount);
        // The first frame's buffer goes back as soon as scoring is over, before the dump and the
        // trimming.
        first.Release();
    }

    m_useEyeOpenSelect = 0;
    CHX_LOG_INFO("tolvar Selecting in consistent buffers.offsets.size() %d, orignalNumberOfZSLReqs %d",
                 static_cast<INT32>(info.offsets.size()), requested);
    // Has to precede the trimming, since the best frame may lie beyond the requested count: with
    // five offsets and one requested, cutting first could drop it.
    ReorderOffsets(info.offsets, flags, requested, BestPosition(info.offsets, outcome.bestOffset));
    DumpWhenAsked(*this, info, parameter, wallClock, apkcaptime, outcome.bestOffset, aeChangeFlag, gyroName, oisName);
    CHX_LOG_INFO("offsets.size()%d orignalNumberOfZSLReqs %d", static_cast<INT32>(info.offsets.size()), requested);
    TrimOffsets(info.offsets, requested);
    ReportKeptFrames(info.offsets, consumerCount, parameter, wallClock, outcome.width, outcome.height);
}
