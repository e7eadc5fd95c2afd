// Test control of host metadata: the vendor-tag registry, the vendor-tag index table, raw tag access.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "chi/chimetadata.h"

/// The host ChiMetadata stores each tag in a heap block of its own, made afresh on every set, so a
/// pointer kept across a set of the same tag is a dangling one that ASan reports. Every tag has a
/// type in the registry: an element size and a count. SetTag copies count x element size bytes (the
/// type id and flags are not read). A tag of fixed count (every built-in tag) takes a value of exactly
/// its element size x count bytes, as on the device, where readers take a pointer and no size: a write
/// of another size (a count of 0 too) stores nothing, answers CDKResultEInvalidArg and is recorded as
/// a contract violation in the ledger. A tag registered with any count takes 1 byte to 64 MiB
/// (CDKResultEInvalidArg otherwise, not recorded). Other answers: CDKResultEInvalidPointer for null
/// data or names, CDKResultENoSuch for an unknown tag. An object is used by one writer at a time;
/// different objects may be used from different threads.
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

/// Byte sizes of the built-in record tags, stored as byte arrays: the IFE crop record (the crop at byte
/// 32), the selection debug record, and the sensor-mode record (words at bytes 4, 64 and 76).
static const UINT32 AppliedCropBytes     = 48;
static const UINT32 ZslSelectedInfoBytes = 184;
static const UINT32 SensorModeInfoBytes  = 80;

/// Vendor-tag table indexes answered out of the box (ChxUtils and CamX::VendorTagManager).
static const UINT32 SensorModeVendorTagIndex     = 51;  ///< SensorMetaDataSection / "sensor_mode_info"
static const UINT32 SensorModeInfoVendorTagIndex = 230; ///< SensorMetaDataSection / "sensor_mode_info"

/// Registers a vendor tag whose values are `count` elements of `elementSize` bytes (1 = a byte
/// count); `count` 0 lets every write choose its count. Registering known names again with the same
/// element size and count answers the same id. Answers 0 when `elementSize` is 0, a name is empty,
/// the value would exceed 64 MiB, or the names are known with another type. Thread safe.
UINT32 RegisterVendorTag(const std::string& section, const std::string& name, UINT32 elementSize, UINT32 count = 0);

/// The id of a tag by section and name (Android tags answer too, e.g. "android.sensor"/"timestamp");
/// 0 when unknown. Thread safe.
UINT32 FindVendorTag(const std::string& section, const std::string& name);

/// Element size of a known tag id; 0 when unknown. Thread safe.
UINT32 TagElementSize(UINT32 tagId);

/// Element count of a tag of fixed count; 0 when the tag takes any count or is unknown. Thread safe.
UINT32 TagCount(UINT32 tagId);

/// Bytes of every value of a tag of fixed count (element size x count); 0 when the tag takes any
/// count or is unknown. Thread safe.
UINT32 TagValueBytes(UINT32 tagId);

/// Makes vendor-tag table index `index` name the tag (section, name) for ChxUtils and
/// CamX::VendorTagManager; the tag need not be registered yet. Thread safe.
VOID MapVendorTagIndex(UINT32 index, const std::string& section, const std::string& name);

/// A new empty metadata object owned by the caller.
std::unique_ptr<ChiMetadata> NewMetadata();

/// Stores `byteSize` bytes as the value of a known tag, under the size rules of SetTag: a tag of
/// fixed count takes exactly TagValueBytes (another size is refused with CDKResultEInvalidArg and
/// recorded as a violation), a tag of any count 1 byte to 64 MiB. CDKResultEInvalidPointer for null
/// data, CDKResultENoSuch for an unknown tag id.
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
