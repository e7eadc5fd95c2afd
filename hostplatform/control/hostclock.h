// Test control of the host's local wall clock (what WallClock::Now answers).
#pragma once

#include <ctime>

namespace host
{
/// WallClock::Now answers `localTime` and `microseconds` until the next call or UseSystemWallClock.
void SetWallClock(const std::tm& localTime, long microseconds);

/// WallClock::Now follows the system clock again (the start state).
void UseSystemWallClock();
} // namespace host
