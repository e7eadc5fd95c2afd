// The host camera-buffer library and VEV proxy as plain components; seam/frameworkseam.cpp puts each behind its symbol.
#pragma once

#include <memory>
#include <string>

#include "chi/chistream.h"
#include "framework/camerabufferlibrary.h"
#include "framework/chinodeinterface.h"
#include "framework/vevproxy.h"
#include "internal/faultpoint.h"

namespace host
{
namespace framework
{

/// A camera buffer describing an already mapped stream buffer (not owning the mapping).
std::shared_ptr<VxCamera::ICameraBuffer> ConvertStreamBuffer(const ChiStreamBuffer& rStreamBuffer, VOID* pCpuAddress,
                                                             UINT64 length, INT fd, buffer_handle_t* phGralloc,
                                                             CHIBUFFERHANDLE hBuffer, INT bufferType,
                                                             const std::string& name);

/// A camera buffer with memory of its own; empty when `faultPoint` fails or the test's switch says so.
std::shared_ptr<VxCamera::ICameraBuffer> AllocateCameraBuffer(FaultPoint faultPoint, UINT32 width, UINT32 height,
                                                              INT32 format, UINT64 usage, const CHAR* pName);

/// The VEV proxy's metadata operations: a vendor tag's id by section and name, a tag of a metadata
/// copy by its handle word, and the table filled with the seam's entries for both.
CDKResult VendorTagBase(const CHAR* pSectionName, const CHAR* pTagName, UINT32* pBase);
CDKResult MetadataByHandle(UINT64 handle, ChiMetadataRequest* pRequest, UINT32 flags);
VOID      FillMetadataOps(VxCamera::VevMetadataOps* pOps);

/// The test's node interface: each entry keeps the call and answers from the node's metadata.
/// NodeGet serves the three get-type entries (`entry` is the place, `pEntry` the table entry).
CDKResult NodeGet(ChiNodeMetadataOp pEntry, UINT32 entry, ChiMetadataRequest* pRequest);
CDKResult NodeSet(ChiMetadataRequest* pRequest);
CDKResult NodeVendorTagBase(ChiVendorTagBaseInfo* pInfo);
CDKResult NodePSMetadata(ChiPSMetadataRequest* pRequest);
CDKResult NodeCameraId(UINT64 hChiHandle, UINT32* pCameraId);

/// A camera buffer is gone: one live buffer less.
VOID ForgetCameraBuffer(const VxCamera::ICameraBuffer* pBuffer);

} // namespace framework
} // namespace host
