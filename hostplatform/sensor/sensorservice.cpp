// The host sensor service: connections per camera, time-window data blocks and per-sample answers
// in device units, with every connection and data block recorded in the ledger.
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>

#include "control/hostsensor.h"
#include "internal/faultpoint.h"
#include "internal/ledgerrecord.h"
#include "seam/sensorseam.h"
#include "sensor/samplesource.h"
#include "sensor/sensorcomponents.h"
#include "sensor/sensorops.h"

namespace host
{
namespace
{

// Tracks two kinds of handle by address: connections made by Register, and data blocks made by
// GetData for a time window. A window request names a connection and answers a block; a sample
// request names that block and answers one sample out of it; ReleaseData and Unregister end the
// two. The records, the sample sources and the request logs sit in one SensorState behind one
// mutex, and ResetSensors empties it. Misuse of a handle becomes a ledger violation and, where an
// answer is due, a null or -1 result.
struct Connection
{
    UINT32 dataSourceType = 0;
    UINT32 cameraId       = 0;
    // Cleared by Unregister while the record stays in the map, so later use is reported as
    // "unregistered" and not as an unknown handle.
    bool   open           = true;
};

/// A time-window answer. Records live until reset so that a stale pointer is recognised, never reused.
struct DataBlock
{
    // Identifies the block in the ledger, where its entry is added and removed by this number.
    UINT64                                      serial         = 0;
    // Not owned. It stays valid because connections leave their map only in ResetSensors, together
    // with the blocks.
    const Connection*                           pConnection    = nullptr;
    UINT32                                      dataSourceType = 0;
    // Shared ownership: replacing the service's samples later does not change what this block
    // answers.
    std::shared_ptr<const detail::SampleSource> source;
    // Index in `source` of the block's own sample 0. With first = 200, sample index 3 of the block
    // is source sample 203.
    UINT64                                      first      = 0;
    UINT32                                      count      = 0;
    bool                                        released   = false;
    ChiNCSGyroSample                            gyroAnswer = {}; ///< the last per-sample answer of a gyro block
    ChiNCSOisSample                             oisAnswer  = {}; ///< the last per-sample answer of an OIS block
};

// The service's whole state, reached through State(). Entries stay in both maps after unregister
// or release, so a live one is told by its `open` or `released` flag and not by its presence.
struct SensorState
{
    std::mutex                                  mutex; ///< guards every member; taken before the ledger's
    // Null until samples or a profile are set, and again after a reset; a window request then
    // finds no samples.
    std::shared_ptr<const detail::SampleSource> gyro;
    std::shared_ptr<const detail::SampleSource> ois;
    std::unordered_map<const VOID*, std::unique_ptr<Connection>> connections;
    std::unordered_map<const VOID*, std::unique_ptr<DataBlock>>  blocks;
    // Indexed by NcsOperation; true makes FillSensorOps hand out a null pointer for that
    // operation.
    bool                             withheld[static_cast<UINT32>(NcsOperation::Count)] = {};
    // One entry for each well-formed window request, those that found no samples included.
    std::vector<SensorWindowRequest> windows;
    std::vector<UINT32>              registrations;
    UINT64                           sampleRequests = 0;
    UINT64                           nextSerial     = 1;
};

// The local static is built on first use, and the language makes that first call thread-safe, so
// no caller has to set the service up.
SensorState& State()
{
    // Never destroyed: a static destructor elsewhere may still close a connection at process exit.
    static SensorState* s_pState = new SensorState();
    return *s_pState;
}

// Register admits only these two types, which is why later code may take a connection that is not
// gyro to be OIS.
bool IsKnownType(UINT32 dataSourceType)
{
    return dataSourceType == ChiNCSDataGyro || dataSourceType == ChiNCSDataOis;
}

const CHAR* TypeName(UINT32 dataSourceType)
{
    return dataSourceType == ChiNCSDataGyro ? "gyro" : "OIS";
}

/// The open connection behind `pHandle`, or null (with a violation). State lock held.
Connection* OpenConnectionLocked(SensorState& state, const VOID* pHandle, const CHAR* pWhat)
{
    // The handle is only compared as a key and not dereferenced, so a stale or foreign pointer
    // ends in a violation and not in a bad read.
    auto it = state.connections.find(pHandle);
    if (it == state.connections.end())
    {
        detail::LedgerViolation("sensor %s on %p, which is no connection of the sensor service", pWhat, pHandle);
        return nullptr;
    }
    if (!it->second->open)
    {
        detail::LedgerViolation("sensor %s on connection %p, which was unregistered", pWhat, pHandle);
        return nullptr;
    }
    return it->second.get();
}

} // namespace

namespace sensor
{
// Writes the new connection's address into `pHandle` and returns 0. On -1 the handle is left
// unchanged and nothing is recorded as a registration.
INT Register(ChiDataSourceHandle* pHandle, UINT32 cameraId)
{
    SensorState&                state = State();
    std::lock_guard<std::mutex> lock(state.mutex);
    if (pHandle == nullptr)
    {
        detail::LedgerViolation("sensor register with a null handle");
        return -1;
    }
    if (!IsKnownType(pHandle->dataSourceType))
    {
        // The device has no such sensor: nothing to connect to.
        return -1;
    }
    std::unique_ptr<Connection> pConnection(new Connection());
    pConnection->dataSourceType = pHandle->dataSourceType;
    pConnection->cameraId       = cameraId;
    pHandle->pConnection        = pConnection.get();
    // std::move is only a cast here: the key from get() is evaluated before emplace takes the
    // pointer over, so the map is keyed by the real address.
    state.connections.emplace(pConnection.get(), std::move(pConnection));
    state.registrations.push_back(cameraId);
    detail::LedgerOpenSensorConnection();
    return 0;
}
// Closes the connection without erasing it. Data blocks taken through it stay live and must still
// be released.
INT Unregister(VOID* pConnectionHandle)
{
    SensorState&                state = State();
    std::lock_guard<std::mutex> lock(state.mutex);
    Connection*                 pConnection = OpenConnectionLocked(state, pConnectionHandle, "unregister");
    if (pConnection == nullptr)
    {
        return -1;
    }
    pConnection->open = false;
    detail::LedgerCloseSensorConnection();
    return 0;
}
} // namespace sensor

namespace
{

/// Answers a time-window request with a new data block, or null when the window holds no sample.
VOID* WindowRequestLocked(SensorState& state, const ChiDataSource& source, const ChiNCSDataRequest& request,
                          UINT32* pSize)
{
    // For this request type `source.pHandle` is a connection; for a sample request it is a data
    // block.
    Connection* pConnection = OpenConnectionLocked(state, source.pHandle, "time-window request");
    if (pConnection == nullptr)
    {
        return nullptr;
    }
    // The null tests come first because the later ones read through `pWindow`. The window's own
    // size field must match the structure exactly.
    if (pSize == nullptr || request.pWindow == nullptr || request.pWindow->size != sizeof(ChiNCSTimeWindow) ||
        source.dataSourceType != pConnection->dataSourceType)
    {
        detail::LedgerViolation("sensor time-window request on %p without a size slot, a well-formed window or "
                                "the connection's data-source type",
                                source.pHandle);
        return nullptr;
    }
    bool                                               gyro    = pConnection->dataSourceType == ChiNCSDataGyro;
    // A reference is enough while the lock is held; the block takes its own share further down.
    const std::shared_ptr<const detail::SampleSource>& samples = gyro ? state.gyro : state.ois;
    UINT64                                             first   = 0;
    UINT64                                             count   = 0;
    if (samples)
    {
        // The gyro window is in QTimer ticks and the OIS window in nanoseconds, so the flag
        // selects the unit in which both bounds are compared.
        samples->Range(gyro, request.pWindow->tStart, request.pWindow->tEnd, first, count);
    }
    // Clamps before narrowing: a count of 4294967301 becomes 4294967295, where a plain cast would
    // give 5.
    UINT32 size = static_cast<UINT32>(count > 0xFFFFFFFFull ? 0xFFFFFFFFull : count);
    state.windows.push_back(SensorWindowRequest{pConnection->dataSourceType, pConnection->cameraId,
                                                request.pWindow->tStart, request.pWindow->tEnd, size});
    *pSize = size;
    // An empty window is a normal answer and no violation: the request is logged, the size is 0,
    // and no block or ledger entry is made.
    if (size == 0)
    {
        return nullptr;
    }
    std::unique_ptr<DataBlock> pBlock(new DataBlock());
    pBlock->serial         = state.nextSerial++;
    pBlock->pConnection    = pConnection;
    pBlock->dataSourceType = pConnection->dataSourceType;
    pBlock->source         = samples;
    pBlock->first          = first;
    pBlock->count          = size;
    detail::LedgerAddEntry(LedgerKind::SensorDataBlock, pBlock->serial,
                           std::string(TypeName(pBlock->dataSourceType)) + " data block of " + std::to_string(size) +
                               " samples, camera " + std::to_string(pConnection->cameraId));
    // Taken before ownership moves into the map. The address is both the caller's handle and the
    // map key.
    VOID* pData = pBlock.get();
    state.blocks.emplace(pData, std::move(pBlock));
    return pData;
}

/// Answers one sample of a data block in device units; allocates nothing.
VOID* SampleRequestLocked(SensorState& state, const ChiDataSource& source, const ChiNCSDataRequest& request)
{
    auto it = state.blocks.find(source.pHandle);
    if (it == state.blocks.end() || it->second->released)
    {
        detail::LedgerViolation("sensor sample request on %p, which is no live data block", source.pHandle);
        return nullptr;
    }
    DataBlock& block = *it->second;
    // The limit is the block's own count, not the source's, so a block of 5 samples accepts
    // indices 0 to 4 even if the source goes on.
    if (request.sampleIndex >= block.count)
    {
        detail::LedgerViolation("sensor sample request for index %u of a data block of %u samples", request.sampleIndex,
                                block.count);
        return nullptr;
    }
    MotionSample sample = block.source->At(block.first + request.sampleIndex);
    // Counts answered requests only; those refused above do not reach it.
    ++state.sampleRequests;
    if (block.dataSourceType == ChiNCSDataGyro)
    {
        // The answer is stored in the block, so the pointer returned holds this sample only until
        // the next sample request on the same block. Gyro time is converted to ticks, while OIS
        // time stays in nanoseconds.
        block.gyroAnswer = ChiNCSGyroSample{sample.x, sample.y, sample.z, 0, QTimerTicksOfNs(sample.timeNs)};
        return &block.gyroAnswer;
    }
    block.oisAnswer = ChiNCSOisSample{sample.x, sample.y, sample.z, sample.w, sample.timeNs};
    return &block.oisAnswer;
}

} // namespace

namespace sensor
{
VOID* GetData(FaultPoint fault, ChiDataSource* pSource, ChiNCSDataRequest* pRequest, UINT32* pSize)
{
    // A planned failure is decided before the lock and the argument checks, so it leaves no
    // violation, no logged window and no block.
    if (fault.Fails())
    {
        if (pSize != nullptr)
        {
            *pSize = 0;
        }
        return nullptr;
    }
    SensorState&                state = State();
    std::lock_guard<std::mutex> lock(state.mutex);
    if (pSource == nullptr || pRequest == nullptr)
    {
        detail::LedgerViolation("sensor get-data with a null source or request");
        return nullptr;
    }
    // The request type decides how `pSource->pHandle` is read: as a connection or as a data block.
    switch (pRequest->requestType)
    {
    case ChiNCSRequestTimeWindow:
        return WindowRequestLocked(state, *pSource, *pRequest, pSize);
    case ChiNCSRequestSampleIndex:
        return SampleRequestLocked(state, *pSource, *pRequest);
    default:
        detail::LedgerViolation("sensor get-data with request type %u", pRequest->requestType);
        return nullptr;
    }
}
VOID ReleaseData(ChiDataSource* pSource, VOID* pData)
{
    if (pData == nullptr)
    {
        // A window without samples answers null; giving that back is how callers stay symmetric.
        return;
    }
    SensorState&                state = State();
    std::lock_guard<std::mutex> lock(state.mutex);
    auto                        it = state.blocks.find(pData);
    if (it == state.blocks.end())
    {
        detail::LedgerViolation("sensor release of %p, which is no data block of the sensor service", pData);
        return;
    }
    DataBlock& block = *it->second;
    if (block.released)
    {
        detail::LedgerViolation("sensor release of data block %p, which was released already", pData);
        return;
    }
    // A release through the wrong connection is recorded but still carried out, so the block does
    // not also linger in the ledger. The addresses are compared without reading the connection.
    if (pSource == nullptr || pSource->pHandle != block.pConnection)
    {
        detail::LedgerViolation("sensor release of data block %p on another connection than its own", pData);
    }
    // Marked and not erased, so that a second release or a late sample request is recognised.
    block.released = true;
    detail::LedgerRemoveEntry(LedgerKind::SensorDataBlock, block.serial);
}
} // namespace sensor

// Builds the source before taking the lock, so only the pointer swap is guarded. Any type other
// than gyro sets the OIS source.
VOID SetSensorSamples(UINT32 dataSourceType, std::vector<MotionSample> samples)
{
    std::shared_ptr<const detail::SampleSource> source = detail::MakeExplicitSource(std::move(samples));
    SensorState&                                state  = State();
    std::lock_guard<std::mutex>                 lock(state.mutex);
    (dataSourceType == ChiNCSDataGyro ? state.gyro : state.ois) = source;
}

// Replaces whatever source was set before, explicit samples included; blocks already handed out
// keep theirs.
VOID SetSensorProfile(UINT32 dataSourceType, const ShakeProfile& profile)
{
    std::shared_ptr<const detail::SampleSource> source = detail::MakeProfileSource(profile);
    SensorState&                                state  = State();
    std::lock_guard<std::mutex>                 lock(state.mutex);
    (dataSourceType == ChiNCSDataGyro ? state.gyro : state.ois) = source;
}

// Takes effect the next time FillSensorOps runs; tables filled earlier keep their pointers. Only a
// reset lifts it.
VOID WithholdNcsOperation(NcsOperation operation)
{
    SensorState&                state = State();
    std::lock_guard<std::mutex> lock(state.mutex);
    // Count is the array's length and no operation, so it must not be used as an index.
    if (operation < NcsOperation::Count)
    {
        state.withheld[static_cast<UINT32>(operation)] = true;
    }
}

std::vector<SensorWindowRequest> SensorWindowRequests()
{
    SensorState&                state = State();
    std::lock_guard<std::mutex> lock(state.mutex);
    return state.windows;
}

UINT64 SensorSampleRequests()
{
    SensorState&                state = State();
    std::lock_guard<std::mutex> lock(state.mutex);
    return state.sampleRequests;
}

// Camera ids in order of registration, with repeats, and still listed after their connections are
// closed.
std::vector<UINT32> SensorRegistrations()
{
    SensorState&                state = State();
    std::lock_guard<std::mutex> lock(state.mutex);
    return state.registrations;
}

// The order is that of a hash map, so callers must not rely on it.
std::vector<VOID*> OpenSensorConnections()
{
    SensorState&                state = State();
    std::lock_guard<std::mutex> lock(state.mutex);
    std::vector<VOID*>          open;
    for (const auto& entry : state.connections)
    {
        if (entry.second->open)
        {
            open.push_back(const_cast<VOID*>(entry.first));
        }
    }
    return open;
}

VOID ResetSensorService()
{
    detail::ResetSensors();
}

namespace detail
{

// Writes just these four entries and leaves the table untouched when `pOps` is null. The pointers
// lead to the seam functions, not directly to the components above.
VOID FillSensorOps(ChiNCSOps* pOps)
{
    if (pOps == nullptr)
    {
        return;
    }
    SensorState&                state = State();
    std::lock_guard<std::mutex> lock(state.mutex);
    const bool*                 withheld = state.withheld;
    pOps->pfnRegister = withheld[static_cast<UINT32>(NcsOperation::Register)] ? nullptr : &seam::SensorRegister;
    pOps->pfnGetData  = withheld[static_cast<UINT32>(NcsOperation::GetData)] ? nullptr : &seam::SensorGetData;
    pOps->pfnReleaseData =
        withheld[static_cast<UINT32>(NcsOperation::ReleaseData)] ? nullptr : &seam::SensorReleaseData;
    pOps->pfnUnregister = withheld[static_cast<UINT32>(NcsOperation::Unregister)] ? nullptr : &seam::SensorUnregister;
}

void ResetSensors()
{
    // Declared outside the locked scope so that the swapped-out records are destroyed after the
    // lock is released.
    std::unordered_map<const VOID*, std::unique_ptr<Connection>> connections;
    std::unordered_map<const VOID*, std::unique_ptr<DataBlock>>  blocks;
    SensorState&                                                 state = State();
    {
        std::lock_guard<std::mutex> lock(state.mutex);
        for (const auto& entry : state.connections)
        {
            // Unregister has already told the ledger about closed connections, so only open ones
            // are closed here; otherwise they would be counted twice.
            if (entry.second->open)
            {
                LedgerCloseSensorConnection();
            }
        }
        for (const auto& entry : state.blocks)
        {
            // Likewise, released blocks have no ledger entry left to remove.
            if (!entry.second->released)
            {
                LedgerRemoveEntry(LedgerKind::SensorDataBlock, entry.second->serial);
            }
        }
        connections.swap(state.connections);
        blocks.swap(state.blocks);
        state.gyro.reset();
        state.ois.reset();
        for (bool& withheld : state.withheld)
        {
            withheld = false;
        }
        state.windows.clear();
        state.registrations.clear();
        state.sampleRequests = 0;
        // Serials can restart because the entries of all unreleased blocks were removed above.
        state.nextSerial     = 1;
    }
}

} // namespace detail
} // namespace host
