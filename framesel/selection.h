// One instance's running selection: the candidates scored so far and the best among them.
#pragma once

#include <cstdint>
#include <vector>

#include "config.h"
#include "eyes.h"

namespace framesel
{

/// What a scoring call learnt about one candidate.
struct Candidate
{
    int32_t     frameNo         = 0;
    int64_t     frameStamp      = 0;
    int64_t     sensortimestamp = 0;
    double      blurMrad        = 0.0; ///< after OIS; the missing-motion value when unknown
    double      focus           = 0.0; ///< not negative
    EyeEstimate eyes;
};

/// The candidates of the selection in progress. The holder makes one call per candidate, each with
/// the selection's frameCount and apkcaptime; a call starts a new selection when
///   1. no selection has been seen yet,
///   2. its frameCount or apkcaptime differs from the running selection's,
///   3. the running selection has already had frameCount calls, or
///   4. its frameNo is already in the running selection but names another frame (different
///      frameStamp or sensortimestamp): the offsets have moved on to newer frames.
/// A call for a frame already held (same frameNo and timestamps, as for a repeated offset) counts as
/// a call and replaces that entry. A frameCount below 1 counts as 1, one above MaxCandidates as
/// MaxCandidates.
class Selection
{
public:
    /// Adds the candidate and answers the frameNo of the selection's best candidate so far.
    int32_t Add(const Candidate& candidate, int frameCount, uint64_t apkcaptime, const Config& config);

    size_t Size() const { return m_candidates.size(); }

    static constexpr int MaxCandidates = 256;

private:
    bool StartsNew(const Candidate& candidate, int frameCount, uint64_t apkcaptime) const;

    /// The held candidate of lowest cost; the earliest one on equal costs. The cost, lower is better:
    ///     motionWeight · blur
    ///   + focusWeight · (1 − focus / best focus held)          (0 when no focus is above 0)
    ///   + eyeWeight · (1 − eyes / best eyes of the same kind)   (0.5 for a candidate without eye
    ///                                                            estimate when others have one)
    int32_t Best(const Config& config) const;

    std::vector<Candidate> m_candidates;
    int                    m_calls      = 0; ///< calls of the running selection
    int                    m_frameCount = 0;
    uint64_t               m_apkcaptime = 0;
};

} // namespace framesel
