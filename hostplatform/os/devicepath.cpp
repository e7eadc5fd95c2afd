// Device paths resolved under the host's device root.
#include <dlfcn.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

#include "control/hostfaults.h"
#include "control/hostinjection.h"
#include "control/hostservices.h"
#include "device/devicepath.h"
#include "internal/resethooks.h"
#include "replay/recordhooks.h"

namespace
{
std::mutex  g_rootMutex;
std::string g_deviceRoot; // guarded by g_rootMutex; empty = the default

std::string DefaultRoot()
{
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

namespace DevicePath
{
bool Resolve(const char* pDevicePath, char* pOut, size_t outSize)
{
    if (host::detail::RecordingThisCall())
    {
        using namespace host::detail;
        return RunRecorded([=] { return Resolve(pDevicePath, pOut, outSize); },
                           [=](bool resolved)
                           {
                               RecordCall(CallKind::PathResolve,
                                          {Str(pDevicePath), Val(pOut != nullptr ? 1 : 0), Val(outSize)},
                                          Code(resolved ? 1 : 0));
                           });
    }
    if (pDevicePath == nullptr || pOut == nullptr || outSize == 0 || ClimbsOut(pDevicePath))
    {
        return false;
    }
    std::string resolved = host::DeviceRoot();
    if (pDevicePath[0] != '/')
    {
        resolved += '/';
    }
    resolved += pDevicePath;
    if (resolved.size() + 1 > outSize)
    {
        return false;
    }
    std::memcpy(pOut, resolved.c_str(), resolved.size() + 1);
    return true;
}

void* OpenLibrary(const char* pDevicePath, int flags)
{
    if (host::detail::RecordingThisCall())
    {
        using namespace host::detail;
        return RunRecorded([=] { return OpenLibrary(pDevicePath, flags); },
                           [=](void* pLibrary) {
                               RecordCall(CallKind::PathOpenLibrary,
                                          {Str(pDevicePath), Val(static_cast<uint64_t>(flags))}, Out(pLibrary));
                           });
    }
    char path[4096];
    if (host::detail::InjectFault(host::CallSite::LibraryOpen) || host::ConsumeFault(host::FaultSite::LibraryOpen) ||
        !Resolve(pDevicePath, path, sizeof(path)))
    {
        return nullptr;
    }
    return dlopen(path, flags);
}

void* LookupSymbol(void* pLibrary, const char* pName)
{
    if (host::detail::RecordingThisCall())
    {
        using namespace host::detail;
        return RunRecorded([=] { return LookupSymbol(pLibrary, pName); },
                           [=](void* pSymbol) {
                               RecordCall(CallKind::PathLookupSymbol, {Obj(pLibrary), Str(pName)}, Out(pSymbol));
                           });
    }
    if (host::detail::InjectFault(host::CallSite::SymbolLookup) || pLibrary == nullptr || pName == nullptr)
    {
        return nullptr;
    }
    // While the scoring library is interposed, its entry points are answered by forwarders.
    return host::detail::InterposedSymbol(pName, dlsym(pLibrary, pName));
}

FILE* OpenFile(const char* pDevicePath, const char* pMode)
{
    if (host::detail::RecordingThisCall())
    {
        using namespace host::detail;
        return RunRecorded([=] { return OpenFile(pDevicePath, pMode); },
                           [=](FILE* pFile) {
                               RecordCall(CallKind::PathOpenFile, {Str(pDevicePath), Str(pMode)}, Out(pFile));
                           });
    }
    char path[4096];
    // Only an open that creates or writes can fail as a file creation; reads fail by the file's absence.
    bool creates = pMode != nullptr && (std::strchr(pMode, 'w') != nullptr || std::strchr(pMode, 'a') != nullptr);
    if ((creates && host::detail::InjectFault(host::CallSite::FileCreate)) || pMode == nullptr ||
        !Resolve(pDevicePath, path, sizeof(path)))
    {
        return nullptr;
    }
    return std::fopen(path, pMode);
}

int MakeDirectory(const char* pDevicePath, unsigned int mode)
{
    if (host::detail::RecordingThisCall())
    {
        using namespace host::detail;
        return RunRecorded([=] { return MakeDirectory(pDevicePath, mode); },
                           [=](int result) {
                               RecordCall(CallKind::PathMakeDirectory, {Str(pDevicePath), Val(mode)}, Code(result));
                           });
    }
    char path[4096];
    if (host::detail::InjectFault(host::CallSite::DirectoryCreate) || !Resolve(pDevicePath, path, sizeof(path)))
    {
        return -1;
    }
    if (mkdir(path, static_cast<mode_t>(mode)) == 0 || errno == EEXIST)
    {
        return 0;
    }
    return -1;
}
} // namespace DevicePath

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
    return g_deviceRoot.empty() ? DefaultRoot() : g_deviceRoot;
}
} // namespace host
