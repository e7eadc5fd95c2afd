// One scenario frame written into the camera's TBMs: its metadata tags as the capture stack fills
// them, its image buffer status, and the faults the scenario gives it.
#pragma once

#include <string>
#include <vector>

#include "hostplatform/control/hosttbm.h"
#include "scenario/scenario.h"

namespace zslsim
{

/// The TBMs a frame lives in: every image TBM of the camera (the HDR short image too) and the
/// metadata TBM.
struct FrameTargets
{
    std::vector<host::HostTbm*> images;
    host::HostTbm*              pMetadata = nullptr;
};

/// Writes `frame` into its frame `frame.seq`, which must already be begun on every TBM: every tag of
/// the frame except those in `missing` (no metadata at all for FrameTag::Metadata: the metadata TBM
/// then answers no target), the lens facing (front or back), the stream-buffer status on every
/// image TBM, and for `fetchFails` a failing fetch on every TBM for the rest of the run.
/// False with a one-line `error` when the frame is not held or a tag cannot be stored.
bool WriteFrame(const FrameSpec& frame, bool front, const FrameTargets& targets, std::string& error);

} // namespace zslsim
