// Lazy access to a shared library that is not linked at build time. Declared with the platform
// because the platform's selection support resolves entry points through it; the camera HAL
// library implements it.
#pragma once

#include <map>
#include <string>

#include <utils/RefBase.h>

namespace vx
{

/// Opens its library on the first lookup and remembers every answer, a missing symbol included,
/// so that asking for the same entry point again costs a map lookup. Used on one thread only.
/// Made with CreateLibWrapper and ended with ReleaseLibWrapper: a RefBase object must not be
/// deleted directly (that leaks its reference block, or aborts where libutils treats it as fatal).
class LibWrapper : public virtual android::RefBase
{
public:
    /// `pPath` is a device path that must outlive the wrapper (it is not copied).
    explicit LibWrapper(const char* pPath);

    /// Closes the library when it was opened.
    virtual ~LibWrapper();

    /// The address of `pName` in the library, or null (missing library, missing symbol).
    /// Virtual so that the platform's selection support can resolve through a wrapper it did not make.
    virtual void* preFetchFunction(const char* pName);

private:
    LibWrapper(const LibWrapper&)            = delete;
    LibWrapper& operator=(const LibWrapper&) = delete;

    void*                        m_pHandle = nullptr; ///< from dlopen; null until opened
    const char*                  m_pPath;             ///< not owned
    std::map<std::string, void*> m_functions;         ///< name -> address, null answers too
};

/// A new wrapper owned through one strong reference.
LibWrapper* CreateLibWrapper(const char* pPath);

/// Drops the owner's reference: the wrapper is destroyed and its library closed. Null is ignored.
void ReleaseLibWrapper(LibWrapper* pWrapper);

} // namespace vx
