// The host TBM's queue: frames, pins, handles and the answers to the TBM calls, apart from the
// seam that records and injects faults (seam/tbmseam.cpp) and the test control (tbm/hosttbm.cpp).
#pragma once

#include <condition_variable>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <unordered_map>
#include <vector>

#include "control/hostbuffers.h"
#include "control/hosttbm.h"
#include "internal/faultpoint.h"
#include "internal/ledgerrecord.h"

namespace host
{
namespace tbm
{

using detail::LedgerViolation;

/// Longest real wait of one fetch; larger time-outs are cut to it so the deadline cannot overflow.
constexpr UINT64 MaxWaitMs = 24ull * 60 * 60 * 1000;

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

/// The process-wide registry (never destroyed: handles may be looked up from static destructors).
TbmRegistry& Registry();

/// The record of `handle`, or null when no TBM issued it. Registry lock held.
HandleRecord* FindRecordLocked(TbmRegistry& registry, const VOID* handle);

/// The TBM that issued `handle`, or null.
CHITargetBufferManager* ManagerOf(CHITARGETBUFFERINFOHANDLE handle);

/// The sequence id of `handle`; InvalidSequenceId, with a violation, when no TBM issued it.
UINT32 SequenceIdOf(CHITARGETBUFFERINFOHANDLE handle);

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

} // namespace tbm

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

    UINT32                                         nextSequenceId;
    std::map<UINT32, tbm::Frame>                   frames;     ///< every frame held, by sequence id
    std::deque<UINT32>                             producer;   ///< oldest first
    std::deque<UINT32>                             consumer;   ///< in completion order, oldest first
    std::vector<std::unique_ptr<tbm::FrameTarget>> retired;    ///< metadata of recycled frames, kept alive
    std::vector<std::unique_ptr<tbm::FrameTarget>> freeImages; ///< stream buffers of recycled frames, reused
    std::vector<ChiBufferInfo>                     buffers;    ///< every host buffer this TBM allocated
    std::map<UINT32, tbm::FetchFault>              fetchFaults;
    std::set<UINT32>                               removedTargets;
    std::map<UINT32, tbm::StatusAnswer>            statusAnswers;
    std::map<UINT32, UINT32>                       fetchCounts;
    UINT32                                         totalFetches = 0;
    UINT32                                         destroyCount = 0;
    HostTbm::WaitObserver                          waitObserver;

    /// False, with a violation recorded, when the TBM is destroyed.
    bool UsableLocked(const CHAR* pCall)
    {
        if (destroyCount == 0)
        {
            return true;
        }
        detail::LedgerViolation("%s on destroyed TBM '%s'", pCall, options.name.c_str());
        return false;
    }

    std::unique_ptr<tbm::FrameTarget> TakeTargetLocked()
    {
        if (!IsImage())
        {
            std::unique_ptr<tbm::FrameTarget> pTarget(new tbm::FrameTarget());
            pTarget->pMetadata.reset(new ChiMetadata());
            return pTarget;
        }
        SIZE_T size = FrameBufferSize(*options.pStream);
        while (!freeImages.empty())
        {
            std::unique_ptr<tbm::FrameTarget> pTarget = std::move(freeImages.back());
            freeImages.pop_back();
            if (BufferSize(pTarget->streamBuffer.bufferInfo) == size)
            {
                ResetStreamBuffer(pTarget->streamBuffer, pTarget->streamBuffer.bufferInfo);
                return pTarget;
            }
            // The stream changed shape since this buffer was made; it cannot serve the new frames.
            FreeBuffer(pTarget->streamBuffer.bufferInfo);
        }
        std::unique_ptr<tbm::FrameTarget> pTarget(new tbm::FrameTarget());
        ChiBufferInfo                     info = AllocateBuffer(size, options.bufferType);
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
            std::unique_ptr<tbm::FrameTarget> pTarget = std::move(frameIt->second.pTarget);
            (IsImage() ? freeImages : retired).push_back(std::move(pTarget));
            frames.erase(frameIt);
            it = consumer.erase(it);
        }
    }

    /// The record of `handle` when it is an outstanding handle of `pTbm`; otherwise null, with a
    /// violation naming `pCall`.
    tbm::HandleRecord* OwnOutstandingRecordLocked(const HostTbm* pTbm, CHITARGETBUFFERINFOHANDLE handle,
                                                  const CHAR* pCall)
    {
        tbm::TbmRegistry&           registry = tbm::Registry();
        std::lock_guard<std::mutex> registryLock(registry.mutex);
        tbm::HandleRecord*          pRecord = tbm::FindRecordLocked(registry, handle);
        if (pRecord == nullptr)
        {
            detail::LedgerViolation("%s on TBM '%s' with handle %p that no TBM issued", pCall, options.name.c_str(),
                                    handle);
            return nullptr;
        }
        if (pRecord->pTbm != pTbm)
        {
            detail::LedgerViolation("%s on TBM '%s' with handle %p of TBM '%s'", pCall, options.name.c_str(), handle,
                                    pRecord->pTbm->Name().c_str());
            return nullptr;
        }
        if (!pRecord->outstanding)
        {
            detail::LedgerViolation("%s on TBM '%s' with handle %p (seq %u) already given back", pCall,
                                    options.name.c_str(), handle, pRecord->sequenceId);
            return nullptr;
        }
        return pRecord;
    }

    // The queue's answers to the CHITargetBufferManager calls (the seam, seam/tbmseam.cpp, puts each
    // behind its member). Each takes the TBM's lock itself.
    static std::vector<UINT32> AllSequenceIds(HostTbm* pTbm, SearchOption option, UINT32 lockFlag);
    static INT                 SequenceIdExists(HostTbm* pTbm, UINT32 sequenceId);
    static CDKResult StreamStatus(HostTbm* pTbm, CHITARGETBUFFERINFOHANDLE handle, UINT64 targetKey, UINT32* pStatus);
    static CDKResult Fetch(FaultPoint fault, HostTbm* pTbm, UINT32 sequenceId, UINT32 numBuffers,
                           CHITARGETBUFFERINFOHANDLE* phTargetBuffers, INT flag, VOID* pCallbackData, UINT32 reserved,
                           UINT32 mode, UINT64 timeoutMs);
    static VOID*     Target(HostTbm* pTbm, CHITARGETBUFFERINFOHANDLE handle, UINT64 targetKey);
    static CDKResult ReleaseAcquired(FaultPoint fault, HostTbm* pTbm, CHITARGETBUFFERINFOHANDLE handle,
                                     UINT32 acquired);
    static CDKResult ReleasePeeked(FaultPoint fault, HostTbm* pTbm, CHITARGETBUFFERINFOHANDLE handle);
    static VOID      Destroy(HostTbm* pTbm);
    /// True for an image TBM (its targets are stream buffers).
    static bool IsImageTbm(const HostTbm* pTbm) { return pTbm->m_pState->IsImage(); }

private:
    // The steps of a fetch, the lock held.
    CDKResult FetchArgumentsLocked(UINT32 numBuffers, const CHITARGETBUFFERINFOHANDLE* phTargetBuffers, UINT32 mode);
    bool      PlannedFaultLocked(UINT32 sequenceId, UINT32 numBuffers, CHITARGETBUFFERINFOHANDLE* phTargetBuffers,
                                 CDKResult* pResult);
    /// The frame, complete, once it is; null with the answer in `*pResult` when it is gone or late.
    tbm::Frame* WaitCompleteLocked(HostTbm* pTbm, std::unique_lock<std::mutex>& lock, UINT32 sequenceId,
                                   UINT64 timeoutMs, CDKResult* pResult);
    VOID        HandOutLocked(HostTbm* pTbm, tbm::Frame& frame, UINT32 sequenceId, UINT32 numBuffers,
                              CHITARGETBUFFERINFOHANDLE* phTargetBuffers, UINT32 mode);
    CDKResult   ReleaseLocked(HostTbm* pTbm, CHITARGETBUFFERINFOHANDLE handle, UINT32 formMode, UINT32 acquired);
};

} // namespace host
