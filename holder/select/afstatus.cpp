// ChiTBMHolder::GetAFStatus and CalAFStatusFrameNum: has autofocus settled on the frames since the last ZSL frame?
#define CHX_LOG_FILE "chiselectzslframes"

#include "common/chxlog.h"
#include "select/framepeek.h"
#include "tbmholder/chitbmholder.h"

namespace
{
/// Focused frames that make the answer yes.
const UINT8 kFocusedFramesNeeded = 3;

/// Android AF states: passive focused and focused locked.
const UINT8 kAfStatePassiveFocused = 2;
const UINT8 kAfStateFocusedLocked  = 4;
} // namespace

// Returns 1 once three focused frames are found among those newer than m_lastZSLFrameNumber,
// otherwise 0. They need not be consecutive: focused, unfocused, focused, focused also gives 1.
INT ChiTBMHolder::GetAFStatus()
{
    std::vector<UINT32> consumerList = GetAllSequenceId(SearchOptionConsumer);
    UINT8               focused      = 0;
    for (UINT32 sequenceId : consumerList)
    {
        if (sequenceId <= m_lastZSLFrameNumber)
        {
            continue;
        }
        // The result is ignored on purpose of the count: an unreadable frame adds nothing and the
        // search goes on.
        CalAFStatusFrameNum(static_cast<INT32>(sequenceId), focused);
        // Equality is enough because one call raises the count by at most one.
        if (focused == kFocusedFramesNeeded)
        {
            return 1;
        }
    }
    return 0;
}

// The return value tells whether the AF state could be read, not whether the frame is focused;
// focus shows just in the counter, which is raised and never reset here.
INT ChiTBMHolder::CalAFStatusFrameNum(INT32 sequenceId, UINT8& counter)
{
    FramePeek frame(m_pMetadataTargetBufferManager, static_cast<UINT32>(sequenceId));
    if (frame.Handle() == nullptr)
    {
        CHX_LOG_ERROR("Can not GetTargetBuffers");
        return 0;
    }
    ChiMetadata* pMetadata = static_cast<ChiMetadata*>(frame.Target(m_metadataTargetId));
    if (pMetadata == nullptr)
    {
        CHX_LOG_ERROR("Can not Get Metadata");
        return 0;
    }
    const UINT8* pAfState = static_cast<const UINT8*>(pMetadata->GetTag(ChiTagControlAfState, 0));
    if (pAfState == nullptr)
    {
        CHX_LOG_ERROR("Can not Get Data");
        return 0;
    }
    if (*pAfState == kAfStatePassiveFocused || *pAfState == kAfStateFocusedLocked)
    {
        counter++;
    }
    return 1;
}
