// The hook every recorded host call goes through: one relaxed load and a branch while recording is off.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <type_traits>
#include <utility>
#include <vector>

#include "chi/chitypes.h"
#include "replay/callkinds.h"

namespace vx
{
class LibWrapper;
}

namespace host
{
namespace detail
{

/// True from StartCallRecording to StopCallRecording (or ResetPlatform). Read relaxed by every hook:
/// whether a call is recorded is decided on the recording thread, whose own store it reads.
extern __attribute__((visibility("hidden"))) std::atomic<bool> g_callRecordingOn;

inline bool CallRecordingOn()
{
    return g_callRecordingOn.load(std::memory_order_relaxed);
}

/// True on a thread inside an UncountedScope (defined with the fault switch).
bool ThreadIsUncounted();

/// Opened around a host call while recording is on. Records() is true for the one call to record: made
/// on the recording thread, outside an UncountedScope, and not from inside another host call (the
/// inner calls of a recorded call are the outer call's cost, replayed by replaying the outer one).
class RecordScope
{
public:
    RecordScope();
    ~RecordScope();
    bool Records() const { return m_records; }

    RecordScope(const RecordScope&)            = delete;
    RecordScope& operator=(const RecordScope&) = delete;

private:
    bool m_records;
};

/// One argument as a hook hands it over; see the makers below.
struct ArgIn
{
    enum class Type : uint8_t
    {
        Value,   ///< an integer, recorded as it is
        Object,  ///< a pointer: recorded as the slot of the call that handed it out, or as it is
        Release, ///< as Object; the slot is given back by this call (later equal pointers are new objects)
        String,  ///< a NUL-terminated text, copied (null stays null)
        Bytes,   ///< `size` bytes, copied (null stays null)
    };
    Type        type;
    uint64_t    value;
    const void* pData;
    size_t      size;
};

inline ArgIn Val(uint64_t value)
{
    return ArgIn{ArgIn::Type::Value, value, nullptr, 0};
}
inline ArgIn Obj(const void* pObject)
{
    return ArgIn{ArgIn::Type::Object, 0, pObject, 0};
}
inline ArgIn Rel(const void* pObject)
{
    return ArgIn{ArgIn::Type::Release, 0, pObject, 0};
}
inline ArgIn Str(const char* pText)
{
    return ArgIn{ArgIn::Type::String, 0, pText, 0};
}
inline ArgIn Bytes(const void* pData, size_t size)
{
    return ArgIn{ArgIn::Type::Bytes, 0, pData, size};
}

/// A pointer a call hands out, with the size of the memory behind it (0: only the exact pointer is
/// followed; otherwise pointers into it are recorded as the slot and an offset).
struct HandedOut
{
    const void* pObject;
    size_t      size;
};

/// What a call answered.
struct AnswerIn
{
    int64_t                    code = 0;        ///< result code or integer answer
    std::vector<HandedOut>     out;             ///< handed-out pointers (null ones too), in order
    const std::vector<UINT32>* pList = nullptr; ///< a sequence id list answered
};

inline AnswerIn Code(int64_t code)
{
    AnswerIn answer;
    answer.code = code;
    return answer;
}

inline AnswerIn Out(const void* pObject, size_t size = 0)
{
    AnswerIn answer;
    answer.code = pObject != nullptr ? 1 : 0;
    answer.out.push_back(HandedOut{pObject, size});
    return answer;
}

/// Appends one call to the recording. Only from inside a RecordScope that Records().
void RecordCall(CallKind kind, std::initializer_list<ArgIn> args, const AnswerIn& answer);

/// As above with the arguments in a vector (calls whose argument count varies).
void RecordCallArgs(CallKind kind, const std::vector<ArgIn>& args, const AnswerIn& answer);

/// True when no host call is in progress on this thread. Only asked while recording is on.
bool IsOutermostCall();

/// The hook at the top of every recorded host call:
///     if (RecordingThisCall()) { return RunRecorded([&] { return TheCall(args); }, record); }
/// While recording is off it costs one relaxed load and a branch; the call's own body follows
/// untouched. While on, RunRecorded enters the call again inside its scope, where it is no longer the
/// outermost call, so the body runs and the inner host calls it makes are not recorded.
inline bool RecordingThisCall()
{
    return __builtin_expect(CallRecordingOn(), 0) && IsOutermostCall();
}

/// The call, recorded by `record(result)` (or `record()` for a call without result) when it is to be.
template <typename Call, typename Record>
__attribute__((noinline)) auto RunRecorded(Call call, Record record) -> decltype(call())
{
    RecordScope scope;
    if constexpr (std::is_void<decltype(call())>::value)
    {
        call();
        if (scope.Records())
        {
            record();
        }
    }
    else
    {
        auto result = call();
        if (scope.Records())
        {
            record(result);
        }
        return result;
    }
}

/// Records a call that makes no inner host calls, from where it is made (its own scope).
void RecordAlone(CallKind kind, std::initializer_list<ArgIn> args, const AnswerIn& answer);

/// Stops recording and forgets it (ResetPlatform runs it).
void ResetCallRecording();

/// Scoring library interposition: the forwarding entry for `pName` when interposition is on and
/// `pName` is an entry point of the frame-selection library, remembering `pReal` as the entry it
/// forwards to; otherwise `pReal`.
void* InterposedSymbol(const char* pName, void* pReal);

/// Ends a scoring instance the replay made and nobody holds: through the wrapper's end entry when
/// `pLib` is given, else through the library's own end entry as last looked up. 0 when it cannot.
int EndScoringInstance(vx::LibWrapper* pLib, void* pInstance);

/// Interposition off (ResetPlatform runs it).
void ResetScoringInterposition();

} // namespace detail
} // namespace host
