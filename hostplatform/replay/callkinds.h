// The kinds of host platform call a recording holds.
#pragma once

#include <cstdint>

namespace host
{
namespace detail
{

// X(kind, compares its integer answer): clock readings differ from run to run, everything else must
// answer in the replay what it answered in the road.
#define HOST_CALL_KINDS(X)                                                                                             \
    X(TbmGetManager, true)                                                                                             \
    X(TbmGetSequenceId, true)                                                                                          \
    X(TbmAllSequenceIds, true)                                                                                         \
    X(TbmSequenceIdExists, true)                                                                                       \
    X(TbmStreamStatus, true)                                                                                           \
    X(TbmFetch, true)                                                                                                  \
    X(TbmGetTarget, true)                                                                                              \
    X(TbmReleaseAcquired, true)                                                                                        \
    X(TbmReleasePeeked, true)                                                                                          \
    X(TbmDestroy, true)                                                                                                \
    X(MetadataGetTagById, true)                                                                                        \
    X(MetadataGetTagByName, true)                                                                                      \
    X(MetadataSetTagById, true)                                                                                        \
    X(MetadataSetTagByName, true)                                                                                      \
    X(MetadataCreate, true)                                                                                            \
    X(MetadataRelease, true)                                                                                           \
    X(VendorTagPresent, true)                                                                                          \
    X(VendorTagValue, true)                                                                                            \
    X(VendorTagId, true)                                                                                               \
    X(MutexCreate, true)                                                                                               \
    X(MutexLock, true)                                                                                                 \
    X(MutexUnlock, true)                                                                                               \
    X(MutexDestroy, true)                                                                                              \
    X(ClockBootTime, false)                                                                                            \
    X(ClockRealTime, false)                                                                                            \
    X(WallClockNow, true)                                                                                              \
    X(HeapAllocate, true)                                                                                              \
    X(HeapFree, true)                                                                                                  \
    X(ZeroedAllocate, true)                                                                                            \
    X(ZeroedFree, true)                                                                                                \
    X(MemsetS, true)                                                                                                   \
    X(MemcpyS, true)                                                                                                   \
    X(PropertyGet, true)                                                                                               \
    X(PropertyGetInt32, true)                                                                                          \
    X(PathResolve, true)                                                                                               \
    X(PathOpenLibrary, true)                                                                                           \
    X(PathLookupSymbol, true)                                                                                          \
    X(PathOpenFile, true)                                                                                              \
    X(PathMakeDirectory, true)                                                                                         \
    X(SensorRegister, true)                                                                                            \
    X(SensorGetData, true)                                                                                             \
    X(SensorReleaseData, true)                                                                                         \
    X(SensorUnregister, true)                                                                                          \
    X(CpuMap, true)                                                                                                    \
    X(CpuUnmap, true)                                                                                                  \
    X(GrallocHandle, true)                                                                                             \
    X(BufferFd, true)                                                                                                  \
    X(CamBufferConvert, true)                                                                                          \
    X(CamBufferAlloc, true)                                                                                            \
    X(CamBufferRelease, true)                                                                                          \
    X(DuvInstance, true)                                                                                               \
    X(DuvPublish, true)                                                                                                \
    X(VedaInstance, true)                                                                                              \
    X(VedaAddDataInfo, true)                                                                                           \
    X(CapabilityInstance, true)                                                                                        \
    X(CapabilitySceneMode, true)                                                                                       \
    X(CapabilityLogicalCameraId, true)                                                                                 \
    X(CapabilityDeviceType, true)                                                                                      \
    X(ExtensionInstance, true)                                                                                         \
    X(ExtensionAnchorSelection, true)                                                                                  \
    X(ExtensionCameraInfoTable, true)                                                                                  \
    X(OvExtensionInstance, true)                                                                                       \
    X(OvExtensionNcsOps, true)                                                                                         \
    X(UsecaseRequestLookup, true)                                                                                      \
    X(UsecaseAppFrameNumber, true)                                                                                     \
    X(NodeGetMetadata, true)                                                                                           \
    X(NodeSetMetadata, true)                                                                                           \
    X(NodeVendorTagBase, true)                                                                                         \
    X(NodePSMetadata, true)                                                                                            \
    X(NodeCameraId, true)                                                                                              \
    X(VevProxyInstance, true)                                                                                          \
    X(VevInitMetadataOps, true)                                                                                        \
    X(VevVendorTagBase, true)                                                                                          \
    X(VevMetadataByHandle, true)                                                                                       \
    X(SelectAllocatorInit, true)                                                                                       \
    X(SelectInstanceInit, true)                                                                                        \
    X(ScoringInit, true)                                                                                               \
    X(ScoringProcess, true)                                                                                            \
    X(ScoringProcessWithEyeOpen, true)                                                                                 \
    X(ScoringJitter, true)                                                                                             \
    X(ScoringDeinit, true)                                                                                             \
    X(LogSystem, true)                                                                                                 \
    X(TraceBegin, true)                                                                                                \
    X(TraceEnd, true)                                                                                                  \
    X(TraceDecision, true)                                                                                             \
    X(TraceNote, true)                                                                                                 \
    X(SNPrintF, true)

enum class CallKind : uint32_t
{
#define HOST_CALL_KIND_ENUM(kind, compares) kind,
    HOST_CALL_KINDS(HOST_CALL_KIND_ENUM)
#undef HOST_CALL_KIND_ENUM
        Count,
};

/// "TbmFetch", ...
const char* NameOfCallKind(CallKind kind);

/// False for calls whose integer answer legitimately differs between road and replay (clocks).
bool ComparesAnswer(CallKind kind);

} // namespace detail
} // namespace host
