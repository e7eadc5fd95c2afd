// Fault switches of the host platform: make chosen platform calls fail the way they can on a device.
#pragma once

#include "chi/chitypes.h"

namespace host
{

enum class FaultSite : UINT32
{
    MutexCreate,
    LibraryOpen,
    Count,
};

/// The next `count` calls at `site` fail.
VOID FailNext(FaultSite site, UINT32 count = 1);

/// True (and one pending fault spent) when the current call at `site` must fail.
bool ConsumeFault(FaultSite site);

} // namespace host
