// A frame's metadata copy from a held frame, its entry made in the block the frame's builder shares.
#pragma once

#include <memory>

#include "chi/chitypes.h"
#include "frame/sharedblock.h"
#include "framework/vevframemetadata.h"

class ChiTBMHolder;

/// What ChiTBMHolder::GetVevFrameMetadata does, its new metadata entry made in `pBlock` (on the heap
/// on its own when `pBlock` is null).
VOID AddFrameMetadataCopy(ChiTBMHolder& rHolder, UINT32 cameraId, UINT32 frameNumber, INT& rColorFilterType,
                          INT& rSensorModeIndex, std::shared_ptr<VxCamera::VevFrameMetadata>& rFrameMetadata,
                          VxCamera::SharedBlock* pBlock);
