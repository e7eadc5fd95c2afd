// Lazy access to a shared library that is not linked at build time.
#include "vx/libwrapper.h"

#include <dlfcn.h>

#include "device/devicepath.h"

namespace vx
{

LibWrapper::LibWrapper(const char* pPath) : m_pPath(pPath) {}

LibWrapper::~LibWrapper()
{
    if (m_pHandle != nullptr)
    {
        dlclose(m_pHandle);
        m_pHandle = nullptr;
    }
}

void* LibWrapper::preFetchFunction(const char* pName)
{
    if (pName == nullptr)
    {
        return nullptr;
    }
    auto cached = m_functions.find(pName);
    if (cached != m_functions.end())
    {
        return cached->second;
    }
    if (m_pHandle == nullptr)
    {
        dlerror();
        if (m_pPath == nullptr)
        {
            return nullptr;
        }
        // Nothing is cached on a failed open, so the next lookup tries again.
        m_pHandle = DevicePath::OpenLibrary(m_pPath, RTLD_NOW);
        if (m_pHandle == nullptr)
        {
            return nullptr;
        }
    }
    void* pAddress     = DevicePath::LookupSymbol(m_pHandle, pName);
    m_functions[pName] = pAddress;
    return pAddress;
}

LibWrapper* CreateLibWrapper(const char* pPath)
{
    LibWrapper* pWrapper = new LibWrapper(pPath);
    pWrapper->incStrong(pWrapper);
    return pWrapper;
}

void ReleaseLibWrapper(LibWrapper* pWrapper)
{
    if (pWrapper != nullptr)
    {
        pWrapper->decStrong(pWrapper);
    }
}

} // namespace vx
