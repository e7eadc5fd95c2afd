// The host metadata container and vendor-tag registry as plain components; seam/metadataseam.cpp puts
// each behind its symbol.
#pragma once

#include <memory>

#include "chi/chimetadata.h"

namespace host
{
namespace meta
{

VOID*     TagById(const ChiMetadata* pMetadata, UINT32 tagId, UINT32 flags);
VOID*     TagByName(const ChiMetadata* pMetadata, const CHAR* pSectionName, const CHAR* pTagName, UINT32 flags);
CDKResult SetTagById(ChiMetadata* pMetadata, UINT32 tagId, const VOID* pData, UINT32 count, UINT32 typeId);
CDKResult SetTagByName(ChiMetadata* pMetadata, const CHAR* pSectionName, const CHAR* pTagName, const VOID* pData,
                       UINT32 count, UINT32 flags);

/// A real copy of every tag; its last reference runs `releaseFn`, then gives the copy back through
/// the seam (seam::ReleaseMetadataCopy), which deletes it with DeleteCopy.
std::shared_ptr<ChiMetadata> Copy(const ChiMetadata& source, bool isExternal, UINT32 clientId, bool isSparse,
                                  ChiMetadataReleaseFn releaseFn);
VOID                         DeleteCopy(ChiMetadata* pMetadata);

BOOL   VendorTagPresent(const ChiMetadata* pMetadata, UINT32 vendorTagIndex);
VOID   VendorTagValue(const ChiMetadata* pMetadata, UINT32 vendorTagIndex, VOID** ppValue);
UINT32 VendorTagId(UINT32 vendorTagIndex);

/// For the recorder: bytes a set of `count` elements of `tagId` reads (0 when refused), and the id
/// of a named tag (0 when unknown or unnamed).
UINT32 PayloadBytes(UINT32 tagId, UINT32 count);
UINT32 TagIdOf(const CHAR* pSectionName, const CHAR* pTagName);

} // namespace meta
} // namespace host
