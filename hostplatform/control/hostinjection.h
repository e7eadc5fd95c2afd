// Fault injection by call count: every platform call that can fail on a device is counted while
// counting is armed, and the k-th one can be made to fail the way that call fails on a device.
#pragma once

#include <string>
#include <vector>

#include "chi/chitypes.h"

namespace host
{

/// The platform calls that can fail on a device, and how each fails when injected.
enum class CallSite : UINT32
{
    TbmFetch,           ///< GetTargetBuffers: an error result and null handles
    TbmGetTarget,       ///< GetTarget: null (the target is missing)
    TbmStreamStatus,    ///< GetTargetStreamBufferStatus: an error result, status untouched
    TbmRelease,         ///< ReleaseTargetBuffer: an error result; the handle IS given back (as on a device)
    MetadataGetTag,     ///< ChiMetadata::GetTag (by id or by name): null (the tag is absent)
    MetadataSetTag,     ///< ChiMetadata::SetTag: an error result, nothing stored
    MetadataCreate,     ///< ChiMetadata::Create: null
    MutexCreate,        ///< Mutex::Create: null
    CpuMap,             ///< CHIBufferManager::GetCPUAddress: null
    SensorRegister,     ///< the NCS register operation: a non-zero result, nothing opened
    SensorUnregister,   ///< the NCS unregister operation: a non-zero result, the connection stays open
    SensorGetData,      ///< the NCS get-data operation: null, size 0
    LibraryOpen,        ///< dlopen: null
    SymbolLookup,       ///< dlsym: null
    DirectoryCreate,    ///< making a directory: fails
    FileCreate,         ///< opening a file for writing: fails
    HeapAllocate,       ///< HeapMemory::Allocate: null
    CamBufferAlloc,     ///< the camera-buffer library's AllocCamBuffer: an empty pointer
    CamBufferConvert,   ///< ConvertChiStreamBufferToCameraBuffer: an empty pointer
    Count,
};

/// Readable name of a site ("TbmFetch", ...).
const char* NameOfCallSite(CallSite site);

/// Counting starts at 0 from here, with no call failing.
VOID ArmCallCounting();

/// Counting starts at 0 from here; the `k`-th counted call (k >= 1) fails, every other succeeds.
VOID FailCountedCall(UINT64 k);

/// Counting starts at 0 from here; the `nth` counted call at `site` (nth >= 1) fails, every other succeeds.
/// For tests that aim at one site without knowing its place in the order of calls.
VOID FailCountedCallAt(CallSite site, UINT64 nth = 1);

/// Stops counting and failing; the counts stay readable until the next Arm/Fail or ResetPlatform.
VOID DisarmCallCounting();

/// Calls counted since the last Arm/Fail.
UINT64 CountedCalls();

/// The site of every counted call, in order.
std::vector<CallSite> CountedCallSites();

/// True when the call chosen by FailCountedCall was reached and failed.
bool InjectedFailureHappened();

/// While one lives on a thread, that thread's platform calls are neither counted nor failed: the
/// test's or the simulator's own calls (building frames, reading the ledgers) are not the library's.
class UncountedScope
{
public:
    UncountedScope();
    ~UncountedScope();
    UncountedScope(const UncountedScope&)            = delete;
    UncountedScope& operator=(const UncountedScope&) = delete;

private:
    bool m_wasUncounted;
};

namespace detail
{
/// Called by each host call site first: counts the call when armed, and answers true when this call
/// must fail. Thread safe; a call on a thread inside an UncountedScope answers false uncounted.
bool InjectFault(CallSite site);

/// Disarmed, counts zero (ResetPlatform runs it).
void ResetInjection();
} // namespace detail

} // namespace host
