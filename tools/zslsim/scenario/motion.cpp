// The shake model and a frame's motion blur, shared by the sensor samples, the reports and the oracle.
#include "scenario/motion.h"

#include <algorithm>
#include <cmath>

namespace zslsim
{
namespace
{
constexpr double kPi = 3.14159265358979323846;

/// Sines per axis: enough that the shake does not look periodic over a capture, few enough to stay cheap.
constexpr int kWaves = 3;

struct Wave
{
    double weight      = 0.0;
    double frequencyHz = 0.0;
    double phase       = 0.0;
};

/// A small well-mixed generator: the same seed gives the same shake on every platform.
uint64_t SplitMix(uint64_t& state)
{
    state += 0x9E3779B97F4A7C15ull;
    uint64_t z = state;
    z          = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z          = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

double Unit(uint64_t& state)
{
    return static_cast<double>(SplitMix(state) >> 11) * (1.0 / 9007199254740992.0);
}

/// The waves of one axis; weights sum to 1 so that the axis never exceeds its amplitude.
void AxisWaves(const Shake& shake, uint64_t& state, Wave (&waves)[kWaves])
{
    double total = 0.0;
    for (Wave& wave : waves)
    {
        wave.weight      = 0.5 + Unit(state);
        wave.frequencyHz = shake.frequencyHz * (0.6 + 0.8 * Unit(state));
        wave.phase       = 2.0 * kPi * Unit(state);
        total += wave.weight;
    }
    for (Wave& wave : waves)
    {
        wave.weight /= total;
    }
}

double AxisRate(const Wave (&waves)[kWaves], double seconds)
{
    double rate = 0.0;
    for (const Wave& wave : waves)
    {
        rate += wave.weight * std::sin(2.0 * kPi * wave.frequencyHz * seconds + wave.phase);
    }
    return rate;
}

bool InStill(const Shake& shake, uint64_t timeNs)
{
    return std::any_of(shake.still.begin(), shake.still.end(),
                       [timeNs](const std::pair<uint64_t, uint64_t>& still)
                       { return timeNs >= still.first && timeNs <= still.second; });
}

struct Vec3
{
    double x = 0.0;
    double y = 0.0;
    double z = 0.0;
};

double Norm(const Vec3& v)
{
    return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
}

/// The samples as a piecewise-linear rate over time relative to an origin (ns), held beyond the ends.
class Track
{
public:
    Track(const std::vector<MotionPoint>& samples, uint64_t originNs) : m_samples(samples), m_originNs(originNs) {}

    /// ∫ |ω(t)| dt over [from, to] (relative ns), in rad·ns/s.
    double NormIntegral(double from, double to) const
    {
        double total = 0.0;
        double start = from;
        size_t next  = After(from);
        for (size_t i = next; i < m_samples.size() && TimeOf(i) < to; i++)
        {
            total += Piece(start, TimeOf(i), next);
            start = TimeOf(i);
        }
        return total + Piece(start, to, next);
    }

private:
    double TimeOf(size_t i) const
    {
        // Modular difference read as signed: samples may lie before the origin.
        return static_cast<double>(static_cast<int64_t>(m_samples[i].timeNs - m_originNs));
    }

    Vec3 At(size_t i) const { return {m_samples[i].x, m_samples[i].y, m_samples[i].z}; }

    /// The first sample later than `t`.
    size_t After(double t) const
    {
        size_t low  = 0;
        size_t high = m_samples.size();
        while (low < high)
        {
            size_t middle = low + (high - low) / 2;
            if (TimeOf(middle) > t)
            {
                high = middle;
            }
            else
            {
                low = middle + 1;
            }
        }
        return low;
    }

    /// Moves `next` from a nearby sample to After(t): the integral asks for times in order, and a
    /// search from the start for each of them cost most of a long run.
    size_t AfterFrom(size_t next, double t) const
    {
        while (next > 0 && TimeOf(next - 1) > t)
        {
            next--;
        }
        while (next < m_samples.size() && TimeOf(next) <= t)
        {
            next++;
        }
        return next;
    }

    /// The rate at `t`; `next` is a sample near After(t) and is left at After(t).
    Vec3 RateAt(double t, size_t& next) const
    {
        next = AfterFrom(next, t);
        if (next == 0 || next == m_samples.size())
        {
            return At(next == 0 ? 0 : next - 1);
        }
        double t0 = TimeOf(next - 1);
        double t1 = TimeOf(next);
        double f  = t1 > t0 ? (t - t0) / (t1 - t0) : 1.0;
        Vec3   a  = At(next - 1);
        Vec3   b  = At(next);
        return {a.x + (b.x - a.x) * f, a.y + (b.y - a.y) * f, a.z + (b.z - a.z) * f};
    }

    /// Within one piece the rate is linear; |ω| is then smooth except where it crosses zero, and a
    /// composite Simpson rule is exact for a single axis that keeps its sign.
    double Piece(double from, double to, size_t& next) const
    {
        constexpr int kSteps = 8;
        if (to <= from)
        {
            return 0.0;
        }
        double h = (to - from) / kSteps;
        // The ends are summed first, as they always were, so that every figure stays the same to the
        // last bit; the end's search starts from its own copy of the hint.
        double first = Norm(RateAt(from, next));
        size_t atEnd = next;
        double sum   = first + Norm(RateAt(to, atEnd));
        for (int k = 1; k < kSteps; k++)
        {
            sum += Norm(RateAt(from + k * h, next)) * (k % 2 == 1 ? 4.0 : 2.0);
        }
        next = atEnd;
        return sum * h / 3.0;
    }

    const std::vector<MotionPoint>& m_samples;
    uint64_t                        m_originNs;
};
} // namespace

bool ShakeMoves(const Shake& shake)
{
    return shake.amplitude > 0.0 || FootfallsMove(shake.footfalls);
}

Rate ShakeRateAt(const Shake& shake, uint64_t timeNs)
{
    if (!ShakeMoves(shake) || InStill(shake, timeNs))
    {
        return Rate();
    }
    Rate jolt = FootfallRateAt(shake.footfalls, shake.seed, timeNs);
    if (!(shake.amplitude > 0.0))
    {
        return jolt;
    }
    uint64_t state = 0xC0FFEE0000000000ull ^ shake.seed;
    Wave     axes[3][kWaves];
    for (auto& axis : axes)
    {
        AxisWaves(shake, state, axis);
    }
    // Three independent axes rarely peak together: with each axis within amplitude * sqrt(2/3), |ω|
    // stays below sqrt(2) * amplitude and its peak over a second of shake is close to the amplitude.
    double perAxis = shake.amplitude * std::sqrt(2.0 / 3.0);
    double seconds = static_cast<double>(timeNs) * 1e-9;
    return {perAxis * AxisRate(axes[0], seconds) + jolt.x, perAxis * AxisRate(axes[1], seconds) + jolt.y,
            perAxis * AxisRate(axes[2], seconds) + jolt.z};
}

std::vector<MotionPoint> GyroSamples(const Scenario& scenario, uint64_t firstNs, uint64_t lastNs, uint64_t intervalNs)
{
    std::vector<MotionPoint> samples;
    uint64_t                 step = intervalNs == 0 ? 1000000u : intervalNs;
    if (ShakeMoves(scenario.shake) && firstNs <= lastNs)
    {
        for (uint64_t t = firstNs;; t += step)
        {
            Rate rate = ShakeRateAt(scenario.shake, t);
            samples.push_back(
                {t, static_cast<float>(rate.x), static_cast<float>(rate.y), static_cast<float>(rate.z), 0.0f});
            if (lastNs - t < step)
            {
                break;
            }
        }
    }
    for (const FrameSpec& frame : scenario.frames)
    {
        for (const MotionPoint& point : frame.gyro)
        {
            if (point.timeNs >= firstNs && point.timeNs <= lastNs)
            {
                samples.push_back(point);
            }
        }
    }
    std::stable_sort(samples.begin(), samples.end(),
                     [](const MotionPoint& a, const MotionPoint& b) { return a.timeNs < b.timeNs; });
    return samples;
}

double MotionBlurMrad(const FrameSpec& frame, const std::vector<MotionPoint>& samples)
{
    if (samples.empty() || frame.exposureNs <= 0)
    {
        return 0.0;
    }
    Track  track(samples, frame.qtimerNs);
    int    rows     = frame.rollingShutterSkewNs > 0 ? 5 : 1;
    double exposure = static_cast<double>(frame.exposureNs);
    double total    = 0.0;
    for (int row = 0; row < rows; row++)
    {
        double delay = rows == 1 ? 0.0 : static_cast<double>(frame.rollingShutterSkewNs) * row / (rows - 1);
        total += track.NormIntegral(delay - exposure, delay);
    }
    // rad/s × ns → rad is 1e-9; rad → mrad is 1e3.
    return total / rows * 1e-6;
}

} // namespace zslsim
