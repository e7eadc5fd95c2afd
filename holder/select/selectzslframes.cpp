// ChiTBMHolder::SelectZSLFrames: the selection driver, from the capture description to the held frames,
// and the consumer/producer strategy it runs for ZSL-only captures.
#define CHX_LOG_FILE "chiselectzslframes"

#include <algorithm>
#include <cstring>
#include <memory>

#include "chi/extensionmodule.h"
#include "common/chxlog.h"
#include "duv/duv.h"
#include "select/selectionsteps.h"
#include "select/takenframes.h"
#include "trace/holdertrace.h"
#include "veda/vedaplatform.h"

namespace
{
/// Frames the consumer walk may leave missing for the producer walk to find.
const size_t kMostMissingAfterConsumer = 2;

/// Candidates gathered when one ZSL frame goes with fresh frames: best-shot ordering picks among them.
const UINT32 kCandidatesForOneZslFrame = 3;

/// Longest list the 8-bit counts of the selection records can describe.
const size_t kMostListedFrames = 255;

const CHAR kNoZslModeName[] = "hdrNormalmode";

#define SELECT_VEDA_RECORD(fmt, ...)                                                                                   \
    Vev::Adapter::VEDA::VEDAPlatformImpl::GetInstance()->AddDataInfo("VEDA_DATA", CHX_LOG_FILE, "SelectZSLFrames",     \
                                                                     __LINE__, fmt, ##__VA_ARGS__)

/// The no-selection exit. The listed image handles stay listed (nothing else could give them back):
/// ReleaseSelectedZslFrame releases them with those of the next selection.
INT NoSelection(ChiTBMHolder& holder, ZSLSelectRequest& request)
{
    request.selectedSensorTimestamp = 0;
    request.selectedFrameNumber     = -1;
    holder.m_infoForSecondSelect    = InfoForSecondSelectFrame{};
    holder.m_zslFinalList.clear();
    return 1;
}

/// The mode name as a bounded text: a record whose 64 bytes hold no NUL is not read beyond them.
bool IsNoZslMode(const ChiVEVCaptureDataInfo& capture)
{
    const size_t kNameBytes = sizeof(capture.captureModeName);
    return strnlen(capture.captureModeName, kNameBytes) < kNameBytes &&
           std::strcmp(capture.captureModeName, kNoZslModeName) == 0;
}

bool NeedsNoZslFrame(const FrameSelectRequestInfo& info, const ChiVEVCaptureDataInfo& capture)
{
    return (info.numZSLRequests == 0 && info.numNonZSLRequests != 0) ||
           (info.numZSLRequests == 1 && info.numNonZSLRequests == 0) || IsNoZslMode(capture);
}

/// One sequence-id list of the image TBM, each entry logged. A list longer than the 8-bit counts can
/// describe keeps its newest entries (the consumer list's end) or its first ones (the producer list's).
std::vector<UINT32> ReadSequenceIds(ChiTBMHolder& holder, SearchOption option)
{
    bool                consumer = option == SearchOptionConsumer;
    std::vector<UINT32> list     = holder.GetAllSequenceId(option);
    // One test of the statement's group bit instead of one per entry of a list of up to 255 entries.
    bool listed = CHX_LOG_TBM_ON(ChxLogLevelInfo);
    for (size_t index = 0; listed && index < list.size(); index++)
    {
        UINT32 sequenceId = list[index];
        if (consumer)
        {
            CHX_LOG_INFO("Current Consumer list %d", static_cast<INT32>(sequenceId));
        }
        else
        {
            CHX_LOG_INFO("Current Producer list %d", static_cast<INT32>(sequenceId));
        }
    }
    if (list.size() > kMostListedFrames)
    {
        CHX_LOG_ERROR("%s list of %zu frames, only the %s %zu are looked at", consumer ? "consumer" : "producer",
                      list.size(), consumer ? "newest" : "first", kMostListedFrames);
        if (consumer)
        {
            list.erase(list.begin(), list.end() - static_cast<std::ptrdiff_t>(kMostListedFrames));
        }
        else
        {
            list.resize(kMostListedFrames);
        }
    }
    return list;
}

/// SelectFromConsumer when the consumer list holds enough frames, then SelectFromProducer for frames still
/// missing. False when the selection must end without frames (nothing taken, or more than two missing).
bool RunConsumerProducerSelection(ChiTBMHolder& holder, FrameSelectRequestInfo& info,
                                  FrameSelectFrameParameter& parameter, UINT64 lastShutter, UINT64 startTime,
                                  UINT64 endTime)
{
    if (ListCount(info.consumerList) >= info.numZSLRequests)
    {
        holder.SelectFromConsumer(info, parameter, lastShutter, startTime, endTime);
    }
    if (info.offsets.empty() || info.offsets.size() + kMostMissingAfterConsumer < info.orignalNumberOfZSLReqs)
    {
        return false;
    }
    if (info.numZSLRequests != 0)
    {
        holder.SelectFromProducer(info, parameter);
    }
    return true;
}

/// Best-shot order when the platform asks for it (true), plain order (oldest first) otherwise.
bool OrderOffsets(ChiTBMHolder& holder, FrameSelectRequestInfo& info, FrameSelectFrameParameter& parameter,
                  const ChiVEVCaptureDataInfo& capture, UINT64 apkcaptime)
{
    if (!info.offsets.empty() && ExtensionModule::GetInstance()->EnableMFNRAnchorSelectionAlgorithmType() == 0)
    {
        holder.BestShot(info, parameter, &capture, apkcaptime);
        return true;
    }
    if (info.offsets.size() > info.orignalNumberOfZSLReqs)
    {
        info.offsets.resize(info.orignalNumberOfZSLReqs);
    }
    std::sort(info.offsets.begin(), info.offsets.end());
    return false;
}

/// Gives back the handles `list` gained from `first` on and drops them from it.
VOID ReleaseFrom(ChiTBMHolder& holder, std::vector<CHITARGETBUFFERINFOHANDLE>& list, size_t first, bool metadata)
{
    for (size_t index = first; index < list.size(); index++)
    {
        if (list[index] == nullptr)
        {
            continue;
        }
        if (metadata)
        {
            holder.ReleaseMetadataTargetBuffer(list[index]);
        }
        else
        {
            holder.ReleaseTargetBuffer(list[index]);
        }
    }
    list.resize(first);
}

/// Holds the selected frames. A selected frame whose image buffer (or, for HDR, sub image buffer) could not
/// be held is not the caller's to use: the selection's own holds are given back and false answered, so that
/// the selection ends without frames instead of reporting frames that may be recycled under the caller.
bool HoldSelection(ChiTBMHolder& holder, UINT8 captureExposureType)
{
    size_t firstImage    = holder.m_zslFinaLlistBufferHandle.size();
    size_t firstSub      = holder.m_zslSubFinaLlistBufferHandle.size();
    size_t firstMetadata = holder.m_zslFinalListMetaBufferHandle.size();
    holder.HoldSelectedZslFrame(captureExposureType);
    holder.HoldSelectedZslFrameMetadata();
    auto isNull   = [](CHITARGETBUFFERINFOHANDLE handle) { return handle == nullptr; };
    bool complete = std::none_of(holder.m_zslFinaLlistBufferHandle.begin() + static_cast<std::ptrdiff_t>(firstImage),
                                 holder.m_zslFinaLlistBufferHandle.end(), isNull) &&
                    std::none_of(holder.m_zslSubFinaLlistBufferHandle.begin() + static_cast<std::ptrdiff_t>(firstSub),
                                 holder.m_zslSubFinaLlistBufferHandle.end(), isNull);
    if (complete)
    {
        return true;
    }
    CHX_LOG_ERROR("a selected frame could not be held, the selection is given back");
    ReleaseFrom(holder, holder.m_zslFinalListMetaBufferHandle, firstMetadata, true);
    ReleaseFrom(holder, holder.m_zslSubFinaLlistBufferHandle, firstSub, false);
    ReleaseFrom(holder, holder.m_zslFinaLlistBufferHandle, firstImage, false);
    return false;
}

/// A fresh, zeroed publication record in `pRecord`. A record nobody else refers to is cleared in place: to
/// every reader that is the same as a new one, without the heap.
template <typename Record> VOID RenewRecord(std::shared_ptr<Record>& pRecord)
{
    if (pRecord != nullptr && pRecord.use_count() == 1)
    {
        *pRecord = Record{};
        return;
    }
    pRecord = std::make_shared<Record>();
}

/// Lends the holder's kept offset list to one selection and takes it back on every way out, so that the
/// list's memory serves every selection of the holder.
class LentOffsets
{
public:
    LentOffsets(std::vector<INT32>& kept, std::vector<INT32>& offsets) : m_kept(kept), m_offsets(offsets)
    {
        m_offsets.swap(m_kept);
        m_offsets.clear();
    }
    ~LentOffsets() { m_offsets.swap(m_kept); }
    LentOffsets(const LentOffsets&)            = delete;
    LentOffsets& operator=(const LentOffsets&) = delete;

private:
    std::vector<INT32>& m_kept;
    std::vector<INT32>& m_offsets;
};
} // namespace

INT ChiTBMHolder::SelectZSLFrames(VOID* pRequest)
{
    HOLDER_TRACE_SECTION(Selection, m_lastZSLFrameNumber);
    RenewRecord(m_pFrameGyroData);
    RenewRecord(m_pFrameOisData);
    CHX_LOG_INFO("SelectZSLFrames enter");
    if (pRequest == nullptr)
    {
        CHX_LOG_ERROR("no request, nothing selected");
        HOLDER_TRACE_NOTE(NoRequest, 0, 0);
        return 1;
    }
    ZSLSelectRequest&      request = *static_cast<ZSLSelectRequest*>(pRequest);
    FrameSelectRequestInfo info;
    LentOffsets            lent(m_selectOffsets, info.offsets);
    ParseSnapshotInfo(request.vevCaptureInfo, info.numZSLRequests, info.numNonZSLRequests);
    if (request.vevCaptureInfo == nullptr)
    {
        CHX_LOG_ERROR("vevCaptureInfo %p, nothing selected", static_cast<const VOID*>(request.vevCaptureInfo));
        HOLDER_TRACE_NOTE(NoRequest, 0, 0);
        return NoSelection(*this, request);
    }
    const ChiVEVCaptureDataInfo& capture = *request.vevCaptureInfo;
    info.orignalNumberOfZSLReqs          = info.numZSLRequests;

    CHX_LOG_CONFIG("numZSLRequests %d, numNonZSLRequests %d, forceZslReqByAlgo %d, targrtSelectListType %d",
                   static_cast<INT32>(info.numZSLRequests), static_cast<INT32>(info.numNonZSLRequests),
                   capture.forceZslReqByAlgo, static_cast<INT32>(m_isSHDRMode));
    SELECT_VEDA_RECORD("numZSLRequests %d, numNonZSLRequests %d, forceZslReqByAlgo %d",
                       static_cast<INT32>(info.numZSLRequests), static_cast<INT32>(info.numNonZSLRequests),
                       capture.forceZslReqByAlgo);
    HOLDER_TRACE_NOTE(Requests, info.numZSLRequests, info.numNonZSLRequests);
    if (NeedsNoZslFrame(info, capture))
    {
        CHX_LOG_INFO("HdrCapture %.64s no need to select frame from zslqueue", capture.captureModeName);
        HOLDER_TRACE_NOTE(NoZslNeeded, info.numZSLRequests, info.numNonZSLRequests);
        return NoSelection(*this, request);
    }
    if (info.numZSLRequests == 1 && info.numNonZSLRequests != 0)
    {
        info.numZSLRequests = kCandidatesForOneZslFrame;
    }

    info.consumerList   = ReadSequenceIds(*this, SearchOptionConsumer);
    info.producerList   = ReadSequenceIds(*this, SearchOptionProducer);
    UINT8 consumerCount = ListCount(info.consumerList);
    UINT8 producerCount = ListCount(info.producerList);
    HOLDER_TRACE_NOTE(Lists, consumerCount, producerCount);
    if (consumerCount == 0 && producerCount == 0)
    {
        CHX_LOG_ERROR("invalid zsl list!");
        HOLDER_TRACE_NOTE(NoFrames, 0, 0);
        return NoSelection(*this, request);
    }

    UINT64 lastShutter = GetLastShutterTs(info.consumerList);
    UINT64 startTime   = (request.endTime != 0) ? request.startTime : 0;
    UINT64 endTime     = (request.endTime != 0) ? request.endTime : lastShutter;
    CHX_LOG_CONFIG("consumerlistsize %d, producerListSize %d, apkcaptime %ld, lastshutter %ld",
                   static_cast<INT32>(consumerCount), static_cast<INT32>(producerCount),
                   static_cast<INT64>(request.apkcaptime), static_cast<INT64>(lastShutter));
    SELECT_VEDA_RECORD("consumerlistsize %d, producerListSize %d, apkcaptime %ld, lastshutter %ld",
                       static_cast<INT32>(consumerCount), static_cast<INT32>(producerCount),
                       static_cast<INT64>(request.apkcaptime), static_cast<INT64>(lastShutter));
    HOLDER_TRACE_NOTE(LastShutter, lastShutter, request.apkcaptime);

    size_t                     slotCount = static_cast<size_t>(consumerCount) + producerCount;
    FrameSelectFrameParameter& parameter = *m_selectParameter;
    parameter.Reset(slotCount);
    if (parameter.SlotCount() != slotCount)
    {
        CHX_LOG_ERROR("no memory for %zu frame slots, nothing selected", slotCount);
        HOLDER_TRACE_NOTE(NoMemory, slotCount, 0);
        return NoSelection(*this, request);
    }
    CHX_LOG_INFO("in SelectZSLFrames, numNonZSLRequests is %d, forceZslReqByAlgo is %d",
                 static_cast<INT32>(info.numNonZSLRequests), capture.forceZslReqByAlgo);

    if (info.numNonZSLRequests != 0 && capture.forceZslReqByAlgo == 0)
    {
        RunAeGatedWalk(*this, info, parameter);
    }
    else if (!RunConsumerProducerSelection(*this, info, parameter, lastShutter, startTime, endTime))
    {
        HOLDER_TRACE_NOTE(TooFewTaken, info.offsets.size(), info.orignalNumberOfZSLReqs);
        return NoSelection(*this, request);
    }
    if (info.offsets.size() < info.orignalNumberOfZSLReqs)
    {
        HOLDER_TRACE_NOTE(TooFewTaken, info.offsets.size(), info.orignalNumberOfZSLReqs);
        return NoSelection(*this, request);
    }

    // Only a tracer wants to know which taken frames the ordering leaves out.
    TakenFrames taken(info, HolderTrace::On());
    bool        bestShot = OrderOffsets(*this, info, parameter, capture, request.apkcaptime);
    if (info.orignalNumberOfZSLReqs == 1 && info.numNonZSLRequests != 0 && info.offsets.size() > 1)
    {
        info.offsets.resize(1);
    }
    if (!PublishSelection(*this, info, parameter, request))
    {
        HOLDER_TRACE_NOTE(NotPublished, 0, 0);
        return NoSelection(*this, request);
    }
    taken.ReportLeftOut(m_zslFinalList, bestShot);
    if (!HoldSelection(*this, capture.captureExposureType))
    {
        HOLDER_TRACE_NOTE(NotHeld, m_zslFinalList.size(), 0);
        return NoSelection(*this, request);
    }
    HOLDER_TRACE_NOTE(Selected, m_zslFinalList.size(), info.orignalNumberOfZSLReqs);
    return 0;
}
