// Which frames the timeline draws: all of a short stream; of a long one the frames the steps examined,
// selected, returned or looked for, with a few on each side, so that the picture stays readable and
// within its size whatever the length of the queue.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "report/runresult.h"

namespace zslsim
{

/// A stream up to this long is drawn whole.
inline constexpr size_t kSvgWholeStreamFrames = 48;
/// At most this many frame rows, in at most this many runs, whatever the steps name.
inline constexpr size_t kSvgMostFrameRows = 300;
inline constexpr size_t kSvgMostFrameRuns = 6;
/// Frames drawn on each side of a frame a step names.
inline constexpr size_t kSvgContextFrames = 2;

inline constexpr size_t kNoFrame = static_cast<size_t>(-1);

/// Consecutive frames drawn, as indexes into RunResult::frames (inclusive).
struct FrameRun
{
    size_t first = 0;
    size_t last  = 0;

    size_t Count() const { return last - first + 1; }
};

struct Zoom
{
    std::vector<FrameRun> runs; ///< ascending, with frames left out between them
    size_t                drawn    = 0;
    size_t                leftOut  = 0;
    size_t                unplaced = 0; ///< frames the steps name that the row or run limit left out

    bool Whole() const { return leftOut == 0; }
};

/// The index of frame `seq` (frames ascend by seq); kNoFrame when there is none.
size_t FrameIndexOf(const RunResult& run, uint32_t seq);

/// The index of the frame whose sensor timestamp is nearest to `sensorNs`; kNoFrame without frames.
size_t NearestFrame(const RunResult& run, uint64_t sensorNs);

/// The sensor timestamp a lookup step looked for (0: the newest complete frame's); false for a step
/// that is no lookup by timestamp.
bool LookupTargetNs(const StepResult& step, uint64_t& targetNs);

/// The frames drawn when the first `stepsDrawn` steps are shown.
Zoom ZoomFor(const RunResult& run, size_t stepsDrawn);

/// The left-out frames as seq ranges: "1–9994, 10006–19989".
std::string LeftOutRanges(const RunResult& run, const Zoom& zoom);

} // namespace zslsim
