// A host CHI node interface for tests: answers from a metadata object the test sets, records calls.
#include <mutex>

#include "control/hostframework.h"
#include "control/hostmetadata.h"
#include "framework/frameworkcomponents.h"
#include "framework/frameworkreset.h"
#include "seam/frameworkseam.h"

namespace host
{
namespace
{
// Answers node interface calls from one shared NodeState: a borrowed metadata object, a camera id
// and a log of calls. Callers reach the functions through the table from NodeInterface, whose
// entries are seam functions. The get, set and PS calls check their pointers, then log the call
// and access the metadata under one lock, so a test cannot swap the object halfway. Vendor tag
// lookups use the registry behind FindVendorTag instead of that object. Tests set the metadata and
// camera id beforehand and read the log afterwards.
const UINT32 RealtimeTagMark = 0x8000000;

struct NodeState
{
    std::mutex                     mutex;
    // The test must keep the object alive until it sets another one or resets, because gets and
    // sets use it directly.
    ChiMetadata*                   pMetadata = nullptr; ///< not owned; guarded by mutex
    UINT32                         cameraId  = 0;       ///< guarded by mutex
    std::vector<NodeInterfaceCall> calls;               ///< guarded by mutex
};

NodeState& State()
{
    // Allocated once and never deleted, so a call arriving during process exit still finds a valid
    // mutex.
    static NodeState* s_pState = new NodeState();
    return *s_pState;
}

// Copies the request's fields by value, so the record does not depend on the request staying
// alive. Only the first tag of the list is kept, while tagCount holds the number the caller
// stated.
NodeInterfaceCall CallOf(UINT32 entry, const ChiMetadataRequest& request)
{
    NodeInterfaceCall call;
    call.entry           = entry;
    call.requestSize     = request.size;
    call.chiHandle       = request.hChiHandle;
    call.tagCount        = request.tagCount;
    call.tagId           = request.pTagList == nullptr ? 0 : *request.pTagList;
    call.requestId       = request.pTagData == nullptr ? 0 : request.pTagData->requestId;
    call.metadataType    = request.metadataType;
    // Kept apart from privateValue so that a missing private value can be told from one that is 0.
    call.hasPrivateValue = request.pPrivateData != nullptr;
    call.privateValue    = request.pPrivateData == nullptr ? 0 : *request.pPrivateData;
    call.pData           = request.pTagData == nullptr ? nullptr : request.pTagData->pData;
    call.dataSize        = request.pTagData == nullptr ? 0 : request.pTagData->dataSize;
    return call;
}

/// Records the call and answers the request's tag from the node's metadata.
CDKResult Answer(UINT32 entry, ChiMetadataRequest* pRequest)
{
    // Refused requests are not logged, so a test sees only calls that passed this check.
    if (pRequest == nullptr || pRequest->pTagData == nullptr || pRequest->pTagList == nullptr)
    {
        return CDKResultEInvalidPointer;
    }
    NodeState&                  state = State();
    std::lock_guard<std::mutex> lock(state.mutex);
    // Logged before pData is overwritten below, so the record shows the pointer the caller passed
    // in, not the answer.
    state.calls.push_back(CallOf(entry, *pRequest));
    // The mark is removed only for the lookup; the log keeps the id as sent. A request for
    // 0x8000005 is logged as that and looked up as 0x5.
    UINT32 tagId              = *pRequest->pTagList & ~RealtimeTagMark;
    pRequest->pTagData->pData = state.pMetadata == nullptr ? nullptr : state.pMetadata->GetTag(tagId);
    return pRequest->pTagData->pData == nullptr ? CDKResultENoSuch : CDKResultSuccess;
}

} // namespace

namespace framework
{
CDKResult NodeGet(ChiNodeMetadataOp /*pEntry*/, UINT32 entry, ChiMetadataRequest* pRequest)
{
    return Answer(entry, pRequest);
}

CDKResult NodeSet(ChiMetadataRequest* pRequest)
{
    if (pRequest == nullptr || pRequest->pTagData == nullptr || pRequest->pTagList == nullptr)
    {
        return CDKResultEInvalidPointer;
    }
    NodeState&                  state = State();
    std::lock_guard<std::mutex> lock(state.mutex);
    state.calls.push_back(CallOf(4, *pRequest));
    // Without metadata a set fails with EFailed, whereas a get reports ENoSuch. The call is
    // already logged in both cases.
    if (state.pMetadata == nullptr)
    {
        return CDKResultEFailed;
    }
    return state.pMetadata->SetTag(*pRequest->pTagList, pRequest->pTagData->pData,
                                   static_cast<UINT32>(pRequest->pTagData->dataSize), 0);
}

CDKResult NodeVendorTagBase(ChiVendorTagBaseInfo* pInfo)
{
    if (pInfo == nullptr)
    {
        return CDKResultEInvalidPointer;
    }
    NodeInterfaceCall call;
    call.entry       = 5;
    call.requestSize = pInfo->size;
    call.section     = pInfo->pComponentName == nullptr ? "" : pInfo->pComponentName;
    call.tagName     = pInfo->pTagName == nullptr ? "" : pInfo->pTagName;
    {
        // The inner scope releases the lock before the registry lookup, which needs nothing from
        // NodeState.
        NodeState&                  state = State();
        std::lock_guard<std::mutex> lock(state.mutex);
        state.calls.push_back(call);
    }
    pInfo->vendorTagBase = FindVendorTag(call.section, call.tagName);
    // A base of 0 means the tag was not found; it is still written to the caller's struct.
    return pInfo->vendorTagBase == 0 ? CDKResultENoSuch : CDKResultSuccess;
}

CDKResult NodePSMetadata(ChiPSMetadataRequest* pRequest)
{
    if (pRequest == nullptr || pRequest->pTagData == nullptr || pRequest->pTagList == nullptr)
    {
        return CDKResultEInvalidPointer;
    }
    NodeInterfaceCall call;
    call.entry       = 28;
    call.requestSize = pRequest->size;
    call.chiHandle   = pRequest->hChiHandle;
    call.tagCount    = pRequest->tagCount;
    call.tagId       = *pRequest->pTagList;
    call.requestId   = pRequest->pTagData->requestId;
    // The value is only recorded. The answer comes from the same metadata whatever psValue is.
    call.psValue     = pRequest->psValue;

    NodeState&                  state = State();
    std::lock_guard<std::mutex> lock(state.mutex);
    state.calls.push_back(call);
    pRequest->pTagData->pData = state.pMetadata == nullptr ? nullptr : state.pMetadata->GetTag(call.tagId);
    return pRequest->pTagData->pData == nullptr ? CDKResultENoSuch : CDKResultSuccess;
}

CDKResult NodeCameraId(UINT64 hChiHandle, UINT32* pCameraId)
{
    NodeState&                  state = State();
    std::lock_guard<std::mutex> lock(state.mutex);
    NodeInterfaceCall           call;
    call.entry     = 40;
    call.chiHandle = hChiHandle;
    // Logged before the pointer check, so here even a call with a null pCameraId leaves a record.
    // The handle is recorded too but does not select the camera id.
    state.calls.push_back(call);
    if (pCameraId == nullptr)
    {
        return CDKResultEInvalidPointer;
    }
    *pCameraId = state.cameraId;
    return CDKResultSuccess;
}

} // namespace framework

namespace
{
ChiNodeInterface MakeTable()
{
    // Zeroing first leaves every entry not assigned below null.
    ChiNodeInterface table           = {};
    table.pGetMetadata               = seam::NodeGetMetadata;
    table.pSetMetadata               = seam::NodeSetMetadata;
    table.pGetVendorTagBase          = seam::NodeGetVendorTagBase;
    table.pGetDynamicMetadataByCamId = seam::NodeGetDynamicMetadataByCamId;
    table.pGetPSMetadata             = seam::NodeGetPSMetadata;
    table.pGetDataList               = seam::NodeGetDataList;
    table.pGetCameraId               = seam::NodeGetCameraId;
    return table;
}
} // namespace

ChiNodeInterface* NodeInterface()
{
    // Built on first use and shared by all callers, so the returned pointer stays valid for the
    // life of the process. ResetNodeInterface does not restore changes made to the table.
    static ChiNodeInterface s_table = MakeTable();
    return &s_table;
}

VOID SetNodeInterfaceMetadata(ChiMetadata* pMetadata)
{
    NodeState&                  state = State();
    std::lock_guard<std::mutex> lock(state.mutex);
    // Null is allowed and takes the metadata away again.
    state.pMetadata = pMetadata;
}

VOID SetNodeInterfaceCameraId(UINT32 cameraId)
{
    NodeState&                  state = State();
    std::lock_guard<std::mutex> lock(state.mutex);
    state.cameraId = cameraId;
}

std::vector<NodeInterfaceCall> NodeInterfaceCalls()
{
    NodeState&                  state = State();
    std::lock_guard<std::mutex> lock(state.mutex);
    // The copy is made while the lock is held, so later calls do not change what the test is
    // reading.
    return state.calls;
}

namespace detail
{
VOID ResetNodeInterface()
{
    NodeState&                  state = State();
    std::lock_guard<std::mutex> lock(state.mutex);
    // Drops the borrowed pointer without deleting the object, which still belongs to the test.
    state.pMetadata = nullptr;
    state.cameraId  = 0;
    state.calls.clear();
}
} // namespace detail

VOID ResetFramework()
{
    detail::ResetCameraBuffers();
    detail::ResetVevProxy();
    detail::ResetNodeInterface();
}

} // namespace host
