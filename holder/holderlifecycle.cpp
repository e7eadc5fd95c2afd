// Creation and destruction of a camera's holder.
#define CHX_LOG_FILE "chitbmholder"

#include "common/chxlog.h"
#include "select/zslselectrecords.h"
#include "tbmholder/chitbmholder.h"
#include "vx/libwrapper.h"

namespace
{
// Takes the address of the handle; Destroy reads a result of 0 as failure.
typedef int (*FindsharpframeDeinitFn)(void** ppHandle);
}

ChiTBMHolder::ChiTBMHolder(UINT32 cameraId)
    : m_phyCameraId(cameraId), m_selectParameter(new FrameSelectFrameParameter())
{
}

// Here, where the selection record is complete, so that its pointer can free it.
ChiTBMHolder::~ChiTBMHolder() = default;

// Gives null when the lock cannot be made, so a caller has to test the result before it files a
// TBM with the holder.
ChiTBMHolder* ChiTBMHolder::Create(UINT32 cameraId)
{
    ChiTBMHolder* pHolder = new ChiTBMHolder(cameraId);
    CHX_LOG_CONFIG("Created TBMHolder %p", pHolder);
    pHolder->m_pLock = Mutex::Create();
    if (pHolder->m_pLock == nullptr)
    {
        // Every user of the mapped-buffer list locks without a test: a holder without its lock
        // must not exist.
        CHX_LOG_ERROR("Failed to create lock of TBMHolder %p, cameraId %u", pHolder, cameraId);
        delete pHolder;
        return nullptr;
    }
    return pHolder;
}

// Ends the holder's life. With 0 the TBMs are left to the caller; otherwise a TBM is destroyed
// here only if SetDestroyFlag marked it, since an unmarked one still belongs to whoever created
// it.
VOID ChiTBMHolder::Destroy(INT bDestroyImageTBM)
{
    if (bDestroyImageTBM != 0)
    {
        if (m_pImageTargetBufferManager != nullptr && m_imageTBMDestroyFlag != 0)
        {
            CHX_LOG_INFO("Destroy main tbm = %p", m_pImageTargetBufferManager);
            m_pImageTargetBufferManager->Destroy();
            m_pImageTargetBufferManager = nullptr;
        }
        if (m_pSubImageTargetBufferManager != nullptr && m_subImageTBMDestroyFlag != 0)
        {
            CHX_LOG_INFO("Destroy sub tbm = %p", m_pSubImageTargetBufferManager);
            m_pSubImageTargetBufferManager->Destroy();
            m_pSubImageTargetBufferManager = nullptr;
        }
    }

    if (m_pAlgoLib != nullptr)
    {
        if (m_algoHandle != 0 && m_algoInited != 0)
        {
            // The function is looked up and run while the library is still held: once the wrapper
            // is released, its code may no longer be called.
            FindsharpframeDeinitFn pDeinit =
                reinterpret_cast<FindsharpframeDeinitFn>(m_pAlgoLib->preFetchFunction("FindsharpframeDeinit"));
            if (pDeinit != nullptr && pDeinit(reinterpret_cast<void**>(&m_algoHandle)) == 0)
            {
                CHX_LOG_ERROR("%s : FindsharpframeDeinit Failed", "Destroy");
            }
            m_algoHandle = 0;
        }
        vx::ReleaseLibWrapper(m_pAlgoLib);
        m_pAlgoLib = nullptr;
    }

    if (m_pLock != nullptr)
    {
        m_pLock->Destroy();
        m_pLock = nullptr;
    }

    CHX_LOG_CONFIG("Destroy TBMHolder %p bDestroyImageTBM = %d", this, bDestroyImageTBM);
    // The holder must come from new, as in Create, and no caller may touch it after this call.
    delete this;
}

VOID ChiTBMHolder::SetDestroyFlag(CHITargetBufferManager* pTBM)
{
    // Without this test a null pTBM would equal an unset manager pointer and mark a TBM that does
    // not exist.
    if (pTBM == nullptr)
    {
        return;
    }
    if (pTBM == m_pImageTargetBufferManager)
    {
        m_imageTBMDestroyFlag = 1;
    }
    else if (pTBM == m_pSubImageTargetBufferManager)
    {
        m_subImageTBMDestroyFlag = 1;
    }
}
