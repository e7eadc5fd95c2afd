// The exported AF status function.
#pragma once

#include "tbmholder/chitbmholder.h"
#include "tbmholder/export.h"

extern "C"
{
    /// `pHolder->GetAFStatus()` (0 or 1) unchanged; 5 (CDKResultEInvalidPointer, outside that range) for a
    /// null holder. No lock; the caller must not run it alongside Destroy of the holder.
    TBMHOLDER_EXPORT INT TBMHolder_GetAFStatus(ChiTBMHolder* pHolder);
}
