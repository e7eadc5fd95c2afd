// The camera's true orientation: the shake's rate integrated on a growing grid.
#include "render/truemotion.h"

#include <cmath>
#include <utility>

namespace zslsim
{
namespace render
{

// The grid starts with one zero node, so back() and front() are valid before any ExtendTo. A step
// of 0 is replaced because both ExtendTo and At divide by it.
TrueMotion::TrueMotion(RateOfTime rate, uint64_t startNs, uint64_t stepNs)
    : m_rate(std::move(rate)), m_startNs(startNs), m_stepNs(stepNs == 0 ? kDefaultStepNs : stepNs)
{
    m_turns.push_back(Angles());
    m_lastRate = m_rate(m_startNs);
}

void TrueMotion::ExtendTo(uint64_t timeNs)
{
    const double seconds = static_cast<double>(m_stepNs) * 1e-9;
    // Stops once the node after `timeNs` exists: 250000 ns past the start with 100000 ns steps
    // needs nodes 0 to 3. The first test keeps the unsigned subtraction from wrapping.
    while (timeNs >= m_startNs && (timeNs - m_startNs) / m_stepNs + 1 >= m_turns.size())
    {
        uint64_t      from = m_startNs + (m_turns.size() - 1) * m_stepNs;
        Rate          mid  = m_rate(from + m_stepNs / 2);
        Rate          end  = m_rate(from + m_stepNs);
        const Angles& last = m_turns.back();
        const Rate&   a    = m_lastRate;
        m_turns.push_back({last.x + seconds / 6.0 * (a.x + 4.0 * mid.x + end.x),
                           last.y + seconds / 6.0 * (a.y + 4.0 * mid.y + end.y),
                           last.z + seconds / 6.0 * (a.z + 4.0 * mid.z + end.z)});
        // Assigned only after the sum, since `a` refers to it; the next step then starts from this
        // rate without asking for it again.
        m_lastRate = end;
    }
}

Angles TrueMotion::At(double timeNs) const
{
    double position = (timeNs - static_cast<double>(m_startNs)) / static_cast<double>(m_stepNs);
    // Written as a negation so that NaN also gives the first node.
    if (!(position > 0.0))
    {
        return m_turns.front();
    }
    return BetweenNodes(m_turns, position);
}

Angles BetweenNodes(const std::vector<Angles>& nodes, double position)
{
    double whole = std::floor(position);
    // Beyond this test index + 1 is a valid node.
    if (whole >= static_cast<double>(nodes.size() - 1))
    {
        return nodes.back();
    }
    size_t        index = static_cast<size_t>(whole);
    double        f     = position - whole;
    const Angles& a     = nodes[index];
    const Angles& b     = nodes[index + 1];
    return {a.x + (b.x - a.x) * f, a.y + (b.y - a.y) * f, a.z + (b.z - a.z) * f};
}

} // namespace render
} // namespace zslsim
