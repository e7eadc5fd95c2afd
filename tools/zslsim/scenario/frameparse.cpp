// Building a scenario's frames: the generated stream merged with the `frames` entries.
#include <map>
#include <vector>

#include "scenario/scenarioparts.h"

namespace zslsim
{
namespace scenariojson
{
namespace
{
// Applies to the gyro list and the OIS list of one entry separately, not to their sum.
constexpr size_t kMaxSamples = 100000;
constexpr size_t kMaxFaces   = 64;

/// `timeNs` moved by `offsetNs`; false when the result leaves the unsigned 64-bit range.
bool Shifted(uint64_t timeNs, int64_t offsetNs, uint64_t& out)
{
    if (offsetNs < 0)
    {
        // Negating INT64_MIN directly would overflow, so one is added before the negation and
        // again after it in unsigned arithmetic. An offset of -5 gives -(-4) + 1 = 5: time 5
        // becomes 0, and time 3 is refused.
        uint64_t back = static_cast<uint64_t>(-(offsetNs + 1)) + 1u;
        if (back > timeNs)
        {
            return false;
        }
        out = timeNs - back;
        return true;
    }
    // The remaining room is compared before adding, because an unsigned sum would silently wrap to
    // a small time.
    if (static_cast<uint64_t>(offsetNs) > UINT64_MAX - timeNs)
    {
        return false;
    }
    out = timeNs + static_cast<uint64_t>(offsetNs);
    return true;
}

// Hands back the result of Fail, so a caller can report the error and return in one expression.
bool FailOffset(ParseContext& context, const std::string& place, uint64_t sensorNs)
{
    return context.Fail(place, "the QTimer time of sensor timestamp " + std::to_string(sensorNs) +
                                   " with qtimerOffsetNs leaves the unsigned 64-bit range");
}

bool ReadMissing(const Json& entry, const std::string& place, FrameSpec& frame, ParseContext& context)
{
    std::string name;
    FrameTag    tag = FrameTag::Metadata;
    if (!ReadString(entry, place, name, context))
    {
        return false;
    }
    if (!FrameTagOfName(name, tag))
    {
        return context.Fail(place, "unknown tag " + Quoted(name) +
                                       " (one of metadata, sensorTimestamp, qtimer, exposure, rollingShutterSkew, "
                                       "frameDuration, aeState, aeStateForZSL, frameType, afState, focusValue)");
    }
    // A tag listed twice is accepted and kept once, so `missing` holds no duplicates.
    if (!frame.IsMissing(tag))
    {
        frame.missing.push_back(tag);
    }
    return true;
}

/// [tNs, x, y, z] (gyro) or [tNs, x, y, z, w] (OIS).
bool ReadSample(const Json& entry, const std::string& place, size_t width, std::vector<MotionPoint>& samples,
                ParseContext& context)
{
    MotionPoint point;
    // Column i of the entry goes to values[i - 1], as column 0 is the time. With a width of 4 the
    // loop stops after z and `w` keeps its default; a width of 5 fills it too.
    float*      values[4] = {&point.x, &point.y, &point.z, &point.w};
    // The array check has to come first: it is what makes entry[0] here and the indexing in the
    // loop below valid.
    if (!CheckArray(entry, place, width, true, context) ||
        !ReadUnsigned(entry[0], IndexPlace(place, 0), UINT64_MAX, point.timeNs, context))
    {
        return false;
    }
    for (size_t i = 1; i < width; i++)
    {
        double value = 0.0;
        // The bound of 1e30 lies well inside the range of a float (about 3.4e38), so the narrowing
        // below loses precision but cannot overflow.
        if (!ReadNumber(entry[i], IndexPlace(place, i), -1e30, 1e30, value, context))
        {
            return false;
        }
        *values[i - 1] = static_cast<float>(value);
    }
    samples.push_back(point);
    return true;
}

bool ReadFace(const Json& entry, const std::string& place, FrameSpec& frame, ParseContext& context)
{
    ObjectReader reader(entry, place, context);
    Face         face;
    // Only `rect` is demanded here. The face is built in a local and appended at the end, so a
    // failed entry adds nothing to the frame.
    if (!reader.Check(ObjectKind::Face) || !reader.Require("rect"))
    {
        return false;
    }
    const Json& rect = reader.At("rect");
    if (!CheckArray(rect, reader.Place("rect"), 4, true, context))
    {
        return false;
    }
    for (size_t i = 0; i < 4; i++)
    {
        int64_t value = 0;
        if (!ReadSigned(rect[i], IndexPlace(reader.Place("rect"), i), INT32_MIN, INT32_MAX, value, context))
        {
            return false;
        }
        face.rect[i] = static_cast<int32_t>(value);
    }
    if (!reader.Signed("roll", face.roll) || !reader.Signed("pitch", face.pitch) || !reader.Signed("yaw", face.yaw) ||
        !reader.Number("eyeOpen", face.eyeOpen, 0.0, 1.0))
    {
        return false;
    }
    frame.faces.push_back(face);
    return true;
}

/// A fixed-length array of int32 values.
template <size_t N> bool ReadInts(const ObjectReader& reader, const char* key, std::array<int32_t, N>& out)
{
    // The key must be present, so callers test Has or Require it first. `out` is filled element by
    // element and may be half written on failure, which is why ReadShapes passes a local array and
    // copies it to the frame only after success.
    const Json& value = reader.At(key);
    if (!CheckArray(value, reader.Place(key), N, true, reader.Context()))
    {
        return false;
    }
    for (size_t i = 0; i < N; i++)
    {
        int64_t number = 0;
        if (!ReadSigned(value[i], IndexPlace(reader.Place(key), i), INT32_MIN, INT32_MAX, number, reader.Context()))
        {
            return false;
        }
        out[i] = static_cast<int32_t>(number);
    }
    return true;
}

bool ReadOptionalInt(const ObjectReader& reader, const char* key, std::optional<int32_t>& out)
{
    int32_t value = 0;
    // An absent key leaves `out` alone, so a value from the stream template, or none at all,
    // survives. An explicit 0 is stored as a value and stays distinct from unset.
    if (!reader.Has(key))
    {
        return true;
    }
    if (!reader.Signed(key, value))
    {
        return false;
    }
    out = value;
    return true;
}

bool ReadShapes(const ObjectReader& reader, FrameSpec& frame)
{
    if (reader.Has("tinysize"))
    {
        std::array<int32_t, 2> size = {0, 0};
        if (!ReadInts(reader, "tinysize", size))
        {
            return false;
        }
        frame.tinySize = std::make_pair(size[0], size[1]);
    }
    if (reader.Has("crop"))
    {
        std::array<int32_t, 4> crop = {0, 0, 0, 0};
        if (!ReadInts(reader, "crop", crop))
        {
            return false;
        }
        frame.crop = crop;
    }
    return ReadOptionalInt(reader, "sceneMode", frame.sceneMode) &&
           ReadOptionalInt(reader, "orientation", frame.orientation) &&
           ReadOptionalInt(reader, "colorFilter", frame.colorFilter);
}

bool ReadTimestamps(const ObjectReader& reader, FrameSpec& frame, int64_t qtimerOffsetNs)
{
    if (!reader.Unsigned("sensorTimestampNs", frame.sensorTimestampNs))
    {
        return false;
    }
    // A new sensor time moves the QTimer time with it, unless the entry gives its own. With an
    // offset of 500, a sensor time of 2000 alone yields 2500; together with a `qtimerNs` of 9000
    // the shift is skipped and 9000 is read below. An entry with only `qtimerNs` leaves the sensor
    // time as it was.
    if (reader.Has("sensorTimestampNs") && !reader.Has("qtimerNs") &&
        !Shifted(frame.sensorTimestampNs, qtimerOffsetNs, frame.qtimerNs))
    {
        return FailOffset(reader.Context(), reader.Place("sensorTimestampNs"), frame.sensorTimestampNs);
    }
    return reader.Unsigned("qtimerNs", frame.qtimerNs);
}

/// Everything a `frames` entry gives, on top of `frame`.
bool ApplyEntry(const ObjectReader& reader, FrameSpec& frame, int64_t qtimerOffsetNs)
{
    ParseContext& context = reader.Context();
    // The list readers below append to the frame. Clearing a list whose key is given makes the
    // entry replace what came from the template instead of extending it, so an empty array removes
    // the inherited items; a list without its key is kept.
    if (reader.Has("missing"))
    {
        frame.missing.clear();
    }
    if (reader.Has("gyro"))
    {
        frame.gyro.clear();
    }
    if (reader.Has("ois"))
    {
        frame.ois.clear();
    }
    if (reader.Has("faces"))
    {
        frame.faces.clear();
    }
    return ReadFrameValues(reader, frame) && ReadTimestamps(reader, frame, qtimerOffsetNs) &&
           reader.Array("missing", 32,
                        [&](const Json& entry, const std::string& place)
                        { return ReadMissing(entry, place, frame, context); }) &&
           reader.Bool("fetchFails", frame.fetchFails) && reader.Bool("stalled", frame.stalled) &&
           reader.Array("gyro", kMaxSamples,
                        [&](const Json& entry, const std::string& place)
                        { return ReadSample(entry, place, 4, frame.gyro, context); }) &&
           reader.Array("ois", kMaxSamples,
                        [&](const Json& entry, const std::string& place)
                        { return ReadSample(entry, place, 5, frame.ois, context); }) &&
           reader.Array("faces", kMaxFaces,
                        [&](const Json& entry, const std::string& place)
                        { return ReadFace(entry, place, frame, context); }) &&
           ReadShapes(reader, frame);
}

/// The `frames` entries by sequence id (the entry's index in the array).
bool IndexEntries(const Json& frames, std::map<uint32_t, size_t>& entryOfSeq, ParseContext& context)
{
    if (!CheckArray(frames, "/frames", kMaxFrames, false, context))
    {
        return false;
    }
    for (size_t k = 0; k < frames.size(); k++)
    {
        ObjectReader reader(frames[k], IndexPlace("/frames", k), context);
        // This first pass takes just the id and the position of each entry; ApplyEntry reads the
        // remaining values later. Since the map is ordered by id, the entries may stand in the
        // file in any order.
        uint32_t     seq = 0;
        if (!reader.Check(ObjectKind::Frame) || !reader.Require("seq") || !reader.Unsigned("seq", seq))
        {
            return false;
        }
        // A second entry for the same id is an error rather than a later override, and the message
        // points to the one already indexed.
        auto known = entryOfSeq.find(seq);
        if (known != entryOfSeq.end())
        {
            return context.Fail(reader.Place("seq"), "seq " + std::to_string(seq) + " is already given by " +
                                                         IndexPlace("/frames", known->second));
        }
        entryOfSeq[seq] = k;
    }
    return true;
}

/// Entries beyond the generated frames must continue the ids without a gap.
bool CheckAdditions(const std::vector<FrameSpec>& generated, const std::map<uint32_t, size_t>& entryOfSeq,
                    ParseContext& context)
{
    // `any` tells whether an earlier frame fixes the next id. With nothing generated, the first
    // entry may therefore start at any id, and those after it must follow on.
    bool     streamed = !generated.empty();
    bool     any      = streamed;
    uint32_t next     = any ? generated.back().seq + 1u : 0u;
    // Relies on the ascending order of the map. With generated ids 1 to 40, entry 38 passes as an
    // override, 41 is accepted and makes `next` 42, and 43 after it is then refused as a gap.
    for (const auto& [seq, k] : entryOfSeq)
    {
        std::string place = ChildPlace(IndexPlace("/frames", k), "seq");
        if (streamed && seq < generated.front().seq)
        {
            return context.Fail(place, "seq " + std::to_string(seq) + " comes before the first generated frame (" +
                                           std::to_string(generated.front().seq) +
                                           "); frames added by \"frames\" continue the stream");
        }
        // An entry for a generated frame only overrides it, so `next` stays put.
        if (streamed && seq <= generated.back().seq)
        {
            continue;
        }
        if (any && seq != next)
        {
            return context.Fail(place, "seq " + std::to_string(seq) + " leaves a gap after seq " +
                                           std::to_string(next - 1u) +
                                           ": sequence ids must be consecutive, as the TBM numbers its frames");
        }
        any  = true;
        next = seq + 1u;
    }
    return true;
}

bool Generate(const Generated& generated, std::vector<FrameSpec>& frames, ParseContext& context)
{
    for (uint32_t i = 0; i < generated.count; i++)
    {
        FrameSpec frame         = generated.streamTemplate;
        frame.seq               = generated.firstSequenceId + i;
        // Each time is worked out from the index, not from the frame before: a start of 1000 and
        // an interval of 10 give 1030 for i = 3. Widening `i` first makes the product a 64-bit
        // one.
        frame.sensorTimestampNs = generated.firstSensorTimestampNs + uint64_t{i} * generated.frameIntervalNs;
        if (!Shifted(frame.sensorTimestampNs, generated.qtimerOffsetNs, frame.qtimerNs))
        {
            return FailOffset(context, "/generate/qtimerOffsetNs", frame.sensorTimestampNs);
        }
        frames.push_back(frame);
    }
    return true;
}

/// A frame that continues the stream after `previous` (or starts it), before its entry applies.
bool NextFrame(const Generated& generated, const FrameSpec* previous, uint32_t seq, const std::string& place,
               FrameSpec& frame, ParseContext& context)
{
    // Starts from the template and not from the previous frame, so overrides given to that frame
    // do not spread. Only its sensor time carries over, as the base for the next interval.
    frame                   = generated.streamTemplate;
    frame.seq               = seq;
    frame.sensorTimestampNs = generated.firstSensorTimestampNs;
    if (previous != nullptr)
    {
        if (generated.frameIntervalNs > UINT64_MAX - previous->sensorTimestampNs)
        {
            return context.Fail(place, "the sensor timestamp of frame " + std::to_string(seq) +
                                           " runs past the largest 64-bit value");
        }
        frame.sensorTimestampNs = previous->sensorTimestampNs + generated.frameIntervalNs;
    }
    // FailOffset runs only when the shift fails, so the expression is true for a usable frame and
    // otherwise reports the error.
    return Shifted(frame.sensorTimestampNs, generated.qtimerOffsetNs, frame.qtimerNs) ||
           FailOffset(context, place, frame.sensorTimestampNs);
}

bool CheckProducing(const Scenario& scenario, const std::map<uint32_t, size_t>& entryOfSeq, ParseContext& context)
{
    size_t count = scenario.frames.size();
    if (scenario.producing > count)
    {
        return context.Fail("/producing", std::to_string(scenario.producing) + " frames still produced, but the " +
                                              "scenario has " + std::to_string(count) + " frames");
    }
    // The newest `producing` frames are left out by adding on the left, which avoids an unsigned
    // subtraction. With 40 frames and 3 producing, indices 0 to 36 are checked and 37 to 39 may
    // stall.
    for (size_t i = 0; i + scenario.producing < count; i++)
    {
        const FrameSpec& frame = scenario.frames[i];
        // The entry supplies the place named in the message; a frame without an entry is passed
        // over.
        auto             entry = entryOfSeq.find(frame.seq);
        if (frame.stalled && entry != entryOfSeq.end())
        {
            return context.Fail(ChildPlace(IndexPlace("/frames", entry->second), "stalled"),
                                "frame " + std::to_string(frame.seq) + " is complete: only one of the newest " +
                                    "\"producing\" frames can stall");
        }
    }
    return true;
}

void SetStreamTemplate(const Generated& generated, Scenario& scenario)
{
    // A reference into the scenario: the assignments below set up the frame that would follow the
    // scenario's last one. BuildFrames must store the frames before calling this, or the stream
    // would start again at the first id and time.
    FrameSpec& next        = scenario.streamTemplate;
    next                   = generated.streamTemplate;
    next.seq               = generated.firstSequenceId;
    next.sensorTimestampNs = generated.firstSensorTimestampNs;
    if (!scenario.frames.empty())
    {
        next.seq               = scenario.frames.back().seq + 1u;
        next.sensorTimestampNs = scenario.frames.back().sensorTimestampNs + generated.frameIntervalNs;
    }
    // Out of range only at the very end of the 64-bit clock; the stream then simply keeps the sensor time.
    if (!Shifted(next.sensorTimestampNs, generated.qtimerOffsetNs, next.qtimerNs))
    {
        next.qtimerNs = next.sensorTimestampNs;
    }
}
} // namespace

bool BuildFrames(const Generated& generated, const Json* frames, Scenario& scenario, ParseContext& context)
{
    std::vector<FrameSpec>     merged;
    std::map<uint32_t, size_t> entryOfSeq;
    scenario.frameIntervalNs = generated.frameIntervalNs;
    scenario.shake           = generated.shake;
    // The order matters: CheckAdditions needs both the generated frames and the indexed entries. A
    // null `frames` leaves the index empty, so the loop below never dereferences it.
    if (!Generate(generated, merged, context) || (frames != nullptr && !IndexEntries(*frames, entryOfSeq, context)) ||
        !CheckAdditions(merged, entryOfSeq, context))
    {
        return false;
    }
    // Taken before anything is appended, so it keeps separating overrides of generated frames from
    // additions while `merged` grows.
    size_t generatedCount = merged.size();
    for (const auto& [seq, k] : entryOfSeq)
    {
        ObjectReader reader((*frames)[k], IndexPlace("/frames", k), context);
        // Ids are consecutive, so the distance from the first id is the position. With ids 1 to 40
        // generated, entry 38 gives index 37, and entry 41 gives 40, which is past the generated
        // frames and gets appended. With nothing merged yet the index is 0, and 0 >= 0 appends as
        // well.
        size_t       index = seq - (merged.empty() ? seq : merged.front().seq);
        if (index >= generatedCount)
        {
            FrameSpec added;
            // `added` is a separate object because the previous frame is passed as a pointer into
            // `merged`, which a growing vector could invalidate.
            if (!NextFrame(generated, merged.empty() ? nullptr : &merged.back(), seq, reader.Place(), added, context))
            {
                return false;
            }
            merged.push_back(added);
            index = merged.size() - 1;
        }
        // An added frame gets its entry before the next one is derived, so a sensor time given
        // here also shifts the additions that follow it.
        if (!ApplyEntry(reader, merged[index], generated.qtimerOffsetNs))
        {
            return false;
        }
    }
    // Until here a failure leaves the scenario's frames untouched, though its interval and shake
    // are already set. CheckProducing reads the stored frames, so when it fails they have been
    // replaced.
    scenario.frames = std::move(merged);
    SetStreamTemplate(generated, scenario);
    return CheckProducing(scenario, entryOfSeq, context);
}

} // namespace scenariojson
} // namespace zslsim
