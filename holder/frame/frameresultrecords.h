// The records a frame carries only once post-processing has written them.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "framework/vxframe.h"
#include "framework/vxframetypes.h"

namespace VxCamera
{

static const UINT32 FrameJitterDataBytes = 32;

/// What post-processing stores on some frames and reads back later: a few hundred bytes, and a few
/// objects to destroy, that most frames never get. A frame allocates them when the first of them is written; until then
/// every one reads as zero or empty, as a fresh record does.
struct FrameResultRecords
{
    HMatrixBetweenFrames           tnrMatrix                        = {};
    fDResultForPortraitInfoN       facePortraitInfo                 = {};
    UINT8                          jitterData[FrameJitterDataBytes] = {};
    std::string                    jpegName;
    std::string                    snapshotType;
    std::shared_ptr<vdh_warp_info> warpInfo;
    std::shared_ptr<vdh_warp_roi>  warpRoi;
    std::vector<UINT32>            physicalCameraMask;
    std::vector<UINT32>            postInstanceIds;
    FrameDeleteBufferCallback      deleteBufferCallback; ///< used by deleteBuffer
};

} // namespace VxCamera
