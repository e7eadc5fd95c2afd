// ChiTBMHolder's face rectangles of a frame: read, widened, mapped through the IFE crop.
#define CHX_LOG_FILE "chiselectzslframes"

#include <algorithm>

#include "android/properties.h"
#include "chi/chitaglayouts.h"
#include "common/chxlog.h"
#include "scoring/samplebounds.h"
#include "select/zslselectrecords.h"
#include "tbmholder/chitbmholder.h"
#include "vev/capturetags.h"

namespace
{
// Fills one frame's slot in the lists of face data, with DealFaceInfo driving the steps. It reads
// the size of the analysis image, lets GetFacePortraitInfo read and widen the boxes in that
// image's coordinates, fetches the crop with GetCropRegionInfo, and has GetFinalFacePos scale and
// shift the boxes in place. This order matters, because widening clips against the analysis size
// and mapping then leaves those coordinates. A failure in one of these steps leaves the frame with
// a face count of 0. The angles, orientation, Bayer pattern and scene mode come last, and their
// absence does not cost the frame its faces.
const CHAR kIfeCropSection[] = "org.quic.camera.ifecropinfo";
const CHAR kAppliedCropTag[] = "AppliedCrop";

/// Scene modes for which best-shot scoring looks at open eyes (0 also stands for "unknown").
const INT kEyeOpenSceneMode = 23;

/// A single-precision product converted back to int32 by truncation, held inside the int32 range.
INT32 ScaledCoordinate(INT32 value, FLOAT scale)
{
    // A FLOAT holds 24 significant bits, so values beyond 16777216 may be rounded before they are
    // scaled.
    FLOAT product = static_cast<FLOAT>(value) * scale;
    // The comparison is negated on purpose: NaN compares false with everything and so ends up here
    // as well. Converting NaN or an out-of-range float to an integer is undefined behaviour in
    // C++.
    if (!(product > -2147483648.0f))
    {
        return INT32_MIN;
    }
    // INT32_MAX has no exact FLOAT value, so the bound is 2^31 and the product has to lie strictly
    // below it.
    if (!(product < 2147483648.0f))
    {
        return INT32_MAX;
    }
    // Truncation goes towards zero: 646.4 becomes 646 and -1.5 becomes -1.
    return static_cast<INT32>(product);
}

/// `coordinate` + `origin` as the unsigned 32-bit sum.
INT32 Shifted(INT32 coordinate, UINT32 origin)
{
    // Unsigned addition wraps where a signed one would be undefined on overflow. Negative
    // coordinates still come out right: -5 with origin 10 gives 5.
    return static_cast<INT32>(static_cast<UINT32>(coordinate) + origin);
}

/// One side grown outwards by `delta`: the far side clipped to `limit`, the near side to 0 below 1.
/// 64-bit sums, so that no tag value overflows.
INT32 GrownFar(INT32 side, INT64 delta, INT limit)
{
    return static_cast<INT32>(std::min<INT64>(side + delta, limit));
}

INT32 GrownNear(INT32 side, INT64 delta)
{
    INT64 grown = side - delta;
    // The INT32_MAX bound matters only for an inverted box, whose negative delta moves the near
    // side up instead of down.
    return (grown < 1) ? 0 : static_cast<INT32>(std::min<INT64>(grown, INT32_MAX));
}

/// Grows the box by a quarter of its size on each side, clipped to the analysis image.
VOID WidenFace(FaceRectInfo& face, INT tinyWidth, INT tinyHeight)
{
    // Both deltas have to be taken before a side changes. With left 100 and right 300, dw is 50
    // and the box becomes 50 to 350, 1.5 times as wide; a tinyWidth of 320 would clip the right
    // side to 320. The division drops the remainder, so a box less than 4 wide does not grow.
    INT64 dw    = (static_cast<INT64>(face.right) - face.left) / 4;
    INT64 dh    = (static_cast<INT64>(face.bottom) - face.top) / 4;
    face.right  = GrownFar(face.right, dw, tinyWidth);
    face.bottom = GrownFar(face.bottom, dh, tinyHeight);
    face.left   = GrownNear(face.left, dw);
    face.top    = GrownNear(face.top, dh);
}

// One slot number indexes all five lists, so DealFaceInfo needs it to be valid in each of them
// before it writes to the first.
bool SlotInFaceLists(INT32 slot, const ZeroedSlots<fDResultForPortraitInfoN>& faceInfo,
                     const ZeroedSlots<faceRollsInfoResult>&   faceRolls,
                     const ZeroedSlots<eulerAnglesInfoResult>& eulerAngles, const ZeroedSlots<INT32>& orientation,
                     const ZeroedSlots<INT32>& bayerPattern)
{
    return faceInfo.Contains(slot) && faceRolls.Contains(slot) && eulerAngles.Contains(slot) &&
           orientation.Contains(slot) && bayerPattern.Contains(slot);
}

VOID LogDumpedFaces(INT32 slot, const fDResultForPortraitInfoN& faces)
{
    UINT32 count = std::min<UINT32>(PortraitFaceCount(faces), MaxFrameFaces);
    for (UINT32 i = 0; i < count; i++)
    {
        FaceRectInfo face = PortraitFace(faces, i);
        CHX_LOG_INFO("final face in zsl raw, consumerListSize + offset %d faceNum %d: left is %d, right is %d, top is "
                     "%d, bottom is %d",
                     slot, static_cast<INT32>(i), face.left, face.right, face.top, face.bottom);
    }
}
} // namespace

INT ChiTBMHolder::DealFaceInfo(INT offset, UINT32 sequenceId, ChiMetadata* pMetadata,
                               const std::vector<UINT32>& consumerList, ZeroedSlots<fDResultForPortraitInfoN>& faceInfo,
                               ZeroedSlots<faceRollsInfoResult>&   faceRolls,
                               ZeroedSlots<eulerAnglesInfoResult>& eulerAngles, ZeroedSlots<INT32>& orientation,
                               ZeroedSlots<INT32>& bayerPattern)
{
    // A slot that fails the check below ends the call with no list and no member changed.
    INT32 slot = FrameSlot(ListCount(consumerList), offset);
    if (!SlotInFaceLists(slot, faceInfo, faceRolls, eulerAngles, orientation, bayerPattern))
    {
        return 1;
    }
    fDResultForPortraitInfoN& faces = faceInfo[slot];
    const CaptureTinySize*    pTiny =
        (pMetadata == nullptr)
               ? nullptr
               : static_cast<const CaptureTinySize*>(pMetadata->GetTag(CaptureMetadataSection, "tinysize", 0));
    // Without the analysis size the boxes can be neither clipped nor scaled. The count is zeroed
    // so that faces already in the slot are not taken for this frame's.
    if (pTiny == nullptr)
    {
        SetPortraitFaceCount(faces, 0);
        return 1;
    }
    INT tinyWidth  = pTiny->width;
    INT tinyHeight = pTiny->height;
    CHX_LOG_INFO("get tiny size, width is %d, height is %d", tinyWidth, tinyHeight);

    // The three steps run even when an earlier one has failed, because `|=` does not
    // short-circuit. A failed crop read leaves `crop` all zero, which does no harm since the
    // mapped boxes are then dropped below.
    bool failed = GetFacePortraitInfo(pMetadata, faces, static_cast<INT>(sequenceId), tinyWidth, tinyHeight) != 0;
    pp_output_capture_info_t crop = {};
    failed |= GetCropRegionInfo(pMetadata, crop) != 0;
    failed |= GetFinalFacePos(faces, crop, tinyWidth, tinyHeight) != 0;
    if (failed)
    {
        // Returning here also skips the angle, orientation and scene reads, so those slots and
        // m_useEyeOpenSelect keep their previous values.
        SetPortraitFaceCount(faces, 0);
        return 1;
    }

    // The property is read for each frame that gets this far and counts as off when unset. The
    // dump comes after the mapping, so it shows the final coordinates.
    if (property_get_int32("vendor.debug.camera.zslFaceDump.enable", 0) != 0)
    {
        LogDumpedFaces(slot, faces);
        DumpConsumerRaw(static_cast<INT>(sequenceId), faces);
    }

    GetPortraitEulerAnglesInfo(pMetadata, eulerAngles[slot]);
    GetFaceRoll(pMetadata, faceRolls[slot]);
    GetOrientationValue(pMetadata, orientation[slot]);
    GetBayerPattern(pMetadata, bayerPattern[slot]);

    // Starting from 0 means a frame without the scene tag turns eye-open selection on, as scene 23
    // does, while scene 5, say, turns it off. The flag belongs to the holder, not to the slot, so
    // the last frame to get here decides it.
    INT sceneMode = 0;
    GetCameraSceneMode(pMetadata, sceneMode);
    m_useEyeOpenSelect = (sceneMode == kEyeOpenSceneMode || sceneMode == 0) ? 1 : 0;
    return 0;
}

// `sequenceId` serves only the log lines; the tag is looked up in the metadata passed in.
INT ChiTBMHolder::GetFacePortraitInfo(ChiMetadata* pMetadata, fDResultForPortraitInfoN& faces, INT sequenceId,
                                      INT tinyWidth, INT tinyHeight)
{
    if (pMetadata == nullptr)
    {
        return 1;
    }
    const CaptureFacePortrait* pPortrait =
        static_cast<const CaptureFacePortrait*>(pMetadata->GetTag(CaptureMetadataSection, "orvekFacePortrait", 0));
    if (pPortrait == nullptr)
    {
        CHX_LOG_WARN("get orvekFacePortrait tag failed");
        return 1;
    }
    INT32 count = BoundedCount(pPortrait->count, static_cast<INT32>(MaxFrameFaces), "orvekFacePortrait face");
    for (INT32 i = 0; i < count; i++)
    {
        const CaptureFaceRect& source = pPortrait->faces[i];
        FaceRectInfo           face   = {source.left, source.top, source.right, source.bottom};
        CHX_LOG_INFO("in zsl face, sequenceID %d, i = %d, getFaceInfo (left,top,right,bottom) = (%d,%d,%d,%d)",
                     sequenceId, i, face.left, face.top, face.right, face.bottom);
        WidenFace(face, tinyWidth, tinyHeight);
        CHX_LOG_INFO("in zsl face1.5x, sequenceID %d, i = %d, getFaceInfo (left,top,right,bottom) = (%d,%d,%d,%d)",
                     sequenceId, i, face.left, face.top, face.right, face.bottom);
        SetPortraitFace(faces, static_cast<UINT32>(i), face);
    }
    // A tag with no faces is a success with count 0, unlike a missing tag, which returns 1 and
    // leaves `faces` untouched.
    SetPortraitFaceCount(faces, static_cast<UINT32>(count));
    return 0;
}

INT ChiTBMHolder::GetCropRegionInfo(ChiMetadata* pMetadata, pp_output_capture_info_t& crop)
{
    const ChiIfeAppliedCrop* pApplied =
        (pMetadata == nullptr)
            ? nullptr
            : static_cast<const ChiIfeAppliedCrop*>(pMetadata->GetTag(kIfeCropSection, kAppliedCropTag, 0));
    if (pApplied == nullptr)
    {
        CHX_LOG_ERROR("%s() get cropinfo fail", "GetCropRegionInfo");
        return 1;
    }
    // Initialised by position: left, top, width, height.
    crop =
        pp_output_capture_info_t{pApplied->crop.left, pApplied->crop.top, pApplied->crop.width, pApplied->crop.height};
    return 0;
}

// Maps the boxes in place, so it may run only once per read; a second call would scale and shift
// them again.
INT ChiTBMHolder::GetFinalFacePos(fDResultForPortraitInfoN& faces, pp_output_capture_info_t& crop, INT tinyWidth,
                                  INT tinyHeight)
{
    // Both sizes are divisors below. The test comes before the one for an empty list, so a zero
    // size is a failure even for a frame without faces.
    if (tinyWidth == 0 || tinyHeight == 0)
    {
        return 1;
    }
    if (PortraitFaceCount(faces) == 0)
    {
        return 0;
    }
    // With a crop 4000 wide and an analysis image 640 wide, scaleX is 6.25. A left side of 100
    // then becomes 625, and a crop.left of 16 moves it to 641. Scaling has to come before the
    // shift, because the crop origin is already in the target coordinates.
    FLOAT  scaleX = static_cast<FLOAT>(crop.width) / static_cast<FLOAT>(tinyWidth);
    FLOAT  scaleY = static_cast<FLOAT>(crop.height) / static_cast<FLOAT>(tinyHeight);
    UINT32 count  = std::min<UINT32>(PortraitFaceCount(faces), MaxFrameFaces);
    for (UINT32 i = 0; i < count; i++)
    {
        FaceRectInfo face = PortraitFace(faces, i);
        face.left         = Shifted(ScaledCoordinate(face.left, scaleX), crop.left);
        face.right        = Shifted(ScaledCoordinate(face.right, scaleX), crop.left);
        face.top          = Shifted(ScaledCoordinate(face.top, scaleY), crop.top);
        face.bottom       = Shifted(ScaledCoordinate(face.bottom, scaleY), crop.top);
        SetPortraitFace(faces, i, face);
    }
    return 0;
}
