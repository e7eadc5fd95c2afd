// Value layouts of the per-frame tags of the phone's capture metadata section that the holder reads.
#pragma once

#include <cstddef>

#include "chi/chitypes.h"

/// Section of the phone's own capture metadata.
static const CHAR CaptureMetadataSection[] = "com.tavorin.capture.metadata";

/// Most faces the face tags describe.
static const UINT32 CaptureMaxFaces = 10;

/// "tinysize": the analysis image that the face tags refer to.
struct CaptureTinySize
{
    INT32 width;
    INT32 height;
};

struct CaptureFaceRect
{
    INT32 left;
    INT32 top;
    INT32 right;
    INT32 bottom;
};

/// "orvekFacePortrait": face rectangles in analysis-image coordinates.
struct CaptureFacePortrait
{
    CaptureFaceRect faces[CaptureMaxFaces];
    INT32           count;
};

/// "orvekFaceRolls".
struct CaptureFaceRolls
{
    INT32 roll[CaptureMaxFaces];
    INT32 count;
};

struct CaptureEulerAngles
{
    INT32 pitch;
    INT32 yaw;
    INT32 roll;
};

/// "orvekFaceEulerAngles".
struct CaptureFaceEulerAngles
{
    CaptureEulerAngles angles[CaptureMaxFaces];
    INT32              count;
};

static_assert(sizeof(CaptureTinySize) == 8, "CaptureTinySize layout");
static_assert(sizeof(CaptureFacePortrait) == 164, "CaptureFacePortrait layout");
static_assert(offsetof(CaptureFacePortrait, count) == 160, "CaptureFacePortrait::count offset");
static_assert(sizeof(CaptureFaceRolls) == 44, "CaptureFaceRolls layout");
static_assert(sizeof(CaptureFaceEulerAngles) == 124, "CaptureFaceEulerAngles layout");
static_assert(offsetof(CaptureFaceEulerAngles, count) == 120, "CaptureFaceEulerAngles::count offset");
