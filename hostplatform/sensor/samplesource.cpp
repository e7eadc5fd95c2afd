// Sample sources of the host sensor service.
#include "sensor/samplesource.h"

#include <algorithm>

namespace host
{

// Rounds down, exactly as the undivided formula would: 25000 ns gives 2 * 192 + 5000 * 192 / 10000
// = 480. Neighbouring times can share a tick (0 and 52 ns both give 0), but the result never falls
// as ns grows, which LowerBound relies on.
UINT64 QTimerTicksOfNs(UINT64 ns)
{
    // ns × 192 / 10000 without overflowing for any ns.
    return (ns / 10000) * 192 + ((ns % 10000) * 192) / 10000;
}

namespace detail
{
namespace
{

class ExplicitSource : public SampleSource
{
public:
    explicit ExplicitSource(std::vector<MotionSample> samples) : m_samples(std::move(samples))
    {
        // LowerBound needs ascending times; samples with equal times keep the order they were
        // given in.
        std::stable_sort(m_samples.begin(), m_samples.end(),
                         [](const MotionSample& a, const MotionSample& b) { return a.timeNs < b.timeNs; });
    }

    UINT64       Count() const override { return m_samples.size(); }
    // The index is not checked; it must be below Count().
    MotionSample At(UINT64 index) const override { return m_samples[index]; }
    UINT64       TimeAt(UINT64 index) const override { return m_samples[index].timeNs; }

private:
    std::vector<MotionSample> m_samples;
};

// Stores no samples: each one is computed from its index when asked for.
class ProfileSource : public SampleSource
{
public:
    explicit ProfileSource(const ShakeProfile& profile) : m_profile(profile) {}

    UINT64 Count() const override
    {
        // Keeps the division from a zero interval, At from an empty function, and the unsigned
        // difference from wrapping.
        if (m_profile.intervalNs == 0 || !m_profile.axes || m_profile.lastNs < m_profile.firstNs)
        {
            return 0;
        }
        // The 1 counts the sample at firstNs: 0 to 10 ns every 4 ns gives 10 / 4 + 1 = 3 samples,
        // at 0, 4 and 8.
        return (m_profile.lastNs - m_profile.firstNs) / m_profile.intervalNs + 1;
    }

    MotionSample At(UINT64 index) const override
    {
        UINT64     timeNs = TimeAt(index);
        MotionAxes axes   = m_profile.axes(timeNs);
        return MotionSample{timeNs, axes.x, axes.y, axes.z, axes.w};
    }

    UINT64 TimeAt(UINT64 index) const override { return m_profile.firstNs + index * m_profile.intervalNs; }

private:
    ShakeProfile m_profile;
};

UINT64 DeviceTime(bool ticks, UINT64 ns)
{
    return ticks ? QTimerTicksOfNs(ns) : ns;
}

/// First index in [0, count) whose device time is not below `bound` (count when none).
UINT64 LowerBound(const SampleSource& source, bool ticks, UINT64 bound)
{
    UINT64 low  = 0;
    UINT64 high = source.Count();
    while (low < high)
    {
        // Indexes below low are before the bound and those from high on are not; this form of the
        // midpoint cannot overflow.
        UINT64 middle = low + (high - low) / 2;
        if (DeviceTime(ticks, source.TimeAt(middle)) < bound)
        {
            low = middle + 1;
        }
        else
        {
            high = middle;
        }
    }
    return low;
}

} // namespace

// Both ends are inclusive and in device time. With samples at 0, 10, 20 and 30 ns, 10 to 20 gives
// first = 1 and count = 3 - 1 = 2.
VOID SampleSource::Range(bool ticks, UINT64 start, UINT64 end, UINT64& first, UINT64& count) const
{
    first = LowerBound(*this, ticks, start);
    if (end < start)
    {
        count = 0;
        return;
    }
    // For the largest end, end + 1 would wrap to 0 and find nothing, so all samples from first on
    // are taken.
    UINT64 past = (end == ~0ull) ? Count() : LowerBound(*this, ticks, end + 1);
    count       = (past > first) ? past - first : 0;
}

std::shared_ptr<const SampleSource> MakeExplicitSource(std::vector<MotionSample> samples)
{
    return std::make_shared<ExplicitSource>(std::move(samples));
}

std::shared_ptr<const SampleSource> MakeProfileSource(const ShakeProfile& profile)
{
    return std::make_shared<ProfileSource>(profile);
}

} // namespace detail
} // namespace host
