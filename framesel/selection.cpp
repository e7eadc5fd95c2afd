// One instance's running selection and its cost model.
#include "selection.h"

#include <algorithm>

namespace framesel
{
namespace
{

/// The candidate held for the same frame number, or null.
const Candidate* Find(const std::vector<Candidate>& candidates, int32_t frameNo)
{
    // At most one entry can match, because Add replaces a held frameNo instead of appending it a
    // second time.
    for (const Candidate& held : candidates)
    {
        if (held.frameNo == frameNo)
        {
            return &held;
        }
    }
    return nullptr;
}

bool SameFrame(const Candidate& a, const Candidate& b)
{
    return a.frameStamp == b.frameStamp && a.sensortimestamp == b.sensortimestamp;
}

int KindIndex(EyeKind kind)
{
    return static_cast<int>(kind);
}

} // namespace

bool Selection::StartsNew(const Candidate& candidate, int frameCount, uint64_t apkcaptime) const
{
    // With a frameCount of 3 the fourth call starts over, since m_calls is then already 3. The
    // frameCount passed in must be clamped as m_frameCount was, or the two would never match for
    // out-of-range counts.
    if (m_candidates.empty() || frameCount != m_frameCount || apkcaptime != m_apkcaptime || m_calls >= frameCount)
    {
        return true;
    }
    const Candidate* pHeld = Find(m_candidates, candidate.frameNo);
    return pHeld != nullptr && !SameFrame(*pHeld, candidate);
}

int32_t Selection::Add(const Candidate& candidate, int frameCount, uint64_t apkcaptime, const Config& config)
{
    // Clamped before StartsNew compares it: 300 is stored and compared as 256, and 0 becomes 1,
    // which makes each call start a new selection.
    frameCount = std::max(1, std::min(frameCount, static_cast<int>(MaxCandidates)));
    if (StartsNew(candidate, frameCount, apkcaptime))
    {
        m_candidates.clear();
        m_calls      = 0;
        m_frameCount = frameCount;
        m_apkcaptime = apkcaptime;
    }
    // Repeated frames count too, so m_calls can be larger than the number of candidates held.
    m_calls++;
    auto held = std::find_if(m_candidates.begin(), m_candidates.end(),
                             [&candidate](const Candidate& c) { return c.frameNo == candidate.frameNo; });
    if (held != m_candidates.end())
    {
        *held = candidate;
    }
    else
    {
        m_candidates.push_back(candidate);
    }
    return Best(config);
}

int32_t Selection::Best(const Config& config) const
{
    double bestFocus   = 0.0;
    // Indexed by KindIndex, so each EyeKind value has to lie in 0 to 2.
    double bestEyes[3] = {0.0, 0.0, 0.0};
    bool   anyEyes     = false;
    for (const Candidate& c : m_candidates)
    {
        bestFocus                        = std::max(bestFocus, c.focus);
        bestEyes[KindIndex(c.eyes.kind)] = std::max(bestEyes[KindIndex(c.eyes.kind)], c.eyes.score);
        anyEyes                          = anyEyes || c.eyes.kind != EyeKind::None;
    }

    int32_t best     = m_candidates.empty() ? 0 : m_candidates.front().frameNo;
    double  bestCost = 0.0;
    for (size_t i = 0; i < m_candidates.size(); i++)
    {
        const Candidate& c     = m_candidates[i];
        // Relative to the best held focus: 30 against a best of 40 costs 0.25, and the best itself
        // costs 0.
        double           focus = (bestFocus > 0.0) ? 1.0 - c.focus / bestFocus : 0.0;
        double           eyes  = 0.0;
        if (c.eyes.kind == EyeKind::None)
        {
            eyes = anyEyes ? 0.5 : 0.0;
        }
        else if (bestEyes[KindIndex(c.eyes.kind)] > 0.0)
        {
            eyes = 1.0 - c.eyes.score / bestEyes[KindIndex(c.eyes.kind)];
        }
        double cost = config.motionWeight * c.blurMrad + config.focusWeight * focus + config.eyeWeight * eyes;
        // The margin keeps rounding noise from displacing an earlier candidate of equal cost. The
        // first candidate is taken whatever its cost.
        if (i == 0 || cost < bestCost - 1e-9)
        {
            best     = c.frameNo;
            bestCost = cost;
        }
    }
    return best;
}

} // namespace framesel
