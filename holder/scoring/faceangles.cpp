// ChiTBMHolder's face angles, JPEG orientation and camera scene mode of a frame.
#define CHX_LOG_FILE "chiselectzslframes"

#include "common/chxlog.h"
#include "scoring/samplebounds.h"
#include "select/framerecords.h"
#include "tbmholder/chitbmholder.h"
#include "vev/capturetags.h"

// Four readers that follow one path: fetch a metadata tag of the frame, copy its value into the
// caller's output and return 0. Null metadata or an absent tag returns 1 before anything is
// written, so the output keeps whatever the caller had put there. DealFaceInfo calls all four once
// a frame's face rectangles are in place and does not look at their results, which makes the
// caller's initial values the defaults for a missing tag.
INT ChiTBMHolder::GetFaceRoll(ChiMetadata* pMetadata, faceRollsInfoResult& faceRolls)
{
    if (pMetadata == nullptr)
    {
        return 1;
    }
    const CaptureFaceRolls* pRolls =
        static_cast<const CaptureFaceRolls*>(pMetadata->GetTag(CaptureMetadataSection, "orvekFaceRolls", 0));
    if (pRolls == nullptr)
    {
        CHX_LOG_ERROR("%s() get faceRoll fail", __func__);
        return 1;
    }
    // The loop and the stored count both use the value that BoundedCount returns, not the tag's
    // own count.
    INT32 count = BoundedCount(pRolls->count, static_cast<INT32>(MaxFrameFaces), "orvekFaceRolls face");
    for (INT32 i = 0; i < count; i++)
    {
        faceRolls.roll[i] = pRolls->roll[i];
        CHX_LOG_INFO("GetFaceFaceRolls i = %d, GetFaceFaceRolls %d", i, faceRolls.roll[i]);
    }
    // Entries past the count keep their old content, so readers have to stop at `count`.
    faceRolls.count = static_cast<UINT32>(count);
    return 0;
}

INT ChiTBMHolder::GetPortraitEulerAnglesInfo(ChiMetadata* pMetadata, eulerAnglesInfoResult& eulerAngles)
{
    if (pMetadata == nullptr)
    {
        return 1;
    }
    const CaptureFaceEulerAngles* pAngles = static_cast<const CaptureFaceEulerAngles*>(
        pMetadata->GetTag(CaptureMetadataSection, "orvekFaceEulerAngles", 0));
    if (pAngles == nullptr)
    {
        CHX_LOG_ERROR("%s() get faceEulerAngles fail", __func__);
        return 1;
    }
    INT32 count = BoundedCount(pAngles->count, static_cast<INT32>(MaxFrameFaces), "orvekFaceEulerAngles face");
    for (INT32 i = 0; i < count; i++)
    {
        const CaptureEulerAngles& source = pAngles->angles[i];
        // The angles are passed by position, so the order pitch, yaw, roll has to match
        // EulerAnglesInfo.
        eulerAngles.angles[i]            = EulerAnglesInfo{source.pitch, source.yaw, source.roll};
        CHX_LOG_INFO("get faceEulerAngles i = %d, pitch,yaw,roll(%d, %d, %d)", i, source.pitch, source.yaw,
                     source.roll);
    }
    eulerAngles.count = static_cast<UINT32>(count);
    return 0;
}

INT ChiTBMHolder::GetOrientationValue(ChiMetadata* pMetadata, INT& orientation)
{
    if (pMetadata == nullptr)
    {
        CHX_LOG_WARN("get orientation tag failed");
        return 1;
    }
    // This tag is addressed by a single tag id, where the other readers here pass a section and a
    // name.
    const INT32* pValue = static_cast<const INT32*>(pMetadata->GetTag(ChiTagJpegOrientation, 0));
    if (pValue == nullptr)
    {
        CHX_LOG_ERROR("%s() get orientation tag failed", __func__);
        return 1;
    }
    orientation = *pValue;
    CHX_LOG_INFO("orientationValue is %d!", orientation);
    return 0;
}

// On failure `sceneMode` stays as it was. DealFaceInfo starts it at 0, so a missing tag has the
// same effect there as a tag that holds 0.
INT ChiTBMHolder::GetCameraSceneMode(ChiMetadata* pMetadata, INT& sceneMode)
{
    if (pMetadata == nullptr)
    {
        CHX_LOG_WARN("get cameraSceneMode tag failed");
        return 1;
    }
    const INT32* pValue = static_cast<const INT32*>(pMetadata->GetTag(CaptureMetadataSection, "cameraSceneMode", 0));
    if (pValue == nullptr)
    {
        CHX_LOG_ERROR("%s() get cameraSceneMode tag failed", __func__);
        return 1;
    }
    sceneMode = *pValue;
    CHX_LOG_INFO("sceneModeValue is %d!", sceneMode);
    return 0;
}
