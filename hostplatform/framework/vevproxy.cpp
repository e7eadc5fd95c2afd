// The host VEV proxy and its metadata operations: vendor-tag lookup from the host registry and
// reads of a frame's metadata copies by their handle word.
#include <cstring>
#include <mutex>
#include <type_traits>

#include "control/hostframework.h"
#include "control/hostmetadata.h"
#include "framework/frameworkcomponents.h"
#include "framework/frameworkreset.h"
#include "framework/vevproxy.h"
#include "seam/frameworkseam.h"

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

} // namespace

namespace framework
{
CDKResult VendorTagBase(const CHAR* pSectionName, const CHAR* pTagName, UINT32* pBase)
{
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

CDKResult MetadataByHandle(UINT64 handle, ChiMetadataRequest* pRequest, UINT32 flags)
{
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

VOID FillMetadataOps(VxCamera::VevMetadataOps* pOps)
{
    if (pOps != nullptr)
    {
        pOps->pGetVendorTagBase    = seam::VevVendorTagBase;
        pOps->pGetMetadataByHandle = seam::VevMetadataByHandle;
    }
}

} // namespace framework

VOID SetMetadataOpsAvailable(bool available)
{
    Vev::Adapter::Common::VEVProxy::GetInstance()->m_pInitMetadataOps = available ? seam::VevInitMetadataOps : nullptr;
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
