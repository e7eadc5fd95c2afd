// The local wall clock: the system's, or a time a test set.
#include <sys/time.h>

#include <mutex>

#include "control/hostclock.h"
#include "os/hostos.h"
#include "os/wallclock.h"

namespace
{
std::mutex g_clockMutex;
bool       g_fixed = false; // guarded by g_clockMutex
std::tm    g_fixedTime{};   // guarded by g_clockMutex
long       g_fixedMicroseconds = 0;
} // namespace

namespace host
{
namespace os
{
void WallClockNow(std::tm& localTime, long& microseconds)
{
    {
        std::lock_guard<std::mutex> lock(g_clockMutex);
        if (g_fixed)
        {
            localTime    = g_fixedTime;
            microseconds = g_fixedMicroseconds;
            return;
        }
    }
    timeval now = {};
    gettimeofday(&now, nullptr);
    time_t seconds = now.tv_sec;
    localtime_r(&seconds, &localTime);
    microseconds = static_cast<long>(now.tv_usec);
}
} // namespace os

void SetWallClock(const std::tm& localTime, long microseconds)
{
    std::lock_guard<std::mutex> lock(g_clockMutex);
    g_fixed             = true;
    g_fixedTime         = localTime;
    g_fixedMicroseconds = microseconds;
}

void UseSystemWallClock()
{
    std::lock_guard<std::mutex> lock(g_clockMutex);
    g_fixed = false;
}

namespace detail
{
void ResetWallClock()
{
    UseSystemWallClock();
}
} // namespace detail
} // namespace host
