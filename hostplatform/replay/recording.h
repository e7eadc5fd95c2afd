// The stored form of a recording: calls, their encoded arguments, copied bytes and handed-out slots.
#pragma once

#include <cstdint>
#include <vector>

#include "chi/chitypes.h"
#include "control/hostcallrecord.h"
#include "replay/callkinds.h"

namespace host
{
namespace detail
{

/// One argument as recorded.
struct RecordedArg
{
    enum class Type : uint8_t
    {
        Value,  ///< `value` is the integer
        Raw,    ///< `value` is a pointer that no recorded call handed out: used as it is
        Slot,   ///< `value` is a slot, `offset` bytes into the object behind it
        Null,   ///< a null pointer
        String, ///< `value` is the arena offset of a NUL-terminated copy, `size` its length
        Bytes,  ///< `value` is the arena offset of `size` copied bytes; a null pointer when `isNull`
    };
    Type     type   = Type::Value;
    bool     isNull = false;
    uint64_t value  = 0;
    uint64_t offset = 0;
    uint64_t size   = 0;
};

/// One call: its arguments are args[firstArg, firstArg + argCount), the pointers it handed out are
/// slots [firstOut, firstOut + outCount), a sequence id list it answered is lists[firstList, +listCount).
struct RecordedCall
{
    CallKind kind      = CallKind::Count;
    uint32_t firstArg  = 0;
    uint32_t argCount  = 0;
    int64_t  code      = 0;
    uint32_t firstOut  = 0;
    uint32_t outCount  = 0;
    bool     hasList   = false;
    uint32_t firstList = 0;
    uint32_t listCount = 0;
};

/// A pointer a recorded call handed out.
struct RecordedSlot
{
    bool     wasNull = false; ///< the road's call answered null here
    uint32_t call    = 0;     ///< index of the call that handed it out
};

} // namespace detail

class CallRecording
{
public:
    std::vector<detail::RecordedCall> calls;
    std::vector<detail::RecordedArg>  args;
    std::vector<uint8_t>              arena; ///< copied strings and payloads
    std::vector<UINT32>               lists;
    std::vector<detail::RecordedSlot> slots;

    const detail::RecordedArg& Arg(const detail::RecordedCall& call, uint32_t index) const
    {
        return args[call.firstArg + index];
    }

    /// The copied text or bytes of a String or Bytes argument (null for a recorded null).
    const char* Text(const detail::RecordedArg& arg) const
    {
        return arg.isNull ? nullptr : reinterpret_cast<const char*>(arena.data() + arg.value);
    }
};

} // namespace host
