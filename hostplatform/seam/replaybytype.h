// Reading a recorded call back by the types of its seam line: the inverse of the primary recorder's
// encoding (seam/seamcall.h), for the calls whose replay the seam line itself provides.
#pragma once

#include <cstdint>
#include <memory>
#include <type_traits>
#include <utility>

#include "replay/replayargs.h"

namespace host
{
namespace detail
{

using TypedReplayFn = VOID (*)(const ReplayArgs& args, ReplayAnswer& answer);

/// Called once per seam line of a typed kind while the library loads. False when the kind already
/// has another replay (two seam lines for one kind would replay as one of them).
bool RegisterTypedReplay(CallKind kind, TypedReplayFn replay);

/// The registered replay of `kind`, or null.
TypedReplayFn TypedReplayOf(CallKind kind);

/// Kinds that were registered twice with different replays.
uint32_t TypedReplayConflicts();

} // namespace detail

namespace seam
{

template <typename T> struct UnreadableArgument : std::false_type
{
};

/// An argument as the primary recorder encoded it: text and objects as the replay's pointers, numbers
/// as they were.
template <typename T> T Decode(const detail::ReplayArgs& args, uint32_t index)
{
    if constexpr (std::is_pointer<T>::value)
    {
        return static_cast<T>(args.Pointer(index));
    }
    else if constexpr (std::is_integral<T>::value || std::is_enum<T>::value)
    {
        return static_cast<T>(args.Value(index));
    }
    else
    {
        static_assert(UnreadableArgument<T>::value, "this argument needs the call's own recorder and replay");
        return T{};
    }
}

template <typename T> void KeepAnswer(const detail::ReplayArgs& args, detail::ReplayAnswer& answer, T* pObject)
{
    args.Out(0, const_cast<void*>(static_cast<const void*>(pObject)));
    answer.code = pObject != nullptr ? 1 : 0;
}

template <typename T>
void KeepAnswer(const detail::ReplayArgs& args, detail::ReplayAnswer& answer, std::shared_ptr<T> pObject)
{
    args.Out(0, const_cast<void*>(static_cast<const void*>(pObject.get())));
    answer.code           = pObject != nullptr ? 1 : 0;
    args.OutSlot(0).owner = std::move(pObject);
}

inline void KeepAnswer(const detail::ReplayArgs&, detail::ReplayAnswer& answer, bool value)
{
    answer.code = value ? 1 : 0;
}

template <typename T, typename = std::enable_if_t<std::is_integral<T>::value || std::is_enum<T>::value>>
void KeepAnswer(const detail::ReplayArgs&, detail::ReplayAnswer& answer, T value)
{
    answer.code = static_cast<int64_t>(value);
}

} // namespace seam
} // namespace host
