// ZSLSelectDebug::PublicDebugMetadata: the "ZSLSelectedInfo" record, its device subtype and its write.
#define CHX_LOG_FILE "zslselectdebug"

#include <algorithm>
#include <cstring>

#include "android/properties.h"
#include "common/chxlog.h"
#include "debugmeta/zslselectedinfo.h"
#include "tbmholder/zslselectdebug.h"
#include "vev/vevcapability.h"

namespace
{
// Builds the selection record of one camera's data set and writes it into a capture result.
// MakeRecord gathers the camera id, the front-camera state and a subtype looked up from the
// product name, then copies the bounded lists. PublicDebugMetadata hands the finished record to
// the metadata and empties the data set, whether or not anything was written. Process calls it at
// the last sequence of a snapshot, after setting the camera id that the record carries.
struct DeviceSubtypeEntry
{
    const CHAR* pProductName;
    INT32       deviceSubtype;
};

/// Products whose tools read a device subtype; the whole property value must match.
const DeviceSubtypeEntry kDeviceSubtypes[] = {
    {"KQRTZ-PM40", 1},
    {"KQRTZ-PM50", 2},
};

INT32 DeviceSubtype()
{
    CHAR productName[PROPERTY_VALUE_MAX] = {};
    // With no default given, a result of 0 or less means that the property is missing or empty;
    // the subtype is then 0, as for an unlisted product.
    if (property_get("ro.product.name", productName, nullptr) <= 0)
    {
        CHX_LOG_UTILS_ERROR("not find ro.product.name");
        return 0;
    }
    for (const DeviceSubtypeEntry& entry : kDeviceSubtypes)
    {
        // "KQRTZ-PM40" gives 1, but a longer name that merely starts with it matches nothing and
        // gives 0.
        if (std::strcmp(productName, entry.pProductName) == 0)
        {
            return entry.deviceSubtype;
        }
    }
    return 0;
}

// Reduces the capability's value to 0 or 1: anything other than exactly 1 counts as not front.
INT32 FrontFlag()
{
    return (Vev::Adapter::Common::VEVCapability::GetInstance()->m_isFrontCamera == 1) ? 1 : 0;
}

/// The record of `dataSet`, at most ZSLSelectedInfoMaxEntries of each list, each copied entry logged.
ZSLSelectedInfo MakeRecord(const ZSLSelectDebug::DataSet& dataSet)
{
    // Zeroing the whole record first is what keeps the entries beyond the two counts zero, since
    // the loops below fill only the used ones.
    ZSLSelectedInfo data = {};
    data.cameraId        = dataSet.mPhyCameraId;
    data.frontFlag       = FrontFlag();
    data.aeChangeFlag    = 0;
    data.deviceSubtype   = DeviceSubtype();
    // Twelve offsets give a count of 10, and the first ten are copied. The count also bounds the
    // loop, so neither the list nor the array is overrun.
    data.offsetCount     = static_cast<INT32>(std::min<size_t>(dataSet.mOffsets.size(), ZSLSelectedInfoMaxEntries));
    data.ignoredCount = static_cast<INT32>(std::min<size_t>(dataSet.mIgnoredOffsets.size(), ZSLSelectedInfoMaxEntries));
    CHX_LOG_UTILS_INFO("PublicDebugMetadata cameraId: %d,frontFlag: %d, aeChangeFlag: %d, deviceSubtype: %d, "
                       "offsetCount: %d, ignoredCount: %d",
                       data.cameraId, data.frontFlag, data.aeChangeFlag, data.deviceSubtype, data.offsetCount,
                       data.ignoredCount);
    for (INT32 i = 0; i < data.offsetCount; i++)
    {
        data.offsets[i] = dataSet.mOffsets[static_cast<size_t>(i)];
        CHX_LOG_UTILS_INFO("PublicDebugMetadata data.offsets[%d] = %d ", i, data.offsets[i]);
    }
    for (INT32 i = 0; i < data.ignoredCount; i++)
    {
        const ZSLSelectDebug::IgnoredOffset& ignored = dataSet.mIgnoredOffsets[static_cast<size_t>(i)];
        data.ignoredFrames[i] = ZSLSelectedIgnoredFrame{ignored.offset, ignored.value1, ignored.value2};
        CHX_LOG_UTILS_INFO("PublicDebugMetadata data.ignoredFrames[%d](%d,%u,%u) ", i, ignored.offset, ignored.value1,
                           ignored.value2);
    }
    return data;
}
} // namespace

VOID ZSLSelectDebug::PublicDebugMetadata(ChiMetadata* pMetadata, DataSet& dataSet)
{
    // Built before the metadata check, so the log shows the record's contents even when there is
    // nowhere to write it.
    ZSLSelectedInfo data = MakeRecord(dataSet);
    if (pMetadata == nullptr)
    {
        CHX_LOG_UTILS_ERROR("PublicDebugMetadata: no result metadata %p, nothing written",
                            static_cast<VOID*>(pMetadata));
    }
    else
    {
        CDKResult res =
            pMetadata->SetTag(ZSLSelectedInfoSection, ZSLSelectedInfoTag, &data, static_cast<UINT32>(sizeof(data)), 0);
        CHX_LOG_DEBUG(CHX_GROUP_TAG_UTILS, "PublicDebugMetadata res: %d", res);
    }
    // The snapshot is over whatever the write did: its data must not leak into the next one.
    dataSet.mIgnoredOffsets.clear();
    // An empty offset list also stops Process from publishing again until SetSelectedOffsets
    // supplies new offsets.
    dataSet.mOffsets.clear();
}
