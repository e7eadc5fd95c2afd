// Test control of the host target buffer manager: build queues, produce and complete frames,
// inject faults, and count what the library asked for.
#pragma once

#include <string>
#include <vector>

#include "chi/chimetadata.h"
#include "chi/chistream.h"
#include "chi/chitargetbuffermanager.h"

namespace host
{

struct TbmOptions
{
    std::string name = "tbm";
    /// Frames kept in the consumer list before the oldest unpinned one is recycled.
    UINT32 capacity = 8;
    /// Image TBM: every frame carries a stream buffer of this stream (target key = the pointer),
    /// with real memory of the size its format, width and height need.
    ChiStream* pStream = nullptr;
    /// Metadata TBM when pStream is null: every frame carries a ChiMetadata under this target id.
    UINT32 metadataTargetId = 0;
    /// Sequence id of the first frame.
    UINT32 firstSequenceId = 0;
};

/// A real queue: frames enter the producer list, are completed into the consumer list in the order
/// they complete, and leave when the consumer list is over capacity and no handle pins them.
/// Fetching a frame still being produced blocks until it completes or the time-out passes.
/// Owned by the host platform; alive (even after Destroy) until host::ResetPlatform.
class HostTbm : public CHITargetBufferManager
{
public:
    static HostTbm* Create(const TbmOptions& options);

    // Producer side.
    UINT32 BeginFrame();                 ///< a new frame enters the producer list; its sequence id
    VOID   CompleteFrame(UINT32 seqId);  ///< producer list -> consumer list; wakes waiting fetches
    UINT32 AddCompletedFrame();          ///< BeginFrame + CompleteFrame

    /// The frame's stream buffer (image TBM) or metadata (metadata TBM); null when not held.
    ChiStreamBuffer* StreamBufferOf(UINT32 seqId);
    ChiMetadata*     MetadataOf(UINT32 seqId);

    // Faults.
    /// The next `times` fetches of `seqId` answer `result`; with `nullHandle` the handle slot stays null.
    VOID FailFetch(UINT32 seqId, CDKResult result, bool nullHandle = false, UINT32 times = 1);
    /// GetTarget answers null for `seqId`.
    VOID RemoveTarget(UINT32 seqId);
    /// GetTargetStreamBufferStatus answers `result` with `status` for `seqId`.
    VOID SetStreamBufferStatus(UINT32 seqId, CDKResult result, UINT32 status);

    // Inspection.
    UINT32 FetchCount(UINT32 seqId) const;         ///< GetTargetBuffers calls naming seqId
    UINT32 TotalFetchCount() const;
    UINT32 DestroyCount() const;                   ///< Destroy calls seen
    bool   IsDestroyed() const { return DestroyCount() > 0; }
    const std::string& Name() const;

    // CHITargetBufferManager
    std::vector<UINT32> GetAllSequenceId(SearchOption option, UINT32 lock) override;
    INT                 CheckSequenceIdExists(UINT32 sequenceId) override;
    CDKResult GetTargetStreamBufferStatus(CHITARGETBUFFERINFOHANDLE hTargetBufferInfo, UINT64 targetKey,
                                          UINT32* pStatus) override;
    CDKResult GetTargetBuffers(UINT32 sequenceId, UINT32 numBuffers, CHITARGETBUFFERINFOHANDLE* phTargetBuffers,
                               INT flag, VOID* pCallbackData, UINT32 reserved, UINT32 mode,
                               UINT64 timeoutMs) override;
    VOID*     GetTarget(CHITARGETBUFFERINFOHANDLE hTargetBufferInfo, UINT64 targetKey) override;
    CDKResult ReleaseTargetBuffer(CHITARGETBUFFERINFOHANDLE hTargetBufferInfo, UINT32 acquired) override;
    CDKResult ReleaseTargetBuffer(CHITARGETBUFFERINFOHANDLE hTargetBufferInfo) override;
    VOID      Destroy() override;

    ~HostTbm() override;

    struct State;

private:
    explicit HostTbm(const TbmOptions& options);
    State* m_pState; ///< owned; guarded by its own mutex
};

} // namespace host
