// ChiTBMHolder::GetBayerPattern: the frame's colour filter as the Bayer pattern code of the scorer.
#define CHX_LOG_FILE "chiselectzslframes"

#include "chi/chitaglayouts.h"
#include "common/chxlog.h"
#include "tbmholder/chitbmholder.h"
#include "vev/capturetags.h"

namespace
{
/// Colour filters 0 ... 3, by colour-filter-array type 0 and 1.
const INT kBayerPatterns[2][4] = {
    {2, 3, 0, 1},
    {5, 6, 7, 8},
};

// Must match the row length of kBayerPatterns, because the check against it is what keeps the
// column index inside the table.
const UINT32 kColorFilterCount = 4;
} // namespace

// Returns 0 with bayerPattern written, or 1 with the caller's value left as it was, so the result
// must be tested before the code is used. For example, array type 1 with colour filter 2 reads row
// 1, column 2 and yields 7.
INT ChiTBMHolder::GetBayerPattern(ChiMetadata* pMetadata, INT& bayerPattern)
{
    if (pMetadata == nullptr)
    {
        CHX_LOG_ERROR("get Metadata failed");
        return 1;
    }
    UINT32                   sensorModeTag = CamX::VendorTagManager::GetVendorTag(SensorModeInfoTagIndex);
    const ChiSensorModeInfo* pSensorMode   = static_cast<const ChiSensorModeInfo*>(pMetadata->GetTag(sensorModeTag, 0));
    if (pSensorMode == nullptr)
    {
        CHX_LOG_ERROR("%s() get SensorModeInfoTag  failed", __func__);
        return 1;
    }
    // Reduces the capability mask to 0 or 1, so whatever other bits are set, the value is a valid
    // row index.
    UINT32 arrayType = ((pSensorMode->capabilities & SensorModeColorFilterArrayTypeBit) != 0) ? 1 : 0;
    CHX_LOG_INFO("zsl colorFilterArrayType is %u!", arrayType);

    const INT32* pColorFilter =
        static_cast<const INT32*>(pMetadata->GetTag(CaptureMetadataSection, "SensorColorFilterArr", 0));
    if (pColorFilter == nullptr)
    {
        CHX_LOG_ERROR("%s() get bayerPattern tag failed", __func__);
        return 1;
    }
    // The unsigned cast lets one upper-bound test reject negative tag values too: -1 becomes
    // 4294967295 and fails it.
    UINT32 colorFilter = static_cast<UINT32>(*pColorFilter);
    CHX_LOG_INFO("zsl colorFilter is %u!", colorFilter);
    if (colorFilter >= kColorFilterCount)
    {
        CHX_LOG_ERROR("unknow bayer pattern!");
        return 1;
    }
    bayerPattern = kBayerPatterns[arrayType][colorFilter];
    CHX_LOG_CONFIG("colorFilter is %u, colorFilterArrayType is %u, bayerPattern is %d!", colorFilter, arrayType,
                   bayerPattern);
    return 0;
}
