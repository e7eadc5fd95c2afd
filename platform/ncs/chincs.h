// The non-camera-sensor (NCS) service: gyro and OIS samples reached through an operations table.
#pragma once

#include <cstddef>

#include "chi/chitypes.h"

/// Data-source types that the holder asks for.
static const UINT32 ChiNCSDataGyro = 0;
static const UINT32 ChiNCSDataOis  = 6;

/// Request types of the get-data operation.
static const UINT32 ChiNCSRequestTimeWindow  = 0; ///< every sample of a time window: a data block and its size
static const UINT32 ChiNCSRequestSampleIndex = 1; ///< one sample of a data block, by index

/// One registered connection: the register operation fills `pConnection` for `dataSourceType`.
struct ChiDataSourceHandle
{
    UINT32 dataSourceType;
    VOID*  pConnection;
};

/// What a get-data or release-data call is about: the connection for a time-window request and for
/// a release, the data block of a time-window answer for a per-sample request.
struct ChiDataSource
{
    UINT32 dataSourceType;
    VOID*  pHandle;
};

/// Window of a time-window request. Gyro windows are in QTimer ticks (19.2 MHz), OIS windows in
/// nanoseconds of the QTimer time base.
struct ChiNCSTimeWindow
{
    UINT64 size; ///< sizeof(ChiNCSTimeWindow)
    UINT64 tStart;
    UINT64 tEnd;
    UINT64 reserved0;
    UINT32 reserved1;
};

struct ChiNCSDataRequest
{
    UINT32            requestType; ///< ChiNCSRequestTimeWindow or ChiNCSRequestSampleIndex
    ChiNCSTimeWindow* pWindow;     ///< time-window requests only; null otherwise
    UINT32            sampleIndex; ///< per-sample requests only
};

/// One gyro sample as a per-sample request answers it; time in QTimer ticks.
struct ChiNCSGyroSample
{
    FLOAT  x;
    FLOAT  y;
    FLOAT  z;
    UINT32 reserved;
    UINT64 timestamp;
};

/// One OIS sample as a per-sample request answers it; time in nanoseconds.
struct ChiNCSOisSample
{
    FLOAT  x;
    FLOAT  y;
    FLOAT  z;
    FLOAT  w;
    UINT64 timestamp;
};

/// The service's operations. A connection is registered per camera and must be unregistered; every
/// data block a time-window request hands out is given back with release-data on its connection,
/// which also accepts the null answer of a window without data. A per-sample answer points into its
/// data block and stays valid until the next request on that block or its release.
struct ChiNCSOps
{
    /// Fills `pHandle->pConnection`; 0 on success.
    INT (*pfnRegister)(ChiDataSourceHandle* pHandle, UINT32 cameraId);
    /// A data block (window request, `*pSize` = its sample count) or one sample (per-sample request,
    /// `pSize` may be null); null when there is none.
    VOID* (*pfnGetData)(ChiDataSource* pSource, ChiNCSDataRequest* pRequest, UINT32* pSize);
    /// Gives back a data block of a window request on the connection named by `pSource`.
    VOID (*pfnReleaseData)(ChiDataSource* pSource, VOID* pData);
    /// Closes a connection; 0 on success.
    INT (*pfnUnregister)(VOID* pConnection);
};

static_assert(sizeof(ChiDataSourceHandle) == 16, "ChiDataSourceHandle layout");
static_assert(offsetof(ChiDataSourceHandle, pConnection) == 8, "ChiDataSourceHandle::pConnection offset");
static_assert(sizeof(ChiDataSource) == 16, "ChiDataSource layout");
static_assert(offsetof(ChiDataSource, pHandle) == 8, "ChiDataSource::pHandle offset");
static_assert(sizeof(ChiNCSDataRequest) == 24, "ChiNCSDataRequest layout");
static_assert(offsetof(ChiNCSDataRequest, pWindow) == 8, "ChiNCSDataRequest::pWindow offset");
static_assert(offsetof(ChiNCSDataRequest, sampleIndex) == 16, "ChiNCSDataRequest::sampleIndex offset");
static_assert(sizeof(ChiNCSTimeWindow) == 40, "ChiNCSTimeWindow layout");
static_assert(offsetof(ChiNCSTimeWindow, tStart) == 8, "ChiNCSTimeWindow::tStart offset");
static_assert(offsetof(ChiNCSTimeWindow, tEnd) == 16, "ChiNCSTimeWindow::tEnd offset");
static_assert(offsetof(ChiNCSGyroSample, timestamp) == 16, "ChiNCSGyroSample::timestamp offset");
static_assert(offsetof(ChiNCSOisSample, w) == 12, "ChiNCSOisSample::w offset");
static_assert(offsetof(ChiNCSOisSample, timestamp) == 16, "ChiNCSOisSample::timestamp offset");
static_assert(sizeof(ChiNCSOps) == 4 * sizeof(VOID*), "ChiNCSOps holds four operations");
