// The call recorder: which calls are recorded, how their arguments are encoded, and how a recording reads.
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <map>
#include <unordered_map>

#include "replay/recordhooks.h"
#include "replay/recording.h"

namespace host
{
namespace detail
{

// Turns the host calls of one thread into a CallRecording and renders a recording as text.
// StartCallRecording marks its own thread with the current generation and raises the flag; a
// RecordScope then decides whether a call counts, and Append encodes its arguments, result and
// handed-out pointers. Pointers become slot numbers through the recorder's two maps, so a
// recording can name objects independently of their addresses. StopCallRecording hands the
// recording over and clears the shared state.
__attribute__((visibility("hidden"))) std::atomic<bool> g_callRecordingOn{false};

namespace
{

/// Bumped by every start and stop: a thread records only while its generation is the current one, so
/// a thread that recorded before never records into a later recording.
std::atomic<uint64_t> g_generation{1};

// Starts at 0 while g_generation starts at 1, so a thread that never started a recording does not
// match.
thread_local uint64_t t_recordingGeneration = 0;
thread_local uint32_t t_callDepth           = 0;

/// The recording being made and the pointers it follows. Touched only by the recording thread (and by
/// start, stop and reset, which the contract keeps off concurrent recording).
struct Recorder
{
    std::shared_ptr<CallRecording>                   pRecording;
    std::unordered_map<const void*, uint32_t>        exact;  ///< handed-out pointer -> slot
    std::map<uintptr_t, std::pair<size_t, uint32_t>> ranges; ///< start -> (size, slot) of sized ones
};

Recorder& TheRecorder()
{
    // Never destroyed: a host call from a static destructor at process exit must still find it.
    static Recorder* s_pRecorder = new Recorder();
    return *s_pRecorder;
}

// Built from the same call table as CallKind, so a kind's numeric value is its index here.
const char* const kKindNames[] = {
#define HOST_CALL_KIND_NAME(kind, fault, site, group, compare) #kind,
    HOST_CALLS(HOST_CALL_KIND_NAME)
#undef HOST_CALL_KIND_NAME
};

const bool kKindCompares[] = {
#define HOST_CALL_KIND_COMPARES(kind, fault, site, group, compare) AnswerCompare::compare == AnswerCompare::Same,
    HOST_CALLS(HOST_CALL_KIND_COMPARES)
#undef HOST_CALL_KIND_COMPARES
};

static_assert(sizeof(kKindNames) / sizeof(kKindNames[0]) == static_cast<size_t>(CallKind::Count), "one name a kind");

/// Copies start at this alignment: the replay passes some of them as the records they copy.
const size_t kArenaAlignment = 16;

// Returns an offset, not a pointer, because the arena may move as it grows. With 1 byte in the
// arena, a 5-byte copy is padded to start at 16 and the next copy starts at 32. A size of 0 adds
// padding at most and never reads pData, which may then be null.
uint64_t AppendToArena(CallRecording& recording, const void* pData, size_t size)
{
    size_t padded = (recording.arena.size() + kArenaAlignment - 1) / kArenaAlignment * kArenaAlignment;
    recording.arena.resize(padded, 0);
    uint64_t offset = recording.arena.size();
    if (size > 0)
    {
        const uint8_t* pBytes = static_cast<const uint8_t*>(pData);
        recording.arena.insert(recording.arena.end(), pBytes, pBytes + size);
    }
    return offset;
}

/// The slot (and offset) of `pObject` when a recorded call handed it out or the memory around it.
bool FindSlot(const Recorder& recorder, const void* pObject, uint32_t* pSlot, uint64_t* pOffset)
{
    // The exact match goes first: an object handed out from inside a larger sized block keeps its
    // own slot instead of becoming an offset into the block.
    auto exactIt = recorder.exact.find(pObject);
    if (exactIt != recorder.exact.end())
    {
        *pSlot   = exactIt->second;
        *pOffset = 0;
        return true;
    }
    uintptr_t address = reinterpret_cast<uintptr_t>(pObject);
    // upper_bound finds the first range starting beyond the address, so the candidate is the one
    // before it; at begin() there is none.
    auto      rangeIt = recorder.ranges.upper_bound(address);
    if (rangeIt == recorder.ranges.begin())
    {
        return false;
    }
    --rangeIt;
    // Ranges are half-open: for a start of 0x1000 and a size of 0x100, 0x10ff matches with offset
    // 255 and 0x1100 does not.
    if (address - rangeIt->first >= rangeIt->second.first)
    {
        return false;
    }
    *pSlot   = rangeIt->second.second;
    *pOffset = address - rangeIt->first;
    return true;
}

// Drops the object from both maps, so that a later object at the same address is not taken for
// this one. Matches the start address only; an unknown pointer is left without effect.
VOID Forget(Recorder& recorder, const void* pObject)
{
    recorder.exact.erase(pObject);
    recorder.ranges.erase(reinterpret_cast<uintptr_t>(pObject));
}

// Needs a recording in place, which Append checks first. Strings and bytes are copied into the
// arena at once, so the caller's memory need not outlive the call. A release is encoded just like
// an object; forgetting it is left to Append.
RecordedArg Encode(Recorder& recorder, const ArgIn& in)
{
    CallRecording& recording = *recorder.pRecording;
    RecordedArg    arg;
    switch (in.type)
    {
    case ArgIn::Type::Value:
        arg.value = in.value;
        break;
    case ArgIn::Type::Object:
    case ArgIn::Type::Release:
    {
        uint32_t slot   = 0;
        uint64_t offset = 0;
        if (in.pData == nullptr)
        {
            arg.type = RecordedArg::Type::Null;
        }
        else if (FindSlot(recorder, in.pData, &slot, &offset))
        {
            arg.type   = RecordedArg::Type::Slot;
            arg.value  = slot;
            arg.offset = offset;
        }
        else
        {
            arg.type  = RecordedArg::Type::Raw;
            arg.value = reinterpret_cast<uintptr_t>(in.pData);
        }
        break;
    }
    case ArgIn::Type::String:
    {
        arg.type   = RecordedArg::Type::String;
        arg.isNull = in.pData == nullptr;
        if (!arg.isNull)
        {
            const char* pText = static_cast<const char*>(in.pData);
            arg.size          = std::strlen(pText);
            // Copies the terminator too, since Text returns a bare char pointer; the recorded size
            // leaves it out.
            arg.value         = AppendToArena(recording, pText, arg.size + 1);
        }
        break;
    }
    case ArgIn::Type::Bytes:
        arg.type   = RecordedArg::Type::Bytes;
        arg.isNull = in.pData == nullptr;
        // A null payload gets size 0, whatever size was given, so that AppendToArena does not read
        // from it.
        arg.size   = arg.isNull ? 0 : in.size;
        arg.value  = AppendToArena(recording, in.pData, arg.size);
        break;
    }
    return arg;
}

// Works in a fixed order: encode the arguments, forget released objects, then register what the
// call handed out. Registering earlier would let an argument resolve to a slot this same call
// creates when an address is reused.
template <typename Args> void Append(CallKind kind, const Args& args, const AnswerIn& answer)
{
    Recorder& recorder = TheRecorder();
    if (!recorder.pRecording)
    {
        return;
    }
    CallRecording& recording = *recorder.pRecording;
    RecordedCall   call;
    call.kind     = kind;
    // Taken before the loop appends, so the call's arguments form one contiguous run in the shared
    // array.
    call.firstArg = static_cast<uint32_t>(recording.args.size());
    call.argCount = static_cast<uint32_t>(args.size());
    for (const ArgIn& in : args)
    {
        recording.args.push_back(Encode(recorder, in));
    }
    // Given back only after every argument is encoded: a release names its object as a slot.
    for (const ArgIn& in : args)
    {
        if (in.type == ArgIn::Type::Release && in.pData != nullptr)
        {
            Forget(recorder, in.pData);
        }
    }
    call.code          = answer.code;
    call.firstOut      = static_cast<uint32_t>(recording.slots.size());
    call.outCount      = static_cast<uint32_t>(answer.out.size());
    // The call itself is appended last, so the current size is the index it will get.
    uint32_t callIndex = static_cast<uint32_t>(recording.calls.size());
    for (const HandedOut& out : answer.out)
    {
        uint32_t slot = static_cast<uint32_t>(recording.slots.size());
        // A null answer takes a slot as well, so the n-th handed-out pointer is always slot
        // firstOut + n.
        recording.slots.push_back(RecordedSlot{out.pObject == nullptr, callIndex});
        if (out.pObject != nullptr)
        {
            // The address may still be known from an earlier object. If that one was sized and
            // this one is not, its old range would otherwise stay and claim pointers into it.
            Forget(recorder, out.pObject);
            recorder.exact[out.pObject] = slot;
            if (out.size > 0)
            {
                recorder.ranges[reinterpret_cast<uintptr_t>(out.pObject)] = std::make_pair(out.size, slot);
            }
        }
    }
    if (answer.pList != nullptr)
    {
        // Tells an answered list that is empty from no list at all; both have listCount 0.
        call.hasList   = true;
        call.firstList = static_cast<uint32_t>(recording.lists.size());
        call.listCount = static_cast<uint32_t>(answer.pList->size());
        recording.lists.insert(recording.lists.end(), answer.pList->begin(), answer.pList->end());
    }
    recording.calls.push_back(call);
}

// Integers print in decimal, unknown pointers in hex, and slots as "#3", or "#3+16" for a pointer
// 16 bytes into the object. The longest numeric form, two 20-digit numbers with their signs, fits
// the 64-byte buffer; strings bypass it.
std::string DescribeArg(const CallRecording& recording, const RecordedArg& arg)
{
    char text[64];
    switch (arg.type)
    {
    case RecordedArg::Type::Value:
        std::snprintf(text, sizeof(text), "%" PRIu64, arg.value);
        return text;
    case RecordedArg::Type::Raw:
        std::snprintf(text, sizeof(text), "0x%" PRIx64, arg.value);
        return text;
    case RecordedArg::Type::Slot:
        if (arg.offset == 0)
        {
            std::snprintf(text, sizeof(text), "#%" PRIu64, arg.value);
        }
        else
        {
            std::snprintf(text, sizeof(text), "#%" PRIu64 "+%" PRIu64, arg.value, arg.offset);
        }
        return text;
    case RecordedArg::Type::Null:
        return "null";
    case RecordedArg::Type::String:
        return arg.isNull ? "null" : "\"" + std::string(recording.Text(arg)) + "\"";
    case RecordedArg::Type::Bytes:
        if (arg.isNull)
        {
            return "null";
        }
        std::snprintf(text, sizeof(text), "<%" PRIu64 " bytes>", arg.size);
        return text;
    }
    return "?";
}

// Gives the kind, arguments, result code, list and handed-out slots in that order, for instance
// "Kind(5, #2+16) -> 0 [3,4] #7". Null outputs show as "null" but still use up their slot number.
std::string DescribeCall(const CallRecording& recording, const RecordedCall& call)
{
    std::string line = NameOfCallKind(call.kind);
    line += "(";
    for (uint32_t index = 0; index < call.argCount; ++index)
    {
        line += (index == 0 ? "" : ", ") + DescribeArg(recording, recording.Arg(call, index));
    }
    line += ") -> " + std::to_string(call.code);
    if (call.hasList)
    {
        line += " [";
        for (uint32_t index = 0; index < call.listCount; ++index)
        {
            line += (index == 0 ? "" : ",") + std::to_string(recording.lists[call.firstList + index]);
        }
        line += "]";
    }
    for (uint32_t index = 0; index < call.outCount; ++index)
    {
        uint32_t slot = call.firstOut + index;
        line += recording.slots[slot].wasNull ? " null" : " #" + std::to_string(slot);
    }
    return line;
}

} // namespace

// Count and anything above it are outside the table and yield "unknown".
const char* NameOfCallKind(CallKind kind)
{
    size_t index = static_cast<size_t>(kind);
    return index < static_cast<size_t>(CallKind::Count) ? kKindNames[index] : "unknown";
}

bool ComparesAnswer(CallKind kind)
{
    size_t index = static_cast<size_t>(kind);
    return index < static_cast<size_t>(CallKind::Count) && kKindCompares[index];
}

// The decision is made before the depth is raised, so the outermost call sees 0 and calls nested
// in it see more. The depth rises even when the scope does not record, which keeps inner calls of
// an uncounted call out as well.
RecordScope::RecordScope()
    : m_records(t_callDepth == 0 && t_recordingGeneration == g_generation.load(std::memory_order_relaxed) &&
                !ThreadIsUncounted())
{
    ++t_callDepth;
}

RecordScope::~RecordScope()
{
    --t_callDepth;
}

bool IsOutermostCall()
{
    return t_callDepth == 0;
}

// Opens its own scope, so it records nothing when made from inside another host call.
void RecordAlone(CallKind kind, std::initializer_list<ArgIn> args, const AnswerIn& answer)
{
    RecordScope scope;
    if (scope.Records())
    {
        Append(kind, args, answer);
    }
}

// Does not check thread or depth itself: the caller holds the RecordScope and has asked Records().
void RecordCall(CallKind kind, std::initializer_list<ArgIn> args, const AnswerIn& answer)
{
    Append(kind, args, answer);
}

void RecordCallArgs(CallKind kind, const std::vector<ArgIn>& args, const AnswerIn& answer)
{
    Append(kind, args, answer);
}

// Raising the generation invalidates the mark of the thread that was recording, without having to
// reach that thread's local variable. The maps are cleared with the recording because their slot
// numbers mean nothing in another one.
void ResetCallRecording()
{
    g_callRecordingOn.store(false);
    g_generation.fetch_add(1);
    Recorder& recorder = TheRecorder();
    recorder.pRecording.reset();
    recorder.exact.clear();
    recorder.ranges.clear();
}

} // namespace detail

VOID StartCallRecording()
{
    // Discards a recording still in progress and raises the generation, so the generation must be
    // read after this.
    detail::ResetCallRecording();
    detail::Recorder& recorder = detail::TheRecorder();
    recorder.pRecording        = std::make_shared<CallRecording>();
    // Never empty: an empty payload that the road passed as a pointer is replayed as a pointer too.
    recorder.pRecording->arena.push_back(0);
    detail::t_recordingGeneration = detail::g_generation.load();
    // Raised last, once the recording and the thread's mark are in place for the hooks.
    detail::g_callRecordingOn.store(true);
}

std::shared_ptr<const CallRecording> StopCallRecording()
{
    detail::Recorder&              recorder   = detail::TheRecorder();
    // Holds a second reference, since the reset below drops the recorder's own. Without a started
    // recording the caller gets an empty one, never null.
    std::shared_ptr<CallRecording> pRecording = recorder.pRecording;
    detail::ResetCallRecording();
    return pRecording ? pRecording : std::make_shared<CallRecording>();
}

size_t CallCount(const CallRecording& recording)
{
    return recording.calls.size();
}

// Lists kinds in order of first appearance: calls A, B, A give (A, 2), (B, 1). placeOfKind maps a
// kind to its position in the result, with -1 for one not met yet, and relies on each recorded
// kind being below Count.
std::vector<std::pair<std::string, size_t>> CallKindCounts(const CallRecording& recording)
{
    std::vector<std::pair<std::string, size_t>> counts;
    std::vector<int64_t>                        placeOfKind(static_cast<size_t>(detail::CallKind::Count), -1);
    for (const detail::RecordedCall& call : recording.calls)
    {
        int64_t& place = placeOfKind[static_cast<size_t>(call.kind)];
        if (place < 0)
        {
            place = static_cast<int64_t>(counts.size());
            counts.emplace_back(detail::NameOfCallKind(call.kind), 0);
        }
        counts[static_cast<size_t>(place)].second++;
    }
    return counts;
}

std::vector<std::string> DescribeCalls(const CallRecording& recording)
{
    std::vector<std::string> lines;
    for (const detail::RecordedCall& call : recording.calls)
    {
        lines.push_back(detail::DescribeCall(recording, call));
    }
    return lines;
}

} // namespace host
