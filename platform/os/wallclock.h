// The device's local wall-clock time, as gettimeofday and localtime give it.
#pragma once

#include <ctime>

namespace WallClock
{
/// The current local time and the microseconds within its second (0 ... 999 999).
void Now(std::tm& localTime, long& microseconds);
} // namespace WallClock
