// A host CHI node interface for tests: answers from a metadata object the test sets, records calls.
#include <mutex>

#include "control/hostframework.h"
#include "control/hostmetadata.h"
#include "framework/frameworkreset.h"
#include "replay/recordhooks.h"

namespace host
{
namespace
{
const UINT32 RealtimeTagMark = 0x8000000;

struct NodeState
{
    std::mutex                     mutex;
    ChiMetadata*                   pMetadata = nullptr; ///< not owned; guarded by mutex
    UINT32                         cameraId  = 0;       ///< guarded by mutex
    std::vector<NodeInterfaceCall> calls;               ///< guarded by mutex
};

NodeState& State()
{
    static NodeState* s_pState = new NodeState();
    return *s_pState;
}

/// The arguments of a metadata request as recorded: the request's fields, the set's payload copied.
std::vector<detail::ArgIn> RequestArgs(ChiNodeMetadataOp pEntry, const ChiMetadataRequest* pRequest, bool isSet)
{
    using namespace detail;
    const ChiTagData* pData   = pRequest != nullptr ? pRequest->pTagData : nullptr;
    const UINT32*     pTag    = pRequest != nullptr ? pRequest->pTagList : nullptr;
    UINT64            payload = (isSet && pData != nullptr && pTag != nullptr)
                                    ? pData->dataSize * static_cast<UINT64>(TagElementSize(*pTag))
                                    : 0;
    return {Val(reinterpret_cast<uintptr_t>(pEntry)),
            Val(pRequest != nullptr ? 1 : 0),
            Val(pRequest != nullptr ? pRequest->size : 0),
            Obj(reinterpret_cast<const VOID*>(static_cast<uintptr_t>(pRequest != nullptr ? pRequest->hChiHandle : 0))),
            Val(pRequest != nullptr ? pRequest->tagCount : 0),
            Val(pTag != nullptr ? 1 : 0),
            Val(pTag != nullptr ? *pTag : 0),
            Val(pData != nullptr ? 1 : 0),
            Val(pData != nullptr ? pData->requestId : 0),
            isSet ? Bytes(pData != nullptr ? pData->pData : nullptr, static_cast<size_t>(payload)) : Obj(nullptr),
            Val(pData != nullptr ? pData->dataSize : 0),
            Val(pRequest != nullptr ? static_cast<UINT64>(pRequest->metadataType) : 0),
            Val(pRequest != nullptr && pRequest->pPrivateData != nullptr ? 1 : 0),
            Val(pRequest != nullptr && pRequest->pPrivateData != nullptr ? *pRequest->pPrivateData : 0)};
}

/// A get-type entry: Answer, recorded with the value it answered.
CDKResult RecordedGet(ChiNodeMetadataOp pEntry, UINT32 entry, ChiMetadataRequest* pRequest);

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
    call.hasPrivateValue = request.pPrivateData != nullptr;
    call.privateValue    = request.pPrivateData == nullptr ? 0 : *request.pPrivateData;
    call.pData           = request.pTagData == nullptr ? nullptr : request.pTagData->pData;
    call.dataSize        = request.pTagData == nullptr ? 0 : request.pTagData->dataSize;
    return call;
}

/// Records the call and answers the request's tag from the node's metadata.
CDKResult Answer(UINT32 entry, ChiMetadataRequest* pRequest)
{
    if (pRequest == nullptr || pRequest->pTagData == nullptr || pRequest->pTagList == nullptr)
    {
        return CDKResultEInvalidPointer;
    }
    NodeState&                  state = State();
    std::lock_guard<std::mutex> lock(state.mutex);
    state.calls.push_back(CallOf(entry, *pRequest));
    UINT32 tagId              = *pRequest->pTagList & ~RealtimeTagMark;
    pRequest->pTagData->pData = state.pMetadata == nullptr ? nullptr : state.pMetadata->GetTag(tagId);
    return pRequest->pTagData->pData == nullptr ? CDKResultENoSuch : CDKResultSuccess;
}

CDKResult GetMetadata(ChiMetadataRequest* pRequest)
{
    return RecordedGet(&GetMetadata, 3, pRequest);
}

CDKResult GetDynamicMetadataByCamId(ChiMetadataRequest* pRequest)
{
    return RecordedGet(&GetDynamicMetadataByCamId, 25, pRequest);
}

CDKResult GetDataList(ChiMetadataRequest* pRequest)
{
    return RecordedGet(&GetDataList, 32, pRequest);
}

CDKResult RecordedGet(ChiNodeMetadataOp pEntry, UINT32 entry, ChiMetadataRequest* pRequest)
{
    if (detail::RecordingThisCall())
    {
        using namespace detail;
        return RunRecorded([=] { return RecordedGet(pEntry, entry, pRequest); },
                           [=](CDKResult result)
                           {
                               const VOID* pValue = (result == CDKResultSuccess && pRequest != nullptr)
                                                        ? pRequest->pTagData->pData
                                                        : nullptr;
                               AnswerIn    answer = Code(result);
                               answer.out.push_back(HandedOut{pValue, 0});
                               RecordCallArgs(CallKind::NodeGetMetadata, RequestArgs(pEntry, pRequest, false), answer);
                           });
    }
    return Answer(entry, pRequest);
}

CDKResult SetMetadata(ChiMetadataRequest* pRequest)
{
    if (detail::RecordingThisCall())
    {
        using namespace detail;
        return RunRecorded(
            [=] { return SetMetadata(pRequest); }, [=](CDKResult result)
            { RecordCallArgs(CallKind::NodeSetMetadata, RequestArgs(&SetMetadata, pRequest, true), Code(result)); });
    }
    if (pRequest == nullptr || pRequest->pTagData == nullptr || pRequest->pTagList == nullptr)
    {
        return CDKResultEInvalidPointer;
    }
    NodeState&                  state = State();
    std::lock_guard<std::mutex> lock(state.mutex);
    state.calls.push_back(CallOf(4, *pRequest));
    if (state.pMetadata == nullptr)
    {
        return CDKResultEFailed;
    }
    return state.pMetadata->SetTag(*pRequest->pTagList, pRequest->pTagData->pData,
                                   static_cast<UINT32>(pRequest->pTagData->dataSize), 0);
}

CDKResult GetVendorTagBase(ChiVendorTagBaseInfo* pInfo)
{
    if (detail::RecordingThisCall())
    {
        using namespace detail;
        return RunRecorded([=] { return GetVendorTagBase(pInfo); },
                           [=](CDKResult result)
                           {
                               RecordCall(CallKind::NodeVendorTagBase,
                                          {Val(reinterpret_cast<uintptr_t>(&GetVendorTagBase)),
                                           Val(pInfo != nullptr ? 1 : 0), Val(pInfo != nullptr ? pInfo->size : 0),
                                           Str(pInfo != nullptr ? pInfo->pComponentName : nullptr),
                                           Str(pInfo != nullptr ? pInfo->pTagName : nullptr)},
                                          Code(result));
                           });
    }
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
        NodeState&                  state = State();
        std::lock_guard<std::mutex> lock(state.mutex);
        state.calls.push_back(call);
    }
    pInfo->vendorTagBase = FindVendorTag(call.section, call.tagName);
    return pInfo->vendorTagBase == 0 ? CDKResultENoSuch : CDKResultSuccess;
}

CDKResult GetPSMetadata(ChiPSMetadataRequest* pRequest)
{
    if (detail::RecordingThisCall())
    {
        using namespace detail;
        return RunRecorded(
            [=] { return GetPSMetadata(pRequest); },
            [=](CDKResult result)
            {
                bool     whole  = pRequest != nullptr;
                AnswerIn answer = Code(result);
                answer.out.push_back(
                    HandedOut{(result == CDKResultSuccess && whole) ? pRequest->pTagData->pData : nullptr, 0});
                RecordCall(
                    CallKind::NodePSMetadata,
                    {Val(reinterpret_cast<uintptr_t>(&GetPSMetadata)), Val(whole ? 1 : 0),
                     Val(whole ? pRequest->size : 0),
                     Obj(reinterpret_cast<const VOID*>(static_cast<uintptr_t>(whole ? pRequest->hChiHandle : 0))),
                     Val(whole ? pRequest->psValue : 0), Val(whole ? pRequest->tagCount : 0),
                     Val(whole && pRequest->pTagList != nullptr ? 1 : 0),
                     Val(whole && pRequest->pTagList != nullptr ? *pRequest->pTagList : 0),
                     Val(whole && pRequest->pTagData != nullptr ? 1 : 0),
                     Val(whole && pRequest->pTagData != nullptr ? pRequest->pTagData->requestId : 0)},
                    answer);
            });
    }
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
    call.psValue     = pRequest->psValue;

    NodeState&                  state = State();
    std::lock_guard<std::mutex> lock(state.mutex);
    state.calls.push_back(call);
    pRequest->pTagData->pData = state.pMetadata == nullptr ? nullptr : state.pMetadata->GetTag(call.tagId);
    return pRequest->pTagData->pData == nullptr ? CDKResultENoSuch : CDKResultSuccess;
}

CDKResult GetCameraId(UINT64 hChiHandle, UINT32* pCameraId)
{
    if (detail::RecordingThisCall())
    {
        using namespace detail;
        return RunRecorded([=] { return GetCameraId(hChiHandle, pCameraId); },
                           [=](CDKResult result)
                           {
                               RecordCall(CallKind::NodeCameraId,
                                          {Val(reinterpret_cast<uintptr_t>(&GetCameraId)),
                                           Obj(reinterpret_cast<const VOID*>(static_cast<uintptr_t>(hChiHandle))),
                                           Val(pCameraId != nullptr ? 1 : 0)},
                                          Code(result));
                           });
    }
    NodeState&                  state = State();
    std::lock_guard<std::mutex> lock(state.mutex);
    NodeInterfaceCall           call;
    call.entry     = 40;
    call.chiHandle = hChiHandle;
    state.calls.push_back(call);
    if (pCameraId == nullptr)
    {
        return CDKResultEInvalidPointer;
    }
    *pCameraId = state.cameraId;
    return CDKResultSuccess;
}

ChiNodeInterface MakeTable()
{
    ChiNodeInterface table           = {};
    table.pGetMetadata               = GetMetadata;
    table.pSetMetadata               = SetMetadata;
    table.pGetVendorTagBase          = GetVendorTagBase;
    table.pGetDynamicMetadataByCamId = GetDynamicMetadataByCamId;
    table.pGetPSMetadata             = GetPSMetadata;
    table.pGetDataList               = GetDataList;
    table.pGetCameraId               = GetCameraId;
    return table;
}

} // namespace

ChiNodeInterface* NodeInterface()
{
    static ChiNodeInterface s_table = MakeTable();
    return &s_table;
}

VOID SetNodeInterfaceMetadata(ChiMetadata* pMetadata)
{
    NodeState&                  state = State();
    std::lock_guard<std::mutex> lock(state.mutex);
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
    return state.calls;
}

namespace detail
{
VOID ResetNodeInterface()
{
    NodeState&                  state = State();
    std::lock_guard<std::mutex> lock(state.mutex);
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
