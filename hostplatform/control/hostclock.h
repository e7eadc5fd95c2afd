// Test control of the host's clocks: the local wall clock (WallClock::Now) and the boot-time and
// real-time clocks (Clocks::BootTimeNs, Clocks::RealTimeNs).
#pragma once

#include <cstdint>
#include <ctime>

namespace host
{
/// WallClock::Now answers `localTime` and `microseconds` until the next call or UseSystemWallClock.
void SetWallClock(const std::tm& localTime, long microseconds);

/// WallClock::Now follows the system clock again (the start state).
void UseSystemWallClock();

/// Clocks::BootTimeNs answers `bootNs` and Clocks::RealTimeNs answers `realNs`, until the next call or
/// UseSystemClocks. Each real-time read then moves the real-time clock on by `realStepNs`, so that a
/// caller that reads the clocks again for every entry sees a different difference each time.
void SetBootAndRealTime(int64_t bootNs, int64_t realNs, int64_t realStepNs = 0);

/// Both clocks follow the system's again (the start state).
void UseSystemClocks();

namespace detail
{
/// The boot-time and real-time clocks back to the system's.
void ResetClocks();
} // namespace detail
} // namespace host
