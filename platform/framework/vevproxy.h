// The phone's camera adapter proxy: hands out the table of metadata operations that frames use.
#pragma once

#include <cstddef>

#include "chi/chitypes.h"
#include "framework/chinodeinterface.h"

namespace VxCamera
{
typedef VOID (*VevMetadataUnusedOp)();
/// Writes the id of the vendor tag named by section and tag name into `*pBase`.
typedef CDKResult (*VevVendorTagBaseOp)(const CHAR* pSectionName, const CHAR* pTagName, UINT32* pBase);
/// Reads the tag of `pRequest` from the metadata behind `metadataHandle` (a ChiMetaInfo's handle
/// word) and stores the value's address in the request's tag data.
typedef CDKResult (*VevMetadataByHandleOp)(UINT64 metadataHandle, ChiMetadataRequest* pRequest, UINT32 flags);

/// The table of 64 metadata operations (512 bytes) that the proxy fills; entries it does not fill
/// stay null.
struct VevMetadataOps
{
    VevMetadataUnusedOp   pUnused0[4];
    VevVendorTagBaseOp    pGetVendorTagBase; ///< entry 4
    VevMetadataUnusedOp   pUnused5[3];
    VevMetadataByHandleOp pGetMetadataByHandle; ///< entry 8
    VevMetadataUnusedOp   pUnused9[55];
};

static_assert(sizeof(VevMetadataOps) == 64 * sizeof(VOID*), "VevMetadataOps holds 64 entries");
static_assert(offsetof(VevMetadataOps, pGetVendorTagBase) == 4 * sizeof(VOID*), "metadata operation 4");
static_assert(offsetof(VevMetadataOps, pGetMetadataByHandle) == 8 * sizeof(VOID*), "metadata operation 8");
} // namespace VxCamera

namespace Vev
{
namespace Adapter
{
namespace Common
{
class VEVProxy
{
public:
    typedef VOID (*InitMetadataOpsFn)(VxCamera::VevMetadataOps* pOps);

    /// The process-wide proxy.
    static VEVProxy* GetInstance();

    /// Fills a metadata-operations table; null when the adapter offers none.
    InitMetadataOpsFn m_pInitMetadataOps = nullptr;

private:
    VEVProxy() = default;
};
} // namespace Common
} // namespace Adapter
} // namespace Vev
