// The host VEV proxy and its metadata operations: vendor-tag lookup from the host registry and
// reads of a frame's metadata copies by their handle word.
#include <cstring>
#include <mutex>
#include <type_traits>

#include "control/hostframework.h"
#include "control/hostmetadata.h"
#include "framework/frameworkreset.h"
#include "framework/vevproxy.h"
#include "replay/recordhooks.h"

namespace host
{
namespace
{
/// Tag ids may carry this mark to ask for realtime data; the host keeps one value per tag.
const UINT32 RealtimeTagMark = 0x8000000;

std::mutex                   g_callMutex;
std::vector<MetadataOpsCall> g_calls; ///< guarded by g_callMutex

VOID Record(const MetadataOpsCall& call)
{
    std::lock_guard<std::mutex> lock(g_callMutex);
    g_calls.push_back(call);
}

// A host ChiMetadata is a single pointer to its tag storage, and that pointer is the handle word a
// ChiMetaInfo copies from it. A view made of the same word reads the same tags.
static_assert(sizeof(ChiMetadata) == sizeof(UINT64), "a host ChiMetadata is its handle word");
static_assert(std::is_standard_layout<ChiMetadata>::value, "the handle word is the first member");

VOID* TagOfHandle(UINT64 handle, UINT32 tagId)
{
    alignas(ChiMetadata) unsigned char view[sizeof(ChiMetadata)];
    std::memcpy(view, &handle, sizeof(handle));
    return reinterpret_cast<const ChiMetadata*>(view)->GetTag(tagId);
}

CDKResult GetVendorTagBase(const CHAR* pSectionName, const CHAR* pTagName, UINT32* pBase)
{
    if (detail::RecordingThisCall())
    {
        using namespace detail;
        return RunRecorded([=] { return GetVendorTagBase(pSectionName, pTagName, pBase); },
                           [=](CDKResult result)
                           {
                               RecordCall(CallKind::VevVendorTagBase,
                                          {Val(reinterpret_cast<uintptr_t>(&GetVendorTagBase)), Str(pSectionName),
                                           Str(pTagName), Val(pBase != nullptr ? 1 : 0)},
                                          Code(result));
                           });
    }
    MetadataOpsCall call;
    call.entry   = 4;
    call.section = pSectionName == nullptr ? "" : pSectionName;
    call.tagName = pTagName == nullptr ? "" : pTagName;
    Record(call);
    if (pBase == nullptr)
    {
        return CDKResultEInvalidPointer;
    }
    *pBase = FindVendorTag(call.section, call.tagName);
    return *pBase == 0 ? CDKResultENoSuch : CDKResultSuccess;
}

CDKResult GetMetadataByHandle(UINT64 handle, ChiMetadataRequest* pRequest, UINT32 flags)
{
    if (detail::RecordingThisCall())
    {
        using namespace detail;
        return RunRecorded(
            [=] { return GetMetadataByHandle(handle, pRequest, flags); },
            [=](CDKResult result)
            {
                bool          whole  = pRequest != nullptr;
                const UINT32* pTag   = whole ? pRequest->pTagList : nullptr;
                ChiTagData*   pData  = whole ? pRequest->pTagData : nullptr;
                AnswerIn      answer = Code(result);
                answer.out.push_back(HandedOut{(result == CDKResultSuccess) ? pData->pData : nullptr, 0});
                // The handle word is a metadata object's storage pointer: a copy made in the road is followed.
                RecordCall(CallKind::VevMetadataByHandle,
                           {Val(reinterpret_cast<uintptr_t>(&GetMetadataByHandle)),
                            Obj(reinterpret_cast<const VOID*>(static_cast<uintptr_t>(handle))), Val(whole ? 1 : 0),
                            Val(pTag != nullptr ? 1 : 0), Val(pTag != nullptr ? *pTag : 0),
                            Val(pData != nullptr ? 1 : 0), Val(pData != nullptr ? pData->requestId : 0), Val(flags)},
                           answer);
            });
    }
    if (pRequest == nullptr || pRequest->pTagList == nullptr || pRequest->pTagData == nullptr)
    {
        return CDKResultEInvalidPointer;
    }
    MetadataOpsCall call;
    call.entry     = 8;
    call.handle    = handle;
    call.tagId     = *pRequest->pTagList;
    call.flags     = flags;
    call.requestId = pRequest->pTagData->requestId;
    Record(call);
    pRequest->pTagData->pData = handle == 0 ? nullptr : TagOfHandle(handle, call.tagId & ~RealtimeTagMark);
    return pRequest->pTagData->pData == nullptr ? CDKResultENoSuch : CDKResultSuccess;
}

VOID InitMetadataOps(VxCamera::VevMetadataOps* pOps)
{
    if (detail::RecordingThisCall())
    {
        using namespace detail;
        RunRecorded([=] { InitMetadataOps(pOps); },
                    [=]()
                    {
                        RecordCall(CallKind::VevInitMetadataOps,
                                   {Val(reinterpret_cast<uintptr_t>(&InitMetadataOps)), Val(pOps != nullptr ? 1 : 0)},
                                   AnswerIn());
                    });
        return;
    }
    if (pOps != nullptr)
    {
        pOps->pGetVendorTagBase    = GetVendorTagBase;
        pOps->pGetMetadataByHandle = GetMetadataByHandle;
    }
}

} // namespace

VOID SetMetadataOpsAvailable(bool available)
{
    Vev::Adapter::Common::VEVProxy::GetInstance()->m_pInitMetadataOps = available ? InitMetadataOps : nullptr;
}

std::vector<MetadataOpsCall> MetadataOpsCalls()
{
    std::lock_guard<std::mutex> lock(g_callMutex);
    return g_calls;
}

namespace detail
{
VOID ResetVevProxy()
{
    SetMetadataOpsAvailable(true);
    std::lock_guard<std::mutex> lock(g_callMutex);
    g_calls.clear();
}
} // namespace detail

} // namespace host

namespace Vev
{
namespace Adapter
{
namespace Common
{
VEVProxy* VEVProxy::GetInstance()
{
    if (host::detail::RecordingThisCall())
    {
        using namespace host::detail;
        return RunRecorded([=] { return VEVProxy::GetInstance(); },
                           [=](VEVProxy* pProxy) { RecordCall(CallKind::VevProxyInstance, {}, Out(pProxy)); });
    }
    static VEVProxy* s_pProxy = []()
    {
        VEVProxy* pProxy           = new VEVProxy();
        pProxy->m_pInitMetadataOps = host::InitMetadataOps;
        return pProxy;
    }();
    return s_pProxy;
}
} // namespace Common
} // namespace Adapter
} // namespace Vev
