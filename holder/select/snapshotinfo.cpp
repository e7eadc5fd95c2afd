// ChiTBMHolder::ParseSnapshotInfo: how many frames of a capture come from the ZSL queue and how many
// are captured fresh, and whether the capture is a staggered-HDR one.
#define CHX_LOG_FILE "chiselectzslframes"

#include "android/properties.h"
#include "common/chxlog.h"
#include "tbmholder/chitbmholder.h"

namespace
{
const UINT8 kHdrExposureType     = 4;
const UINT8 kFreshExposureType1  = 1;
const UINT8 kFreshExposureType2  = 2;
const UINT8 kBracketExposureType = 3;

/// The record describes at most MaxCaptureFrames frames: a larger count would read past its arrays,
/// so it is read as MaxCaptureFrames. Smaller values, negative ones included, pass unchanged.
INT32 DescribedFrames(INT64 count, const CHAR* pWhat)
{
    if (count > static_cast<INT64>(MaxCaptureFrames))
    {
        CHX_LOG_ERROR("%s %ld above %u, only the first %u frames are read", pWhat, count, MaxCaptureFrames,
                      MaxCaptureFrames);
        return static_cast<INT32>(MaxCaptureFrames);
    }
    return static_cast<INT32>(count);
}

/// Whether frame `index` of a non-HDR capture comes from the ZSL queue. `bracketStarted` carries the
/// exposure-type-3 bracket from frame to frame.
bool IsZslFrame(const ChiVEVCaptureDataInfo& capture, UINT32 index, bool& bracketStarted)
{
    switch (capture.captureExposureType)
    {
    case kFreshExposureType1:
    case kFreshExposureType2:
        return false;
    case kBracketExposureType:
        if (capture.exposure[index] == 0 && !bracketStarted)
        {
            return true;
        }
        bracketStarted = true;
        return false;
    default:
        CHX_LOG_INFO("RawVEV dependencyIndex %d captureExposureType is default", static_cast<INT32>(index));
        return true;
    }
}
} // namespace

VOID ChiTBMHolder::ParseSnapshotInfo(const VOID* pCaptureInfo, UINT32& numZSLRequests, UINT32& numNonZSLRequests)
{
    const ChiVEVCaptureDataInfo* pCapture = static_cast<const ChiVEVCaptureDataInfo*>(pCaptureInfo);
    if (pCapture == nullptr || pCapture->captureInfoValid == 0)
    {
        CHX_LOG_ERROR("Invalid arg!!");
        return;
    }

    if (pCapture->captureExposureType == kHdrExposureType)
    {
        // Frames come in pairs: every second flag says whether its pair takes a ZSL frame.
        INT32 frames      = DescribedFrames(pCapture->hdrFrameCount, "hdrFrameCount");
        numZSLRequests    = 0;
        numNonZSLRequests = static_cast<UINT32>(frames / 2);
        m_isSHDRMode      = (pCapture->hdrModeWord0 == 0 && pCapture->hdrModeWord1 != 0) ? 1 : 0;
        for (INT32 i = 0; i < frames; i += 2)
        {
            if (pCapture->hdrZslFlags[i] == 1)
            {
                numZSLRequests++;
                numNonZSLRequests = (numNonZSLRequests == 0) ? 0 : numNonZSLRequests - 1;
            }
        }
        INT32 forced = property_get_int32("vendor.debug.SHDR", -1);
        if (forced == 0 || forced == 1)
        {
            m_isSHDRMode = static_cast<UINT32>(forced);
        }
        return;
    }

    UINT32 frames       = static_cast<UINT32>(DescribedFrames(pCapture->dependencyCount, "dependencyCount"));
    numZSLRequests      = 0;
    numNonZSLRequests   = frames;
    bool bracketStarted = false;
    for (UINT32 i = 0; i < frames; i++)
    {
        CHX_LOG_INFO("[%d/%d] exposureType %d, exposure %d, expo %d, iso %d", static_cast<INT32>(i),
                     static_cast<INT32>(frames), static_cast<INT32>(pCapture->captureExposureType),
                     pCapture->exposure[i], static_cast<INT32>(pCapture->expo[i]), pCapture->iso[i]);
        if (IsZslFrame(*pCapture, i, bracketStarted))
        {
            numZSLRequests++;
            numNonZSLRequests--;
        }
    }
    m_isSHDRMode = 0;
}
