// Reading a scenario's steps and their expectations; the ids a step names must exist by the time it runs.
#include <type_traits>

#include "scenario/scenarioparts.h"

namespace zslsim
{
namespace scenariojson
{
namespace
{
// Checked on the "steps" array before any step is read.
constexpr size_t kMaxSteps    = 1000;
// Bounds each expected id list on its own, not their total.
constexpr size_t kMaxExpected = 1000;
/// A lookup waits at most this long for a frame being produced: a longer wait stalls the run, not the
/// library.
constexpr uint64_t kMaxTimeoutMs = 60000;

/// The closed object that a step of `kind` is.
ObjectKind StepObject(StepKind kind)
{
    switch (kind)
    {
    case StepKind::Select:
        return ObjectKind::SelectStep;
    case StepKind::Find:
        return ObjectKind::FindStep;
    case StepKind::FindHandle:
        return ObjectKind::FindHandleStep;
    case StepKind::AfStatus:
        return ObjectKind::AfStatusStep;
    case StepKind::ZslOffsets:
        return ObjectKind::ZslOffsetsStep;
    case StepKind::Jitter:
        return ObjectKind::JitterStep;
    // Only Advance is meant to end here; a new kind without a case would have its keys checked
    // against those of an advance step.
    default:
        return ObjectKind::AdvanceStep;
    }
}

/// The expectation keys each step kind produces.
const std::vector<const char*>& ExpectKeysOf(StepKind kind)
{
    switch (kind)
    {
    case StepKind::Select:
        return KeysOf(ObjectKind::SelectExpect).keys;
    case StepKind::Find:
    case StepKind::FindHandle:
        return KeysOf(ObjectKind::LookupExpect).keys;
    case StepKind::AfStatus:
        return KeysOf(ObjectKind::AfStatusExpect).keys;
    case StepKind::ZslOffsets:
        return KeysOf(ObjectKind::ZslOffsetsExpect).keys;
    // Jitter and Advance steps take this path.
    default:
        return KeysOf(ObjectKind::NoExpect).keys;
    }
}

// Covers the kinds whose names begin with a vowel, so that the text reads "an afStatus step" but
// "a select step".
const char* Article(StepKind kind)
{
    return kind == StepKind::AfStatus || kind == StepKind::Advance ? "an " : "a ";
}

// `value` must already be known to be an object, as only an object's iterators have keys;
// ParseExpect sees to that. The first unknown key ends the check, and the problem lists the keys
// this kind takes, or "nothing" when it takes none.
bool CheckExpectKeys(const Json& value, const std::string& place, StepKind kind, ParseContext& context)
{
    const std::vector<const char*>& keys = ExpectKeysOf(kind);
    std::string                     names;
    for (const char* key : keys)
    {
        names += (names.empty() ? "" : ", ") + std::string(key);
    }
    for (auto it = value.begin(); it != value.end(); ++it)
    {
        bool known = false;
        for (const char* key : keys)
        {
            // it.key() is a std::string, so this compares the text and not the pointers.
            known = known || it.key() == key;
        }
        if (!known)
        {
            return context.Fail(ChildPlace(place, it.key()), "unknown key " + Quoted(it.key()) + ": " + Article(kind) +
                                                                 NameOfStepKind(kind) + " step expects " +
                                                                 (names.empty() ? std::string("nothing") : names));
        }
    }
    return true;
}

// Leaves `out` unset when the key is absent. A list given as [] sets it to an empty vector, which
// is the expectation of no ids at all.
bool ReadIdList(const ObjectReader& reader, const char* key, std::optional<std::vector<uint32_t>>& out)
{
    std::vector<uint32_t> ids;
    bool                  ok = reader.Array(key, kMaxExpected,
                                            [&](const Json& entry, const std::string& place)
                                            {
                               uint64_t id = 0;
                               if (!ReadUnsigned(entry, place, UINT32_MAX, id, reader.Context()))
                               {
                                   return false;
                               }
                               // The bound of UINT32_MAX above makes this narrowing lossless.
                               ids.push_back(static_cast<uint32_t>(id));
                               return true;
                           });
    if (ok && reader.Has(key))
    {
        out = ids;
    }
    return ok;
}

// Leaves `out` unset for an absent key, so an expected 0 stays different from no expectation. The
// value is stored only after it has read well.
template <typename T> bool ReadOptional(const ObjectReader& reader, const char* key, std::optional<T>& out)
{
    T value = 0;
    if (!reader.Has(key))
    {
        return true;
    }
    bool ok = false;
    // Chosen at compile time: the branch that does not fit T is not instantiated, so neither
    // reader method has to accept the other's types.
    if constexpr (std::is_signed<T>::value)
    {
        ok = reader.Signed(key, value);
    }
    else
    {
        ok = reader.Unsigned(key, value);
    }
    if (ok)
    {
        out = value;
    }
    return ok;
}

bool ParseExpect(const Json& value, const std::string& place, StepKind kind, Expect& expect, ParseContext& context)
{
    ObjectReader reader(value, place, context);
    if (!value.is_object())
    {
        return context.Fail(place, "must be an object, not " + KindOf(value));
    }
    if (!CheckExpectKeys(value, place, kind, context))
    {
        return false;
    }
    // Tries the fields of all kinds without looking at `kind`: CheckExpectKeys has already refused
    // those that do not belong, so they are simply absent here.
    return ReadOptional(reader, "result", expect.result) && ReadIdList(reader, "zslFinalList", expect.zslFinalList) &&
           ReadOptional(reader, "selectedFrameNumber", expect.selectedFrameNumber) &&
           ReadOptional(reader, "selectedSensorTimestamp", expect.selectedSensorTimestamp) &&
           ReadIdList(reader, "sequenceIds", expect.sequenceIds) && ReadOptional(reader, "status", expect.status);
}

/// The ids of the frames that exist when a step runs: the scenario's, plus those earlier advances streamed.
struct FrameRange
{
    bool     any   = false;
    uint64_t first = 0;
    uint64_t last  = 0;

    // The sign is tested before the cast, because -1 would turn into the largest 64-bit number.
    // While `any` is false nothing is held, whatever the two ends say.
    bool Holds(int64_t seq) const { return any && seq >= 0 && uint64_t(seq) >= first && uint64_t(seq) <= last; }
};

bool CheckNamesFrame(const ObjectReader& reader, const char* key, int64_t seq, const FrameRange& range)
{
    if (range.Holds(seq))
    {
        return true;
    }
    std::string known = range.any ? "frames " + std::to_string(range.first) + " to " + std::to_string(range.last)
                                  : std::string("no frames");
    return reader.Context().Fail(reader.Place(key), "names no frame: " + std::to_string(seq) + " (the stream holds " +
                                                        known + " at this step)");
}

// Checks ids against `range` and, for an advance, moves it on, so steps have to be read in the
// order in which they run.
bool ReadKindValues(const ObjectReader& reader, Step& step, const Capture& capture, FrameRange& range)
{
    switch (step.kind)
    {
    case StepKind::Select:
        if (!reader.Has("capture"))
        {
            return true;
        }
        // The copy comes first, both to give ParseCapture an object to write to and to supply the
        // values the step leaves out: a step with only "iso" keeps the rest of the scenario's
        // capture.
        step.capture = capture;
        return ParseCapture(reader.At("capture"), reader.Place("capture"), *step.capture, reader.Context());
    case StepKind::Find:
        return reader.Unsigned("timestampNs", step.timestampNs) && reader.Unsigned("numBuffers", step.numBuffers) &&
               reader.Unsigned("timeoutMs", step.timeoutMs, kMaxTimeoutMs) && reader.Bool("hdrPairs", step.hdrPairs);
    case StepKind::FindHandle:
        // Without Require, a step lacking "seq" would have its default value looked up as if the
        // file had named it.
        return reader.Require("seq") && reader.Unsigned("seq", step.seq) &&
               CheckNamesFrame(reader, "seq", step.seq, range);
    case StepKind::Jitter:
        return reader.Require("first") && reader.Require("last") && reader.Signed("first", step.first) &&
               reader.Signed("last", step.last) && CheckNamesFrame(reader, "first", step.first, range) &&
               CheckNamesFrame(reader, "last", step.last, range);
    case StepKind::Advance:
        if (!reader.Unsigned("frames", step.frames, kMaxFrames))
        {
            return false;
        }
        // Has to run before `last` moves. Frames 1 to 30 and an advance of 5 give 1 to 35; an
        // empty stream with `last` at 0 gives first 1 and last 5.
        range.first = range.any ? range.first : range.last + 1u;
        range.last += step.frames;
        // An advance of 0 on an empty stream leaves it empty, so a later step still cannot name a
        // frame.
        range.any = range.any || step.frames != 0;
        return true;
    default:
        return true;
    }
}

// The kind is settled first, since it decides which keys the step may hold and which its "expect"
// may hold.
bool ParseStep(const Json& value, const std::string& place, const Capture& capture, FrameRange& range, Step& step,
               ParseContext& context)
{
    ObjectReader reader(value, place, context);
    std::string  name;
    if (!value.is_object())
    {
        return context.Fail(place, "must be an object, not " + KindOf(value));
    }
    if (!reader.Require("do") || !reader.String("do", name))
    {
        return false;
    }
    if (!StepKindOfName(name, step.kind))
    {
        return context.Fail(reader.Place("do"), "unknown step kind " + Quoted(name) +
                                                    " (one of select, find, findHandle, afStatus, zslOffsets, "
                                                    "jitter, advance)");
    }
    // For an advance, ReadKindValues has already extended the range by the time "expect" is read.
    return reader.Check(StepObject(step.kind)) && ReadKindValues(reader, step, capture, range) &&
           (!reader.Has("expect") ||
            ParseExpect(reader.At("expect"), reader.Place("expect"), step.kind, step.expect, context));
}
} // namespace

// Without "steps" the scenario gets a single select step that carries the top-level "expect", so
// after success there is always at least one step.
bool ParseSteps(const Json* steps, const Json* topExpect, Scenario& scenario, ParseContext& context)
{
    FrameRange range;
    range.any   = !scenario.frames.empty();
    range.first = range.any ? scenario.frames.front().seq : 0u;
    // Takes the frames to be in ascending order of seq. Without frames, `last` is set one below
    // the template's seq so that the first advance starts there: seq 1 gives 0. A seq of 0 wraps,
    // and the advance's + 1 wraps it back to 0.
    range.last  = range.any ? scenario.frames.back().seq : uint64_t{scenario.streamTemplate.seq} - 1u;
    scenario.steps.clear();
    if (steps == nullptr)
    {
        Step step;
        step.kind = StepKind::Select;
        if (topExpect != nullptr && !ParseExpect(*topExpect, "/expect", StepKind::Select, step.expect, context))
        {
            return false;
        }
        scenario.steps.push_back(step);
        return true;
    }
    // Refused instead of ignored, as it would be unclear which step it speaks of.
    if (topExpect != nullptr)
    {
        return context.Fail("/expect", "a top-level \"expect\" belongs to the default single step; with \"steps\" "
                                       "give each step its own \"expect\"");
    }
    if (!CheckArray(*steps, "/steps", kMaxSteps, false, context))
    {
        return false;
    }
    if (steps->empty())
    {
        return context.Fail("/steps", "must hold at least one step");
    }
    for (size_t i = 0; i < steps->size(); i++)
    {
        Step step;
        // One range is carried through all steps: with frames 1 to 30, a findHandle for 33 passes
        // only after advances of 3 or more. Each step is given the scenario's capture, so one
        // select step's changes do not reach the next.
        if (!ParseStep((*steps)[i], IndexPlace("/steps", i), scenario.capture, range, step, context))
        {
            return false;
        }
        scenario.steps.push_back(step);
    }
    return true;
}

} // namespace scenariojson
} // namespace zslsim
