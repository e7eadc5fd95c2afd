// ChiTBMHolder's gyro and OIS samples of one frame: the exposure window and the sample fetch.
#define CHX_LOG_FILE "chiselectzslframes"

#include "common/chxlog.h"
#include "os/boundedmemory.h"
#include "select/framerecords.h"
#include "tbmholder/chitbmholder.h"

namespace
{
/// The QTimer runs at 19.2 MHz.
const DOUBLE kQTimerTicksPerNs = 0.0192;
const DOUBLE kNsPerSecond      = 1000000000.0;
const DOUBLE kQTimerHz         = 19200000.0;

UINT64 NsToQTimerTicks(UINT64 ns)
{
    return static_cast<UINT64>(static_cast<DOUBLE>(ns) * kQTimerTicksPerNs);
}

UINT64 QTimerTicksToUs(UINT64 ticks)
{
    UINT64 ns = static_cast<UINT64>(static_cast<DOUBLE>(ticks) * kNsPerSecond / kQTimerHz);
    return ns / 1000;
}

/// The local request records of one fetch, cleared the bounded way.
struct FetchRecords
{
    ChiNCSDataRequest windowRequest;
    ChiNCSDataRequest sampleRequest;
    ChiDataSource     dataSource;
    ChiNCSTimeWindow  window;

    FetchRecords()
    {
        INT failures = memset_s(&windowRequest, sizeof(windowRequest), 0, sizeof(windowRequest));
        failures |= memset_s(&sampleRequest, sizeof(sampleRequest), 0, sizeof(sampleRequest));
        failures |= memset_s(&dataSource, sizeof(dataSource), 0, sizeof(dataSource));
        if (failures != 0)
        {
            CHX_LOG_ERROR("memset_s failed!");
        }
        window = ChiNCSTimeWindow{};
    }
};

/// Asks for the window's data block; null when there is none. `*pSize` is clamped to
/// MaxFrameSamples. The caller releases the block (also a null one) on the connection.
VOID* RequestWindow(ChiNCSOps& ops, ChiDataSourceHandle& source, FetchRecords& records, UINT64 start, UINT64 end,
                    UINT32* pSize)
{
    records.window.size               = sizeof(ChiNCSTimeWindow);
    records.window.tStart             = start;
    records.window.tEnd               = end;
    records.windowRequest.requestType = ChiNCSRequestTimeWindow;
    records.windowRequest.pWindow     = &records.window;
    records.dataSource.dataSourceType = source.dataSourceType;
    records.dataSource.pHandle        = source.pConnection;
    return ops.pfnGetData(&records.dataSource, &records.windowRequest, pSize);
}

/// One sample of a data block; null when the service has none for `index`.
const VOID* RequestSample(ChiNCSOps& ops, ChiDataSourceHandle& source, FetchRecords& records, VOID* pData, UINT32 index)
{
    records.sampleRequest.requestType = ChiNCSRequestSampleIndex;
    records.sampleRequest.pWindow     = nullptr;
    records.sampleRequest.sampleIndex = index;
    records.dataSource.dataSourceType = source.dataSourceType;
    records.dataSource.pHandle        = pData;
    return ops.pfnGetData(&records.dataSource, &records.sampleRequest, nullptr);
}

VOID ReleaseWindow(ChiNCSOps& ops, ChiDataSourceHandle& source, FetchRecords& records, VOID* pData)
{
    records.dataSource.dataSourceType = source.dataSourceType;
    records.dataSource.pHandle        = source.pConnection;
    ops.pfnReleaseData(&records.dataSource, pData);
}

/// True when a fetch can run: a connection and the operations to get data and to give it back (a
/// block that cannot be released must not be asked for).
bool CanFetch(const ChiNCSOps& ops, const ChiDataSourceHandle& source)
{
    return source.pConnection != nullptr && ops.pfnGetData != nullptr && ops.pfnReleaseData != nullptr;
}

VOID StoreSample(const ChiNCSGyroSample& sample, UINT32 index, INT32 count, gyrodata_s& data, ChxLogSite site)
{
    data.x[index]         = sample.x;
    data.y[index]         = sample.y;
    data.z[index]         = sample.z;
    data.timestamp[index] = QTimerTicksToUs(sample.timestamp);
    data.count            = count;
    CHX_LOG_INFO_AT(site, "NCS GryoData index: %d, (x: %f, y: %f, z: %f), timestap: %lu", static_cast<INT32>(index),
                    static_cast<DOUBLE>(sample.x), static_cast<DOUBLE>(sample.y), static_cast<DOUBLE>(sample.z),
                    sample.timestamp);
}

VOID StoreSample(const ChiNCSOisSample& sample, UINT32 index, INT32 count, oisdata_s& data, ChxLogSite site)
{
    data.x[index]         = sample.x;
    data.y[index]         = sample.y;
    data.z[index]         = sample.z;
    data.w[index]         = sample.w;
    data.timestamp[index] = sample.timestamp / 1000;
    data.count            = count;
    CHX_LOG_INFO_AT(site, "NCS OisData index: %d, (x: %f, y:%f, z:%f, w:%f), timestap:%lu", static_cast<INT32>(index),
                    static_cast<DOUBLE>(sample.x), static_cast<DOUBLE>(sample.y), static_cast<DOUBLE>(sample.z),
                    static_cast<DOUBLE>(sample.w), sample.timestamp);
}

/// Stores the samples of the data block `pData` (of `size` samples, at most MaxFrameSamples kept) as
/// `Sample` records into `data`, then releases the block (also a null one). The sample lines are the
/// statements at `site`.
template <typename Sample, typename Data>
VOID StoreWindow(ChiNCSOps& ops, ChiDataSourceHandle& source, FetchRecords& records, VOID* pData, UINT32 size,
                 Data& data, ChxLogSite site)
{
    size = (size > static_cast<UINT32>(MaxFrameSamples)) ? MaxFrameSamples : size;
    for (UINT32 i = 0; pData != nullptr && i < size; i++)
    {
        const Sample* pSample = static_cast<const Sample*>(RequestSample(ops, source, records, pData, i));
        if (pSample != nullptr)
        {
            StoreSample(*pSample, i, static_cast<INT32>(size), data, site);
        }
    }
    ReleaseWindow(ops, source, records, pData);
}

/// The exposure window of a frame in microseconds: [T - 2E (or 0), T + 2S]; span 0 when it is empty.
VOID ExposureWindow(UINT64 frameTimeUs, UINT32 exposureUs, UINT32 skewUs, UINT64& startUs, UINT64& endUs,
                    UINT64& spanUs)
{
    UINT64 twiceExposure = 2ull * exposureUs;
    startUs              = (frameTimeUs > twiceExposure) ? frameTimeUs - twiceExposure : 0;
    endUs                = frameTimeUs + 2ull * skewUs;
    spanUs               = (endUs < startUs) ? 0 : endUs - startUs;
}

/// A holder's fetch of one kind of samples: GetGyroDataByTimeStamp or GetOisDataByTimeStamp.
template <typename Data>
using SampleFetch = VOID (ChiTBMHolder::*)(UINT64, UINT64, ChiNCSOps&, ChiDataSourceHandle&, Data&) const;

/// One connection of `dataSourceType` for one frame: `fetch` over the frame's exposure window (logged
/// first when `logWindow`). The connection is always closed; the lines are the statements at `site`.
template <typename Data>
INT SamplesOverExposure(const ChiTBMHolder& holder, ChiMetadata* pMetadata, UINT32 dataSourceType,
                        SampleFetch<Data> fetch, bool logWindow, Data& data, ChxLogSite site)
{
    ChiNCSOps           ops    = {};
    ChiDataSourceHandle source = {};
    source.dataSourceType      = dataSourceType;
    INT result                 = holder.NcsInit(ops, source);
    if (result != 0)
    {
        CHX_LOG_CONFIG_AT(site, "NcsInit Oisdata failed");
        return result;
    }
    if (pMetadata != nullptr)
    {
        UINT64 startUs = 0;
        UINT64 endUs   = 0;
        UINT64 spanUs  = 0;
        ExposureWindow(holder.GetFrameTimeStamp(pMetadata), holder.GetExposureTime(pMetadata, 0),
                       holder.GetRollingShutterSkew(pMetadata), startUs, endUs, spanUs);
        if (logWindow)
        {
            CHX_LOG_INFO_AT(site, "ois gyroInterval.first_ts %ld gyroInterval.last_ts %ld!!",
                            static_cast<INT64>(startUs), static_cast<INT64>(endUs));
        }
        (holder.*fetch)(startUs * 1000, spanUs * 1000, ops, source, data);
    }
    else
    {
        CHX_LOG_ERROR_AT(site, "Invalid pMetadata ");
    }
    result = holder.NcsUnInit(ops, source);
    if (result != 0)
    {
        CHX_LOG_CONFIG_AT(site, "NcsUnInit Oisdata failed");
        return result;
    }
    return 0;
}
} // namespace

VOID ChiTBMHolder::GetGyroDataByTimeStamp(UINT64 startNs, UINT64 spanNs, ChiNCSOps& ops, ChiDataSourceHandle& source,
                                          gyrodata_s& gyroData) const
{
    UINT64       endNs = startNs + spanNs;
    FetchRecords records;
    CHX_LOG_INFO("[NCS]: GetGryoData startRequestTime %ld, endRequestTime %ld", static_cast<INT64>(startNs),
                 static_cast<INT64>(endNs));
    if (!CanFetch(ops, source))
    {
        return;
    }
    UINT32 size  = 0;
    VOID*  pData = RequestWindow(ops, source, records, NsToQTimerTicks(startNs), NsToQTimerTicks(endNs), &size);
    CHX_LOG_INFO("datasize: %d", static_cast<INT32>(size));
    StoreWindow<ChiNCSGyroSample>(ops, source, records, pData, size, gyroData, CHX_LOG_HERE);
}

VOID ChiTBMHolder::GetOisDataByTimeStamp(UINT64 startNs, UINT64 spanNs, ChiNCSOps& ops, ChiDataSourceHandle& source,
                                         oisdata_s& oisData) const
{
    UINT64       endNs = startNs + spanNs;
    FetchRecords records;
    CHX_LOG_CONFIG("[NCS]: GetOisData startRequestTime %ld, endRequestTime %ld", static_cast<INT64>(startNs),
                   static_cast<INT64>(endNs));
    if (!CanFetch(ops, source))
    {
        return;
    }
    UINT32 size  = 0;
    VOID*  pData = RequestWindow(ops, source, records, startNs, endNs, &size);
    CHX_LOG_CONFIG("datasize:%d", static_cast<INT32>(size));
    StoreWindow<ChiNCSOisSample>(ops, source, records, pData, size, oisData, CHX_LOG_HERE);
}

INT ChiTBMHolder::CalGyroData(ChiMetadata* pMetadata, gyrodata_s& gyroData) const
{
    return SamplesOverExposure(*this, pMetadata, ChiNCSDataGyro, &ChiTBMHolder::GetGyroDataByTimeStamp, false, gyroData,
                               CHX_LOG_HERE);
}

INT ChiTBMHolder::CalOisData(ChiMetadata* pMetadata, oisdata_s& oisData) const
{
    return SamplesOverExposure(*this, pMetadata, ChiNCSDataOis, &ChiTBMHolder::GetOisDataByTimeStamp, true, oisData,
                               CHX_LOG_HERE);
}
