// Reading a scenario's `generate` object: the stream's numbering, timing, per-frame values and shake.
#include <cmath>

#include "scenario/scenarioparts.h"

namespace zslsim
{
namespace scenariojson
{
namespace
{
// Array refuses a longer `still` list before reading any entry. InStill scans the list linearly
// for each rate sample, so this also bounds that cost.
constexpr size_t kMaxStillIntervals = 1000;

// Appends one [start, end] pair in nanoseconds, and only after both numbers and their order have
// passed, so a bad entry leaves the list as it was.
bool ReadStill(const Json& entry, const std::string& place, Shake& shake, ParseContext& context)
{
    uint64_t startNs = 0;
    uint64_t endNs   = 0;
    // The size check must come first, because indexing a const array past its end is undefined.
    // With `exact` true, 2 is the required size and not just the limit.
    if (!CheckArray(entry, place, 2, true, context) ||
        !ReadUnsigned(entry[0], IndexPlace(place, 0), UINT64_MAX, startNs, context) ||
        !ReadUnsigned(entry[1], IndexPlace(place, 1), UINT64_MAX, endNs, context))
    {
        return false;
    }
    // Equal ends are accepted. InStill counts both ends as inside, so [5, 5] stills the single
    // instant 5 ns.
    if (endNs < startNs)
    {
        return context.Fail(place, "the still interval ends (" + std::to_string(endNs) + ") before it starts (" +
                                       std::to_string(startNs) + ")");
    }
    shake.still.emplace_back(startNs, endNs);
    return true;
}

bool ReadFootfalls(const Json& value, Footfalls& footfalls, ParseContext& context)
{
    ObjectReader reader(value, "/generate/shake/footfalls", context);
    // Naming the object is enough to turn footfalls on: `{}` enables them, and only an explicit
    // "enabled": false turns them off. This must precede the Bool call, which keeps the prior
    // value when the key is absent.
    footfalls.enabled = true;
    return reader.Check(ObjectKind::Footfalls) && reader.Bool("enabled", footfalls.enabled) &&
           reader.Number("stepsPerSecond", footfalls.stepsPerSecond, 0.1, 10.0) &&
           reader.Number("pitchRadPerS", footfalls.pitchRadPerS, -100.0, 100.0) &&
           reader.Number("rollRadPerS", footfalls.rollRadPerS, -100.0, 100.0) &&
           reader.Number("joltMs", footfalls.joltMs, 1.0, 500.0);
}

bool ReadShake(const Json& value, Shake& shake, ParseContext& context)
{
    ObjectReader reader(value, "/generate/shake", context);
    if (!reader.Check(ObjectKind::Shake))
    {
        return false;
    }
    // The chain stops at the first reader that fails. Members read before that keep their new
    // values, so `shake` may be half filled when this returns false.
    return reader.Number("amplitude", shake.amplitude, 0.0, 1000.0) &&
           reader.Number("frequencyHz", shake.frequencyHz, 0.0, 10000.0) && reader.Unsigned("seed", shake.seed) &&
           reader.Array("still", kMaxStillIntervals,
                        [&](const Json& entry, const std::string& place)
                        { return ReadStill(entry, place, shake, context); }) &&
           (!reader.Has("footfalls") || ReadFootfalls(reader.At("footfalls"), shake.footfalls, context));
}

/// The interval from `frameIntervalNs`, else from `fps` (rounded down).
bool ReadInterval(const ObjectReader& reader, uint64_t& intervalNs)
{
    // Used when `fps` is absent: floor(1e9 / 30) gives 33333333 ns.
    double fps = 30.0;
    if (!reader.Number("fps", fps, 0.0, 1e9))
    {
        return false;
    }
    // The range passed to Number includes 0, so zero has to be refused here, before the division.
    if (fps <= 0.0)
    {
        return reader.Context().Fail(reader.Place("fps"), "must be above 0");
    }
    intervalNs = static_cast<uint64_t>(std::floor(1e9 / fps));
    // The interval from `fps` is the default that an explicit `frameIntervalNs` overwrites; `fps`
    // is still checked when both are given. The INT64_MAX limit lets ParseGenerate cast the
    // interval to a signed frame duration.
    if (!reader.Unsigned("frameIntervalNs", intervalNs, INT64_MAX))
    {
        return false;
    }
    return intervalNs != 0 || reader.Context().Fail(reader.Place("frameIntervalNs"), "must be above 0");
}

/// The generated frames' ids and timestamps must fit their types.
bool CheckSpan(const ObjectReader& reader, const Generated& generated)
{
    // An empty stream has no last frame, and `count - 1` would wrap.
    if (generated.count == 0)
    {
        return true;
    }
    uint64_t last = generated.count - 1u;
    // Subtracting from the limit avoids a sum that could wrap. From id 4294967290, 6 frames pass
    // (last is 5, room is 5) and 7 fail.
    if (last > UINT32_MAX - generated.firstSequenceId)
    {
        return reader.Context().Fail(reader.Place("count"),
                                     std::to_string(generated.count) + " frames from sequence id " +
                                         std::to_string(generated.firstSequenceId) + " run past 4294967295");
    }
    // Dividing the remaining room by `last` tests first + interval * last without computing a
    // product that could overflow. A single frame has `last` 0, which must skip the division.
    if (last != 0 && generated.frameIntervalNs > (UINT64_MAX - generated.firstSensorTimestampNs) / last)
    {
        return reader.Context().Fail(reader.Place("count"), "the sensor timestamps of " +
                                                                std::to_string(generated.count) +
                                                                " frames run past the largest 64-bit value");
    }
    return true;
}
} // namespace

// Keys that are absent keep what `frame` already holds, so the caller sets its defaults before
// calling.
bool ReadFrameValues(const ObjectReader& reader, FrameSpec& frame)
{
    return reader.Signed("exposureNs", frame.exposureNs) &&
           reader.Signed("rollingShutterSkewNs", frame.rollingShutterSkewNs) &&
           reader.Signed("frameDurationNs", frame.frameDurationNs) && reader.Unsigned("aeState", frame.aeState) &&
           reader.Unsigned("aeStateForZSL", frame.aeStateForZsl) && reader.Unsigned("frameType", frame.frameType) &&
           reader.Unsigned("afState", frame.afState) && reader.Number("focusValue", frame.focusValue) &&
           reader.Unsigned("status", frame.status) && reader.Signed("statusResult", frame.statusResult);
}

bool ParseGenerate(const Json* generate, bool framesGiven, Generated& generated, ParseContext& context)
{
    // Starts from a fresh object so that nothing from an earlier parse survives; the exposure (10
    // ms) and skew (5 ms) below are defaults that ReadFrameValues may overwrite.
    generated                                     = Generated();
    generated.streamTemplate.exposureNs           = 10000000;
    generated.streamTemplate.rollingShutterSkewNs = 5000000;
    if (generate == nullptr)
    {
        // Without a `generate` object, 30 frames are generated unless the scenario lists its own.
        generated.count                          = framesGiven ? 0 : 30;
        generated.streamTemplate.frameDurationNs = static_cast<int64_t>(generated.frameIntervalNs);
        return true;
    }
    ObjectReader reader(*generate, "/generate", context);
    // CheckSpan comes last because it combines the count, interval and first values read before
    // it.
    if (!reader.Check(ObjectKind::Generate) || !reader.Unsigned("count", generated.count, kMaxFrames) ||
        !ReadInterval(reader, generated.frameIntervalNs) ||
        !reader.Unsigned("firstSequenceId", generated.firstSequenceId) ||
        !reader.Unsigned("firstSensorTimestampNs", generated.firstSensorTimestampNs) ||
        !reader.Signed("qtimerOffsetNs", generated.qtimerOffsetNs) || !CheckSpan(reader, generated))
    {
        return false;
    }
    // Has to sit between reading the interval and ReadFrameValues: the duration follows the
    // interval (50 fps gives 20000000 ns) unless `frameDurationNs` is given.
    generated.streamTemplate.frameDurationNs = static_cast<int64_t>(generated.frameIntervalNs);
    if (!ReadFrameValues(reader, generated.streamTemplate))
    {
        return false;
    }
    return !reader.Has("shake") || ReadShake(reader.At("shake"), generated.shake, context);
}

} // namespace scenariojson
} // namespace zslsim
