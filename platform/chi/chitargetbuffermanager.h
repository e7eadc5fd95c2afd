// The CHI target buffer manager (TBM): a queue of frames, each holding targets by key.
#pragma once

#include <vector>

#include "chi/chitypes.h"

/// Opaque handle that a TBM hands out for one acquired frame. Given back exactly once, with the
/// release form that matches the mode it was fetched with.
typedef VOID* CHITARGETBUFFERINFOHANDLE;

/// Which of a TBM's lists GetAllSequenceId returns.
enum SearchOption : UINT32
{
    SearchOptionProducer = 0, ///< frames still being produced, oldest first
    SearchOptionConsumer = 1, ///< complete frames, oldest first, newest last
    SearchOptionAll      = 2, ///< every frame the TBM holds
};

/// Fetch modes of GetTargetBuffers.
static const UINT32 TargetBufferPeek    = 0; ///< look at a frame; give back with ReleaseTargetBuffer(h)
static const UINT32 TargetBufferAcquire = 1; ///< keep a frame; give back with ReleaseTargetBuffer(h, 1)

/// Result of GetTargetStreamBufferStatus that comes with a status word worth reading.
static const CDKResult TargetStreamBufferStatusValid = 2;

/// The platform's frame queue. Thread safe: several threads may use one TBM without locks.
class CHITargetBufferManager
{
public:
    /// The TBM that issued `hTargetBufferInfo`, or null.
    static CHITargetBufferManager* GetTargetBufferManager(CHITARGETBUFFERINFOHANDLE hTargetBufferInfo);

    /// The sequence id of the frame behind `hTargetBufferInfo`.
    static UINT32 GetSequenceId(CHITARGETBUFFERINFOHANDLE hTargetBufferInfo);

    /// Sequence ids of one list; `lock` non-zero reads it under the TBM's own lock.
    virtual std::vector<UINT32> GetAllSequenceId(SearchOption option, UINT32 lock) = 0;

    /// Non-zero while the TBM holds `sequenceId`.
    virtual INT CheckSequenceIdExists(UINT32 sequenceId) = 0;

    /// Writes the status of the target `targetKey` of a frame. A result of
    /// TargetStreamBufferStatusValid with a non-zero status marks a corrupt frame.
    virtual CDKResult GetTargetStreamBufferStatus(CHITARGETBUFFERINFOHANDLE hTargetBufferInfo,
                                                  UINT64                    targetKey,
                                                  UINT32*                   pStatus) = 0;

    /// Fetches `numBuffers` handles of `sequenceId` into `phTargetBuffers`, waiting up to
    /// `timeoutMs` for a frame still being produced. Mode TargetBufferAcquire or TargetBufferPeek;
    /// both pin the frame until the handle is given back. Result 0 with non-null handles on success.
    virtual CDKResult GetTargetBuffers(UINT32                     sequenceId,
                                       UINT32                     numBuffers,
                                       CHITARGETBUFFERINFOHANDLE* phTargetBuffers,
                                       INT                        flag,
                                       VOID*                      pCallbackData,
                                       UINT32                     reserved,
                                       UINT32                     mode,
                                       UINT64                     timeoutMs) = 0;

    /// The target stored in a frame under `targetKey` (a ChiStream* for image TBMs, giving a
    /// ChiStreamBuffer*; a metadata target id for metadata TBMs, giving a ChiMetadata*), or null.
    virtual VOID* GetTarget(CHITARGETBUFFERINFOHANDLE hTargetBufferInfo, UINT64 targetKey) = 0;

    /// Gives back a handle fetched with TargetBufferAcquire (`acquired` is 1).
    virtual CDKResult ReleaseTargetBuffer(CHITARGETBUFFERINFOHANDLE hTargetBufferInfo, UINT32 acquired) = 0;

    /// Gives back a handle fetched with TargetBufferPeek.
    virtual CDKResult ReleaseTargetBuffer(CHITARGETBUFFERINFOHANDLE hTargetBufferInfo) = 0;

    /// Destroys the TBM. Its owner calls this once.
    virtual VOID Destroy() = 0;

protected:
    CHITargetBufferManager() = default;
    virtual ~CHITargetBufferManager() = default;

private:
    CHITargetBufferManager(const CHITargetBufferManager&) = delete;
    CHITargetBufferManager& operator=(const CHITargetBufferManager&) = delete;
};

/// Time-out that the fixed fetch sites pass, in milliseconds.
static const UINT64 TargetBufferTimeoutMs = 3000;
