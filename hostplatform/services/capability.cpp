// The camera capability service and the extension-module settings, answered from host settings.
#include <atomic>
#include <map>
#include <mutex>

#include "chi/extensionmodule.h"
#include "control/hostservices.h"
#include "internal/resethooks.h"
#include "services/servicecomponents.h"
#include "vev/vevcapability.h"

namespace
{
// Keeps the values that device code reads through the services functions and that tests write
// through the setters. Single values are atomics, and the device-type map has its own mutex. The
// object pointers passed to the getters are ignored, so every instance gives the same answers
// until ResetSettings restores the defaults.
std::atomic<UINT32>     g_sceneMode{0};
std::atomic<UINT32>     g_logicalCameraId{0};
std::mutex              g_deviceTypeMutex;
std::map<UINT32, INT32> g_deviceTypes; // guarded by g_deviceTypeMutex
std::atomic<INT32>      g_anchorSelectionType{0};
ExtensionCameraInfo     g_cameraInfo[ExtensionMaxCameras];
} // namespace

namespace host
{
namespace services
{
uint32_t SceneMode(const Capability* /*pCapability*/)
{
    return g_sceneMode.load();
}

uint32_t LogicalCameraId(const Capability* /*pCapability*/)
{
    return g_logicalCameraId.load();
}

// A camera without a set type answers 0, the same as one set to 0. The lookup uses find so that
// asking adds no entry.
int32_t DeviceType(const Capability* /*pCapability*/, uint32_t logicalCameraId)
{
    std::lock_guard<std::mutex> lock(g_deviceTypeMutex);
    auto                        it = g_deviceTypes.find(logicalCameraId);
    return (it != g_deviceTypes.end()) ? it->second : 0;
}

INT32 AnchorSelectionType(const ExtensionModule* /*pModule*/)
{
    return g_anchorSelectionType.load();
}

// Returns the live table and not a copy, so later calls to SetCameraHdrFeatureMode show through a
// pointer already held.
const ExtensionCameraInfo* CameraInfoTable(const ExtensionModule* /*pModule*/)
{
    return g_cameraInfo;
}
} // namespace services
} // namespace host

namespace host
{
void SetSceneMode(UINT32 sceneMode)
{
    g_sceneMode.store(sceneMode);
}

void SetLogicalCameraId(UINT32 logicalCameraId)
{
    g_logicalCameraId.store(logicalCameraId);
}

void SetDeviceType(UINT32 logicalCameraId, INT32 deviceType)
{
    std::lock_guard<std::mutex> lock(g_deviceTypeMutex);
    g_deviceTypes[logicalCameraId] = deviceType;
}

// This flag lives in the VEVCapability singleton and not in this file's globals.
void SetFrontCamera(bool front)
{
    Vev::Adapter::Common::VEVCapability::GetInstance()->m_isFrontCamera = front ? 1 : 0;
}

void SetAnchorSelectionAlgorithmType(INT32 value)
{
    g_anchorSelectionType.store(value);
}

void SetCameraHdrFeatureMode(UINT32 cameraId, UINT32 hdrFeatureMode)
{
    // Ids at or beyond the table's length are ignored without a report.
    if (cameraId < ExtensionMaxCameras)
    {
        g_cameraInfo[cameraId].hdrFeatureMode = hdrFeatureMode;
    }
}

namespace detail
{
void ResetSettings()
{
    g_sceneMode.store(0);
    g_logicalCameraId.store(0);
    {
        std::lock_guard<std::mutex> lock(g_deviceTypeMutex);
        g_deviceTypes.clear();
    }
    // Goes through the setter because the flag is a member of the singleton.
    SetFrontCamera(false);
    g_anchorSelectionType.store(0);
    for (ExtensionCameraInfo& info : g_cameraInfo)
    {
        info = ExtensionCameraInfo{};
    }
    // The device root stays: it belongs to whoever set it up (a test's device tree, a tool).
}
} // namespace detail
} // namespace host
