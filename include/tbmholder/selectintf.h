// The exported functions that drive ZSL selection and give the selected frames back.
#pragma once

#include "tbmholder/chitbmholder.h"
#include "tbmholder/export.h"
#include "tbmholder/zslselectrequest.h"

// Plain symbol names, for clients that resolve them by name. No lock of their own: the caller serialises
// selection and release per holder, between its TBMHolder_Register and TBMHolder_Unregister.
extern "C"
{
    /// Selects and holds the ZSL frames of `pRequest` (SelectZSLFrames); its outputs say what was selected.
    /// A null holder is logged and ignored. May block up to 3000 ms per frame fetched.
    TBMHOLDER_EXPORT VOID TBMHolder_SelectBuffer(ChiTBMHolder* pHolder, ZSLSelectRequest* pRequest);

    /// Gives back the image buffers held by the holder's selections. 0, or 5 for a null holder.
    TBMHOLDER_EXPORT CDKResult TBMHolder_ReleaseSelectedZslFrame(ChiTBMHolder* pHolder);
}
