// The boot-time and real-time clocks: the system's, or fixed values a test set.
#include "os/clocks.h"

#include <time.h>

#include <mutex>

#include "control/hostclock.h"
#include "os/hostos.h"

namespace
{
std::mutex g_clocksMutex;
bool       g_fixed      = false; // guarded by g_clocksMutex
int64_t    g_bootNs     = 0;     // guarded by g_clocksMutex
int64_t    g_realNs     = 0;     // guarded by g_clocksMutex
int64_t    g_realStepNs = 0;     // guarded by g_clocksMutex

int64_t SystemClockNs(clockid_t clock)
{
    timespec now = {};
    clock_gettime(clock, &now);
    return static_cast<int64_t>(now.tv_sec) * 1000000000LL + static_cast<int64_t>(now.tv_nsec);
}
} // namespace

namespace host
{
namespace os
{
int64_t BootTimeNs()
{
    {
        std::lock_guard<std::mutex> lock(g_clocksMutex);
        if (g_fixed)
        {
            return g_bootNs;
        }
    }
    return SystemClockNs(CLOCK_BOOTTIME);
}

int64_t RealTimeNs()
{
    {
        std::lock_guard<std::mutex> lock(g_clocksMutex);
        if (g_fixed)
        {
            int64_t now = g_realNs;
            g_realNs += g_realStepNs;
            return now;
        }
    }
    return SystemClockNs(CLOCK_REALTIME);
}
} // namespace os
} // namespace host

namespace host
{
void SetBootAndRealTime(int64_t bootNs, int64_t realNs, int64_t realStepNs)
{
    std::lock_guard<std::mutex> lock(g_clocksMutex);
    g_fixed      = true;
    g_bootNs     = bootNs;
    g_realNs     = realNs;
    g_realStepNs = realStepNs;
}

void UseSystemClocks()
{
    std::lock_guard<std::mutex> lock(g_clocksMutex);
    g_fixed = false;
}

namespace detail
{
void ResetClocks()
{
    UseSystemClocks();
}
} // namespace detail
} // namespace host
