// The client road of one capture as a camera team writes it against the installed library.
#pragma once

#include "chi/chitypes.h"

/// Registers the holder of `cameraId`, selects `frames` ZSL frames, builds each selected frame as a
/// frame object and drops it, releases the selection, advances the last used frame and unregisters.
/// The number of frame objects built, or -1 when no TBM of the camera was announced. Call it from one
/// post-processing thread per camera: selection and release take no lock of their own.
int RunCapture(UINT32 cameraId, UINT32 frames);
