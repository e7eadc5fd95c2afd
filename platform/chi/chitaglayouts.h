// The members of CHI stack tag values that the holder reads: the IFE crop and the sensor mode.
#pragma once

#include <cstddef>

#include "chi/chitypes.h"

/// Vendor-tag table index of the sensor-mode-info tag (resolved with CamX::VendorTagManager).
static const UINT32 SensorModeInfoTagIndex = 230;

/// A crop rectangle in sensor pixels.
struct ChiIfeCropRect
{
    UINT32 left;
    UINT32 top;
    UINT32 width;
    UINT32 height;
};

/// "org.quic.camera.ifecropinfo" / "AppliedCrop": the crop applied by the IFE sits at byte 32.
struct ChiIfeAppliedCrop
{
    BYTE           leading[32];
    ChiIfeCropRect crop;
};

/// The sensor-mode-info tag: a capability word at byte 64 whose bit 8 gives the colour filter array
/// type.
struct ChiSensorModeInfo
{
    BYTE   leading[64];
    UINT64 capabilities;
};

static const UINT64 SensorModeColorFilterArrayTypeBit = 1ull << 8;

static_assert(offsetof(ChiIfeAppliedCrop, crop) == 32, "ChiIfeAppliedCrop::crop offset");
static_assert(sizeof(ChiIfeCropRect) == 16, "ChiIfeCropRect layout");
static_assert(offsetof(ChiSensorModeInfo, capabilities) == 64, "ChiSensorModeInfo::capabilities offset");
