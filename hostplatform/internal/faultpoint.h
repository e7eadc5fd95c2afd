// The fault switch as a component sees it: one point where the device can fail.
#pragma once

#include "control/hostinjection.h"

namespace host
{

/// Handed by the seam to a component whose failure depends on its own state (a file opened for
/// writing, a handle given back before the error): Fails() counts the call and answers whether it
/// fails, so the component asks exactly where, and only when, the device could fail.
struct FaultPoint
{
    CallSite site;

    bool Fails() const { return detail::InjectFault(site); }
};

} // namespace host
