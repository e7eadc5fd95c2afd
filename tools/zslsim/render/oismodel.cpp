// The stabiliser: the lens angle over time from the true motion, and the samples its sensor reports.
#include "render/oismodel.h"

#include <algorithm>
#include <cmath>

#include "render/renderrandom.h"

namespace zslsim
{
namespace render
{
namespace
{
constexpr double kPi = 3.14159265358979323846;
} // namespace

// Keeps a reference to the motion, and fills the estimate for the nodes it already has; later
// nodes need another Follow.
OisModel::OisModel(const OisModelSettings& settings, const TrueMotion& motion) : m_settings(settings), m_motion(motion)
{
    // Equal waves of amplitude A have an RMS of A · sqrt(n / 2).
    double amplitude = m_settings.jitterUm / m_settings.focalLengthUm * std::sqrt(2.0 / kJitterWaves);
    for (int axis = 0; axis < 2; axis++)
    {
        for (int k = 0; k < kJitterWaves; k++)
        {
            // Wave numbers run from 0 to 7 (axis 1, k 2 gives 6), so no two waves share a key and
            // the same seed repeats the same jitter.
            uint64_t key                  = Hash(m_settings.seed, static_cast<uint64_t>(axis * kJitterWaves + k));
            m_jitter[axis][k].amplitude   = amplitude;
            m_jitter[axis][k].frequencyHz = 50.0 + 200.0 * UnitOf(key);
            // Mixing the key again gives a second draw, so the phase is not tied to the frequency.
            m_jitter[axis][k].phase       = 2.0 * kPi * UnitOf(Mix(key));
        }
    }
    Follow();
}

void OisModel::Follow()
{
    // A first-order high-pass on the grid: the estimate keeps the turn's changes and forgets its
    // level over the recentre time.
    double step = static_cast<double>(m_motion.StepNs());
    double tau  = m_settings.recentreMs * 1e6;
    // With a 1 ms step and a 99 ms recentre time, keep is 0.99: each step loses a hundredth of the
    // estimate.
    double keep = tau / (tau + step);
    // The recursion needs a predecessor, so node 0 starts at zero whatever the turn there.
    if (m_estimate.empty())
    {
        m_estimate.push_back(Angles());
    }
    // Resumes at the first node without an estimate. Repeated calls without growth add nothing,
    // and earlier entries are not recomputed.
    for (size_t i = m_estimate.size(); i < m_motion.Nodes(); i++)
    {
        const Angles& last = m_estimate.back();
        const Angles& a    = m_motion.Node(i - 1);
        const Angles& b    = m_motion.Node(i);
        m_estimate.push_back({keep * (last.x + b.x - a.x), keep * (last.y + b.y - a.y), 0.0});
    }
}

Angles OisModel::Estimate(double timeNs) const
{
    double position = (timeNs - static_cast<double>(m_motion.StartNs())) / static_cast<double>(m_motion.StepNs());
    // Lagged times can fall before the grid, where the estimate is zero; the negated test also
    // catches NaN.
    if (!(position > 0.0))
    {
        return Angles();
    }
    // The estimate's roll is 0 at every node, so between them too.
    return BetweenNodes(m_estimate, position);
}

double OisModel::Jitter(const Wave (&waves)[kJitterWaves], double timeNs) const
{
    if (!(m_settings.jitterUm > 0.0))
    {
        return 0.0;
    }
    double seconds = timeNs * 1e-9;
    double sum     = 0.0;
    for (const Wave& wave : waves)
    {
        sum += wave.amplitude * std::sin(2.0 * kPi * wave.frequencyHz * seconds + wave.phase);
    }
    return sum;
}

Angles OisModel::TakenBackAt(double timeNs) const
{
    if (!m_settings.enabled)
    {
        return Angles();
    }
    // Only the estimate lags; the jitter below is taken at the requested time.
    Angles target = Estimate(timeNs - m_settings.lagUs * 1000.0);
    double limit  = m_settings.strokeUm / m_settings.focalLengthUm;
    double x      = m_settings.strength * target.x + Jitter(m_jitter[0], timeNs);
    double y      = m_settings.strength * target.y + Jitter(m_jitter[1], timeNs);
    // Clamping after the jitter keeps the sum within the stroke. A stroke of 100 µm at a focal
    // length of 5000 µm limits each axis to 0.02 rad.
    return {std::clamp(x, -limit, limit), std::clamp(y, -limit, limit), 0.0};
}

std::vector<MotionPoint> OisModel::Samples(uint64_t firstNs, uint64_t lastNs) const
{
    std::vector<MotionPoint> samples;
    uint64_t                 interval = m_settings.intervalNs == 0 ? 1000000u : m_settings.intervalNs;
    if (!m_settings.enabled || m_settings.samplesMissing || lastNs < firstNs)
    {
        return samples;
    }
    // Rounds up, while the end rounds down: 1.5 to 3.9 ms at a 1 ms interval gives k = 2 and 3. If
    // no multiple lies inside, last is first − 1, the reserved count wraps to 0 and the loop is
    // skipped.
    uint64_t first = (firstNs + interval - 1) / interval;
    uint64_t last  = lastNs / interval;
    samples.reserve(static_cast<size_t>(last - first + 1));
    for (uint64_t k = first; k <= last; k++)
    {
        uint64_t    timeNs = k * interval;
        Angles      angle  = TakenBackAt(static_cast<double>(timeNs));
        // Keyed by the absolute sample number, so overlapping requests draw the same noise for the
        // same instant.
        uint64_t    key    = Hash(Hash(m_settings.seed, 0x0157u), k);
        MotionPoint point;
        point.timeNs = timeNs;
        point.x = static_cast<float>(angle.x * m_settings.focalLengthUm + m_settings.sampleNoiseUm * NormalOf(key));
        point.y =
            static_cast<float>(angle.y * m_settings.focalLengthUm + m_settings.sampleNoiseUm * NormalOf(Mix(key)));
        samples.push_back(point);
    }
    return samples;
}

} // namespace render
} // namespace zslsim
