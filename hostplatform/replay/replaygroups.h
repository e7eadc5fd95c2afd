// The replay of each group of call kinds, one function a group (replaycalls.cpp dispatches).
#pragma once

#include "replay/replayargs.h"

namespace host
{
namespace detail
{

/// The address a table-called host function recorded of itself, as the function it is.
template <typename Fn> Fn FunctionAt(const ReplayArgs& args, uint32_t index)
{
    return reinterpret_cast<Fn>(static_cast<uintptr_t>(args.Value(index)));
}

// Which replay function issues each kind: one switch, one jump.
#define HOST_REPLAY_GROUPS(X)                                                                                          \
    X(TbmGetManager, ReplayTbm)                                                                                        \
    X(TbmGetSequenceId, ReplayTbm)                                                                                     \
    X(TbmAllSequenceIds, ReplayTbm)                                                                                    \
    X(TbmSequenceIdExists, ReplayTbm)                                                                                  \
    X(TbmStreamStatus, ReplayTbm)                                                                                      \
    X(TbmFetch, ReplayTbm)                                                                                             \
    X(TbmGetTarget, ReplayTbm)                                                                                         \
    X(TbmReleaseAcquired, ReplayTbm)                                                                                   \
    X(TbmReleasePeeked, ReplayTbm)                                                                                     \
    X(TbmDestroy, ReplayTbm)                                                                                           \
    X(MetadataGetTagById, ReplayMetadata)                                                                              \
    X(MetadataGetTagByName, ReplayMetadata)                                                                            \
    X(MetadataSetTagById, ReplayMetadata)                                                                              \
    X(MetadataSetTagByName, ReplayMetadata)                                                                            \
    X(MetadataCreate, ReplayMetadata)                                                                                  \
    X(MetadataRelease, ReplayMetadata)                                                                                 \
    X(VendorTagPresent, ReplayMetadata)                                                                                \
    X(VendorTagValue, ReplayMetadata)                                                                                  \
    X(VendorTagId, ReplayMetadata)                                                                                     \
    X(MutexCreate, ReplayOs)                                                                                           \
    X(MutexLock, ReplayOs)                                                                                             \
    X(MutexUnlock, ReplayOs)                                                                                           \
    X(MutexDestroy, ReplayOs)                                                                                          \
    X(ClockBootTime, ReplayOs)                                                                                         \
    X(ClockRealTime, ReplayOs)                                                                                         \
    X(WallClockNow, ReplayOs)                                                                                          \
    X(HeapAllocate, ReplayOs)                                                                                          \
    X(HeapFree, ReplayOs)                                                                                              \
    X(ZeroedAllocate, ReplayOs)                                                                                        \
    X(ZeroedFree, ReplayOs)                                                                                            \
    X(MemsetS, ReplayOs)                                                                                               \
    X(MemcpyS, ReplayOs)                                                                                               \
    X(PropertyGet, ReplayOs)                                                                                           \
    X(PropertyGetInt32, ReplayOs)                                                                                      \
    X(PathResolve, ReplayOs)                                                                                           \
    X(PathOpenLibrary, ReplayOs)                                                                                       \
    X(PathLookupSymbol, ReplayOs)                                                                                      \
    X(PathOpenFile, ReplayOs)                                                                                          \
    X(PathMakeDirectory, ReplayOs)                                                                                     \
    X(SensorRegister, ReplaySensor)                                                                                    \
    X(SensorGetData, ReplaySensor)                                                                                     \
    X(SensorReleaseData, ReplaySensor)                                                                                 \
    X(SensorUnregister, ReplaySensor)                                                                                  \
    X(CpuMap, ReplayBuffers)                                                                                           \
    X(CpuUnmap, ReplayBuffers)                                                                                         \
    X(GrallocHandle, ReplayBuffers)                                                                                    \
    X(BufferFd, ReplayBuffers)                                                                                         \
    X(CamBufferConvert, ReplayBuffers)                                                                                 \
    X(CamBufferAlloc, ReplayBuffers)                                                                                   \
    X(CamBufferRelease, ReplayBuffers)                                                                                 \
    X(DuvInstance, ReplayServices)                                                                                     \
    X(DuvPublish, ReplayServices)                                                                                      \
    X(VedaInstance, ReplayServices)                                                                                    \
    X(VedaAddDataInfo, ReplayServices)                                                                                 \
    X(CapabilityInstance, ReplayServices)                                                                              \
    X(CapabilitySceneMode, ReplayServices)                                                                             \
    X(CapabilityLogicalCameraId, ReplayServices)                                                                       \
    X(CapabilityDeviceType, ReplayServices)                                                                            \
    X(ExtensionInstance, ReplayServices)                                                                               \
    X(ExtensionAnchorSelection, ReplayServices)                                                                        \
    X(ExtensionCameraInfoTable, ReplayServices)                                                                        \
    X(OvExtensionInstance, ReplayServices)                                                                             \
    X(OvExtensionNcsOps, ReplayServices)                                                                               \
    X(UsecaseRequestLookup, ReplayServices)                                                                            \
    X(UsecaseAppFrameNumber, ReplayServices)                                                                           \
    X(NodeGetMetadata, ReplayFramework)                                                                                \
    X(NodeSetMetadata, ReplayFramework)                                                                                \
    X(NodeVendorTagBase, ReplayFramework)                                                                              \
    X(NodePSMetadata, ReplayFramework)                                                                                 \
    X(NodeCameraId, ReplayFramework)                                                                                   \
    X(VevProxyInstance, ReplayFramework)                                                                               \
    X(VevInitMetadataOps, ReplayFramework)                                                                             \
    X(VevVendorTagBase, ReplayFramework)                                                                               \
    X(VevMetadataByHandle, ReplayFramework)                                                                            \
    X(SelectAllocatorInit, ReplayServices)                                                                             \
    X(SelectInstanceInit, ReplayServices)                                                                              \
    X(ScoringInit, ReplayScoring)                                                                                      \
    X(ScoringProcess, ReplayScoring)                                                                                   \
    X(ScoringProcessWithEyeOpen, ReplayScoring)                                                                        \
    X(ScoringJitter, ReplayScoring)                                                                                    \
    X(ScoringDeinit, ReplayScoring)                                                                                    \
    X(LogSystem, ReplayOs)                                                                                             \
    X(TraceBegin, ReplayTrace)                                                                                         \
    X(TraceEnd, ReplayTrace)                                                                                           \
    X(TraceDecision, ReplayTrace)                                                                                      \
    X(TraceNote, ReplayTrace)                                                                                          \
    X(SNPrintF, ReplayOs)

VOID ReplayServices(const ReplayArgs& args, ReplayAnswer& answer);
VOID ReplayFramework(const ReplayArgs& args, ReplayAnswer& answer);
VOID ReplayScoring(const ReplayArgs& args, ReplayAnswer& answer);
VOID ReplayTrace(const ReplayArgs& args, ReplayAnswer& answer);

} // namespace detail
} // namespace host
