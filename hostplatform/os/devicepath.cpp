// Device paths resolved under the host's device root.
#include <dlfcn.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

#include "control/hostservices.h"
#include "device/devicepath.h"
#include "internal/resethooks.h"
#include "os/hostos.h"

namespace
{
// Maps device paths to places under a host directory and opens, loads or creates what is there.
// ResolvePath joins the current root and the path into the caller's buffer; the library, file and
// directory calls resolve their path first and give up when that fails. The root is shared under
// g_rootMutex and read again at each ResolvePath, so a change reaches later calls only.
std::mutex  g_rootMutex;
std::string g_deviceRoot; // guarded by g_rootMutex; empty = the default

std::string DefaultRoot()
{
    // An unset or empty TMPDIR falls back to /tmp; the variable is read at each call, not cached.
    const char* pTmp = std::getenv("TMPDIR");
    return std::string((pTmp != nullptr && pTmp[0] != '\0') ? pTmp : "/tmp") + "/tbmholder-device";
}

/// A device path may not leave the root: no ".." component.
bool ClimbsOut(const char* pPath)
{
    const char* p = pPath;
    while (*p != '\0')
    {
        const char* pEnd   = std::strchr(p, '/');
        size_t      length = (pEnd != nullptr) ? static_cast<size_t>(pEnd - p) : std::strlen(p);
        // Only a whole component counts: "a/../b" is refused, while "a/..b" and "..." pass.
        if (length == 2 && p[0] == '.' && p[1] == '.')
        {
            return true;
        }
        if (pEnd == nullptr)
        {
            break;
        }
        p = pEnd + 1;
    }
    return false;
}
} // namespace

namespace host
{
namespace os
{
bool ResolvePath(const char* pDevicePath, char* pOut, size_t outSize)
{
    if (pDevicePath == nullptr || pOut == nullptr || outSize == 0 || ClimbsOut(pDevicePath))
    {
        return false;
    }
    std::string resolved = host::DeviceRoot();
    // "/x/y" and "x/y" resolve alike.
    if (pDevicePath[0] != '/')
    {
        resolved += '/';
    }
    resolved += pDevicePath;
    // The extra byte is the terminator: a 10-character result needs an outSize of 11. A smaller
    // buffer is refused untouched, not given a cut path.
    if (resolved.size() + 1 > outSize)
    {
        return false;
    }
    std::memcpy(pOut, resolved.c_str(), resolved.size() + 1);
    return true;
}

void* OpenLibrary(const char* pDevicePath, int flags)
{
    char path[4096];
    if (!DevicePath::Resolve(pDevicePath, path, sizeof(path)))
    {
        return nullptr;
    }
    return dlopen(path, flags);
}

void* LookupSymbol(void* pLibrary, const char* pName)
{
    if (pLibrary == nullptr || pName == nullptr)
    {
        return nullptr;
    }
    return dlsym(pLibrary, pName);
}

FILE* OpenFile(FaultPoint fault, const char* pDevicePath, const char* pMode)
{
    char path[4096];
    // Only an open that creates or writes can fail as a file creation; reads fail by the file's absence.
    bool creates = pMode != nullptr && (std::strchr(pMode, 'w') != nullptr || std::strchr(pMode, 'a') != nullptr);
    if ((creates && fault.Fails()) || pMode == nullptr || !DevicePath::Resolve(pDevicePath, path, sizeof(path)))
    {
        return nullptr;
    }
    return std::fopen(path, pMode);
}

int MakeDirectory(const char* pDevicePath, unsigned int mode)
{
    char path[4096];
    if (!DevicePath::Resolve(pDevicePath, path, sizeof(path)))
    {
        return -1;
    }
    // EEXIST counts as success so that a repeated call succeeds; mkdir makes one level, so a
    // missing parent gives -1.
    if (mkdir(path, static_cast<mode_t>(mode)) == 0 || errno == EEXIST)
    {
        return 0;
    }
    return -1;
}
} // namespace os
} // namespace host

namespace host
{
void SetDeviceRoot(const std::string& root)
{
    std::lock_guard<std::mutex> lock(g_rootMutex);
    g_deviceRoot = root;
}

std::string DeviceRoot()
{
    std::lock_guard<std::mutex> lock(g_rootMutex);
    // Returned by value, copied while the lock is held, so a later SetDeviceRoot can't alter the
    // caller's string.
    return g_deviceRoot.empty() ? DefaultRoot() : g_deviceRoot;
}
} // namespace host
