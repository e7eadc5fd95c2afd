// Request records that clients hand to the exported buffer-access and lookup functions.
#pragma once

#include <cstddef>
#include <vector>

#include "chi/chistream.h"
#include "chi/chitargetbuffermanager.h"

/// Kinds of TBM a request-list entry names.
static const UINT32 TargetBufferRequestKindImage    = 0; ///< the image TBM (long or merged RAW in HDR)
static const UINT32 TargetBufferRequestKindSubImage = 1; ///< the sub image TBM (HDR short RAW)

/// Entries per group of a request list.
static const UINT32 TargetBufferRequestEntriesPerGroup = 2;

/// One buffer to acquire for a frame.
struct TargetBufferRequestEntry
{
    UINT32 enabled;  ///< 0 = skip this entry
    UINT32 reserved; ///< not read
    UINT32 kind;     ///< TargetBufferRequestKindImage or TargetBufferRequestKindSubImage
};

/// The buffers to acquire for one frame: the first `entryCount` entries (at most two; none when below 1).
struct TargetBufferRequestGroup
{
    INT32                    entryCount;
    TargetBufferRequestEntry entries[TargetBufferRequestEntriesPerGroup];
};

/// Which TBMs to acquire per frame, one group per frame in the order of the frames. A variable-length
/// record: `groups` holds `groupCount` groups, and the caller allocates TargetBufferRequestInfoSize(groupCount)
/// bytes for it. Only the first `groupCount` groups are ever read.
struct TargetBufferRequestInfo
{
    UINT32                   groupCount;
    TargetBufferRequestGroup groups[1];
};

/// Bytes that a request list of `groupCount` groups occupies.
constexpr SIZE_T TargetBufferRequestInfoSize(UINT32 groupCount)
{
    return offsetof(TargetBufferRequestInfo, groups) + groupCount * sizeof(TargetBufferRequestGroup);
}

/// Argument of TBMHolder_FindAndGetTargetBuffers. The caller sizes both output arrays: one entry each
/// for option 0; for option 1 one entry per acquired handle, that is `numBuffers` without a request list
/// and one per enabled entry of the first `numBuffers` groups with it.
struct TBMHolderFindRequest
{
    UINT32                     option;          ///< 0 find by buffer handle, 1 by sensor timestamp
    UINT32                     numBuffers;      ///< frames wanted (option 1)
    CHIBUFFERHANDLE*           pBufferHandle;   ///< the buffer handle to find (option 0)
    UINT64                     targetTimestamp; ///< ns, android.sensor.timestamp; 0 = newest complete frame
    CHITARGETBUFFERINFOHANDLE* phTBMHandles;    ///< output: acquired handles
    UINT32*                    pSequenceIds;    ///< output: their sequence ids
    UINT32                     reserved;        ///< not read
    UINT32                     timeout;         ///< ms, passed to every TBM fetch of the timestamp search
    TargetBufferRequestInfo*   pRequestInfo;    ///< which image TBMs to acquire per frame; may be null
};

/// Argument of TBMHolder_GetAllSequenceId.
struct TBMHolderSequenceIdRequest
{
    UINT32              option;      ///< a SearchOption value
    std::vector<UINT32> sequenceIds; ///< output; replaced by the holder's list
};

/// Argument of TBMHolder_GetTargetBuffers. Callers may place further fields behind these; none is read.
struct TBMHolderBufferRequest
{
    UINT32                     sequenceId;      ///< frame to fetch
    UINT32                     count;           ///< handles to fetch into phTargetBuffers
    CHITARGETBUFFERINFOHANDLE* phTargetBuffers; ///< output
    UINT8                      flag;            ///< fourth argument of the TBM fetch (callers pass 1)
};

// The layouts are the same on every LP64 target (x86-64, AArch64).
static_assert(sizeof(TargetBufferRequestEntry) == 12, "TargetBufferRequestEntry layout");
static_assert(offsetof(TargetBufferRequestEntry, kind) == 8, "TargetBufferRequestEntry::kind offset");
static_assert(sizeof(TargetBufferRequestGroup) == 28, "TargetBufferRequestGroup layout");
static_assert(offsetof(TargetBufferRequestGroup, entries) == 4, "TargetBufferRequestGroup::entries offset");
static_assert(offsetof(TargetBufferRequestInfo, groups) == 4, "TargetBufferRequestInfo::groups offset");
static_assert(TargetBufferRequestInfoSize(2) == 60, "TargetBufferRequestInfo size of two groups");

static_assert(sizeof(TBMHolderFindRequest) == 56, "TBMHolderFindRequest layout");
static_assert(offsetof(TBMHolderFindRequest, numBuffers) == 4, "TBMHolderFindRequest::numBuffers offset");
static_assert(offsetof(TBMHolderFindRequest, pBufferHandle) == 8, "TBMHolderFindRequest::pBufferHandle offset");
static_assert(offsetof(TBMHolderFindRequest, targetTimestamp) == 16, "TBMHolderFindRequest::targetTimestamp offset");
static_assert(offsetof(TBMHolderFindRequest, phTBMHandles) == 24, "TBMHolderFindRequest::phTBMHandles offset");
static_assert(offsetof(TBMHolderFindRequest, pSequenceIds) == 32, "TBMHolderFindRequest::pSequenceIds offset");
static_assert(offsetof(TBMHolderFindRequest, timeout) == 44, "TBMHolderFindRequest::timeout offset");
static_assert(offsetof(TBMHolderFindRequest, pRequestInfo) == 48, "TBMHolderFindRequest::pRequestInfo offset");

static_assert(offsetof(TBMHolderSequenceIdRequest, sequenceIds) == 8, "TBMHolderSequenceIdRequest::sequenceIds offset");
static_assert(sizeof(TBMHolderSequenceIdRequest) == 8 + sizeof(std::vector<UINT32>),
              "TBMHolderSequenceIdRequest layout");

static_assert(sizeof(TBMHolderBufferRequest) == 24, "TBMHolderBufferRequest layout");
static_assert(offsetof(TBMHolderBufferRequest, count) == 4, "TBMHolderBufferRequest::count offset");
static_assert(offsetof(TBMHolderBufferRequest, phTargetBuffers) == 8, "TBMHolderBufferRequest::phTargetBuffers offset");
static_assert(offsetof(TBMHolderBufferRequest, flag) == 16, "TBMHolderBufferRequest::flag offset");
