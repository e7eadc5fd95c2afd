// The parts of reading a scenario file: stream and frames, capture, steps and expectations.
#pragma once

#include <cstdint>

#include "scenario/jsonfields.h"
#include "scenario/scenario.h"

namespace zslsim
{
namespace scenariojson
{

/// Most frames a scenario streams at the start, and most an `advance` step adds.
constexpr uint32_t kMaxFrames = 10000;

/// The stream `generate` describes, before the per-frame overrides.
struct Generated
{
    uint32_t  count                  = 30;
    uint32_t  firstSequenceId        = 1;
    uint64_t  firstSensorTimestampNs = 1000000000ull;
    int64_t   qtimerOffsetNs         = 0;
    uint64_t  frameIntervalNs        = 33333333;
    FrameSpec streamTemplate; ///< the per-frame values every generated frame starts from
    Shake     shake;
};

/// Reads the per-frame values `generate` and a `frames` entry share (exposureNs, aeState, ...) into `frame`.
bool ReadFrameValues(const ObjectReader& reader, FrameSpec& frame);

/// Reads `generate` (null when absent); `framesGiven` makes the default count 0.
bool ParseGenerate(const Json* generate, bool framesGiven, Generated& generated, ParseContext& context);

/// The generated frames merged with `frames` (null when absent) into `scenario.frames`, with
/// `scenario.producing` checked against them; also sets the stream template, interval and shake.
bool BuildFrames(const Generated& generated, const Json* frames, Scenario& scenario, ParseContext& context);

/// Reads `ois` (null when absent: the model stays off) into `scenario.ois`; present, it is on unless
/// it says `"enabled": false`.
bool ParseOis(const Json* value, Scenario& scenario, ParseContext& context);

/// Reads `render` (null when absent: no pixels are drawn) into `scenario.render`, on unless it says
/// `"enabled": false`; needs the stream already read, whose size it checks.
bool ParseRender(const Json* value, Scenario& scenario, ParseContext& context);

/// Reads a capture object at `place` on top of `capture`: only the keys given change.
bool ParseCapture(const Json& value, const std::string& place, Capture& capture, ParseContext& context);

/// Reads `steps` and a top-level `expect` (either may be null) into `scenario.steps`; needs the
/// frames and the capture already read.
bool ParseSteps(const Json* steps, const Json* topExpect, Scenario& scenario, ParseContext& context);

} // namespace scenariojson
} // namespace zslsim
