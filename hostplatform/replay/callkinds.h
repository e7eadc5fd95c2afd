// The kinds of host platform call a recording holds, from the call table (seam/calltable.h).
#pragma once

#include <cstdint>

#include "seam/calltable.h"

namespace host
{
namespace detail
{

enum class CallKind : uint32_t
{
#define HOST_CALL_KIND_ENUM(kind, fault, site, group, compare) kind,
    HOST_CALLS(HOST_CALL_KIND_ENUM)
#undef HOST_CALL_KIND_ENUM
        Count,
};

/// "TbmFetch", ...
const char* NameOfCallKind(CallKind kind);

/// False for calls whose integer answer legitimately differs between road and replay (clocks).
bool ComparesAnswer(CallKind kind);

} // namespace detail
} // namespace host
