// The host's device services as plain components; seam/serviceseam.cpp puts each behind its symbol.
#pragma once

#include <cstdint>

#include "chi/chitypes.h"
#include "chi/extensionmodule.h"
#include "duv/duv.h"
#include "internal/formatarguments.h"
#include "ncs/chincs.h"
#include "veda/vedaplatform.h"
#include "vev/ovextensionmodule.h"
#include "vev/vevcapability.h"

namespace vx
{
class LibWrapper;
}

namespace host
{
namespace services
{

using Capability  = Vev::Adapter::Common::VEVCapability;
using OvExtension = OvVev::ChiFramework::OvExtensionModule;
using Veda        = Vev::Adapter::VEDA::VEDAPlatformImpl;

uint32_t SceneMode(const Capability* pCapability);
uint32_t LogicalCameraId(const Capability* pCapability);
int32_t  DeviceType(const Capability* pCapability, uint32_t logicalCameraId);

INT32                      AnchorSelectionType(const ExtensionModule* pModule);
const ExtensionCameraInfo* CameraInfoTable(const ExtensionModule* pModule);

/// The service, or null while a test removed it.
DUV::DUVService* DuvInstance();
/// Keeps the publication; 0.
INT32 DuvPublish(DUV::DUVService* pService, UINT32 key, const UINT16* pSize, const VOID* pData);

/// Fills `pOps` with the host sensor service's operations.
VOID NcsOps(OvExtension* pModule, ChiNCSOps* pOps);

/// Keeps the record, its text formatted whole, for VedaRecords().
void AddDataInfo(Veda* pService, const char* pTag, const char* pSourceFile, const char* pFunction, int line,
                 const char* pFormat, const FormatArguments& arguments);

int SelectAllocatorInit();
int SelectInstanceInit(vx::LibWrapper* pLib, void** ppHandle);

} // namespace services
} // namespace host
