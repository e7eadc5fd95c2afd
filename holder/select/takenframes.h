// The frames the walks of one selection took, kept for a tracer to learn which of them the ordering
// left out.
#pragma once

#include <vector>

#include "select/zslselectrecords.h"

/// Copies the taken frames' sequence ids at construction when `wanted` (a tracer listens) and nothing
/// otherwise, so that a selection without a tracer pays for no copy.
class TakenFrames
{
public:
    TakenFrames(const FrameSelectRequestInfo& info, bool wanted);

    /// Reports every taken frame `kept` does not hold as left out by the ordering: outranked when
    /// best-shot ordered the frames, trimmed when the plain order did.
    VOID ReportLeftOut(const std::vector<UINT32>& kept, bool bestShot) const;

private:
    std::vector<UINT32> m_taken;
};
