// Test access to the host's selection support: how often it was called and with what outcome.
#pragma once

#include <cstdint>

namespace host
{

struct SelectSupportCalls
{
    uint32_t initSelectAllocator    = 0; ///< InitSelectAllocator calls
    uint32_t initFindSharpFrameInit = 0; ///< InitFindSharpFrameInit calls
    uint32_t instancesCreated       = 0; ///< of those, the ones that answered non-zero
};

/// Calls since the last reset (host::ResetPlatform once its reset hooks include the selection support).
SelectSupportCalls SelectSupportCallCounts();

namespace detail
{
/// The selection support back to its start state: counts zero.
void ResetSelectSupport();
} // namespace detail

} // namespace host
