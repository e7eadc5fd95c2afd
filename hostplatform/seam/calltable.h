// The platform calls the host answers: one row a call, read by the call-site enum, the seam, the
// recorder and the replayer.
#pragma once

#include <cstdint>

#include "control/hostinjection.h"

namespace host
{
namespace detail
{

/// How a call fails when the fault switch picks it (host::CallSite says what that looks like).
enum class FaultForm : uint8_t
{
    // Rows with this form all carry Count as their site, and rows with any other form name a real
    // site. MutexLock is such a row, while MutexCreate can fail. Keep the two columns in step when
    // changing a row.
    Never,    ///< cannot fail on a device: not counted
    // For calls whose answer is a pointer or handle, such as TbmGetTarget or PathOpenLibrary. As
    // the component does not run, nothing is created or looked up, and there is nothing for the
    // caller to give back.
    Null,     ///< answers null (or an empty pointer) without running
    // Used by calls that answer a CDKResult: TbmStreamStatus and the two metadata setters. With a
    // setter, the skipped run means that the tag keeps the value it had before. Both setters share
    // the site MetadataSetTag, so the fault switch counts them together.
    Failed,   ///< answers CDKResultEFailed without running
    // For calls with a plain integer answer where -1 means failure: PathMakeDirectory,
    // SensorRegister and SensorUnregister. A failed unregister leaves the registration in place,
    // because the component never ran.
    MinusOne, ///< answers -1 without running
    // Needed where failing is more than a return value, because the component has to run part of
    // its work first. TbmFetch, both TBM releases, HeapAllocate, PathOpenFile, SensorGetData,
    // CpuMap and CamBufferAlloc use it. A component behind such a row has to accept the FaultPoint
    // and ask it; otherwise the chosen fault has no effect.
    Asked,    ///< runs with a FaultPoint: the component asks where the device can fail, and fails as it does
};

/// The replay function that issues a call again (replay/replaygroups.h). ReplayTyped: the call's seam
/// line provides it, read back by the line's argument types; the others are written by hand, for
/// calls with their own recorder or that the replay must follow (files it closes, prepared inputs).
enum class ReplayGroup : uint8_t
{
    // Dispatch goes through a table indexed by CallKind that the seam's registrations fill while
    // the library loads. A kind without a registered replay is passed over silently and its answer
    // stays as it was. If two different functions register for one kind, the first is kept and the
    // conflict is counted. A row moved to this group therefore needs a seam line that registers
    // it.
    ReplayTyped,
    // Only the TBM calls that fetch, release, list ids or read stream status and targets.
    // TbmGetManager, TbmGetSequenceId, TbmSequenceIdExists and TbmDestroy are typed, so the prefix
    // of a kind does not decide its group. The id list travels in the list member of ReplayAnswer
    // instead of the integer code.
    ReplayTbm,
    // Covers tag reads and writes, creation and release of metadata, and VendorTagValue. The other
    // two vendor tag calls, VendorTagPresent and VendorTagId, are typed.
    ReplayMetadata,
    // The widest of the handwritten groups: heap and zeroed blocks, memory copies and fills,
    // files, libraries, symbols, properties, logging and formatting. Allocation and free belong
    // together here, since a replayed free must give back the block that the replay itself
    // received, not the recorded address. Of the mutex calls only MutexDestroy is here; create,
    // lock and unlock are typed.
    ReplayOs,
    // All four sensor calls are here, from register to unregister, so that data handed out by one
    // replayed call can be released by a later one.
    ReplaySensor,
    // CPU mapping and unmapping, and converting and releasing camera buffers. CamBufferAlloc is
    // typed although CamBufferRelease is not, so a change to how buffers are tracked has to be
    // checked in both groups. GrallocHandle and BufferFd are typed as well.
    ReplayBuffers,
    // Four calls from different services: DuvPublish, VedaAddDataInfo, OvExtensionNcsOps and
    // SelectInstanceInit. The calls that fetch the instances of those services are typed.
    ReplayServices,
    // The calls with the Node prefix, and those with the Vev prefix except VevProxyInstance, which
    // is typed. None of them has a fault site, so the fault switch cannot pick them.
    ReplayFramework,
    // These kinds are recorded by the forwarders in replay/scoringforward.cpp, which put the
    // address of the library's own entry first among the arguments. Their inputs hold pointers, so
    // the replay rebuilds them from the recorded copies into PreparedScoring rather than passing
    // recorded addresses. The argument order there and the replay's reading of it must change
    // together.
    ReplayScoring,
};

/// Whether the replay's integer answer must equal the road's.
enum class AnswerCompare : uint8_t
{
    // The default for a new row, and also right for calls without an integer answer of their own.
    // WallClockNow is marked Same even though it concerns a clock; only the boot time and real
    // time readings are exempt.
    Same,    ///< the same platform state answers the same
    // Used by ClockBootTime and ClockRealTime alone. If a recorded boot time of 1000 is answered
    // with 2500 in the replay, that is no mismatch, whereas the same difference in a Same row
    // would be one.
    Differs, ///< a clock reading: differs from run to run
};

// X(kind, fault form, fault site, replay group, answer compare)
//   kind      the CallKind and its recorded name
//   fault     FaultForm: how the seam injects the call's fault
//   site      the host::CallSite the fault switch counts it under (Count: never counted)
//   group     the ReplayGroup that issues it again: ReplayTyped unless its recorder or replay is its own
//   compare   AnswerCompare of its integer answer
#define HOST_CALLS(X)                                                                                                  \
    X(TbmGetManager, Never, Count, ReplayTyped, Same)                                                                  \
    X(TbmGetSequenceId, Never, Count, ReplayTyped, Same)                                                               \
    X(TbmAllSequenceIds, Never, Count, ReplayTbm, Same)                                                                \
    X(TbmSequenceIdExists, Never, Count, ReplayTyped, Same)                                                            \
    X(TbmStreamStatus, Failed, TbmStreamStatus, ReplayTbm, Same)                                                       \
    X(TbmFetch, Asked, TbmFetch, ReplayTbm, Same)                                                                      \
    X(TbmGetTarget, Null, TbmGetTarget, ReplayTbm, Same)                                                               \
    X(TbmReleaseAcquired, Asked, TbmRelease, ReplayTbm, Same)                                                          \
    X(TbmReleasePeeked, Asked, TbmRelease, ReplayTbm, Same)                                                            \
    X(TbmDestroy, Never, Count, ReplayTyped, Same)                                                                     \
    X(MetadataGetTagById, Null, MetadataGetTag, ReplayMetadata, Same)                                                  \
    X(MetadataGetTagByName, Null, MetadataGetTag, ReplayMetadata, Same)                                                \
    X(MetadataSetTagById, Failed, MetadataSetTag, ReplayMetadata, Same)                                                \
    X(MetadataSetTagByName, Failed, MetadataSetTag, ReplayMetadata, Same)                                              \
    X(MetadataCreate, Null, MetadataCreate, ReplayMetadata, Same)                                                      \
    X(MetadataRelease, Never, Count, ReplayMetadata, Same)                                                             \
    X(VendorTagPresent, Never, Count, ReplayTyped, Same)                                                               \
    X(VendorTagValue, Never, Count, ReplayMetadata, Same)                                                              \
    X(VendorTagId, Never, Count, ReplayTyped, Same)                                                                    \
    X(MutexCreate, Null, MutexCreate, ReplayTyped, Same)                                                               \
    X(MutexLock, Never, Count, ReplayTyped, Same)                                                                      \
    X(MutexUnlock, Never, Count, ReplayTyped, Same)                                                                    \
    X(MutexDestroy, Never, Count, ReplayOs, Same)                                                                      \
    X(ClockBootTime, Never, Count, ReplayTyped, Differs)                                                               \
    X(ClockRealTime, Never, Count, ReplayTyped, Differs)                                                               \
    X(WallClockNow, Never, Count, ReplayOs, Same)                                                                      \
    X(HeapAllocate, Asked, HeapAllocate, ReplayOs, Same)                                                               \
    X(HeapFree, Never, Count, ReplayOs, Same)                                                                          \
    X(ZeroedAllocate, Never, Count, ReplayOs, Same)                                                                    \
    X(ZeroedFree, Never, Count, ReplayOs, Same)                                                                        \
    X(MemsetS, Never, Count, ReplayOs, Same)                                                                           \
    X(MemcpyS, Never, Count, ReplayOs, Same)                                                                           \
    X(PropertyGet, Never, Count, ReplayOs, Same)                                                                       \
    X(PropertyGetInt32, Never, Count, ReplayTyped, Same)                                                               \
    X(PathResolve, Never, Count, ReplayOs, Same)                                                                       \
    X(PathOpenLibrary, Null, LibraryOpen, ReplayOs, Same)                                                              \
    X(PathLookupSymbol, Null, SymbolLookup, ReplayOs, Same)                                                            \
    X(PathOpenFile, Asked, FileCreate, ReplayOs, Same)                                                                 \
    X(PathMakeDirectory, MinusOne, DirectoryCreate, ReplayTyped, Same)                                                 \
    X(SensorRegister, MinusOne, SensorRegister, ReplaySensor, Same)                                                    \
    X(SensorGetData, Asked, SensorGetData, ReplaySensor, Same)                                                         \
    X(SensorReleaseData, Never, Count, ReplaySensor, Same)                                                             \
    X(SensorUnregister, MinusOne, SensorUnregister, ReplaySensor, Same)                                                \
    X(CpuMap, Asked, CpuMap, ReplayBuffers, Same)                                                                      \
    X(CpuUnmap, Never, Count, ReplayBuffers, Same)                                                                     \
    X(GrallocHandle, Never, Count, ReplayTyped, Same)                                                                  \
    X(BufferFd, Never, Count, ReplayTyped, Same)                                                                       \
    X(CamBufferConvert, Null, CamBufferConvert, ReplayBuffers, Same)                                                   \
    X(CamBufferAlloc, Asked, CamBufferAlloc, ReplayTyped, Same)                                                        \
    X(CamBufferRelease, Never, Count, ReplayBuffers, Same)                                                             \
    X(DuvInstance, Never, Count, ReplayTyped, Same)                                                                    \
    X(DuvPublish, Never, Count, ReplayServices, Same)                                                                  \
    X(VedaInstance, Never, Count, ReplayTyped, Same)                                                                   \
    X(VedaAddDataInfo, Never, Count, ReplayServices, Same)                                                             \
    X(CapabilityInstance, Never, Count, ReplayTyped, Same)                                                             \
    X(CapabilitySceneMode, Never, Count, ReplayTyped, Same)                                                            \
    X(CapabilityLogicalCameraId, Never, Count, ReplayTyped, Same)                                                      \
    X(CapabilityDeviceType, Never, Count, ReplayTyped, Same)                                                           \
    X(ExtensionInstance, Never, Count, ReplayTyped, Same)                                                              \
    X(ExtensionAnchorSelection, Never, Count, ReplayTyped, Same)                                                       \
    X(ExtensionCameraInfoTable, Never, Count, ReplayTyped, Same)                                                       \
    X(OvExtensionInstance, Never, Count, ReplayTyped, Same)                                                            \
    X(OvExtensionNcsOps, Never, Count, ReplayServices, Same)                                                           \
    X(UsecaseRequestLookup, Never, Count, ReplayTyped, Same)                                                           \
    X(UsecaseAppFrameNumber, Never, Count, ReplayTyped, Same)                                                          \
    X(NodeGetMetadata, Never, Count, ReplayFramework, Same)                                                            \
    X(NodeSetMetadata, Never, Count, ReplayFramework, Same)                                                            \
    X(NodeVendorTagBase, Never, Count, ReplayFramework, Same)                                                          \
    X(NodePSMetadata, Never, Count, ReplayFramework, Same)                                                             \
    X(NodeCameraId, Never, Count, ReplayFramework, Same)                                                               \
    X(VevProxyInstance, Never, Count, ReplayTyped, Same)                                                               \
    X(VevInitMetadataOps, Never, Count, ReplayFramework, Same)                                                         \
    X(VevVendorTagBase, Never, Count, ReplayFramework, Same)                                                           \
    X(VevMetadataByHandle, Never, Count, ReplayFramework, Same)                                                        \
    X(SelectAllocatorInit, Never, Count, ReplayTyped, Same)                                                            \
    X(SelectInstanceInit, Never, Count, ReplayServices, Same)                                                          \
    X(ScoringInit, Never, Count, ReplayScoring, Same)                                                                  \
    X(ScoringProcess, Never, Count, ReplayScoring, Same)                                                               \
    X(ScoringProcessWithEyeOpen, Never, Count, ReplayScoring, Same)                                                    \
    X(ScoringJitter, Never, Count, ReplayScoring, Same)                                                                \
    X(ScoringDeinit, Never, Count, ReplayScoring, Same)                                                                \
    X(LogSystem, Never, Count, ReplayOs, Same)                                                                         \
    X(TraceBegin, Never, Count, ReplayTyped, Same)                                                                     \
    X(TraceEnd, Never, Count, ReplayTyped, Same)                                                                       \
    X(TraceDecision, Never, Count, ReplayTyped, Same)                                                                  \
    X(TraceNote, Never, Count, ReplayTyped, Same)                                                                      \
    X(SNPrintF, Never, Count, ReplayOs, Same)

} // namespace detail
} // namespace host
