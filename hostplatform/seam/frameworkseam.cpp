// The camera-buffer library and VEV proxy symbols the product links, and the test node interface's
// table entries.
#include "seam/frameworkseam.h"

#include "framework/frameworkcomponents.h"
#include "seam/recorders.h"

using host::seam::Call;
using host::seam::CallKind;
using host::seam::CallLocal;
namespace framework = host::framework;
using VxCamera::ICameraBuffer;

// clang-format off
std::shared_ptr<ICameraBuffer> VxCamera::CameraBufferConvert::ConvertChiStreamBufferToCameraBuffer(const ChiStreamBuffer& rStreamBuffer, VOID* pCpuAddress, UINT64 length, INT fd, buffer_handle_t* phGralloc, CHIBUFFERHANDLE hBuffer, INT bufferType, const std::string& name) { return Call<CallKind::CamBufferConvert, &framework::ConvertStreamBuffer>(rStreamBuffer, pCpuAddress, length, fd, phGralloc, hBuffer, bufferType, name); }
// recorders.h has no entry of its own for CamBufferAlloc or CamBufferConvert: dimensions, usage
// bits, names and the returned shared pointer are left to what their types tell.
std::shared_ptr<ICameraBuffer> VxCamera::CameraBufferInterface::AllocCamBuffer(UINT32 width, UINT32 height, INT32 format, UINT64 usage, const CHAR* pName) { return Call<CallKind::CamBufferAlloc, &framework::AllocateCameraBuffer>(width, height, format, usage, pName); }
// Ends what an allocation or a conversion began. The recorder marks the pointer as released
// instead of as a live object, so a later buffer at the same address is not taken for this one.
VOID host::seam::ReleaseCameraBuffer(const ICameraBuffer* pBuffer) { Call<CallKind::CamBufferRelease, &framework::ForgetCameraBuffer>(pBuffer); }
// The recorder stores this function's own address as the first argument, because the product
// reaches it through a table and not by symbol. The base written to pBase is not recorded, only
// whether pBase was given.
CDKResult host::seam::VevVendorTagBase(const CHAR* pSectionName, const CHAR* pTagName, UINT32* pBase) { return Call<CallKind::VevVendorTagBase, &framework::VendorTagBase>(pSectionName, pTagName, pBase); }
// The handle is an integer that carries a metadata storage pointer. On success the recorder reads
// pRequest->pTagData->pData, so the component may report CDKResultSuccess only for a request whose
// tag data is present.
CDKResult host::seam::VevMetadataByHandle(UINT64 handle, ChiMetadataRequest* pRequest, UINT32 flags) { return Call<CallKind::VevMetadataByHandle, &framework::MetadataByHandle>(handle, pRequest, flags); }
// VEVProxy::GetInstance stores this address in m_pInitMetadataOps, so the first step of a proxy
// user is an indirect call to here.
VOID host::seam::VevInitMetadataOps(VxCamera::VevMetadataOps* pOps) { Call<CallKind::VevInitMetadataOps, &framework::FillMetadataOps>(pOps); }

// Three getters share the kind NodeGetMetadata and one component. Each passes its own address,
// which is what tells them apart in the record; a wrong address here would make the replay call
// another entry. The number beside it is for the component alone, as the recorder ignores it.
CDKResult host::seam::NodeGetMetadata(ChiMetadataRequest* pRequest) { return Call<CallKind::NodeGetMetadata, &framework::NodeGet>(&NodeGetMetadata, 3u, pRequest); }
CDKResult host::seam::NodeGetDynamicMetadataByCamId(ChiMetadataRequest* pRequest) { return Call<CallKind::NodeGetMetadata, &framework::NodeGet>(&NodeGetDynamicMetadataByCamId, 25u, pRequest); }
CDKResult host::seam::NodeGetDataList(ChiMetadataRequest* pRequest) { return Call<CallKind::NodeGetMetadata, &framework::NodeGet>(&NodeGetDataList, 32u, pRequest); }
// One entry owns this kind, so the address is not passed along: the recorder names NodeSetMetadata
// itself. The payload is copied into the record, since it is input here and not an answer.
CDKResult host::seam::NodeSetMetadata(ChiMetadataRequest* pRequest) { return Call<CallKind::NodeSetMetadata, &framework::NodeSet>(pRequest); }
CDKResult host::seam::NodeGetVendorTagBase(ChiVendorTagBaseInfo* pInfo) { return Call<CallKind::NodeVendorTagBase, &framework::NodeVendorTagBase>(pInfo); }
// As with the other getters, success promises a readable pRequest->pTagData, because the recorder
// follows the value pointer found there.
CDKResult host::seam::NodeGetPSMetadata(ChiPSMetadataRequest* pRequest) { return Call<CallKind::NodePSMetadata, &framework::NodePSMetadata>(pRequest); }
CDKResult host::seam::NodeGetCameraId(UINT64 hChiHandle, UINT32* pCameraId) { return Call<CallKind::NodeCameraId, &framework::NodeCameraId>(hChiHandle, pCameraId); }

using Vev::Adapter::Common::VEVProxy;
// The proxy keeps its constructor private: the instance is made by a type local to its symbol.
VEVProxy* VEVProxy::GetInstance() { struct Component { static VEVProxy* Run() { static VEVProxy* s_pProxy = [] { VEVProxy* pProxy = new VEVProxy(); pProxy->m_pInitMetadataOps = host::seam::VevInitMetadataOps; return pProxy; }(); return s_pProxy; } }; return CallLocal<CallKind::VevProxyInstance, Component>(); }
// clang-format on
