// Which taken frames a selection's ordering left out, for a tracer.
#include "select/takenframes.h"

#include <algorithm>

#include "select/selectionsteps.h"
#include "trace/holdertrace.h"

TakenFrames::TakenFrames(const FrameSelectRequestInfo& info, bool wanted)
{
    // Without a tracer m_taken stays empty, so a later ReportLeftOut loops over nothing.
    if (!wanted)
    {
        return;
    }
    m_taken.reserve(info.offsets.size());
    for (INT32 offset : info.offsets)
    {
        UINT32 sequenceId = 0;
        // An offset that ResolveOffset rejects leaves no entry, so m_taken may end up shorter than
        // info.offsets.
        if (ResolveOffset(info, offset, sequenceId))
        {
            m_taken.push_back(sequenceId);
        }
    }
}

VOID TakenFrames::ReportLeftOut(const std::vector<UINT32>& kept, bool bestShot) const
{
    for (UINT32 sequenceId : m_taken)
    {
        // The order of kept does not matter: taken 7, 8, 9 against kept 9, 8 reports 7 alone.
        if (std::find(kept.begin(), kept.end(), sequenceId) != kept.end())
        {
            continue;
        }
        if (bestShot)
        {
            HOLDER_TRACE_PASSED(Ordering, sequenceId, Outranked);
        }
        else
        {
            HOLDER_TRACE_PASSED(Ordering, sequenceId, Trimmed);
        }
    }
}
