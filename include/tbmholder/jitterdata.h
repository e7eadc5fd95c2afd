// FrameJitterData: one frame's shake rating as ChiTBMHolder::GetFrameJitterData hands it to its caller.
#pragma once

#include <cstddef>

#include "algo/zslframeselect.h"
#include "chi/chitypes.h"

/// The sequence id asked for, then the 32 bytes the frame-selection library wrote for it. Only
/// `result.jitterScore` (the block's last float, the key the frames are ordered by) is fixed by the holder's
/// contract; the other fields are the library's.
struct FrameJitterData
{
    INT32           frameNo;
    ZSLJitterResult result;
};

static_assert(sizeof(FrameJitterData) == 36, "FrameJitterData layout");
static_assert(alignof(FrameJitterData) == 4, "FrameJitterData alignment");
static_assert(offsetof(FrameJitterData, result) == 4, "FrameJitterData::result");
static_assert(offsetof(FrameJitterData, result) + offsetof(ZSLJitterResult, jitterScore) == 32,
              "FrameJitterData: the score is the last float");
