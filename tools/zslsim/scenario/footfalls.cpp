// A walker's footfalls: step times from the seed, and the jolt of each step.
#include "scenario/footfalls.h"

#include <cmath>

namespace zslsim
{
namespace
{
constexpr double kPi = 3.14159265358979323846;

/// How far a step may land from its even pace, as a share of a step.
constexpr double kStepJitter = 0.05;

/// A well-mixed hash: the same seed and step give the same time on every platform.
uint64_t Mix(uint64_t value)
{
    value += 0x9E3779B97F4A7C15ull;
    value = (value ^ (value >> 30)) * 0xBF58476D1CE4E5B9ull;
    value = (value ^ (value >> 27)) * 0x94D049BB133111EBull;
    return value ^ (value >> 31);
}

/// In [0, 1), from `seed` and `index`.
double Unit(uint32_t seed, uint64_t index)
{
    return static_cast<double>(Mix((uint64_t{seed} << 32) ^ Mix(index)) >> 11) * (1.0 / 9007199254740992.0);
}

/// The even pace of the steps, their first one's phase and each one's landing time (ns).
struct Pace
{
    double periodNs = 0.0;
    double phaseNs  = 0.0;
    double joltNs   = 0.0;

    Pace(const Footfalls& footfalls, uint32_t seed)
        : periodNs(1e9 / footfalls.stepsPerSecond), phaseNs(Unit(seed, ~0ull) * periodNs),
          joltNs(footfalls.joltMs * 1e6)
    {
    }

    double StartNs(uint32_t seed, int64_t step) const
    {
        double jitter = (2.0 * Unit(seed, static_cast<uint64_t>(step)) - 1.0) * kStepJitter * periodNs;
        return phaseNs + static_cast<double>(step) * periodNs + jitter;
    }

    /// The steps whose jolts may overlap [fromNs, toNs]: every one from `first` to `last`.
    void Steps(double fromNs, double toNs, int64_t& first, int64_t& last) const
    {
        double reach = joltNs + kStepJitter * periodNs;
        first        = static_cast<int64_t>(std::floor((fromNs - reach - phaseNs) / periodNs)) - 1;
        last         = static_cast<int64_t>(std::floor((toNs - phaseNs) / periodNs)) + 1;
        first        = first < 0 ? 0 : first;
    }
};
} // namespace

bool FootfallsMove(const Footfalls& footfalls)
{
    return footfalls.enabled && footfalls.stepsPerSecond > 0.0 && footfalls.joltMs > 0.0 &&
           (footfalls.pitchRadPerS != 0.0 || footfalls.rollRadPerS != 0.0);
}

Rate FootfallRateAt(const Footfalls& footfalls, uint32_t seed, uint64_t timeNs)
{
    Rate rate;
    if (!FootfallsMove(footfalls))
    {
        return rate;
    }
    const Pace   pace(footfalls, seed);
    const double t     = static_cast<double>(timeNs);
    int64_t      first = 0;
    int64_t      last  = 0;
    pace.Steps(t, t, first, last);
    for (int64_t step = first; step <= last; step++)
    {
        double since = t - pace.StartNs(seed, step);
        if (since < 0.0 || since >= pace.joltNs)
        {
            continue;
        }
        // One whole sine period of rate: the camera dips and comes back within the jolt.
        double pulse = std::sin(2.0 * kPi * since / pace.joltNs);
        double foot  = (step % 2 == 0) ? 1.0 : -1.0;
        rate.x += footfalls.pitchRadPerS * pulse;
        rate.z += footfalls.rollRadPerS * pulse * foot;
    }
    return rate;
}

std::vector<uint64_t> FootfallStartsNs(const Footfalls& footfalls, uint32_t seed, uint64_t firstNs, uint64_t lastNs)
{
    std::vector<uint64_t> starts;
    if (!FootfallsMove(footfalls) || firstNs > lastNs)
    {
        return starts;
    }
    const Pace pace(footfalls, seed);
    int64_t    first = 0;
    int64_t    last  = 0;
    pace.Steps(static_cast<double>(firstNs), static_cast<double>(lastNs), first, last);
    for (int64_t step = first; step <= last; step++)
    {
        double start = pace.StartNs(seed, step);
        if (start >= 0.0 && start <= static_cast<double>(lastNs) && start + pace.joltNs >= static_cast<double>(firstNs))
        {
            starts.push_back(static_cast<uint64_t>(std::ceil(start)));
        }
    }
    return starts;
}

} // namespace zslsim
