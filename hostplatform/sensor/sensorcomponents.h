// The host sensor service's operations as plain components; seam/sensorseam.cpp puts each behind
// its table entry.
#pragma once

#include "internal/faultpoint.h"
#include "ncs/chincs.h"

namespace host
{
namespace sensor
{
INT Register(ChiDataSourceHandle* pHandle, UINT32 cameraId);
/// A window's data block or one sample; null and size 0 when `fault` fails.
VOID* GetData(FaultPoint fault, ChiDataSource* pSource, ChiNCSDataRequest* pRequest, UINT32* pSize);
VOID  ReleaseData(ChiDataSource* pSource, VOID* pData);
INT   Unregister(VOID* pConnectionHandle);
} // namespace sensor
} // namespace host
