// Test control of host metadata: the vendor-tag registry, the vendor-tag index table, raw tag access.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "chi/chimetadata.h"

/// The host ChiMetadata stores each tag in a heap block of its own, made afresh on every set, so a
/// pointer kept across a set of the same tag is a dangling one that ASan reports. SetTag copies
/// count x element size bytes (the registry's size; the type id and flags are not read) and answers
/// CDKResultEInvalidPointer for null data or names, CDKResultENoSuch for an unknown tag, and
/// CDKResultEInvalidArg for a count of 0 or a value over 64 MiB. An object is used by one writer at
/// a time; different objects may be used from different threads.
namespace host
{

/// Ids of vendor tags start here and grow by one per tag, built-in tags first, in a fixed order, so
/// that a name keeps its id for the life of the process (until ResetPlatform forgets added tags).
static const UINT32 FirstVendorTagId = 0x80000000;

/// Sections of the built-in vendor tags.
static const CHAR QtimerSection[]         = "org.quic.camera.qtimer";
static const CHAR FocusValueSection[]     = "org.quic.camera.focusvalue";
static const CHAR IfeCropInfoSection[]    = "org.quic.camera.ifecropinfo";
static const CHAR HdrFeatureModeSection[] = "org.quic.camera.hdrfeaturemode";
static const CHAR CaptureSection[]        = "com.tavorin.capture.metadata";
static const CHAR SensorMetaDataSection[] = "org.codeaurora.qcamera3.sensor_meta_data";

/// Vendor-tag table indexes answered out of the box (ChxUtils and CamX::VendorTagManager).
static const UINT32 SensorModeVendorTagIndex     = 51;  ///< SensorMetaDataSection / "sensor_mode_info"
static const UINT32 SensorModeInfoVendorTagIndex = 230; ///< SensorMetaDataSection / "sensor_mode_info"

/// Registers a vendor tag whose values are `count` elements of `elementSize` bytes (1 = a byte
/// count). Registering known names again with the same element size answers the same id. Answers 0
/// when `elementSize` is 0, a name is empty, or the names are known with another element size.
/// Thread safe.
UINT32 RegisterVendorTag(const std::string& section, const std::string& name, UINT32 elementSize);

/// The id of a tag by section and name (Android tags answer too, e.g. "android.sensor"/"timestamp");
/// 0 when unknown. Thread safe.
UINT32 FindVendorTag(const std::string& section, const std::string& name);

/// Element size of a known tag id; 0 when unknown. Thread safe.
UINT32 TagElementSize(UINT32 tagId);

/// Makes vendor-tag table index `index` name the tag (section, name) for ChxUtils and
/// CamX::VendorTagManager; the tag need not be registered yet. Thread safe.
VOID MapVendorTagIndex(UINT32 index, const std::string& section, const std::string& name);

/// A new empty metadata object owned by the caller.
std::unique_ptr<ChiMetadata> NewMetadata();

/// Stores `byteSize` bytes as the value of a known tag, whatever its element size, so that tests can
/// store any record. CDKResultEInvalidPointer for null data, CDKResultEInvalidArg for size 0,
/// CDKResultENoSuch for an unknown tag id.
CDKResult SetTagBytes(ChiMetadata& metadata, UINT32 tagId, const VOID* pData, UINT32 byteSize);

/// Stores a plain value of type T as the value of `tagId` (see SetTagBytes).
template <typename T> CDKResult SetTagValue(ChiMetadata& metadata, UINT32 tagId, const T& value)
{
    return SetTagBytes(metadata, tagId, &value, static_cast<UINT32>(sizeof(T)));
}

/// Size in bytes of the value stored for `tagId`; 0 when absent.
UINT32 TagByteSize(const ChiMetadata& metadata, UINT32 tagId);

/// Ids of every tag stored in `metadata`, ascending.
std::vector<UINT32> TagIdsOf(const ChiMetadata& metadata);

} // namespace host
