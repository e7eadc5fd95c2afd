// Fault injection by call count: every platform call that can fail on a device is counted while
// counting is armed, and the k-th one can be made to fail the way that call fails on a device; or
// the next calls at one site fail, counted or not.
#pragma once

#include <string>
#include <vector>

#include "chi/chitypes.h"

namespace host
{

/// The platform calls that can fail on a device, and how each fails when injected:
/// X(site, what an injected fault answers).
#define HOST_FAULT_SITES(X)                                                                                            \
    X(TbmFetch, "GetTargetBuffers: an error result and null handles")                                                  \
    X(TbmGetTarget, "GetTarget: null (the target is missing)")                                                         \
    X(TbmStreamStatus, "GetTargetStreamBufferStatus: an error result, status untouched")                               \
    X(TbmRelease, "ReleaseTargetBuffer: an error result; the handle IS given back (as on a device)")                   \
    X(MetadataGetTag, "ChiMetadata::GetTag (by id or by name): null (the tag is absent)")                              \
    X(MetadataSetTag, "ChiMetadata::SetTag: an error result, nothing stored")                                          \
    X(MetadataCreate, "ChiMetadata::Create: null")                                                                     \
    X(MutexCreate, "Mutex::Create: null")                                                                              \
    X(CpuMap, "CHIBufferManager::GetCPUAddress: null")                                                                 \
    X(SensorRegister, "the NCS register operation: a non-zero result, nothing opened")                                 \
    X(SensorUnregister, "the NCS unregister operation: a non-zero result, the connection stays open")                  \
    X(SensorGetData, "the NCS get-data operation: null, size 0")                                                       \
    X(LibraryOpen, "dlopen: null")                                                                                     \
    X(SymbolLookup, "dlsym: null")                                                                                     \
    X(DirectoryCreate, "making a directory: fails")                                                                    \
    X(FileCreate, "opening a file for writing: fails")                                                                 \
    X(HeapAllocate, "HeapMemory::Allocate: null")                                                                      \
    X(CamBufferAlloc, "the camera-buffer library's AllocCamBuffer: an empty pointer")                                  \
    X(CamBufferConvert, "ConvertChiStreamBufferToCameraBuffer: an empty pointer")

enum class CallSite : UINT32
{
#define HOST_FAULT_SITE_ENUM(site, fails) site,
    HOST_FAULT_SITES(HOST_FAULT_SITE_ENUM)
#undef HOST_FAULT_SITE_ENUM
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

/// After `after` more calls at `site` that still succeed, the next `count` fail, whether counting is
/// armed or not and on any thread (an UncountedScope does not shield them). Spent one by one; a new
/// call replaces what the site had left; ResetPlatform clears it. A call the count fails spends none.
VOID FailNextCalls(CallSite site, UINT32 count = 1, UINT32 after = 0);

/// FailNextCalls whose failures answer `answer` in place of the site's own failure code, for the
/// sites that fail with a result code (TbmStreamStatus, MetadataSetTag, DirectoryCreate,
/// SensorRegister, SensorUnregister): a device answers more than one error. False for any other
/// site, whose pending failures stay as they were.
bool FailNextCallsAnswering(CallSite site, INT32 answer, UINT32 count = 1, UINT32 after = 0);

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
/// must fail, by its count or by a pending FailNextCalls. Thread safe; a call on a thread inside an
/// UncountedScope is not counted and fails only by a pending FailNextCalls.
bool InjectFault(CallSite site);

/// The answer of the failure InjectFault just answered true for on this thread: the one a test chose
/// with FailNextCallsAnswering, else `own` (the site's own failure code).
INT64 InjectedAnswer(INT64 own);

/// Disarmed, counts zero, nothing pending (ResetPlatform runs it).
void ResetInjection();
} // namespace detail

} // namespace host
