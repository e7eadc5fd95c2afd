// The functions exported under plain names through which post-processing reaches the holders.
#pragma once

#include "chi/chitargetbuffermanager.h"
#include "tbmholder/chitbmholder.h"
#include "tbmholder/export.h"
#include "tbmholder/tbmholderrecords.h"

// Each function checks its pointers, logs, and forwards to one method of the manager or the holder. They
// take no lock of their own and may be called from any thread. Results are CDKResult codes: 5 for a missing
// pointer, 6 when nothing was found, otherwise 0 or the forwarded method's result. A client registers a
// camera's holder once per use and unregisters it once per successful registration, after giving back
// every handle it obtained here.
extern "C"
{
    /// The camera's holder with one more registration, or null when no TBM was announced for it.
    TBMHOLDER_EXPORT ChiTBMHolder* TBMHolder_Register(INT cameraId);

    /// Gives back one registration of `pHolder`.
    TBMHOLDER_EXPORT VOID TBMHolder_Unregister(ChiTBMHolder* pHolder);

    /// Replaces `pRequest->sequenceIds` with the holder's list for `pRequest->option`.
    TBMHOLDER_EXPORT VOID TBMHolder_GetAllSequenceId(ChiTBMHolder* pHolder, TBMHolderSequenceIdRequest* pRequest);

    /// Acquires `count` handles of `sequenceId` from the image TBM into `phTargetBuffers`. 0 also when the
    /// fetch fails or there is no image TBM: the caller tests the handles. 5 for a missing pointer.
    TBMHOLDER_EXPORT CDKResult TBMHolder_GetTargetBuffers(ChiTBMHolder* pHolder, TBMHolderBufferRequest* pRequest);

    /// Finds and acquires frames by buffer handle (option 0) or sensor timestamp (option 1). 0 found (the
    /// handles written are the caller's to give back), 6 not found, 5 for a missing pointer; 0 for any
    /// other option. May block the caller (option 1) up to the request's time-out per missing frame.
    TBMHOLDER_EXPORT CDKResult TBMHolder_FindAndGetTargetBuffers(ChiTBMHolder* pHolder, TBMHolderFindRequest* pRequest);

    /// Gives an acquired handle back to the TBM that issued it. 5 when either pointer is null.
    TBMHOLDER_EXPORT CDKResult TBMHolder_ReleaseTargetBuffer(ChiTBMHolder* pHolder, CHITARGETBUFFERINFOHANDLE hHandle);

    /// Writes the total of the memory statistics (creating the manager when needed); always 0.
    TBMHOLDER_EXPORT CDKResult TBMHolder_QueryMemoryInfo(UINT64* pTotalSize);

    /// Number of sequence ids the holder's queue holds; 0 for a null holder.
    TBMHOLDER_EXPORT UINT32 TBMHolder_GetTBMQueueSize(ChiTBMHolder* pHolder);
}
