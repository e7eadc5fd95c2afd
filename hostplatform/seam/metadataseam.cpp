// The metadata symbols the product links: tags by id and by name, copies, vendor tags.
#include "seam/metadataseam.h"

#include "metadata/metadatacomponents.h"
#include "seam/recorders.h"

using host::seam::Call;
using host::seam::CallKind;
namespace meta = host::meta;

// clang-format off
VOID* ChiMetadata::GetTag(UINT32 tagId, UINT32 flags) const { return Call<CallKind::MetadataGetTagById, &meta::TagById>(this, tagId, flags); }
// The recorder turns the two names into a tag id a second time to learn how many bytes the
// returned value spans. The record itself keeps the names.
VOID* ChiMetadata::GetTag(const CHAR* pSectionName, const CHAR* pTagName, UINT32 flags) const { return Call<CallKind::MetadataGetTagByName, &meta::TagByName>(this, pSectionName, pTagName, flags); }
// The byte length of pData is not passed; it follows from the tag and count together, so a wrong
// tag id also changes how much of pData is read for the record.
CDKResult ChiMetadata::SetTag(UINT32 tagId, const VOID* pData, UINT32 count, UINT32 typeId) { return Call<CallKind::MetadataSetTagById, &meta::SetTagById>(this, tagId, pData, count, typeId); }
CDKResult ChiMetadata::SetTag(const CHAR* pSectionName, const CHAR* pTagName, const VOID* pData, UINT32 count, UINT32 flags) { return Call<CallKind::MetadataSetTagByName, &meta::SetTagByName>(this, pSectionName, pTagName, pData, count, flags); }
// The release function goes to the component but is left out of the record. The source is recorded
// by address, the copy by both its own address and its storage pointer.
std::shared_ptr<ChiMetadata> ChiMetadata::Create(const ChiMetadata& source, bool isExternal, UINT32 clientId, bool isSparse, ChiMetadataReleaseFn releaseFn) { return Call<CallKind::MetadataCreate, &meta::Copy>(source, isExternal, clientId, isSparse, releaseFn); }
// Counterpart of Create: the copy's address is recorded as released, which closes the life that
// Create opened.
VOID host::seam::ReleaseMetadataCopy(ChiMetadata* pMetadata) { Call<CallKind::MetadataRelease, &meta::DeleteCopy>(pMetadata); }

BOOL ChxUtils::IsVendorTagPresent(const ChiMetadata* pMetadata, UINT32 vendorTagIndex) { return Call<CallKind::VendorTagPresent, &meta::VendorTagPresent>(pMetadata, vendorTagIndex); }
// The value comes back through ppValue, so this void call still has an answer: the recorder reads
// *ppValue, and only when ppValue is not null.
VOID ChxUtils::GetVendorTagValue(const ChiMetadata* pMetadata, UINT32 vendorTagIndex, VOID** ppValue) { Call<CallKind::VendorTagValue, &meta::VendorTagValue>(pMetadata, vendorTagIndex, ppValue); }
UINT32 CamX::VendorTagManager::GetVendorTag(UINT32 vendorTagIndex) { return Call<CallKind::VendorTagId, &meta::VendorTagId>(vendorTagIndex); }
// clang-format on
