// ChiMetadata over a tag map, the vendor-tag registry, and the CHI vendor-tag helpers.
#include <cstring>
#include <map>
#include <mutex>
#include <utility>

#include "chi/chimetadata.h"
#include "control/hostmetadata.h"
#include "internal/ledgerrecord.h"
#include "internal/resethooks.h"
#include "metadata/metadatacomponents.h"
#include "seam/metadataseam.h"

namespace
{
/// A tag's value: a heap block of its own, replaced (never resized) on every set, so that a pointer
/// from before a set is a dangling one that ASan reports when read.
struct ChiMetadataValue
{
    std::unique_ptr<UINT8[]> bytes;
    UINT32                   size = 0;
};
} // namespace

struct ChiMetadata::Storage
{
    std::map<UINT32, ChiMetadataValue> values; ///< by tag id; guarded by the object's single writer
};

namespace host
{
namespace
{

/// Values larger than this are refused: a count that big is a caller's arithmetic gone wrong.
const UINT64 MaxTagBytes = 64ull * 1024 * 1024;

struct TagInfo
{
    std::string section;
    std::string name;
    UINT32      elementSize;
    UINT32      count; ///< 0: any number of elements
};

struct BuiltInTag
{
    UINT32      id; ///< 0: the next vendor id
    const CHAR* pSection;
    const CHAR* pName;
    UINT32      elementSize;
    UINT32      count;
};

// Every tag the library reads or writes has one fixed value size, as the device's tag registry gives
// it: a value of another size is the writer's fault, and the readers take a pointer and no size.
// Records whose layout the stack owns are byte arrays of the record's size.
const BuiltInTag BuiltInTags[] = {
    {ChiTagControlAfState, "android.control", "afState", 1, 1},
    {ChiTagJpegOrientation, "android.jpeg", "orientation", 4, 1},
    {ChiTagLensFacing, "android.lens", "facing", 1, 1},
    {ChiTagSensorExposureTime, "android.sensor", "exposureTime", 8, 1},
    {ChiTagSensorFrameDuration, "android.sensor", "frameDuration", 8, 1},
    {ChiTagSensorTimestamp, "android.sensor", "timestamp", 8, 1},
    {ChiTagSensorRollingShutterSkew, "android.sensor", "rollingShutterSkew", 8, 1},
    {0, QtimerSection, "timestamp", 8, 1},
    {0, FocusValueSection, "FocusValue", 4, 1},
    {0, IfeCropInfoSection, "AppliedCrop", 1, AppliedCropBytes},
    {0, HdrFeatureModeSection, "HDRFeatureMode", 4, 1},
    {0, CaptureSection, "AEState", 8, 1},
    {0, CaptureSection, "FrameType", 4, 1},
    {0, CaptureSection, "AEStateForZSL", 8, 1},
    {0, CaptureSection, "tinysize", 4, 2},
    {0, CaptureSection, "orvekFacePortrait", 4, 41},
    {0, CaptureSection, "orvekFaceRolls", 4, 11},
    {0, CaptureSection, "orvekFaceEulerAngles", 4, 31},
    {0, CaptureSection, "cameraSceneMode", 4, 1},
    {0, CaptureSection, "SensorColorFilterArr", 4, 1},
    {0, CaptureSection, "ZSLSelectedInfo", 1, ZslSelectedInfoBytes},
    {0, CaptureSection, "timeIndex", 8, 1},
    {0, CaptureSection, "previewCameraIndex", 1, 1},
    {0, SensorMetaDataSection, "sensor_mode_info", 1, SensorModeInfoBytes},
};

typedef std::pair<std::string, std::string> TagName;

/// Process-wide names and sizes of tags. Thread safe; its lock is taken by every metadata call that
/// needs a size or a name, and nothing else is locked under it.
class TagRegistry
{
public:
    TagRegistry() { ResetToBuiltIns(); }

    VOID ResetToBuiltIns()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_byId.clear();
        m_byName.clear();
        m_vendorIndex.clear();
        m_nextVendorId = FirstVendorTagId;
        for (const BuiltInTag& tag : BuiltInTags)
        {
            UINT32 id                                  = tag.id != 0 ? tag.id : m_nextVendorId++;
            m_byId[id]                                 = TagInfo{tag.pSection, tag.pName, tag.elementSize, tag.count};
            m_byName[TagName(tag.pSection, tag.pName)] = id;
        }
        m_vendorIndex[SensorModeVendorTagIndex]     = TagName(SensorMetaDataSection, "sensor_mode_info");
        m_vendorIndex[SensorModeInfoVendorTagIndex] = TagName(SensorMetaDataSection, "sensor_mode_info");
    }

    UINT32 Register(const std::string& section, const std::string& name, UINT32 elementSize, UINT32 count)
    {
        if (elementSize == 0 || section.empty() || name.empty() ||
            static_cast<UINT64>(elementSize) * count > MaxTagBytes)
        {
            return 0;
        }
        std::lock_guard<std::mutex> lock(m_mutex);
        auto                        it = m_byName.find(TagName(section, name));
        if (it != m_byName.end())
        {
            const TagInfo& known = m_byId[it->second];
            return (known.elementSize == elementSize && known.count == count) ? it->second : 0;
        }
        UINT32 id                        = m_nextVendorId++;
        m_byId[id]                       = TagInfo{section, name, elementSize, count};
        m_byName[TagName(section, name)] = id;
        return id;
    }

    UINT32 Find(const std::string& section, const std::string& name) const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        auto                        it = m_byName.find(TagName(section, name));
        return it == m_byName.end() ? 0 : it->second;
    }

    UINT32 ElementSize(UINT32 tagId) const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        auto                        it = m_byId.find(tagId);
        return it == m_byId.end() ? 0 : it->second.elementSize;
    }

    /// The names and type of `tagId`; false when the id is unknown.
    bool Lookup(UINT32 tagId, TagInfo& info) const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        auto                        it = m_byId.find(tagId);
        if (it == m_byId.end())
        {
            return false;
        }
        info = it->second;
        return true;
    }

    VOID MapIndex(UINT32 index, const std::string& section, const std::string& name)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_vendorIndex[index] = TagName(section, name);
    }

    /// Id of the tag that vendor-tag table index `index` names; 0 when the index or the tag is unknown.
    UINT32 IdOfIndex(UINT32 index) const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        auto                        indexIt = m_vendorIndex.find(index);
        if (indexIt == m_vendorIndex.end())
        {
            return 0;
        }
        auto nameIt = m_byName.find(indexIt->second);
        return nameIt == m_byName.end() ? 0 : nameIt->second;
    }

private:
    mutable std::mutex        m_mutex;
    std::map<UINT32, TagInfo> m_byId;                            ///< guarded by m_mutex
    std::map<TagName, UINT32> m_byName;                          ///< guarded by m_mutex
    std::map<UINT32, TagName> m_vendorIndex;                     ///< vendor-tag table index -> names; m_mutex
    UINT32                    m_nextVendorId = FirstVendorTagId; ///< guarded by m_mutex
};

TagRegistry& Registry()
{
    // Never destroyed: metadata objects in static storage may still be used at process exit.
    static TagRegistry* s_pRegistry = new TagRegistry();
    return *s_pRegistry;
}

/// Stores a copy of `byteSize` bytes at `pData` as the value of `tagId`.
VOID StoreValue(ChiMetadata::Storage& storage, UINT32 tagId, const VOID* pData, UINT32 byteSize)
{
    ChiMetadataValue value;
    value.bytes.reset(new UINT8[byteSize]);
    value.size = byteSize;
    memcpy(value.bytes.get(), pData, byteSize);
    storage.values[tagId] = std::move(value);
}

/// Whether a value of `byteSize` bytes fits the type of the tag. A tag of fixed size takes exactly
/// that size, anything else being a broken contract that is recorded; a tag of any count takes a
/// value of 1 to MaxTagBytes bytes.
CDKResult CheckValueSize(UINT32 tagId, const TagInfo& info, UINT64 byteSize)
{
    if (info.count == 0)
    {
        return (byteSize == 0 || byteSize > MaxTagBytes) ? CDKResultEInvalidArg : CDKResultSuccess;
    }
    UINT64 expected = static_cast<UINT64>(info.elementSize) * info.count;
    if (byteSize != expected)
    {
        detail::LedgerViolation("metadata write of %s/%s (tag 0x%08X) with %llu bytes; the tag holds %u x %u bytes",
                                info.section.c_str(), info.name.c_str(), tagId,
                                static_cast<unsigned long long>(byteSize), info.count, info.elementSize);
        return CDKResultEInvalidArg;
    }
    return CDKResultSuccess;
}

/// Stores `byteSize` bytes at `pData` as the value of `tagId` when the tag is known and the size is
/// its own; nothing is stored otherwise.
CDKResult SetSized(ChiMetadata::Storage& storage, UINT32 tagId, const VOID* pData, UINT64 byteSize)
{
    if (pData == nullptr)
    {
        return CDKResultEInvalidPointer;
    }
    TagInfo info;
    if (!Registry().Lookup(tagId, info))
    {
        return CDKResultENoSuch;
    }
    CDKResult result = CheckValueSize(tagId, info, byteSize);
    if (result == CDKResultSuccess)
    {
        StoreValue(storage, tagId, pData, static_cast<UINT32>(byteSize));
    }
    return result;
}

CDKResult SetCounted(ChiMetadata::Storage& storage, UINT32 tagId, const VOID* pData, UINT32 count)
{
    return SetSized(storage, tagId, pData, static_cast<UINT64>(count) * Registry().ElementSize(tagId));
}

} // namespace

UINT32 RegisterVendorTag(const std::string& section, const std::string& name, UINT32 elementSize, UINT32 count)
{
    return Registry().Register(section, name, elementSize, count);
}

UINT32 FindVendorTag(const std::string& section, const std::string& name)
{
    return Registry().Find(section, name);
}

UINT32 TagElementSize(UINT32 tagId)
{
    return Registry().ElementSize(tagId);
}

UINT32 TagCount(UINT32 tagId)
{
    TagInfo info;
    return Registry().Lookup(tagId, info) ? info.count : 0;
}

UINT32 TagValueBytes(UINT32 tagId)
{
    TagInfo info;
    return Registry().Lookup(tagId, info) ? info.elementSize * info.count : 0;
}

VOID MapVendorTagIndex(UINT32 index, const std::string& section, const std::string& name)
{
    Registry().MapIndex(index, section, name);
}

std::unique_ptr<ChiMetadata> NewMetadata()
{
    return std::unique_ptr<ChiMetadata>(new ChiMetadata());
}

CDKResult SetTagBytes(ChiMetadata& metadata, UINT32 tagId, const VOID* pData, UINT32 byteSize)
{
    return SetSized(*metadata.GetStorage(), tagId, pData, byteSize);
}

UINT32 TagByteSize(const ChiMetadata& metadata, UINT32 tagId)
{
    const std::map<UINT32, ChiMetadataValue>& values = metadata.GetStorage()->values;
    auto                                      it     = values.find(tagId);
    return it == values.end() ? 0 : it->second.size;
}

std::vector<UINT32> TagIdsOf(const ChiMetadata& metadata)
{
    std::vector<UINT32> ids;
    for (const auto& entry : metadata.GetStorage()->values)
    {
        ids.push_back(entry.first);
    }
    return ids;
}

namespace meta
{
UINT32 PayloadBytes(UINT32 tagId, UINT32 count)
{
    UINT64 bytes = static_cast<UINT64>(count) * Registry().ElementSize(tagId);
    return bytes > MaxTagBytes ? 0 : static_cast<UINT32>(bytes);
}

UINT32 TagIdOf(const CHAR* pSectionName, const CHAR* pTagName)
{
    return (pSectionName == nullptr || pTagName == nullptr) ? 0 : Registry().Find(pSectionName, pTagName);
}

VOID* TagById(const ChiMetadata* pMetadata, UINT32 tagId, UINT32 /*flags*/)
{
    const auto& values = pMetadata->GetStorage()->values;
    auto        it     = values.find(tagId);
    return it == values.end() ? nullptr : it->second.bytes.get();
}

VOID* TagByName(const ChiMetadata* pMetadata, const CHAR* pSectionName, const CHAR* pTagName, UINT32 /*flags*/)
{
    if (pSectionName == nullptr || pTagName == nullptr)
    {
        return nullptr;
    }
    UINT32 tagId = Registry().Find(pSectionName, pTagName);
    // Looked up here rather than through GetTag(id): one call by name is one platform call.
    const auto& values = pMetadata->GetStorage()->values;
    auto        it     = values.find(tagId);
    return (tagId == 0 || it == values.end()) ? nullptr : it->second.bytes.get();
}

CDKResult SetTagById(ChiMetadata* pMetadata, UINT32 tagId, const VOID* pData, UINT32 count, UINT32 /*typeId*/)
{
    return SetCounted(*pMetadata->GetStorage(), tagId, pData, count);
}

CDKResult SetTagByName(ChiMetadata* pMetadata, const CHAR* pSectionName, const CHAR* pTagName, const VOID* pData,
                       UINT32 count, UINT32 /*flags*/)
{
    if (pSectionName == nullptr || pTagName == nullptr)
    {
        return CDKResultEInvalidPointer;
    }
    UINT32 tagId = Registry().Find(pSectionName, pTagName);
    if (tagId == 0)
    {
        return CDKResultENoSuch;
    }
    return SetCounted(*pMetadata->GetStorage(), tagId, pData, count);
}

std::shared_ptr<ChiMetadata> Copy(const ChiMetadata& source, bool /*isExternal*/, UINT32 /*clientId*/,
                                  bool /*isSparse*/, ChiMetadataReleaseFn releaseFn)
{
    ChiMetadata* pCopy = new ChiMetadata();
    for (const auto& entry : source.GetStorage()->values)
    {
        StoreValue(*pCopy->GetStorage(), entry.first, entry.second.bytes.get(), entry.second.size);
    }
    return std::shared_ptr<ChiMetadata>(pCopy,
                                        [releaseFn](ChiMetadata* pMetadata)
                                        {
                                            if (releaseFn)
                                            {
                                                releaseFn(pMetadata);
                                            }
                                            // Letting the copy go is the platform's call.
                                            seam::ReleaseMetadataCopy(pMetadata);
                                        });
}

VOID DeleteCopy(ChiMetadata* pMetadata)
{
    delete pMetadata;
}

BOOL VendorTagPresent(const ChiMetadata* pMetadata, UINT32 vendorTagIndex)
{
    if (pMetadata == nullptr)
    {
        return 0;
    }
    UINT32 tagId = Registry().IdOfIndex(vendorTagIndex);
    return (tagId != 0 && pMetadata->GetTag(tagId) != nullptr) ? 1 : 0;
}

VOID VendorTagValue(const ChiMetadata* pMetadata, UINT32 vendorTagIndex, VOID** ppValue)
{
    if (ppValue == nullptr)
    {
        return;
    }
    UINT32 tagId = pMetadata == nullptr ? 0 : Registry().IdOfIndex(vendorTagIndex);
    *ppValue     = tagId == 0 ? nullptr : pMetadata->GetTag(tagId);
}

UINT32 VendorTagId(UINT32 vendorTagIndex)
{
    return Registry().IdOfIndex(vendorTagIndex);
}
} // namespace meta

namespace detail
{
void ResetMetadata()
{
    Registry().ResetToBuiltIns();
}
} // namespace detail
} // namespace host

ChiMetadata::ChiMetadata() : m_pStorage(new Storage()) {}

ChiMetadata::~ChiMetadata()
{
    delete m_pStorage;
}
