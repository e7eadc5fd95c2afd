// The device's boot-time and real-time clocks, as clock_gettime reads them.
#pragma once

#include <cstdint>

namespace Clocks
{
/// CLOCK_BOOTTIME (the sensor timestamps' clock) as seconds × 1 000 000 000 + nanoseconds.
int64_t BootTimeNs();

/// CLOCK_REALTIME (the wall clock) as seconds × 1 000 000 000 + nanoseconds.
int64_t RealTimeNs();
} // namespace Clocks
