// The lookup road: frames found by sensor timestamp through the exported function, then given back.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "roads/roadtiming.h"
#include "tbmholder/chitbmholder.h"

namespace roads
{

/// TBMHolder_FindAndGetTargetBuffers with option 1 for `numBuffers` frames around `targetTimestamp`,
/// then TBMHolder_ReleaseTargetBuffer for every handle acquired. A pass expects the answer 0 with
/// `numBuffers` handles. One thread; the holder outlives the road.
class LookupRoad : public Road
{
public:
    LookupRoad(ChiTBMHolder* pHolder, uint64_t targetTimestamp, uint32_t numBuffers, uint32_t timeoutMs);

    bool Once(std::string& error) override;

    /// The sequence ids the last pass found, in the order the library wrote them.
    const std::vector<UINT32>& Found() const { return m_found; }

private:
    ChiTBMHolder*                          m_pHolder;
    uint64_t                               m_targetTimestamp;
    uint32_t                               m_numBuffers;
    uint32_t                               m_timeoutMs;
    std::vector<CHITARGETBUFFERINFOHANDLE> m_handles; ///< the client's output arrays, sized once
    std::vector<UINT32>                    m_ids;
    std::vector<UINT32>                    m_found;
};

} // namespace roads
