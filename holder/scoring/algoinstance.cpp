// The holder's frame-selection library instance: made once, kept until the holder is destroyed.
#include "scoring/algoinstance.h"

#include <cstdint>

#include "algo/selectsupport.h"
#include "algo/zslframeselect.h"
#include "vx/libwrapper.h"

bool EnsureFrameSelectInstance(ChiTBMHolder& holder)
{
    if (holder.m_pAlgoLib == nullptr)
    {
        holder.m_pAlgoLib = vx::CreateLibWrapper(ZSLFrameSelectLibraryPath);
    }
    if (holder.m_algoInited != 0)
    {
        return true;
    }
    InitSelectAllocator();
    holder.m_algoHandle = 0;
    // An instance is made only when it can be ended: the end entry is looked up first (the wrapper keeps
    // the answer for Destroy), so a lookup that fails cannot leave an instance nobody could free.
    if (holder.m_pAlgoLib != nullptr && holder.m_pAlgoLib->preFetchFunction(ZSLFindsharpframeDeinitName) == nullptr)
    {
        return false;
    }
    VOID* pInstance = nullptr;
    INT   created   = InitFindSharpFrameInit(holder.m_pAlgoLib, &pInstance);
    // A failed init leaves a null handle (the selection support's contract), so Destroy has nothing to free.
    holder.m_algoHandle = static_cast<UINT64>(reinterpret_cast<uintptr_t>(pInstance));
    if (created == 0)
    {
        return false;
    }
    holder.m_algoInited = 1;
    return true;
}

VOID* FrameSelectInstanceOf(const ChiTBMHolder& holder)
{
    return reinterpret_cast<VOID*>(static_cast<uintptr_t>(holder.m_algoHandle));
}
