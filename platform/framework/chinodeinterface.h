// The CHI node interface: the function table through which a node reads and writes metadata, and
// the request records it takes.
#pragma once

#include <cstddef>

#include "chi/chitypes.h"

/// Which metadata pool a request reads.
enum ChiMetadataType : UINT32
{
    ChiMetadataStatic  = 0,
    ChiMetadataDynamic = 1,
    ChiMetadataInput   = 2,
};

/// One tag's data within a request: the callee fills `pData` on a get, the caller on a set.
struct ChiTagData
{
    UINT64 reserved0;
    UINT64 requestId; ///< the metadata's frame number
    VOID*  pData;
    UINT64 dataSize; ///< element count of a set; 0 on a get
    UINT64 reserved1[2];
};

/// A metadata request of one tag (56 bytes, CHI layout).
struct ChiMetadataRequest
{
    UINT32          size; ///< sizeof(ChiMetadataRequest)
    UINT32          reserved0;
    UINT64          hChiHandle; ///< CHI handle of the metadata
    UINT32          tagCount;   ///< 1
    UINT32          reserved1;
    UINT32*         pTagList; ///< the tag id
    ChiTagData*     pTagData; ///< one entry
    ChiMetadataType metadataType;
    UINT32          reserved2;
    UINT32*         pPrivateData; ///< a 32-bit value whose meaning belongs to the callee
};

/// The shorter request of a post-sensor (PS) metadata read (40 bytes, CHI layout).
struct ChiPSMetadataRequest
{
    UINT32      size; ///< sizeof(ChiPSMetadataRequest)
    UINT32      reserved0;
    UINT64      hChiHandle; ///< CHI handle of the metadata
    UINT32      psValue;    ///< what the caller names the PS data by
    UINT32      tagCount;   ///< 1
    UINT32*     pTagList;   ///< the tag id
    ChiTagData* pTagData;   ///< one entry
};

/// Vendor-tag lookup by section and tag name (24 bytes).
struct ChiVendorTagBaseInfo
{
    UINT32      size;           ///< sizeof(ChiVendorTagBaseInfo)
    UINT32      vendorTagBase;  ///< output: the tag id
    const CHAR* pComponentName; ///< the section name
    const CHAR* pTagName;
};

typedef VOID (*ChiNodeUnusedOp)();
typedef CDKResult (*ChiNodeMetadataOp)(ChiMetadataRequest* pRequest);
typedef CDKResult (*ChiNodePSMetadataOp)(ChiPSMetadataRequest* pRequest);
typedef CDKResult (*ChiNodeVendorTagBaseOp)(ChiVendorTagBaseInfo* pInfo);
typedef CDKResult (*ChiNodeCameraIdOp)(UINT64 hChiHandle, UINT32* pCameraId);

/// The node interface function table. Entries are called by their place; an entry may be null.
/// The callees are safe for concurrent reads.
struct ChiNodeInterface
{
    ChiNodeUnusedOp        pUnused0[3];
    ChiNodeMetadataOp      pGetMetadata;      ///< entry 3
    ChiNodeMetadataOp      pSetMetadata;      ///< entry 4
    ChiNodeVendorTagBaseOp pGetVendorTagBase; ///< entry 5
    ChiNodeUnusedOp        pUnused6[19];
    ChiNodeMetadataOp      pGetDynamicMetadataByCamId; ///< entry 25
    ChiNodeUnusedOp        pUnused26[2];
    ChiNodePSMetadataOp    pGetPSMetadata; ///< entry 28
    ChiNodeUnusedOp        pUnused29[3];
    ChiNodeMetadataOp      pGetDataList; ///< entry 32
    ChiNodeUnusedOp        pUnused33[7];
    ChiNodeCameraIdOp      pGetCameraId; ///< entry 40
    ChiNodeUnusedOp        pUnused41[7];
};

static_assert(sizeof(ChiTagData) == 48, "ChiTagData layout");
static_assert(offsetof(ChiTagData, requestId) == 8, "ChiTagData::requestId offset");
static_assert(offsetof(ChiTagData, pData) == 16, "ChiTagData::pData offset");
static_assert(sizeof(ChiMetadataRequest) == 56, "ChiMetadataRequest layout");
static_assert(offsetof(ChiMetadataRequest, hChiHandle) == 8, "ChiMetadataRequest::hChiHandle offset");
static_assert(offsetof(ChiMetadataRequest, tagCount) == 16, "ChiMetadataRequest::tagCount offset");
static_assert(offsetof(ChiMetadataRequest, pTagList) == 24, "ChiMetadataRequest::pTagList offset");
static_assert(offsetof(ChiMetadataRequest, pTagData) == 32, "ChiMetadataRequest::pTagData offset");
static_assert(offsetof(ChiMetadataRequest, metadataType) == 40, "ChiMetadataRequest::metadataType offset");
static_assert(offsetof(ChiMetadataRequest, pPrivateData) == 48, "ChiMetadataRequest::pPrivateData offset");
static_assert(sizeof(ChiPSMetadataRequest) == 40, "ChiPSMetadataRequest layout");
static_assert(offsetof(ChiPSMetadataRequest, hChiHandle) == 8, "ChiPSMetadataRequest::hChiHandle offset");
static_assert(offsetof(ChiPSMetadataRequest, psValue) == 16, "ChiPSMetadataRequest::psValue offset");
static_assert(offsetof(ChiPSMetadataRequest, tagCount) == 20, "ChiPSMetadataRequest::tagCount offset");
static_assert(offsetof(ChiPSMetadataRequest, pTagList) == 24, "ChiPSMetadataRequest::pTagList offset");
static_assert(offsetof(ChiPSMetadataRequest, pTagData) == 32, "ChiPSMetadataRequest::pTagData offset");
static_assert(sizeof(ChiVendorTagBaseInfo) == 24, "ChiVendorTagBaseInfo layout");
static_assert(offsetof(ChiVendorTagBaseInfo, vendorTagBase) == 4, "ChiVendorTagBaseInfo::vendorTagBase offset");
static_assert(offsetof(ChiNodeInterface, pGetMetadata) == 3 * sizeof(VOID*), "node interface entry 3");
static_assert(offsetof(ChiNodeInterface, pSetMetadata) == 4 * sizeof(VOID*), "node interface entry 4");
static_assert(offsetof(ChiNodeInterface, pGetVendorTagBase) == 5 * sizeof(VOID*), "node interface entry 5");
static_assert(offsetof(ChiNodeInterface, pGetDynamicMetadataByCamId) == 25 * sizeof(VOID*), "node interface entry 25");
static_assert(offsetof(ChiNodeInterface, pGetPSMetadata) == 28 * sizeof(VOID*), "node interface entry 28");
static_assert(offsetof(ChiNodeInterface, pGetDataList) == 32 * sizeof(VOID*), "node interface entry 32");
static_assert(offsetof(ChiNodeInterface, pGetCameraId) == 40 * sizeof(VOID*), "node interface entry 40");
