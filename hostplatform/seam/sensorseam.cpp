// The sensor service's table entries (the extension module hands them out through GetNcsOps).
#include "seam/sensorseam.h"

#include "seam/recorders.h"
#include "sensor/sensorcomponents.h"

using host::seam::Call;
using host::seam::CallKind;
namespace sensor = host::sensor;

// clang-format off
INT host::seam::SensorRegister(ChiDataSourceHandle* pHandle, UINT32 cameraId) { return Call<CallKind::SensorRegister, &sensor::Register>(pHandle, cameraId); }
VOID* host::seam::SensorGetData(ChiDataSource* pSource, ChiNCSDataRequest* pRequest, UINT32* pSize) { return Call<CallKind::SensorGetData, &sensor::GetData>(pSource, pRequest, pSize); }
VOID host::seam::SensorReleaseData(ChiDataSource* pSource, VOID* pData) { Call<CallKind::SensorReleaseData, &sensor::ReleaseData>(pSource, pData); }
INT host::seam::SensorUnregister(VOID* pConnectionHandle) { return Call<CallKind::SensorUnregister, &sensor::Unregister>(pConnectionHandle); }
// clang-format on
