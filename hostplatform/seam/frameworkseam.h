// The seam entries the framework components hand out or call back: a camera buffer let go, and the
// VEV proxy's table entries.
#pragma once

#include "framework/chinodeinterface.h"
#include "framework/icamerabuffer.h"
#include "framework/vevproxy.h"

namespace host
{
namespace seam
{
/// The release of a camera buffer the library held (recorded as CamBufferRelease).
VOID ReleaseCameraBuffer(const VxCamera::ICameraBuffer* pBuffer);

/// The VEV proxy's table entries (the proxy's m_pInitMetadataOps and the table it fills).
CDKResult VevVendorTagBase(const CHAR* pSectionName, const CHAR* pTagName, UINT32* pBase);
CDKResult VevMetadataByHandle(UINT64 handle, ChiMetadataRequest* pRequest, UINT32 flags);
VOID      VevInitMetadataOps(VxCamera::VevMetadataOps* pOps);

/// The test node interface's table entries.
CDKResult NodeGetMetadata(ChiMetadataRequest* pRequest);
CDKResult NodeGetDynamicMetadataByCamId(ChiMetadataRequest* pRequest);
CDKResult NodeGetDataList(ChiMetadataRequest* pRequest);
CDKResult NodeSetMetadata(ChiMetadataRequest* pRequest);
CDKResult NodeGetVendorTagBase(ChiVendorTagBaseInfo* pInfo);
CDKResult NodeGetPSMetadata(ChiPSMetadataRequest* pRequest);
CDKResult NodeGetCameraId(UINT64 hChiHandle, UINT32* pCameraId);
} // namespace seam
} // namespace host
