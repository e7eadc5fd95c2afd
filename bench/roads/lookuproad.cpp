// The lookup road by sensor timestamp and the client's release of what it acquired.
#include "roads/lookuproad.h"

#include <algorithm>
#include <cstring>

#include "tbmholder/tbmholderintf.h"

namespace roads
{
namespace
{
/// What the client presets its sequence-id slots to: no frame has it.
const UINT32 kNoSequenceId = 0xFFFFFFFF;
} // namespace

LookupRoad::LookupRoad(ChiTBMHolder* pHolder, uint64_t targetTimestamp, uint32_t numBuffers, uint32_t timeoutMs)
    : m_pHolder(pHolder), m_targetTimestamp(targetTimestamp), m_numBuffers(numBuffers), m_timeoutMs(timeoutMs),
      m_handles(numBuffers, nullptr), m_ids(numBuffers, kNoSequenceId)
{
    // At most one id per handle slot is stored, and clear() keeps the capacity, so the push_back
    // calls in a timed pass do not allocate.
    m_found.reserve(numBuffers);
}

bool LookupRoad::Once(std::string& error)
{
    // The handles of the pass before were already released; one left in a slot the lookup does not
    // fill would be counted as found and released a second time.
    std::fill(m_handles.begin(), m_handles.end(), nullptr);
    std::fill(m_ids.begin(), m_ids.end(), kNoSequenceId);
    TBMHolderFindRequest request;
    std::memset(&request, 0, sizeof(request));
    request.option          = 1;
    request.numBuffers      = m_numBuffers;
    request.targetTimestamp = m_targetTimestamp;
    request.phTBMHandles    = m_handles.data();
    request.pSequenceIds    = m_ids.data();
    request.timeout         = m_timeoutMs;
    CDKResult result        = TBMHolder_FindAndGetTargetBuffers(m_pHolder, &request);
    m_found.clear();
    // Releasing comes before the answer is judged, so a pass that fails with some handles filled
    // still gives those back. With five buffers wanted and four handles filled, four are released,
    // m_found holds four ids and the pass fails even if the result is success.
    for (size_t index = 0; index < m_handles.size(); index++)
    {
        if (m_handles[index] != nullptr)
        {
            m_found.push_back(m_ids[index]);
            TBMHolder_ReleaseTargetBuffer(m_pHolder, m_handles[index]);
        }
    }
    if (result != CDKResultSuccess || m_found.size() != m_numBuffers)
    {
        error = "the lookup answered " + std::to_string(result) + " with " + std::to_string(m_found.size()) + " of " +
                std::to_string(m_numBuffers) + " frames";
        return false;
    }
    return true;
}

} // namespace roads
