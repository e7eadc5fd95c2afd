// Test control of the host's device services: capability answers, extension-module settings and
// the device root under which device paths resolve.
#pragma once

#include <string>

#include "chi/chitypes.h"

namespace host
{
// Camera capability service.
void SetSceneMode(UINT32 sceneMode);
void SetLogicalCameraId(UINT32 logicalCameraId);
void SetDeviceType(UINT32 logicalCameraId, INT32 deviceType); ///< unknown cameras answer 0
void SetFrontCamera(bool front);

// Extension-module settings.
void SetAnchorSelectionAlgorithmType(INT32 value);
void SetCameraHdrFeatureMode(UINT32 cameraId, UINT32 hdrFeatureMode);

/// Directory that stands for the device's "/"; default $TMPDIR (or /tmp) + "/tbmholder-device".
void        SetDeviceRoot(const std::string& root);
std::string DeviceRoot();
} // namespace host
