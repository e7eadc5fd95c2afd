// The host TBM's queue: what each TBM call finds, pins, hands out and gives back.
#include "tbm/tbmqueue.h"

#include <algorithm>
#include <chrono>

namespace host
{
namespace tbm
{

// The pointer is set up on the first call, and the language makes that set-up thread-safe, so
// callers need no lock to reach the registry itself. Its members still need `registry.mutex`.
TbmRegistry& Registry()
{
    static TbmRegistry* s_pRegistry = new TbmRegistry();
    return *s_pRegistry;
}

// Records are held through unique_ptr, so a record keeps its address when the map rehashes and the
// returned pointer stays good after later inserts. A null or unknown handle simply finds nothing;
// recording a violation is left to the caller.
HandleRecord* FindRecordLocked(TbmRegistry& registry, const VOID* handle)
{
    auto it = registry.handles.find(handle);
    return it == registry.handles.end() ? nullptr : it->second.get();
}

namespace
{
// Runs for an injected failure, before FetchArgumentsLocked has looked at the arguments. It
// therefore checks the array and the count itself, so that a wild count cannot make the fill run
// past the caller's array.
VOID NullHandles(CHITARGETBUFFERINFOHANDLE* phTargetBuffers, UINT32 numBuffers)
{
    if (phTargetBuffers != nullptr && numBuffers <= HostTbm::MaxBuffersPerFetch)
    {
        std::fill(phTargetBuffers, phTargetBuffers + numBuffers, nullptr);
    }
}
} // namespace
} // namespace tbm

using detail::LedgerViolation;
using tbm::FindRecordLocked;
using tbm::HandleRecord;
using tbm::Registry;
using tbm::TbmRegistry;

// Returns a copy made under the lock, so the caller may walk it while frames come and go. The
// order depends on the option: the producer and consumer lists keep their queue order, while
// SearchOptionAll follows the frame map and is ascending by id.
std::vector<UINT32> HostTbm::State::AllSequenceIds(HostTbm* pTbm, SearchOption option, UINT32 /*lockFlag*/)
{
    State&                      state = *pTbm->m_pState;
    std::lock_guard<std::mutex> lock(state.mutex);
    if (!state.UsableLocked("GetAllSequenceId"))
    {
        return {};
    }
    switch (option)
    {
    case SearchOptionProducer:
        return std::vector<UINT32>(state.producer.begin(), state.producer.end());
    case SearchOptionConsumer:
        return std::vector<UINT32>(state.consumer.begin(), state.consumer.end());
    case SearchOptionAll:
    {
        std::vector<UINT32> all;
        for (const auto& entry : state.frames)
        {
            all.push_back(entry.first);
        }
        return all;
    }
    }
    // Reached only by an option value outside the three cases, since each of them returns.
    LedgerViolation("GetAllSequenceId on TBM '%s' with search option %u", state.options.name.c_str(),
                    static_cast<UINT32>(option));
    return {};
}

// Answers 1 for any frame held, complete or not; a recycled frame has left the map and answers 0.
INT HostTbm::State::SequenceIdExists(HostTbm* pTbm, UINT32 sequenceId)
{
    State&                      state = *pTbm->m_pState;
    std::lock_guard<std::mutex> lock(state.mutex);
    if (!state.UsableLocked("CheckSequenceIdExists"))
    {
        return 0;
    }
    return state.frames.count(sequenceId) != 0 ? 1 : 0;
}

// The checks run from TBM to handle to pointer to key, and the first that fails decides the
// result. `*pStatus` is written only once all have passed.
CDKResult HostTbm::State::StreamStatus(HostTbm* pTbm, CHITARGETBUFFERINFOHANDLE handle, UINT64 targetKey,
                                       UINT32* pStatus)
{
    State&                      state = *pTbm->m_pState;
    std::lock_guard<std::mutex> lock(state.mutex);
    if (!state.UsableLocked("GetTargetStreamBufferStatus"))
    {
        return CDKResultEInvalidState;
    }
    // The record may be read after the registry lock is dropped: records stay until ResetTbms, and
    // a release of this TBM's handle needs `state.mutex`, which is held here.
    tbm::HandleRecord* pRecord = state.OwnOutstandingRecordLocked(pTbm, handle, "GetTargetStreamBufferStatus");
    if (pRecord == nullptr)
    {
        return CDKResultEInvalidArg;
    }
    if (pStatus == nullptr)
    {
        LedgerViolation("GetTargetStreamBufferStatus on TBM '%s' with a null status pointer",
                        state.options.name.c_str());
        return CDKResultEInvalidPointer;
    }
    // A wrong key is an ordinary answer, not a violation. Unlike Target, this call does not accept
    // key 0 in place of an image TBM's stream key.
    if (targetKey != state.targetKey)
    {
        return CDKResultENoSuch;
    }
    auto it = state.statusAnswers.find(pRecord->sequenceId);
    if (it == state.statusAnswers.end())
    {
        // A device delivers an ordinary frame intact: only a frame a test marked answers otherwise.
        *pStatus = IntactStreamBufferStatus;
        return CDKResultSuccess;
    }
    *pStatus = it->second.status;
    return it->second.result;
}

// Runs in a fixed order: count the call, apply an injected fault, check the arguments, apply a
// planned fault, wait for the frame, hand out handles. Pins and handle records are made only in
// the last step, so a fetch that ends earlier leaves nothing to release.
CDKResult HostTbm::State::Fetch(FaultPoint fault, HostTbm* pTbm, UINT32 sequenceId, UINT32 numBuffers,
                                CHITARGETBUFFERINFOHANDLE* phTargetBuffers, INT /*flag*/, VOID* /*pCallbackData*/,
                                UINT32 /*reserved*/, UINT32 mode, UINT64 timeoutMs)
{
    bool                         injected = fault.Fails();
    State&                       state    = *pTbm->m_pState;
    std::unique_lock<std::mutex> lock(state.mutex);
    // Counted before any check, so injected, invalid and timed-out fetches are included. A
    // sequence id seen for the first time starts from 0.
    ++state.fetchCounts[sequenceId];
    ++state.totalFetches;
    if (injected)
    {
        tbm::NullHandles(phTargetBuffers, numBuffers);
        return CDKResultEFailed;
    }
    CDKResult result = state.FetchArgumentsLocked(numBuffers, phTargetBuffers, mode);
    // PlannedFaultLocked is reached only with valid arguments, so a misused call does not use up
    // one of the planned faults.
    if (result != CDKResultSuccess || state.PlannedFaultLocked(sequenceId, numBuffers, phTargetBuffers, &result))
    {
        return result;
    }
    // The wait releases `lock` while it sleeps, so other calls can complete frames or destroy the
    // TBM meanwhile. It holds the lock again on return, which keeps `pFrame` valid for the
    // hand-out.
    tbm::Frame* pFrame = state.WaitCompleteLocked(pTbm, lock, sequenceId, timeoutMs, &result);
    if (pFrame != nullptr)
    {
        state.HandOutLocked(pTbm, *pFrame, sequenceId, numBuffers, phTargetBuffers, mode);
    }
    return result;
}

// Leaves the handle array untouched on every failure. Later steps rely on the array being non-null
// and the count lying between 1 and MaxBuffersPerFetch.
inline CDKResult HostTbm::State::FetchArgumentsLocked(UINT32                           numBuffers,
                                                      const CHITARGETBUFFERINFOHANDLE* phTargetBuffers, UINT32 mode)
{
    const CHAR* pName = options.name.c_str();
    if (!UsableLocked("GetTargetBuffers"))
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
    return CDKResultSuccess;
}

// Returns true when the planned fault settles the fetch, with the answer in `*pResult`; false lets
// the fetch go on to the wait.
inline bool HostTbm::State::PlannedFaultLocked(UINT32 sequenceId, UINT32 numBuffers,
                                               CHITARGETBUFFERINFOHANDLE* phTargetBuffers, CDKResult* pResult)
{
    auto faultIt = fetchFaults.find(sequenceId);
    if (faultIt == fetchFaults.end())
    {
        return false;
    }
    // Copied first because the erase below destroys the map entry. With `times` at 2, the first
    // fetch leaves 1 and the second reaches 0 and removes the fault, so the third runs normally.
    tbm::FetchFault fault = faultIt->second;
    if (--faultIt->second.times == 0)
    {
        fetchFaults.erase(faultIt);
    }
    if (fault.nullHandle)
    {
        std::fill(phTargetBuffers, phTargetBuffers + numBuffers, nullptr);
    }
    *pResult = fault.result;
    // A null-handle fault settles the fetch even when its result is success: the caller then sees
    // success with null handles. A fault with a success result and no null handle uses up one of
    // its times but changes nothing else.
    return fault.nullHandle || fault.result != CDKResultSuccess;
}

// Needs `lock` held on entry and holds it again on return. The result is preset to
// CDKResultENoSuch, which serves both a frame missing at the start and one that vanished during
// the wait.
inline tbm::Frame* HostTbm::State::WaitCompleteLocked(HostTbm* pTbm, std::unique_lock<std::mutex>& lock,
                                                      UINT32 sequenceId, UINT64 timeoutMs, CDKResult* pResult)
{
    *pResult = CDKResultENoSuch;
    if (frames.find(sequenceId) == frames.end())
    {
        return nullptr;
    }
    // The deadline is fixed once, so early wake-ups do not lengthen the wait. A time-out of 0
    // still succeeds for a complete frame, because the condition is tested before sleeping.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(std::min(timeoutMs, tbm::MaxWaitMs));
    // The observer runs with the mutex still held, so it must not take it again on this thread.
    // Another thread it alerts can change the queue only once the wait below has released the
    // mutex, so that change cannot slip by unnoticed. The index adds no entry, as the frame was
    // found above.
    if (waitObserver && !frames[sequenceId].complete)
    {
        waitObserver(*pTbm, sequenceId);
    }
    // Re-looked up after every wake: the frame map may change while the lock is released.
    frameCompleted.wait_until(lock, deadline,
                              [this, sequenceId]
                              {
                                  auto it = frames.find(sequenceId);
                                  return destroyCount > 0 || it == frames.end() || it->second.complete;
                              });
    // The outcome is read from the state, not from the wait's return value, so a frame completed
    // right at the deadline still counts. Destruction is tested first and wins over a complete
    // frame.
    if (destroyCount > 0)
    {
        *pResult = CDKResultEInvalidState;
        return nullptr;
    }
    auto frameIt = frames.find(sequenceId);
    if (frameIt == frames.end())
    {
        return nullptr;
    }
    if (!frameIt->second.complete)
    {
        *pResult = CDKResultETimeout;
        return nullptr;
    }
    *pResult = CDKResultSuccess;
    // Points into the frame map, so it is good only while the lock is held and the frame is not
    // erased.
    return &frameIt->second;
}

// Issues one record per buffer, all on the same frame. Fetching 3 buffers adds 3 pins and takes 3
// releases to undo.
inline VOID HostTbm::State::HandOutLocked(HostTbm* pTbm, tbm::Frame& frame, UINT32 sequenceId, UINT32 numBuffers,
                                          CHITARGETBUFFERINFOHANDLE* phTargetBuffers, UINT32 mode)
{
    frame.pins += numBuffers;
    {
        // The registry lock is taken inside the TBM's lock, here and in the release and lookup
        // paths. Taking them the other way round elsewhere could deadlock.
        tbm::TbmRegistry&           registry = tbm::Registry();
        std::lock_guard<std::mutex> registryLock(registry.mutex);
        for (UINT32 index = 0; index < numBuffers; ++index)
        {
            std::unique_ptr<tbm::HandleRecord> pRecord(new tbm::HandleRecord{pTbm, sequenceId, mode, true});
            phTargetBuffers[index] = pRecord.get();
            // The key is the record's own address. std::move is only a cast, and the record moves
            // inside emplace, after get() has been evaluated, so the key cannot come out null.
            registry.handles.emplace(pRecord.get(), std::move(pRecord));
        }
    }
    for (UINT32 index = 0; index < numBuffers; ++index)
    {
        // Each entry stays in the ledger until ReleaseLocked removes it by handle value.
        detail::LedgerAddHandle(OutstandingHandle{options.name, sequenceId, mode, phTargetBuffers[index]});
    }
}

// The pointer returned still belongs to the TBM. An image TBM reuses the stream buffers of
// recycled frames, so the caller should use one only while its handle is outstanding.
VOID* HostTbm::State::Target(HostTbm* pTbm, CHITARGETBUFFERINFOHANDLE handle, UINT64 targetKey)
{
    State&                      state = *pTbm->m_pState;
    std::lock_guard<std::mutex> lock(state.mutex);
    if (!state.UsableLocked("GetTarget"))
    {
        return nullptr;
    }
    tbm::HandleRecord* pRecord = state.OwnOutstandingRecordLocked(pTbm, handle, "GetTarget");
    // An image TBM holds one stream buffer per frame and answers it under the null key too, as the
    // device's single-target queues do.
    bool keyMatches = targetKey == state.targetKey || (targetKey == 0 && state.IsImage());
    // A wrong key or a removed target gives null without a violation; a bad handle has already had
    // its violation recorded by the lookup.
    if (pRecord == nullptr || !keyMatches || state.removedTargets.count(pRecord->sequenceId) != 0)
    {
        return nullptr;
    }
    // A pinned frame is never recycled, so the frame of an outstanding handle is held.
    tbm::FrameTarget* pTarget = state.frames.at(pRecord->sequenceId).pTarget.get();
    if (state.IsImage())
    {
        return &pTarget->streamBuffer;
    }
    return pTarget->pMetadata.get();
}

CDKResult HostTbm::State::ReleaseAcquired(FaultPoint fault, HostTbm* pTbm, CHITARGETBUFFERINFOHANDLE handle,
                                          UINT32 acquired)
{
    bool                        injected = fault.Fails();
    State&                      state    = *pTbm->m_pState;
    std::lock_guard<std::mutex> lock(state.mutex);
    // The release runs in full even when a fault is injected. The injected failure replaces only a
    // success, so a real misuse keeps its own result.
    CDKResult                   result = state.ReleaseLocked(pTbm, handle, TargetBufferAcquire, acquired);
    // A device may report a failed release after it took the buffer back: the handle is gone either way.
    return (injected && result == CDKResultSuccess) ? CDKResultEFailed : result;
}

CDKResult HostTbm::State::ReleasePeeked(FaultPoint fault, HostTbm* pTbm, CHITARGETBUFFERINFOHANDLE handle)
{
    bool                        injected = fault.Fails();
    State&                      state    = *pTbm->m_pState;
    std::lock_guard<std::mutex> lock(state.mutex);
    // The 0 is a filler: ReleaseLocked looks at `acquired` only for the acquire form.
    CDKResult                   result = state.ReleaseLocked(pTbm, handle, TargetBufferPeek, 0);
    return (injected && result == CDKResultSuccess) ? CDKResultEFailed : result;
}

// Frees nothing: frames, handles and state stay, so later calls can still be recognised as calls
// on a destroyed TBM.
VOID HostTbm::State::Destroy(HostTbm* pTbm)
{
    State&                      state = *pTbm->m_pState;
    std::lock_guard<std::mutex> lock(state.mutex);
    ++state.destroyCount;
    if (state.destroyCount > 1)
    {
        LedgerViolation("Destroy of TBM '%s' called %u times", state.options.name.c_str(), state.destroyCount);
    }
    // Fetches for different frames share one condition variable, so all are woken; each sees
    // `destroyCount` and returns CDKResultEInvalidState.
    state.frameCompleted.notify_all();
}

/// Gives back `handle` to `pTbm` with the release form `formMode` (TargetBufferAcquire for the
/// two-argument form).
CDKResult HostTbm::State::ReleaseLocked(HostTbm* pTbm, CHITARGETBUFFERINFOHANDLE handle, UINT32 formMode,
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
        tbm::TbmRegistry&           registry = tbm::Registry();
        std::lock_guard<std::mutex> registryLock(registry.mutex);
        tbm::HandleRecord*          pRecord = tbm::FindRecordLocked(registry, handle);
        if (pRecord == nullptr)
        {
            LedgerViolation("%s on TBM '%s' with handle %p that no TBM issued", pForm, pName, handle);
            return CDKResultEInvalidArg;
        }
        // An unknown handle, another TBM's handle or one already given back returns at once,
        // leaving pins and ledger alone. The faults found further down only set `result`, and the
        // release still goes through.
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
        if (destroyCount > 0)
        {
            LedgerViolation("%s on destroyed TBM '%s' (handle %p, seq %u)", pForm, pName, handle, pRecord->sequenceId);
            // Not final: a wrong form or flag found below replaces it with CDKResultEInvalidArg.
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
        // The record itself stays in the registry, which is how a second release of the same
        // handle is told apart from a handle that was never issued.
        pRecord->outstanding = false;
        sequenceId           = pRecord->sequenceId;
    }
    detail::LedgerRemoveHandle(handle);
    auto frameIt = frames.find(sequenceId);
    if (frameIt != frames.end() && frameIt->second.pins > 0)
    {
        --frameIt->second.pins;
    }
    // Losing a pin may let an over-full consumer list shrink. With capacity 2 and pinned frames 5,
    // 6 and 7 complete, giving back the last handle of 6 drops 6, although 5 is older, because 5
    // is still pinned.
    RecycleLocked();
    return result;
}

// Answers for handles already given back too, since their records remain. An unknown handle gives
// null and no violation.
CHITargetBufferManager* tbm::ManagerOf(CHITARGETBUFFERINFOHANDLE handle)
{
    TbmRegistry&                registry = Registry();
    std::lock_guard<std::mutex> lock(registry.mutex);
    HandleRecord*               pRecord = FindRecordLocked(registry, handle);
    return pRecord == nullptr ? nullptr : pRecord->pTbm;
}

// Takes only the registry lock, not the TBM's, and also works for a handle already given back. The
// inner block ends that lock before a violation is recorded.
UINT32 tbm::SequenceIdOf(CHITARGETBUFFERINFOHANDLE handle)
{
    {
        TbmRegistry&                registry = Registry();
        std::lock_guard<std::mutex> lock(registry.mutex);
        HandleRecord*               pRecord = FindRecordLocked(registry, handle);
        if (pRecord != nullptr)
        {
            return pRecord->sequenceId;
        }
    }
    LedgerViolation("GetSequenceId of handle %p that no TBM issued", handle);
    return HostTbm::InvalidSequenceId;
}

} // namespace host
