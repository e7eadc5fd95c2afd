// ChiTBMHolder::NeedDropFrame: the filter that keeps manual-exposure frames out of every selection.
#define CHX_LOG_FILE "chiselectzslframes"

#include "common/chxlog.h"
#include "select/framegather.h"
#include "tbmholder/chitbmholder.h"

// Returns 1 for FrameType 2 or 3 and 0 for anything else; both walks skip a frame on a nonzero
// answer. Null metadata or a missing tag also gives 0, so an unreadable type keeps the frame.
INT ChiTBMHolder::NeedDropFrame(ChiMetadata* pMetadata) const
{
    if (pMetadata == nullptr)
    {
        CHX_LOG_ERROR("pMetadata is NULL");
        return 0;
    }
    const UINT32* pFrameType = static_cast<const UINT32*>(pMetadata->GetTag(SelectCaptureSection, "FrameType", 0));
    if (pFrameType == nullptr)
    {
        CHX_LOG_ERROR("get frametype failed");
        return 0;
    }
    if (*pFrameType == 2 || *pFrameType == 3)
    {
        CHX_LOG_CONFIG("need drop manual AE frame. frametype %d", static_cast<INT32>(*pFrameType));
        return 1;
    }
    return 0;
}
