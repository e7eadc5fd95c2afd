// The phone's services and the post-processing framework in the null port: none publishes, none answers.
#include "duv/duv.h"
#include "framework/camerabufferlibrary.h"
#include "framework/vevproxy.h"
#include "trace/holdertrace.h"
#include "veda/vedaplatform.h"
#include "vev/ovextensionmodule.h"
#include "vev/vevcapability.h"

// Stands in for the phone's services and the buffer framework with bodies that do no work. The DUV
// service is absent, so its instance is null, as are converted and allocated buffers; callers have
// to test these. The VEDA, capability, proxy and extension module instances are function-local
// statics that are never null, and their queries give fixed answers.
DUV::DUVService* DUV::GetDUVInstance()
{
    return nullptr;
}

INT32 DUV::DUVService::PublishData(UINT32, const UINT16*, const VOID*)
{
    return -1;
}

// The constructor is private, so the single object has to be made inside a member; it is built on
// the first call and shared by later ones.
Vev::Adapter::VEDA::VEDAPlatformImpl* Vev::Adapter::VEDA::VEDAPlatformImpl::GetInstance()
{
    static VEDAPlatformImpl platform;
    return &platform;
}

void Vev::Adapter::VEDA::VEDAPlatformImpl::AddDataInfo(const char*, const char*, const char*, int, const char*, ...) {}

Vev::Adapter::Common::VEVCapability* Vev::Adapter::Common::VEVCapability::GetInstance()
{
    static VEVCapability capability;
    return &capability;
}

uint32_t Vev::Adapter::Common::VEVCapability::GetSceneMode() const
{
    return 0;
}

uint32_t Vev::Adapter::Common::VEVCapability::GetLogicalCameraId() const
{
    return 0;
}

// Gives -1 for every id, also for the 0 that GetLogicalCameraId returns.
int32_t Vev::Adapter::Common::VEVCapability::GetDeviceType(uint32_t) const
{
    return -1;
}

Vev::Adapter::Common::VEVProxy* Vev::Adapter::Common::VEVProxy::GetInstance()
{
    static VEVProxy proxy; // m_pInitMetadataOps stays null: no metadata operations
    return &proxy;
}

OvVev::ChiFramework::OvExtensionModule* OvVev::ChiFramework::OvExtensionModule::GetInstance()
{
    static OvExtensionModule module;
    return &module;
}

// The table is not written at all, so a caller must zero it beforehand or it would take leftover
// bytes for operations.
VOID OvVev::ChiFramework::OvExtensionModule::GetNcsOps(ChiNCSOps*) {} // every operation stays null

std::shared_ptr<VxCamera::ICameraBuffer> VxCamera::CameraBufferConvert::ConvertChiStreamBufferToCameraBuffer(
    const ChiStreamBuffer&, VOID*, UINT64, INT, buffer_handle_t*, CHIBUFFERHANDLE, INT, const std::string&)
{
    return nullptr;
}

std::shared_ptr<VxCamera::ICameraBuffer> VxCamera::CameraBufferInterface::AllocCamBuffer(UINT32, UINT32, INT32, UINT64,
                                                                                         const CHAR*)
{
    return nullptr;
}

// Constant-initialised, so it already reads 0 when constructors of other static objects run.
std::atomic<UINT32> HolderTrace::g_enabled{0};

VOID HolderTrace::BeginSection(Section, UINT64) {}

VOID HolderTrace::EndSection(Section) {}

VOID HolderTrace::Decision(Walk, UINT32, bool, Reason) {}

VOID HolderTrace::Report(Note, UINT64, UINT64) {}
