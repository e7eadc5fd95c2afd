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
    // The end entry is looked up before the instance exists: the wrapper keeps the answer, so Destroy
    // ends the instance without a lookup of its own that could fail. A library without that entry is
    // still used; Destroy then skips the end call and the instance stays the library's to free.
    if (holder.m_pAlgoLib != nullptr)
    {
        holder.m_pAlgoLib->preFetchFunction(ZSLFindsharpframeDeinitName);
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
