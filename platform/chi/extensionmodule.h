// Platform override settings of the CHI extension module.
#pragma once

#include "chi/chitypes.h"

/// Per-camera entry of the extension module's table; its first word is the HDR feature mode.
struct ExtensionCameraInfo
{
    UINT32 hdrFeatureMode; ///< non-zero: HDR feature mode on for that camera
    UINT32 reserved[3];
};

static const UINT32 ExtensionMaxCameras = 17;

class ExtensionModule
{
public:
    static ExtensionModule* GetInstance();

    /// 0 = collect per-frame data and order by best-shot scoring.
    INT32 EnableMFNRAnchorSelectionAlgorithmType() const;

    /// The table of ExtensionMaxCameras entries, indexed by camera id.
    const ExtensionCameraInfo* GetCameraInfoTable() const;

private:
    ExtensionModule() = default;
};
