// The camera capability service and the extension-module settings, answered from host settings.
#include <atomic>
#include <map>
#include <mutex>

#include "chi/extensionmodule.h"
#include "control/hostservices.h"
#include "internal/resethooks.h"
#include "replay/recordhooks.h"
#include "vev/vevcapability.h"

namespace
{
std::atomic<UINT32>     g_sceneMode{0};
std::atomic<UINT32>     g_logicalCameraId{0};
std::mutex              g_deviceTypeMutex;
std::map<UINT32, INT32> g_deviceTypes; // guarded by g_deviceTypeMutex
std::atomic<INT32>      g_anchorSelectionType{0};
ExtensionCameraInfo     g_cameraInfo[ExtensionMaxCameras];
} // namespace

namespace Vev
{
namespace Adapter
{
namespace Common
{
VEVCapability* VEVCapability::GetInstance()
{
    if (host::detail::RecordingThisCall())
    {
        using namespace host::detail;
        return RunRecorded([=] { return VEVCapability::GetInstance(); }, [=](VEVCapability* pCapability)
                           { RecordCall(CallKind::CapabilityInstance, {}, Out(pCapability)); });
    }
    static VEVCapability s_capability;
    return &s_capability;
}

uint32_t VEVCapability::GetSceneMode() const
{
    if (host::detail::RecordingThisCall())
    {
        using namespace host::detail;
        return RunRecorded([=] { return VEVCapability::GetSceneMode(); },
                           [=](uint32_t mode) { RecordCall(CallKind::CapabilitySceneMode, {Obj(this)}, Code(mode)); });
    }
    return g_sceneMode.load();
}

uint32_t VEVCapability::GetLogicalCameraId() const
{
    if (host::detail::RecordingThisCall())
    {
        using namespace host::detail;
        return RunRecorded([=] { return VEVCapability::GetLogicalCameraId(); }, [=](uint32_t id)
                           { RecordCall(CallKind::CapabilityLogicalCameraId, {Obj(this)}, Code(id)); });
    }
    return g_logicalCameraId.load();
}

int32_t VEVCapability::GetDeviceType(uint32_t logicalCameraId) const
{
    if (host::detail::RecordingThisCall())
    {
        using namespace host::detail;
        return RunRecorded(
            [=] { return VEVCapability::GetDeviceType(logicalCameraId); },
            [=](int32_t type) {
                RecordCall(CallKind::CapabilityDeviceType, {Obj(this), Val(logicalCameraId)}, Code(type));
            });
    }
    std::lock_guard<std::mutex> lock(g_deviceTypeMutex);
    auto                        it = g_deviceTypes.find(logicalCameraId);
    return (it != g_deviceTypes.end()) ? it->second : 0;
}
} // namespace Common
} // namespace Adapter
} // namespace Vev

ExtensionModule* ExtensionModule::GetInstance()
{
    if (host::detail::RecordingThisCall())
    {
        using namespace host::detail;
        return RunRecorded([=] { return ExtensionModule::GetInstance(); }, [=](ExtensionModule* pModule)
                           { RecordCall(CallKind::ExtensionInstance, {}, Out(pModule)); });
    }
    static ExtensionModule s_module;
    return &s_module;
}

INT32 ExtensionModule::EnableMFNRAnchorSelectionAlgorithmType() const
{
    if (host::detail::RecordingThisCall())
    {
        using namespace host::detail;
        return RunRecorded([=] { return ExtensionModule::EnableMFNRAnchorSelectionAlgorithmType(); }, [=](INT32 type)
                           { RecordCall(CallKind::ExtensionAnchorSelection, {Obj(this)}, Code(type)); });
    }
    return g_anchorSelectionType.load();
}

const ExtensionCameraInfo* ExtensionModule::GetCameraInfoTable() const
{
    if (host::detail::RecordingThisCall())
    {
        using namespace host::detail;
        return RunRecorded([=] { return ExtensionModule::GetCameraInfoTable(); }, [=](const ExtensionCameraInfo* pTable)
                           { RecordCall(CallKind::ExtensionCameraInfoTable, {Obj(this)}, Out(pTable)); });
    }
    return g_cameraInfo;
}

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
