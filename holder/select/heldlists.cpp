// The holder's lists of held handles: one hold and one release loop for every list the holder keeps.
#define CHX_LOG_FILE "chiselectzslframes"

#include "select/heldlists.h"

#include "common/chxlog.h"
#include "select/framepeek.h"

// Keeps held frames in lists so that a whole group can be given back in one call, through
// whichever release function the caller names.
CHITargetBufferManager* SubImageOrMain(const ChiTBMHolder& holder)
{
    // Chosen by pointer alone, unlike SelectionImageTbm, which goes by m_isSHDRMode.
    return (holder.m_pSubImageTargetBufferManager != nullptr) ? holder.m_pSubImageTargetBufferManager
                                                              : holder.m_pImageTargetBufferManager;
}

CHITARGETBUFFERINFOHANDLE HoldListed(CHITargetBufferManager* pTBM, UINT32 sequenceId,
                                     std::vector<CHITARGETBUFFERINFOHANDLE>& list, const CHAR* pWhat, ChxLogSite site)
{
    CHITARGETBUFFERINFOHANDLE hBuffer = HoldFrame(pTBM, sequenceId);
    // Null is appended too, so entries stay in step with the calls.
    list.push_back(hBuffer);
    CHX_LOG_INFO_AT(site, "%s HANDLE: %p", pWhat, hBuffer);
    return hBuffer;
}

VOID ReleaseListed(ChiTBMHolder& holder, HandleRelease release, std::vector<CHITARGETBUFFERINFOHANDLE>& list,
                   const CHAR* pWhat, ChxLogSite site)
{
    for (CHITARGETBUFFERINFOHANDLE hBuffer : list)
    {
        CHX_LOG_INFO_AT(site, "%s HANDLE: %p", pWhat, hBuffer);
        (holder.*release)(hBuffer);
    }
    // Without emptying, a second call would give the same handles back twice.
    list.clear();
}
