// The device service symbols the product links: capability, extension modules, DUV, feature
// requests and the frame-selection support.
#include <cstdarg>

#include "algo/selectsupport.h"
#include "control/hostrequest.h"
#include "seam/recorders.h"
#include "services/servicecomponents.h"
#include "veda/vedaplatform.h"

using host::seam::Call;
using host::seam::CallKind;
using host::seam::CallLocal;
namespace services = host::services;
using services::Capability;
using services::OvExtension;

// The singletons keep their constructors private: each instance is made by a type local to its symbol.
// clang-format off
Capability* Capability::GetInstance() { struct Component { static Capability* Run() { static Capability s_instance; return &s_instance; } }; return CallLocal<CallKind::CapabilityInstance, Component>(); }
// `this` travels as the first argument of the call, so the component is a function that takes the
// object in front; the order written here has to match its parameters.
uint32_t Capability::GetSceneMode() const { return Call<CallKind::CapabilitySceneMode, &services::SceneMode>(this); }
uint32_t Capability::GetLogicalCameraId() const { return Call<CallKind::CapabilityLogicalCameraId, &services::LogicalCameraId>(this); }
int32_t Capability::GetDeviceType(uint32_t logicalCameraId) const { return Call<CallKind::CapabilityDeviceType, &services::DeviceType>(this, logicalCameraId); }

// The instance is built by the first call that reaches Run, under the language's one-time
// initialisation of local statics, and later runs return the same address. Run has to be static,
// because LocalComponent takes its address as a plain function.
ExtensionModule* ExtensionModule::GetInstance() { struct Component { static ExtensionModule* Run() { static ExtensionModule s_instance; return &s_instance; } }; return CallLocal<CallKind::ExtensionInstance, Component>(); }
INT32 ExtensionModule::EnableMFNRAnchorSelectionAlgorithmType() const { return Call<CallKind::ExtensionAnchorSelection, &services::AnchorSelectionType>(this); }
const ExtensionCameraInfo* ExtensionModule::GetCameraInfoTable() const { return Call<CallKind::ExtensionCameraInfoTable, &services::CameraInfoTable>(this); }

OvExtension* OvExtension::GetInstance() { struct Component { static OvExtension* Run() { static OvExtension s_instance; return &s_instance; } }; return CallLocal<CallKind::OvExtensionInstance, Component>(); }
// The sensor entries placed in pOps are seam functions themselves, so a later call through the
// table passes the seam again under its own kind.
VOID OvExtension::GetNcsOps(ChiNCSOps* pOps) { Call<CallKind::OvExtensionNcsOps, &services::NcsOps>(this, pOps); }

using Veda = Vev::Adapter::VEDA::VEDAPlatformImpl;
Veda* Veda::GetInstance() { struct Component { static Veda* Run() { static Veda s_instance; return &s_instance; } }; return CallLocal<CallKind::VedaInstance, Component>(); }

DUV::DUVService* DUV::GetDUVInstance() { return Call<CallKind::DuvInstance, &services::DuvInstance>(); }
INT32 DUV::DUVService::PublishData(UINT32 key, const UINT16* pSize, const VOID* pData) { return Call<CallKind::DuvPublish, &services::DuvPublish>(this, key, pSize, pData); }

// AppFrameNumber needs no qualifier because a member's body is looked up in its class and then in
// host; outside such a member the name would have to be spelled out.
UINT32 host::HostUsecaseRequest::GetAppFrameNumber() const { return Call<CallKind::UsecaseAppFrameNumber, &AppFrameNumber>(this); }
ChiFeature2UsecaseRequestObject* host::HostRequestObject::GetUsecaseRequestObject() const { return Call<CallKind::UsecaseRequestLookup, &UsecaseLookup>(this); }

int InitSelectAllocator() { return Call<CallKind::SelectAllocatorInit, &services::SelectAllocatorInit>(); }
int InitFindSharpFrameInit(vx::LibWrapper* pLib, void** ppHandle) { return Call<CallKind::SelectInstanceInit, &services::SelectInstanceInit>(pLib, ppHandle); }
// clang-format on

// Variadic: the list is started here and handed on, read by the component and by the recorder.
void Veda::AddDataInfo(const char* pTag, const char* pSourceFile, const char* pFunction, int line, const char* pFormat,
                       ...)
{
    // va_start has to name the last parameter before the ellipsis, here pFormat; a parameter added
    // after it must be named instead.
    va_list args;
    va_start(args, pFormat);
    // On a recorded call the component runs first and the recorder second, both before Call
    // returns. A va_list that has been walked does not rewind, so each reader has to work on its
    // own va_copy.
    Call<CallKind::VedaAddDataInfo, &services::AddDataInfo>(this, pTag, pSourceFile, pFunction, line, pFormat,
                                                            host::FormatArguments(args));
    // Must stay behind Call: the wrapper refers to a list that is no longer readable once it is
    // ended.
    va_end(args);
}
