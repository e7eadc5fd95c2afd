// The exported AF status function.
#define CHX_LOG_FILE "chitbmholderintf"

#include "tbmholder/afstatusintf.h"

#include "common/chxlog.h"

// Passes the AF status query on to the holder; a null holder is logged and answered with
// CDKResultEInvalidPointer.
INT TBMHolder_GetAFStatus(ChiTBMHolder* pHolder)
{
    if (pHolder == nullptr)
    {
        CHX_LOG_ERROR("Invalid pointer %p", static_cast<VOID*>(pHolder));
        return CDKResultEInvalidPointer;
    }
    return pHolder->GetAFStatus();
}
