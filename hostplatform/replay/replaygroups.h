// The replay of each group of call kinds, one function a group (replaycalls.cpp dispatches).
#pragma once

#include "replay/replayargs.h"

namespace host
{
namespace detail
{

/// The address a table-called host function recorded of itself, as the function it is.
template <typename Fn> Fn FunctionAt(const ReplayArgs& args, uint32_t index)
{
    return reinterpret_cast<Fn>(static_cast<uintptr_t>(args.Value(index)));
}

// Which replay function issues each kind is the call table's group column (seam/calltable.h); the
// groups of TBM, metadata, OS, sensor and buffer calls are replaycalls.cpp's own.
VOID ReplayTyped(const ReplayArgs& args, ReplayAnswer& answer);
VOID ReplayServices(const ReplayArgs& args, ReplayAnswer& answer);
VOID ReplayFramework(const ReplayArgs& args, ReplayAnswer& answer);
VOID ReplayScoring(const ReplayArgs& args, ReplayAnswer& answer);

} // namespace detail
} // namespace host
