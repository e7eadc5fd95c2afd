// The host target buffer manager: a real frame queue, and the handle registry shared by every TBM.
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <unordered_map>

#include "control/hostbuffers.h"
#include "control/hostinjection.h"
#include "control/hosttbm.h"
#include "internal/ledgerrecord.h"
#include "internal/resethooks.h"
#include "replay/recordhooks.h"

namespace host
{
namespace
{

using detail::LedgerViolation;

/// Longest real wait of one fetch; larger time-outs are cut to it so the deadline cannot overflow.
const UINT64 MaxWaitMs = 24ull * 60 * 60 * 1000;

/// One handle handed out. Its address is the handle value.
struct HandleRecord
{
    HostTbm* pTbm; ///< issuer; alive until ResetTbms
    UINT32   sequenceId;
    UINT32   mode;        ///< TargetBufferAcquire or TargetBufferPeek
    bool     outstanding; ///< false once given back; guarded by the registry lock
};

/// Every TBM and every handle issued since the last reset. Records stay until ResetTbms so that a
/// handle value is never reused and a stale handle is still recognised.
struct TbmRegistry
{
    std::mutex                                                     mutex;   ///< guards the members below
    std::vector<std::unique_ptr<HostTbm>>                          tbms;    ///< owned, live and destroyed
    std::unordered_map<const VOID*, std::unique_ptr<HandleRecord>> handles; ///< by handle value
};

TbmRegistry& Registry()
{
    // Never destroyed: handles may still be looked up from static destructors at process exit.
    static TbmRegistry* s_pRegistry = new TbmRegistry();
    return *s_pRegistry;
}

/// The record of `handle`, or null when no TBM issued it. Registry lock held.
HandleRecord* FindRecordLocked(TbmRegistry& registry, const VOID* handle)
{
    auto it = registry.handles.find(handle);
    return it == registry.handles.end() ? nullptr : it->second.get();
}

/// What a frame carries: a stream buffer over a host buffer (image TBM) or a metadata object.
struct FrameTarget
{
    ChiStreamBuffer              streamBuffer = {};
    std::unique_ptr<ChiMetadata> pMetadata;
};

struct Frame
{
    bool                         complete = false;
    UINT32                       pins     = 0; ///< handles out on this frame
    std::unique_ptr<FrameTarget> pTarget;
};

struct FetchFault
{
    CDKResult result;
    bool      nullHandle;
    UINT32    times;
};

struct StatusAnswer
{
    CDKResult result;
    UINT32    status;
};

} // namespace

SIZE_T FrameBufferSize(const ChiStream& stream)
{
    UINT64 width  = stream.width;
    UINT64 height = stream.height;
    UINT64 size   = 0;
    switch (stream.format)
    {
    case ChiStreamFormatRaw16:
        size = width * height * 2;
        break;
    case ChiStreamFormatRaw12:
        size = (((width + 63) / 64) * 64 * height * 3) / 2;
        break;
    case ChiStreamFormatYCbCr420_888:
        size = (width * height * 3) / 2;
        break;
    default:
        size = (width * height * 5) / 4;
        break;
    }
    return size == 0 ? 1 : static_cast<SIZE_T>(size);
}

/// Everything guarded by `mutex`, apart from the immutable options and target key.
struct HostTbm::State
{
    explicit State(const TbmOptions& tbmOptions)
        : options(tbmOptions), targetKey(tbmOptions.pStream != nullptr ? reinterpret_cast<UINT64>(tbmOptions.pStream)
                                                                       : tbmOptions.metadataTargetId),
          nextSequenceId(tbmOptions.firstSequenceId)
    {
    }

    bool IsImage() const { return options.pStream != nullptr; }

    const TbmOptions        options;
    const UINT64            targetKey; ///< the key GetTarget answers for
    mutable std::mutex      mutex;
    std::condition_variable frameCompleted; ///< notified on every completion and on Destroy

    UINT32                                    nextSequenceId;
    std::map<UINT32, Frame>                   frames;     ///< every frame held, by sequence id
    std::deque<UINT32>                        producer;   ///< oldest first
    std::deque<UINT32>                        consumer;   ///< in completion order, oldest first
    std::vector<std::unique_ptr<FrameTarget>> retired;    ///< metadata of recycled frames, kept alive
    std::vector<std::unique_ptr<FrameTarget>> freeImages; ///< stream buffers of recycled frames, reused
    std::vector<ChiBufferInfo>                buffers;    ///< every host buffer this TBM allocated
    std::map<UINT32, FetchFault>              fetchFaults;
    std::set<UINT32>                          removedTargets;
    std::map<UINT32, StatusAnswer>            statusAnswers;
    std::map<UINT32, UINT32>                  fetchCounts;
    UINT32                                    totalFetches = 0;
    UINT32                                    destroyCount = 0;
    HostTbm::WaitObserver                     waitObserver;

    /// False, with a violation recorded, when the TBM is destroyed.
    bool UsableLocked(const CHAR* pCall)
    {
        if (destroyCount == 0)
        {
            return true;
        }
        LedgerViolation("%s on destroyed TBM '%s'", pCall, options.name.c_str());
        return false;
    }

    std::unique_ptr<FrameTarget> TakeTargetLocked()
    {
        if (!IsImage())
        {
            std::unique_ptr<FrameTarget> pTarget(new FrameTarget());
            pTarget->pMetadata.reset(new ChiMetadata());
            return pTarget;
        }
        SIZE_T size = FrameBufferSize(*options.pStream);
        while (!freeImages.empty())
        {
            std::unique_ptr<FrameTarget> pTarget = std::move(freeImages.back());
            freeImages.pop_back();
            if (BufferSize(pTarget->streamBuffer.bufferInfo) == size)
            {
                ResetStreamBuffer(pTarget->streamBuffer, pTarget->streamBuffer.bufferInfo);
                return pTarget;
            }
            // The stream changed shape since this buffer was made; it cannot serve the new frames.
            FreeBuffer(pTarget->streamBuffer.bufferInfo);
        }
        std::unique_ptr<FrameTarget> pTarget(new FrameTarget());
        ChiBufferInfo                info = AllocateBuffer(size, options.bufferType);
        buffers.push_back(info);
        ResetStreamBuffer(pTarget->streamBuffer, info);
        return pTarget;
    }

    /// `info` by value: callers pass the stream buffer's own info, which the reset clears first.
    VOID ResetStreamBuffer(ChiStreamBuffer& streamBuffer, ChiBufferInfo info) const
    {
        streamBuffer            = {};
        streamBuffer.size       = sizeof(ChiStreamBuffer);
        streamBuffer.pStream    = options.pStream;
        streamBuffer.bufferInfo = info;
        streamBuffer.pPrivate   = options.pBufferPrivate;
    }

    /// Drops the oldest unpinned complete frames while the consumer list is over capacity.
    VOID RecycleLocked()
    {
        auto it = consumer.begin();
        while (consumer.size() > options.capacity && it != consumer.end())
        {
            auto frameIt = frames.find(*it);
            if (frameIt->second.pins > 0)
            {
                ++it;
                continue;
            }
            std::unique_ptr<FrameTarget> pTarget = std::move(frameIt->second.pTarget);
            (IsImage() ? freeImages : retired).push_back(std::move(pTarget));
            frames.erase(frameIt);
            it = consumer.erase(it);
        }
    }

    /// The record of `handle` when it is an outstanding handle of `pTbm`; otherwise null, with a
    /// violation naming `pCall`.
    HandleRecord* OwnOutstandingRecordLocked(const HostTbm* pTbm, CHITARGETBUFFERINFOHANDLE handle, const CHAR* pCall)
    {
        TbmRegistry&                registry = Registry();
        std::lock_guard<std::mutex> registryLock(registry.mutex);
        HandleRecord*               pRecord = FindRecordLocked(registry, handle);
        if (pRecord == nullptr)
        {
            LedgerViolation("%s on TBM '%s' with handle %p that no TBM issued", pCall, options.name.c_str(), handle);
            return nullptr;
        }
        if (pRecord->pTbm != pTbm)
        {
            LedgerViolation("%s on TBM '%s' with handle %p of TBM '%s'", pCall, options.name.c_str(), handle,
                            pRecord->pTbm->Name().c_str());
            return nullptr;
        }
        if (!pRecord->outstanding)
        {
            LedgerViolation("%s on TBM '%s' with handle %p (seq %u) already given back", pCall, options.name.c_str(),
                            handle, pRecord->sequenceId);
            return nullptr;
        }
        return pRecord;
    }
};

HostTbm::HostTbm(const TbmOptions& options) : m_pState(new State(options)) {}

HostTbm::~HostTbm()
{
    for (const ChiBufferInfo& info : m_pState->buffers)
    {
        FreeBuffer(info);
    }
    delete m_pState;
}

HostTbm* HostTbm::Create(const TbmOptions& options)
{
    HostTbm*                    pTbm     = new HostTbm(options);
    TbmRegistry&                registry = Registry();
    std::lock_guard<std::mutex> lock(registry.mutex);
    registry.tbms.emplace_back(pTbm);
    return pTbm;
}

UINT32 HostTbm::BeginFrame()
{
    std::lock_guard<std::mutex> lock(m_pState->mutex);
    if (!m_pState->UsableLocked("BeginFrame"))
    {
        return InvalidSequenceId;
    }
    UINT32 sequenceId = m_pState->nextSequenceId++;
    Frame& frame      = m_pState->frames[sequenceId];
    frame.pTarget     = m_pState->TakeTargetLocked();
    m_pState->producer.push_back(sequenceId);
    return sequenceId;
}

VOID HostTbm::CompleteFrame(UINT32 seqId)
{
    std::lock_guard<std::mutex> lock(m_pState->mutex);
    if (!m_pState->UsableLocked("CompleteFrame"))
    {
        return;
    }
    auto it = std::find(m_pState->producer.begin(), m_pState->producer.end(), seqId);
    if (it == m_pState->producer.end())
    {
        LedgerViolation("CompleteFrame on TBM '%s' of seq %u, which is not being produced",
                        m_pState->options.name.c_str(), seqId);
        return;
    }
    m_pState->producer.erase(it);
    m_pState->consumer.push_back(seqId);
    m_pState->frames[seqId].complete = true;
    m_pState->RecycleLocked();
    m_pState->frameCompleted.notify_all();
}

UINT32 HostTbm::AddCompletedFrame()
{
    UINT32 sequenceId = BeginFrame();
    if (sequenceId != InvalidSequenceId)
    {
        CompleteFrame(sequenceId);
    }
    return sequenceId;
}

ChiStreamBuffer* HostTbm::StreamBufferOf(UINT32 seqId)
{
    std::lock_guard<std::mutex> lock(m_pState->mutex);
    auto                        it = m_pState->frames.find(seqId);
    if (it == m_pState->frames.end() || !m_pState->IsImage())
    {
        return nullptr;
    }
    return &it->second.pTarget->streamBuffer;
}

ChiMetadata* HostTbm::MetadataOf(UINT32 seqId)
{
    std::lock_guard<std::mutex> lock(m_pState->mutex);
    auto                        it = m_pState->frames.find(seqId);
    if (it == m_pState->frames.end() || m_pState->IsImage())
    {
        return nullptr;
    }
    return it->second.pTarget->pMetadata.get();
}

VOID HostTbm::FailFetch(UINT32 seqId, CDKResult result, bool nullHandle, UINT32 times)
{
    std::lock_guard<std::mutex> lock(m_pState->mutex);
    if (!m_pState->UsableLocked("FailFetch"))
    {
        return;
    }
    if (times == 0)
    {
        m_pState->fetchFaults.erase(seqId);
        return;
    }
    m_pState->fetchFaults[seqId] = FetchFault{result, nullHandle, times};
}

VOID HostTbm::RemoveTarget(UINT32 seqId)
{
    std::lock_guard<std::mutex> lock(m_pState->mutex);
    if (!m_pState->UsableLocked("RemoveTarget"))
    {
        return;
    }
    m_pState->removedTargets.insert(seqId);
}

VOID HostTbm::SetWaitObserver(WaitObserver observer)
{
    std::lock_guard<std::mutex> lock(m_pState->mutex);
    m_pState->waitObserver = std::move(observer);
}

VOID HostTbm::SetStreamBufferStatus(UINT32 seqId, CDKResult result, UINT32 status)
{
    std::lock_guard<std::mutex> lock(m_pState->mutex);
    if (!m_pState->UsableLocked("SetStreamBufferStatus"))
    {
        return;
    }
    m_pState->statusAnswers[seqId] = StatusAnswer{result, status};
}

UINT32 HostTbm::FetchCount(UINT32 seqId) const
{
    std::lock_guard<std::mutex> lock(m_pState->mutex);
    auto                        it = m_pState->fetchCounts.find(seqId);
    return it == m_pState->fetchCounts.end() ? 0 : it->second;
}

UINT32 HostTbm::TotalFetchCount() const
{
    std::lock_guard<std::mutex> lock(m_pState->mutex);
    return m_pState->totalFetches;
}

UINT32 HostTbm::DestroyCount() const
{
    std::lock_guard<std::mutex> lock(m_pState->mutex);
    return m_pState->destroyCount;
}

UINT32 HostTbm::PinCount(UINT32 seqId) const
{
    std::lock_guard<std::mutex> lock(m_pState->mutex);
    auto                        it = m_pState->frames.find(seqId);
    return it == m_pState->frames.end() ? 0 : it->second.pins;
}

const std::string& HostTbm::Name() const
{
    return m_pState->options.name;
}

std::vector<UINT32> HostTbm::GetAllSequenceId(SearchOption option, UINT32 lockFlag)
{
    if (detail::RecordingThisCall())
    {
        using namespace detail;
        return RunRecorded([=] { return HostTbm::GetAllSequenceId(option, lockFlag); },
                           [=](const std::vector<UINT32>& ids)
                           {
                               AnswerIn answer = Code(static_cast<int64_t>(ids.size()));
                               answer.pList    = &ids;
                               RecordCall(CallKind::TbmAllSequenceIds, {Obj(this), Val(option), Val(lockFlag)}, answer);
                           });
    }
    std::lock_guard<std::mutex> lock(m_pState->mutex);
    if (!m_pState->UsableLocked("GetAllSequenceId"))
    {
        return {};
    }
    switch (option)
    {
    case SearchOptionProducer:
        return std::vector<UINT32>(m_pState->producer.begin(), m_pState->producer.end());
    case SearchOptionConsumer:
        return std::vector<UINT32>(m_pState->consumer.begin(), m_pState->consumer.end());
    case SearchOptionAll:
    {
        std::vector<UINT32> all;
        for (const auto& entry : m_pState->frames)
        {
            all.push_back(entry.first);
        }
        return all;
    }
    }
    LedgerViolation("GetAllSequenceId on TBM '%s' with search option %u", m_pState->options.name.c_str(),
                    static_cast<UINT32>(option));
    return {};
}

INT HostTbm::CheckSequenceIdExists(UINT32 sequenceId)
{
    if (detail::RecordingThisCall())
    {
        using namespace detail;
        return RunRecorded([=] { return HostTbm::CheckSequenceIdExists(sequenceId); },
                           [=](INT exists) {
                               RecordCall(CallKind::TbmSequenceIdExists, {Obj(this), Val(sequenceId)}, Code(exists));
                           });
    }
    std::lock_guard<std::mutex> lock(m_pState->mutex);
    if (!m_pState->UsableLocked("CheckSequenceIdExists"))
    {
        return 0;
    }
    return m_pState->frames.count(sequenceId) != 0 ? 1 : 0;
}

CDKResult HostTbm::GetTargetStreamBufferStatus(CHITARGETBUFFERINFOHANDLE hTargetBufferInfo, UINT64 targetKey,
                                               UINT32* pStatus)
{
    if (detail::RecordingThisCall())
    {
        using namespace detail;
        return RunRecorded([=] { return HostTbm::GetTargetStreamBufferStatus(hTargetBufferInfo, targetKey, pStatus); },
                           [=](CDKResult result)
                           {
                               RecordCall(
                                   CallKind::TbmStreamStatus,
                                   {Obj(this), Obj(hTargetBufferInfo), Val(targetKey), Val(pStatus != nullptr ? 1 : 0)},
                                   Code(result));
                           });
    }
    if (detail::InjectFault(CallSite::TbmStreamStatus))
    {
        return CDKResultEFailed;
    }
    std::lock_guard<std::mutex> lock(m_pState->mutex);
    if (!m_pState->UsableLocked("GetTargetStreamBufferStatus"))
    {
        return CDKResultEInvalidState;
    }
    HandleRecord* pRecord =
        m_pState->OwnOutstandingRecordLocked(this, hTargetBufferInfo, "GetTargetStreamBufferStatus");
    if (pRecord == nullptr)
    {
        return CDKResultEInvalidArg;
    }
    if (pStatus == nullptr)
    {
        LedgerViolation("GetTargetStreamBufferStatus on TBM '%s' with a null status pointer",
                        m_pState->options.name.c_str());
        return CDKResultEInvalidPointer;
    }
    if (targetKey != m_pState->targetKey)
    {
        return CDKResultENoSuch;
    }
    auto it = m_pState->statusAnswers.find(pRecord->sequenceId);
    if (it == m_pState->statusAnswers.end())
    {
        // A device delivers an ordinary frame intact: only a frame a test marked answers otherwise.
        *pStatus = IntactStreamBufferStatus;
        return CDKResultSuccess;
    }
    *pStatus = it->second.status;
    return it->second.result;
}

CDKResult HostTbm::GetTargetBuffers(UINT32 sequenceId, UINT32 numBuffers, CHITARGETBUFFERINFOHANDLE* phTargetBuffers,
                                    INT flag, VOID* pCallbackData, UINT32 reserved, UINT32 mode, UINT64 timeoutMs)
{
    if (detail::RecordingThisCall())
    {
        using namespace detail;
        return RunRecorded(
            [=]
            {
                return HostTbm::GetTargetBuffers(sequenceId, numBuffers, phTargetBuffers, flag, pCallbackData, reserved,
                                                 mode, timeoutMs);
            },
            [=](CDKResult result)
            {
                AnswerIn answer = Code(result);
                if (phTargetBuffers != nullptr && numBuffers <= MaxBuffersPerFetch)
                {
                    for (UINT32 index = 0; index < numBuffers; ++index)
                    {
                        answer.out.push_back(HandedOut{phTargetBuffers[index], 0});
                    }
                }
                RecordCall(CallKind::TbmFetch,
                           {Obj(this), Val(sequenceId), Val(numBuffers), Val(static_cast<uint64_t>(flag)),
                            Obj(pCallbackData), Val(reserved), Val(mode), Val(timeoutMs),
                            Val(phTargetBuffers != nullptr ? 1 : 0)},
                           answer);
            });
    }
    bool                         injected = detail::InjectFault(CallSite::TbmFetch);
    std::unique_lock<std::mutex> lock(m_pState->mutex);
    ++m_pState->fetchCounts[sequenceId];
    ++m_pState->totalFetches;
    if (injected)
    {
        if (phTargetBuffers != nullptr && numBuffers <= MaxBuffersPerFetch)
        {
            std::fill(phTargetBuffers, phTargetBuffers + numBuffers, nullptr);
        }
        return CDKResultEFailed;
    }
    const CHAR* pName = m_pState->options.name.c_str();
    if (!m_pState->UsableLocked("GetTargetBuffers"))
    {
        return CDKResultEInvalidState;
    }
    if (phTargetBuffers == nullptr)
    {
        LedgerViolation("GetTargetBuffers on TBM '%s' with a null handle array", pName);
        return CDKResultEInvalidPointer;
    }
    if (numBuffers == 0 || numBuffers > MaxBuffersPerFetch)
    {
        LedgerViolation("GetTargetBuffers on TBM '%s' for %u buffers", pName, numBuffers);
        return CDKResultEInvalidArg;
    }
    if (mode != TargetBufferAcquire && mode != TargetBufferPeek)
    {
        LedgerViolation("GetTargetBuffers on TBM '%s' with mode %u", pName, mode);
        return CDKResultEInvalidArg;
    }

    auto faultIt = m_pState->fetchFaults.find(sequenceId);
    if (faultIt != m_pState->fetchFaults.end())
    {
        FetchFault fault = faultIt->second;
        if (--faultIt->second.times == 0)
        {
            m_pState->fetchFaults.erase(faultIt);
        }
        if (fault.nullHandle)
        {
            std::fill(phTargetBuffers, phTargetBuffers + numBuffers, nullptr);
        }
        if (fault.nullHandle || fault.result != CDKResultSuccess)
        {
            return fault.result;
        }
    }

    if (m_pState->frames.find(sequenceId) == m_pState->frames.end())
    {
        return CDKResultENoSuch;
    }
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(std::min(timeoutMs, MaxWaitMs));
    if (m_pState->waitObserver && !m_pState->frames[sequenceId].complete)
    {
        m_pState->waitObserver(*this, sequenceId);
    }
    // Re-looked up after every wake: the frame map may change while the lock is released.
    m_pState->frameCompleted.wait_until(lock, deadline,
                                        [this, sequenceId]
                                        {
                                            auto it = m_pState->frames.find(sequenceId);
                                            return m_pState->destroyCount > 0 || it == m_pState->frames.end() ||
                                                   it->second.complete;
                                        });
    if (m_pState->destroyCount > 0)
    {
        return CDKResultEInvalidState;
    }
    auto frameIt = m_pState->frames.find(sequenceId);
    if (frameIt == m_pState->frames.end())
    {
        return CDKResultENoSuch;
    }
    if (!frameIt->second.complete)
    {
        return CDKResultETimeout;
    }

    frameIt->second.pins += numBuffers;
    {
        TbmRegistry&                registry = Registry();
        std::lock_guard<std::mutex> registryLock(registry.mutex);
        for (UINT32 index = 0; index < numBuffers; ++index)
        {
            std::unique_ptr<HandleRecord> pRecord(new HandleRecord{this, sequenceId, mode, true});
            phTargetBuffers[index] = pRecord.get();
            registry.handles.emplace(pRecord.get(), std::move(pRecord));
        }
    }
    for (UINT32 index = 0; index < numBuffers; ++index)
    {
        detail::LedgerAddHandle(OutstandingHandle{m_pState->options.name, sequenceId, mode, phTargetBuffers[index]});
    }
    return CDKResultSuccess;
}

VOID* HostTbm::GetTarget(CHITARGETBUFFERINFOHANDLE hTargetBufferInfo, UINT64 targetKey)
{
    if (detail::RecordingThisCall())
    {
        using namespace detail;
        return RunRecorded([=] { return HostTbm::GetTarget(hTargetBufferInfo, targetKey); },
                           [=](VOID* pTarget)
                           {
                               RecordCall(CallKind::TbmGetTarget, {Obj(this), Obj(hTargetBufferInfo), Val(targetKey)},
                                          Out(pTarget, m_pState->IsImage() ? sizeof(ChiStreamBuffer) : 0));
                           });
    }
    if (detail::InjectFault(CallSite::TbmGetTarget))
    {
        return nullptr;
    }
    std::lock_guard<std::mutex> lock(m_pState->mutex);
    if (!m_pState->UsableLocked("GetTarget"))
    {
        return nullptr;
    }
    HandleRecord* pRecord = m_pState->OwnOutstandingRecordLocked(this, hTargetBufferInfo, "GetTarget");
    // An image TBM holds one stream buffer per frame and answers it under the null key too, as the
    // device's single-target queues do.
    bool keyMatches = targetKey == m_pState->targetKey || (targetKey == 0 && m_pState->IsImage());
    if (pRecord == nullptr || !keyMatches || m_pState->removedTargets.count(pRecord->sequenceId) != 0)
    {
        return nullptr;
    }
    // A pinned frame is never recycled, so the frame of an outstanding handle is held.
    FrameTarget* pTarget = m_pState->frames.at(pRecord->sequenceId).pTarget.get();
    if (m_pState->IsImage())
    {
        return &pTarget->streamBuffer;
    }
    return pTarget->pMetadata.get();
}

namespace
{

/// Gives back `handle` to `pTbm` with the release form `formMode` (TargetBufferAcquire for the
/// two-argument form). `pState` is pTbm's state, its lock held.
CDKResult ReleaseLocked(HostTbm* pTbm, HostTbm::State* pState, CHITARGETBUFFERINFOHANDLE handle, UINT32 formMode,
                        UINT32 acquired)
{
    const CHAR* pName = pTbm->Name().c_str();
    const CHAR* pForm = formMode == TargetBufferAcquire ? "ReleaseTargetBuffer(h, acquired)" : "ReleaseTargetBuffer(h)";
    CDKResult   result     = CDKResultSuccess;
    UINT32      sequenceId = 0;
    if (handle == nullptr)
    {
        LedgerViolation("%s on TBM '%s' with a null handle", pForm, pName);
        return CDKResultEInvalidArg;
    }
    {
        TbmRegistry&                registry = Registry();
        std::lock_guard<std::mutex> registryLock(registry.mutex);
        HandleRecord*               pRecord = FindRecordLocked(registry, handle);
        if (pRecord == nullptr)
        {
            LedgerViolation("%s on TBM '%s' with handle %p that no TBM issued", pForm, pName, handle);
            return CDKResultEInvalidArg;
        }
        if (pRecord->pTbm != pTbm)
        {
            LedgerViolation("%s on TBM '%s' with handle %p of TBM '%s'", pForm, pName, handle,
                            pRecord->pTbm->Name().c_str());
            return CDKResultEInvalidArg;
        }
        if (!pRecord->outstanding)
        {
            LedgerViolation("%s on TBM '%s': handle %p (seq %u) given back a second time", pForm, pName, handle,
                            pRecord->sequenceId);
            return CDKResultEInvalidArg;
        }
        if (pState->destroyCount > 0)
        {
            LedgerViolation("%s on destroyed TBM '%s' (handle %p, seq %u)", pForm, pName, handle, pRecord->sequenceId);
            result = CDKResultEInvalidState;
        }
        // Given back all the same in both cases below: one mistake makes one violation, not also a leak.
        if (pRecord->mode != formMode)
        {
            LedgerViolation("%s on TBM '%s' of handle %p (seq %u) fetched with mode %u", pForm, pName, handle,
                            pRecord->sequenceId, pRecord->mode);
            result = CDKResultEInvalidArg;
        }
        else if (formMode == TargetBufferAcquire && acquired != 1)
        {
            LedgerViolation("ReleaseTargetBuffer(h, %u) on TBM '%s' of handle %p (seq %u): the flag must be 1",
                            acquired, pName, handle, pRecord->sequenceId);
            result = CDKResultEInvalidArg;
        }
        pRecord->outstanding = false;
        sequenceId           = pRecord->sequenceId;
    }
    detail::LedgerRemoveHandle(handle);
    auto frameIt = pState->frames.find(sequenceId);
    if (frameIt != pState->frames.end() && frameIt->second.pins > 0)
    {
        --frameIt->second.pins;
    }
    pState->RecycleLocked();
    return result;
}

} // namespace

CDKResult HostTbm::ReleaseTargetBuffer(CHITARGETBUFFERINFOHANDLE hTargetBufferInfo, UINT32 acquired)
{
    if (detail::RecordingThisCall())
    {
        using namespace detail;
        return RunRecorded([=] { return HostTbm::ReleaseTargetBuffer(hTargetBufferInfo, acquired); },
                           [=](CDKResult result) {
                               RecordCall(CallKind::TbmReleaseAcquired,
                                          {Obj(this), Rel(hTargetBufferInfo), Val(acquired)}, Code(result));
                           });
    }
    bool                        injected = detail::InjectFault(CallSite::TbmRelease);
    std::lock_guard<std::mutex> lock(m_pState->mutex);
    CDKResult result = ReleaseLocked(this, m_pState, hTargetBufferInfo, TargetBufferAcquire, acquired);
    // A device may report a failed release after it took the buffer back: the handle is gone either way.
    return (injected && result == CDKResultSuccess) ? CDKResultEFailed : result;
}

CDKResult HostTbm::ReleaseTargetBuffer(CHITARGETBUFFERINFOHANDLE hTargetBufferInfo)
{
    if (detail::RecordingThisCall())
    {
        using namespace detail;
        return RunRecorded(
            [=] { return HostTbm::ReleaseTargetBuffer(hTargetBufferInfo); },
            [=](CDKResult result) {
                RecordCall(CallKind::TbmReleasePeeked, {Obj(this), Rel(hTargetBufferInfo)}, Code(result));
            });
    }
    bool                        injected = detail::InjectFault(CallSite::TbmRelease);
    std::lock_guard<std::mutex> lock(m_pState->mutex);
    CDKResult                   result = ReleaseLocked(this, m_pState, hTargetBufferInfo, TargetBufferPeek, 0);
    return (injected && result == CDKResultSuccess) ? CDKResultEFailed : result;
}

VOID HostTbm::Destroy()
{
    if (detail::RecordingThisCall())
    {
        using namespace detail;
        return RunRecorded([=] { return HostTbm::Destroy(); },
                           [=]() { RecordCall(CallKind::TbmDestroy, {Obj(this)}, AnswerIn()); });
    }
    std::lock_guard<std::mutex> lock(m_pState->mutex);
    ++m_pState->destroyCount;
    if (m_pState->destroyCount > 1)
    {
        LedgerViolation("Destroy of TBM '%s' called %u times", m_pState->options.name.c_str(), m_pState->destroyCount);
    }
    m_pState->frameCompleted.notify_all();
}

namespace detail
{
void ResetTbms()
{
    std::vector<std::unique_ptr<HostTbm>>                          tbms;
    std::unordered_map<const VOID*, std::unique_ptr<HandleRecord>> handles;
    {
        TbmRegistry&                registry = Registry();
        std::lock_guard<std::mutex> lock(registry.mutex);
        tbms.swap(registry.tbms);
        handles.swap(registry.handles);
    }
    // Destroyed outside the registry lock: a TBM frees its buffers, which takes the buffer lock.
    tbms.clear();
}
} // namespace detail
} // namespace host

CHITargetBufferManager* CHITargetBufferManager::GetTargetBufferManager(CHITARGETBUFFERINFOHANDLE hTargetBufferInfo)
{
    if (host::detail::RecordingThisCall())
    {
        using namespace host::detail;
        return RunRecorded([=] { return CHITargetBufferManager::GetTargetBufferManager(hTargetBufferInfo); },
                           [=](CHITargetBufferManager* pTbm)
                           { RecordCall(CallKind::TbmGetManager, {Obj(hTargetBufferInfo)}, Out(pTbm)); });
    }
    host::TbmRegistry&          registry = host::Registry();
    std::lock_guard<std::mutex> lock(registry.mutex);
    host::HandleRecord*         pRecord = host::FindRecordLocked(registry, hTargetBufferInfo);
    return pRecord == nullptr ? nullptr : pRecord->pTbm;
}

UINT32 CHITargetBufferManager::GetSequenceId(CHITARGETBUFFERINFOHANDLE hTargetBufferInfo)
{
    if (host::detail::RecordingThisCall())
    {
        using namespace host::detail;
        return RunRecorded([=] { return CHITargetBufferManager::GetSequenceId(hTargetBufferInfo); },
                           [=](UINT32 sequenceId)
                           { RecordCall(CallKind::TbmGetSequenceId, {Obj(hTargetBufferInfo)}, Code(sequenceId)); });
    }
    {
        host::TbmRegistry&          registry = host::Registry();
        std::lock_guard<std::mutex> lock(registry.mutex);
        host::HandleRecord*         pRecord = host::FindRecordLocked(registry, hTargetBufferInfo);
        if (pRecord != nullptr)
        {
            return pRecord->sequenceId;
        }
    }
    host::detail::LedgerViolation("GetSequenceId of handle %p that no TBM issued", hTargetBufferInfo);
    return host::HostTbm::InvalidSequenceId;
}
