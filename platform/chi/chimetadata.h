// The CHI per-frame metadata container and its vendor-tag helpers.
#pragma once

#include <functional>
#include <memory>

#include "chi/chitypes.h"

class ChiMetadata;

/// Called when a metadata object made by ChiMetadata::Create is let go.
typedef std::function<VOID(ChiMetadata*)> ChiMetadataReleaseFn;

/// Tags by numeric id or by vendor section and name. Values are copied on set; a pointer from
/// GetTag stays valid until the tag is set again or the object is destroyed. Not thread safe for
/// concurrent writers; readers may share an object that nobody writes.
class ChiMetadata
{
public:
    /// Pointer to the value of `tagId`, null when absent.
    VOID* GetTag(UINT32 tagId, UINT32 flags = 0) const;

    /// Pointer to the value of a vendor tag named by section and tag name, null when absent.
    VOID* GetTag(const CHAR* pSectionName, const CHAR* pTagName, UINT32 flags = 0) const;

    /// Copies `count` elements of the tag's type from `pData`. 0 on success.
    CDKResult SetTag(UINT32 tagId, const VOID* pData, UINT32 count, UINT32 typeId);

    /// As above for a vendor tag named by section and tag name.
    CDKResult SetTag(const CHAR* pSectionName, const CHAR* pTagName, const VOID* pData, UINT32 count,
                     UINT32 flags);

    /// A new metadata object holding a copy of every tag of `source`. `releaseFn` runs when the
    /// returned object's last reference goes.
    static std::shared_ptr<ChiMetadata> Create(const ChiMetadata& source, bool isExternal, UINT32 clientId,
                                               bool isSparse, ChiMetadataReleaseFn releaseFn);

    ChiMetadata();
    ~ChiMetadata();

    ChiMetadata(const ChiMetadata&) = delete;
    ChiMetadata& operator=(const ChiMetadata&) = delete;

    struct Storage;
    Storage* GetStorage() const { return m_pStorage; }

private:
    Storage* m_pStorage; ///< owned; the tag values
};

/// Well-known tag ids of the Android camera metadata.
enum ChiAndroidTag : UINT32
{
    ChiTagControlAfState         = 0x00010020, ///< uint8
    ChiTagJpegOrientation        = 0x00070003, ///< int32, degrees
    ChiTagLensFacing             = 0x00080005, ///< uint8
    ChiTagSensorExposureTime     = 0x000E0000, ///< int64, ns
    ChiTagSensorFrameDuration    = 0x000E0001, ///< int64, ns
    ChiTagSensorTimestamp        = 0x000E0010, ///< int64, ns of the boot-time clock
    ChiTagSensorRollingShutterSkew = 0x000E001A, ///< int64, ns
};

/// CHI helpers for vendor tags addressed by their index in the stack's vendor-tag table.
class ChxUtils
{
public:
    static BOOL IsVendorTagPresent(const ChiMetadata* pMetadata, UINT32 vendorTagIndex);
    static VOID GetVendorTagValue(const ChiMetadata* pMetadata, UINT32 vendorTagIndex, VOID** ppValue);
};

namespace CamX
{
class VendorTagManager
{
public:
    /// The tag id of the vendor tag with index `vendorTagIndex` in the stack's table; 0 when unknown.
    static UINT32 GetVendorTag(UINT32 vendorTagIndex);
};
} // namespace CamX
