// The sensor service's operations as the seam answers them: the entries of the table the extension
// module hands out (the component fills the table with these).
#pragma once

#include "ncs/chincs.h"

namespace host
{
namespace seam
{
INT   SensorRegister(ChiDataSourceHandle* pHandle, UINT32 cameraId);
VOID* SensorGetData(ChiDataSource* pSource, ChiNCSDataRequest* pRequest, UINT32* pSize);
VOID  SensorReleaseData(ChiDataSource* pSource, VOID* pData);
INT   SensorUnregister(VOID* pConnectionHandle);
} // namespace seam
} // namespace host
