// The snapshot selection road through the exported member of the holder.
#include "roads/selectionroad.h"

#include "support/capturerecord.h"

namespace roads
{

// m_captureInfo must stay declared before m_request: members initialise in declaration order, and
// the request is built from it.
SelectionRoad::SelectionRoad(ChiTBMHolder* pHolder, const zslsim::Capture& capture)
    : m_pHolder(pHolder), m_captureInfo(zslsim::CaptureDataInfoOf(capture)),
      m_request(zslsim::SelectRequestOf(capture, m_captureInfo))
{
}

bool SelectionRoad::Once(std::string& error)
{
    // A copy, so that whatever the selection writes into the request does not reach the next pass.
    ZSLSelectRequest request = Request();
    INT              result  = m_pHolder->SelectZSLFrames(&request);
    // Released before the answer is checked, so a failed pass releases too.
    m_pHolder->ReleaseFrameAndMetadata();
    if (result != 0)
    {
        error = "the selection answered " + std::to_string(result);
        return false;
    }
    return true;
}

const std::vector<UINT32>& SelectionRoad::Selected() const
{
    return m_pHolder->m_zslFinalList;
}

} // namespace roads
