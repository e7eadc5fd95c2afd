// The exported selection functions: pointer checks, log lines, and the one method each forwards to.
#define CHX_LOG_FILE "chitbmholderintf"

#include "tbmholder/selectintf.h"

#include "common/chxlog.h"

VOID TBMHolder_SelectBuffer(ChiTBMHolder* pHolder, ZSLSelectRequest* pRequest)
{
    CHX_LOG_INFO("enter TBMHolder_SelectBuffer ");
    if (pHolder == nullptr)
    {
        CHX_LOG_ERROR("Invalid pointer %p", pHolder);
        return;
    }
    CHX_LOG_INFO("start select, pTBMHolder = %p", pHolder);
    // The outputs in the request carry the answer; the code adds nothing to them.
    pHolder->SelectZSLFrames(pRequest);
    CHX_LOG_INFO("end select");
}

CDKResult TBMHolder_ReleaseSelectedZslFrame(ChiTBMHolder* pHolder)
{
    if (pHolder == nullptr)
    {
        CHX_LOG_ERROR("Invalid pointer %p", pHolder);
        return CDKResultEInvalidPointer;
    }
    pHolder->ReleaseSelectedZslFrame();
    return CDKResultSuccess;
}
