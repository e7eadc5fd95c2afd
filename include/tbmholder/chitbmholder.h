// The per-camera holder of ZSL target buffer managers and the process-wide registry of holders.
#pragma once

#include <map>
#include <memory>
#include <vector>

#include "chi/chifeature2.h"
#include "chi/chimetadata.h"
#include "chi/chimutex.h"
#include "chi/chitargetbuffermanager.h"
#include "framework/vxcameraforward.h"
#include "ncs/chincs.h"
#include "tbmholder/export.h"
#include "tbmholder/holderrecords.h"
#include "tbmholder/jitterdata.h"
#include "tbmholder/zslselectrequest.h"

namespace vx
{
class LibWrapper;
}

// The library's working records of a selection and of its per-frame data. Clients of the class name
// them only by reference; the library's own sources see their definitions.
struct FrameSelectRequestInfo;
struct FrameSelectFrameParameter;
struct gyrodata_s;
struct oisdata_s;
struct faceRollsInfoResult;
struct eulerAnglesInfoResult;
struct fDResultForPortraitInfoN;
struct pp_output_capture_info_t;
template <typename T> class ZeroedSlots;

namespace DUV
{
struct FrameGyroData;
struct FrameOisData;
} // namespace DUV

/// Number of slots of the holder table, indexed by physical camera id.
static const UINT32 MaxTBMHolders = 16;

/// Highest camera id that a TBM announcement may carry.
static const UINT32 MaxAnnouncedCameraId = 8;

/// Keeps, for one physical camera, the image, sub image (HDR short RAW) and metadata TBMs of the
/// ports that matter to snapshots, and the state of its selections. Created and destroyed by
/// ChiTBMHolderManager under the manager lock. Apart from `m_mappedBufferList` and the TBM pointers and
/// stream keys (written under `m_pLock`), the members are used by the one thread that drives selection
/// and buffer access for the camera; callers serialise those calls per holder.
class TBMHOLDER_EXPORT ChiTBMHolder
{
public:
    /// A new holder for `cameraId` with its lock; owned by the manager's table.
    static ChiTBMHolder* Create(UINT32 cameraId);

    /// Destroys the TBMs this holder has taken over when `bDestroyImageTBM` is non-zero, closes the
    /// algorithm library, frees the lock and deletes the holder.
    VOID Destroy(INT bDestroyImageTBM);

    /// Marks `pTBM` as owned by this holder when it is the image or sub image TBM.
    VOID SetDestroyFlag(CHITargetBufferManager* pTBM);

    virtual ~ChiTBMHolder();

    // ---- Buffer access and lookup (bufferaccess.cpp, bufferlookup.cpp) ----
    // None of these takes a lock: each relies on the TBMs' own thread safety, and the caller uses the
    // holder only while registered. Handles acquired here (mode 1) go back through ReleaseTargetBuffer
    // or ReleaseMetadataTargetBuffer; handles taken to peek are given back before the method returns.

    /// Sequence ids of one list of the image TBM, or of the sub image TBM in staggered-HDR mode; empty
    /// when that TBM is absent.
    std::vector<UINT32> GetAllSequenceId(SearchOption option);

    /// Number of sequence ids of GetAllSequenceId(SearchOptionAll).
    UINT32 GetTBMQueueSize();

    /// Acquires `count` handles of `sequenceId` from `pTBM`, or from the image TBM when `pTBM` is null.
    /// Always 0: the caller tests the handles. `pCallbackData` and `reserved` are not used.
    CDKResult GetTargetBuffers(UINT32 sequenceId, UINT32 count, CHITARGETBUFFERINFOHANDLE* phTargetBuffers, INT flag,
                               CHITargetBufferManager* pTBM, VOID* pCallbackData, INT reserved);

    /// As GetTargetBuffers, against the metadata TBM.
    CDKResult GetMetadataTargetBuffers(UINT32 sequenceId, UINT32 count, CHITARGETBUFFERINFOHANDLE* phTargetBuffers,
                                       INT flag, VOID* pCallbackData, INT reserved);

    /// Acquires image buffers for `sequenceIds` in order, one per frame without a request list, one per
    /// enabled entry of the frame's group with it, writing them from phTargetBuffers[0] on; `count` is
    /// the number written. The result is the OR of the fetch results; 1 when an entry names a missing
    /// TBM. Handles written stay acquired whatever the result.
    CDKResult GetTargetBuffersFromTBM(CHITARGETBUFFERINFOHANDLE* phTargetBuffers, std::vector<UINT32> sequenceIds,
                                      INT& count, UINT32 timeout, struct TargetBufferRequestInfo* pRequestInfo);

    /// Gives an acquired handle back to the TBM that issued it (of any camera); 0 when none did.
    CDKResult ReleaseTargetBuffer(CHITARGETBUFFERINFOHANDLE hTargetBufferInfo);

    /// Gives an acquired handle back to the metadata TBM; 0 when there is none or the handle is null.
    CDKResult ReleaseMetadataTargetBuffer(CHITARGETBUFFERINFOHANDLE hTargetBufferInfo);

    /// Copies the stream buffer stored under `sinkStream` (a ChiStream*) into `pStreamBuffer`, with the
    /// sink stream's private pointer when it has one. 4 for a handle of no TBM or a null sink stream (the
    /// copy is made first), 6 when the frame has no such target.
    CDKResult GetStreamBuffer(CHITARGETBUFFERINFOHANDLE hTargetBufferInfo, UINT64 sinkStream,
                              ChiStreamBuffer* pStreamBuffer) const;

    /// GetStreamBuffer with a stream pointer.
    CDKResult GetVxStreamBuffer(CHITARGETBUFFERINFOHANDLE hTargetBufferInfo, ChiStream* pStream,
                                ChiStreamBuffer* pStreamBuffer);

    /// Stores the frame's metadata in `*ppMetadata` without holding the frame (the pointer stays valid
    /// while the metadata TBM keeps it). 3 without a metadata TBM, the fetch result when it fails; 0
    /// otherwise, leaving `*ppMetadata` unchanged when the frame carries no metadata.
    CDKResult GetChiMetadata(UINT32 frame, class ChiMetadata** ppMetadata);

    /// Not implemented: 26.
    CDKResult ReleaseChiMetadata(UINT32 frame);

    /// Sets one tag; 1 for null data or metadata, otherwise the result of ChiMetadata::SetTag. Static: frame
    /// metadata keeps it as its plain tag-setter function.
    static CDKResult SetTagValue(std::shared_ptr<class ChiMetadata> pMetadata, UINT32 tagId, const VOID* pData,
                                 UINT32 count, UINT32 typeId);

    /// Finds the frame of the image (or sub image) TBM whose stream buffer carries `bufferHandle`; on
    /// success `hTargetBuffer` is an acquired handle of it and `sequenceId` its sequence id.
    bool FindChiBufferHandle(CHIBUFFERHANDLE bufferHandle, UINT32& sequenceId, VOID*& hTargetBuffer);

    /// Acquires `sequenceId` of `pTBM` and keeps it in `hTargetBuffer` when its stream buffer under
    /// `pStream` carries `bufferHandle`; gives it back otherwise.
    bool FindChiBufferFromImageTBM(CHITargetBufferManager* pTBM, ChiStream* pStream, CHIBUFFERHANDLE bufferHandle,
                                   UINT32 sequenceId, VOID*& hTargetBuffer);

    /// Waits until the frame with `sensorTimestamp` (0: the newest complete frame) is complete, then
    /// acquires `numBuffers` consecutive frames around it, the anchor first, into the caller-sized arrays.
    /// 1 found: the handles written are acquired. 0 not found; handles written before a failure stay
    /// acquired (the caller gives back every non-null entry). May block up to `timeout` ms per missing frame.
    INT FindBySensorTimestamp(UINT64 sensorTimestamp, UINT32 numBuffers, CHITARGETBUFFERINFOHANDLE* phTBMHandles,
                              UINT32* pSequenceIds, UINT32 timeout, struct TargetBufferRequestInfo* pRequestInfo);

    // ---- Per-frame data: metadata readers, motion samples, faces, dumps (select/, scoring/) ----

    // Per-frame metadata readers (select/framereaders.cpp). Each reads one tag of a frame's metadata
    // and converts it to the unit of the selection records; null metadata reads 0 without a log
    // line, a missing tag is logged and reads 0. Any thread that owns the metadata for the call.
    FLOAT  GetfocusValue(ChiMetadata* pMetadata) const;
    UINT32 GetExposureTime(ChiMetadata* pMetadata, UINT32 second) const; ///< µs, signed, low 32 bits
    UINT32 GetRollingShutterSkew(ChiMetadata* pMetadata) const;          ///< µs, signed, low 32 bits
    UINT32 GetFrameTime(ChiMetadata* pMetadata) const;                   ///< µs, signed, low 32 bits
    UINT64 GetFrameTimeStamp(ChiMetadata* pMetadata) const;              ///< QTimer µs
    UINT64 GetSensorTimestamp(ChiMetadata* pMetadata) const;             ///< ns

    /// Asks the capability service for the logical camera's device type and stores it in
    /// m_deviceType (no lock).
    INT8 GetDeviceType();

    // Gyro and OIS samples from the sensor service (scoring/ncsconnection.cpp, scoring/motionsamples.cpp,
    // scoring/motionpublish.cpp). Results are 0 on success; no lock; selection thread.

    /// Fills `ops` from the extension module and registers `source` for m_phyCameraId; 1 when the
    /// table has no register operation, the register result when it fails.
    INT NcsInit(ChiNCSOps& ops, ChiDataSourceHandle& source) const;

    /// Unregisters the connection of `source`; 1 when there is none, the unregister result when it fails.
    INT NcsUnInit(ChiNCSOps& ops, ChiDataSourceHandle& source) const;

    /// Stores the samples of [startNs, startNs + spanNs] into `gyroData` (at most 512), times in µs.
    /// Every data block fetched is released; allocates nothing.
    VOID GetGyroDataByTimeStamp(UINT64 startNs, UINT64 spanNs, ChiNCSOps& ops, ChiDataSourceHandle& source,
                                gyrodata_s& gyroData) const;
    VOID GetOisDataByTimeStamp(UINT64 startNs, UINT64 spanNs, ChiNCSOps& ops, ChiDataSourceHandle& source,
                               oisdata_s& oisData) const;

    /// One connection for one frame: the samples over the frame's exposure window. The connection
    /// is always closed; a frame without samples still gives 0.
    INT CalGyroData(ChiMetadata* pMetadata, gyrodata_s& gyroData) const;
    INT CalOisData(ChiMetadata* pMetadata, oisdata_s& oisData) const;

    /// Adds the frame at slot consumerSize + offset, with up to ten samples around its exposure, to
    /// m_pFrameGyroData and m_pFrameOisData (at most six frames each). A slot outside the parameter's
    /// lists, or a missing record, is refused with an ERROR line.
    VOID SetOisAndGyro(UINT32 frameNumber, UINT8 consumerSize, INT32 offset, FrameSelectFrameParameter& parameter);

    // Faces, crop, orientation and Bayer pattern (scoring/faceinfo.cpp, scoring/faceangles.cpp,
    // scoring/bayerpattern.cpp). Results are 0 on success and 1 on failure; selection thread.

    /// Fills slot offset + (consumer-list length mod 256) of the face lists from `pMetadata` and sets
    /// m_useEyeOpenSelect from the scene mode. A slot outside the lists changes nothing.
    INT DealFaceInfo(INT offset, UINT32 sequenceId, ChiMetadata* pMetadata, const std::vector<UINT32>& consumerList,
                     ZeroedSlots<fDResultForPortraitInfoN>& faceInfo, ZeroedSlots<faceRollsInfoResult>& faceRolls,
                     ZeroedSlots<eulerAnglesInfoResult>& eulerAngles, ZeroedSlots<INT32>& orientation,
                     ZeroedSlots<INT32>& bayerPattern);

    /// The faces of the analysis image, widened to 1.5 times their size and clipped to it.
    INT GetFacePortraitInfo(ChiMetadata* pMetadata, fDResultForPortraitInfoN& faces, INT sequenceId, INT tinyWidth,
                            INT tinyHeight);
    INT GetCropRegionInfo(ChiMetadata* pMetadata, pp_output_capture_info_t& crop);

    /// Maps the faces from the analysis image into sensor coordinates through the IFE crop.
    INT GetFinalFacePos(fDResultForPortraitInfoN& faces, pp_output_capture_info_t& crop, INT tinyWidth, INT tinyHeight);
    INT GetFaceRoll(ChiMetadata* pMetadata, faceRollsInfoResult& faceRolls);
    INT GetPortraitEulerAnglesInfo(ChiMetadata* pMetadata, eulerAnglesInfoResult& eulerAngles);
    INT GetOrientationValue(ChiMetadata* pMetadata, INT& orientation);
    INT GetBayerPattern(ChiMetadata* pMetadata, INT& bayerPattern);
    INT GetCameraSceneMode(ChiMetadata* pMetadata, INT& sceneMode);

    // RAW and metadata dumps under the device's camera data directory (scoring/rawdump.cpp,
    // scoring/dumpfiles.cpp, scoring/faceoutline.cpp). Faces are drawn into the held frame in place;
    // failures are logged and only skip a frame; every handle and mapping taken is given back.
    // Selection thread.

    /// Writes, per offset, the RAW image (the first with the "_reference" names) and a text file with
    /// the frame's metadata and motion samples, into a new directory named after the time and
    /// `bestOffset`. `wallClockTimestamps` has one entry per slot, as the other lists.
    VOID DumpRawAndMeta(const std::vector<UINT32>& consumerList, const std::vector<UINT32>& producerList,
                        const std::vector<INT32>& offsets, const ZeroedSlots<FLOAT>& focusValue,
                        const std::vector<UINT64>& wallClockTimestamps, const ZeroedSlots<UINT32>& exposureTime,
                        const ZeroedSlots<UINT32>& rollingShutterSkew, const ZeroedSlots<UINT64>& frameTimeStamp,
                        UINT64 apkcaptime, const ZeroedSlots<gyrodata_s>& gyroData,
                        const ZeroedSlots<oisdata_s>& oisData, INT bestOffset, INT aeChangeFlag, INT deviceType,
                        const CHAR* pGyroSensorName, const CHAR* pOisSensorName,
                        const ZeroedSlots<fDResultForPortraitInfoN>& faceInfo) const;

    /// Writes one RAW image of `sequenceId` with `faces` drawn in.
    VOID DumpConsumerRaw(INT sequenceId, const fDResultForPortraitInfoN& faces) const;

    // ---- Selection: walks, holds and releases, the driver (select/) ----
    // (select/: selectzslframes.cpp with aegatedwalk.cpp and selectionpublish.cpp, snapshotinfo.cpp,
    // lastshutter.cpp, consumerwalk.cpp, producerwalk.cpp, manualexposure.cpp, selectionholds.cpp,
    // secondselectholds.cpp; the exports in selectintf.h). None of these takes
    // a lock: the caller serialises selection, holds, releases and CalcZSLOffSets per holder. Handles taken
    // to look at a frame are given back before the method returns; held handles (mode 1) stay listed until
    // the matching release function gives them back. Every fetch may wait up to 3000 ms for a frame still
    // being produced.

    /// Chooses the ZSL frames of one snapshot, publishes them (holder, request, DUV, VEDA) and holds their
    /// image and metadata buffers. `pRequest` is the caller's ZSLSelectRequest; its two outputs are
    /// written on every path but a null request. 0 when frames were selected and held, 1 when nothing was
    /// selected (a null request or capture description included). Holds of earlier selections stay listed
    /// either way, for ReleaseSelectedZslFrame / ReleaseFrameAndMetadata to give back.
    INT SelectZSLFrames(VOID* pRequest);

    /// Counts the capture's ZSL and fresh frames from a ChiVEVCaptureDataInfo and sets m_isSHDRMode.
    /// A null or invalid record leaves all three as they were; frame counts above MaxCaptureFrames are
    /// read as MaxCaptureFrames (logged as an ERROR).
    VOID ParseSnapshotInfo(const VOID* pCaptureInfo, UINT32& numZSLRequests, UINT32& numNonZSLRequests);

    /// QTimer time (ns) of the newest frame of `consumerList`; 0 when it cannot be read.
    UINT64 GetLastShutterTs(const std::vector<UINT32>& consumerList);

    /// Walks the consumer list newest first, accepting intact, settled, automatic-exposure frames above
    /// m_lastZSLFrameNumber whose sensor timestamp lies in (lastShutter - endTime, lastShutter - startTime]
    /// (a bound beyond lastShutter saturates at 0), and gathers their per-frame data into `parameter`.
    VOID SelectFromConsumer(FrameSelectRequestInfo& info, FrameSelectFrameParameter& parameter, UINT64 lastShutter,
                            UINT64 startTime, UINT64 endTime);

    /// Tops `info.offsets` up from the first numZSLRequests producer entries, when the producer list
    /// holds at least two entries more than that.
    VOID SelectFromProducer(FrameSelectRequestInfo& info, FrameSelectFrameParameter& parameter);

    /// Non-zero when the metadata marks a manual-exposure frame (FrameType 2 or 3).
    INT NeedDropFrame(ChiMetadata* pMetadata) const;

    /// Holds (mode 1) the image buffer of every m_zslFinalList entry, and for HDR captures (type 4) also
    /// the sub image buffer (from the main TBM when there is no sub TBM). Null entries mark failed fetches.
    VOID HoldSelectedZslFrame(UINT8 captureExposureType);

    /// Holds the metadata buffer of every m_zslFinalList entry.
    VOID HoldSelectedZslFrameMetadata();

    /// Gives back and forgets every held image and sub image handle; m_zslFinalList stays.
    VOID ReleaseSelectedZslFrame();

    /// Gives back and forgets every held metadata handle.
    VOID ReleaseSelectedZslFrameMetadata();

    /// ReleaseSelectedZslFrameMetadata, then ReleaseSelectedZslFrame.
    VOID ReleaseFrameAndMetadata();

    /// Holds every sequence id of [first, last] for a later second selection: one image handle (two for
    /// type 4) and one metadata handle each, appended to the range-hold lists.
    VOID HoldSelectSeqIdBuffer(UINT8 captureExposureType, INT32 first, INT32 last);

    /// Gives back and forgets every range-held handle.
    VOID ReleaseSelectSeqIdBuffer();

    /// 1 when every id of [first, last] is still in the image TBM (and the sub image TBM for type 4) and
    /// in the metadata TBM; otherwise releases the range hold and answers 0.
    INT CheckHoldSeqIdExists(INT32 first, INT32 last, UINT8 captureExposureType);

    /// 1 when the range hold holds at least `required` image handles; otherwise releases it and answers 0.
    INT IsHoldBuffersForSecondSelect(const UINT8& required);

    /// Keeps four caller values, unchanged, until the next selection zeroes them.
    VOID SetInfoForSecondSelectFrame(INT32 startOffset, INT32 endOffset, INT32 anchorOffset, UINT32 frameNumber);
    VOID GetInfoForSecondSelectFrame(InfoForSecondSelectFrame& info);

    /// Holds `seqId`'s image buffer(s) and metadata buffer for post-processing, with the image target keys
    /// and the metadata target id. The caller owns the handles and gives them back with ReleaseBuffer;
    /// `metaHandle` is not written when there is no metadata TBM.
    VOID GetSelectedZSLFramesForPostPP(UINT8 captureExposureType, INT32 seqId,
                                       std::vector<CHITARGETBUFFERINFOHANDLE>& handles,
                                       CHITARGETBUFFERINFOHANDLE& metaHandle, std::vector<UINT64>& keys,
                                       UINT32& metadataTargetId);

    /// Gives back a pair from GetSelectedZSLFramesForPostPP; null handles are skipped.
    VOID ReleaseBuffer(CHITARGETBUFFERINFOHANDLE imageHandle, CHITARGETBUFFERINFOHANDLE metaHandle);

    /// Copies m_zslFinalList into `frames`; always 0.
    INT GetSelectedZSLFrames(std::vector<UINT32>& frames);

    /// Frames at or below `frameNumber` are not selected from now on.
    VOID SetLastZSLFrameinTBM(UINT32 frameNumber);

    // ---- Best-shot scoring (scoring/bestshot*) ----
    // (scoring/bestshot.cpp and its helpers bestshotorder, bestshotsensors, bestshotcandidates,
    // bestshotlibrary, bestshotreport). No lock: the selection thread, never overlapping Destroy. Every TBM
    // handle, CPU mapping and sample array taken is given back before the method returns, on every path.

    /// Sorts `info.offsets`, drops those above 256, scores the candidates through the frame-selection
    /// library (opened on first use, kept in m_pAlgoLib / m_algoHandle) and moves the best one first (or,
    /// with select flags, to the first flagged position), then trims the list to orignalNumberOfZSLReqs
    /// and reports the kept frames to VEDA. `pCaptureInfo` is read only (null reads as no select flags).
    /// A failure before the answer leaves the offsets sorted and pruned only; offsets whose slot lies
    /// outside `parameter`'s lists are not scored; only the first 16 positions are read as select flags.
    VOID BestShot(FrameSelectRequestInfo& info, FrameSelectFrameParameter& parameter,
                  const ChiVEVCaptureDataInfo* pCaptureInfo, UINT64 apkcaptime);

    // ---- AF status, fixed-rule offsets, jitter data (select/afstatus*, scoring/jitter*) ----
    // (select/afstatus.cpp, select/zsloffsets.cpp, scoring/jitterdata.cpp, scoring/jitterinfo.cpp). No lock: the
    // caller serialises these with selection and the hold functions on the holder. Frames are looked at
    // (mode 0) and given back before the method returns, on every path; a fetch may wait up to 3000 ms for a
    // frame still being produced. Sample arrays handed to the library are freed before the method returns.

    /// 1 as soon as three frames of the consumer list above m_lastZSLFrameNumber report a focused AF state
    /// (2 or 4), else 0. Frames whose state cannot be read are not counted.
    INT GetAFStatus();

    /// Reads the AF state of `sequenceId` from the metadata TBM and raises `counter` by one when it is
    /// focused. 1 when the state was read, 0 when it was not (logged).
    INT CalAFStatusFrameNum(INT32 sequenceId, UINT8& counter);

    /// Fills m_zslFinalList with the dependencyCount oldest frames of the consumer list, continued into the
    /// producer list (fewer when both lists are shorter), from a ZSLSelectRequest; holds nothing. 0, or -1
    /// (nothing changed) without a request or capture info. Counts above MaxCaptureFrames are read as
    /// MaxCaptureFrames (logged as an ERROR).
    INT CalcZSLOffSets(VOID* pRequest);

    /// Rates every sequence id of [firstSequenceId, lastSequenceId] for shake through the frame-selection
    /// library into `result` (emptied first), keyed by the jitter score; equal scores keep the range order.
    /// 0, or the first failing frame's CalcJitterData result (frames rated before it stay in `result`). A
    /// missing TBM is not fetched from. A score that is not a number is filed under +infinity (logged).
    INT GetFrameJitterData(INT firstSequenceId, INT lastSequenceId, UINT64 apkcaptime,
                           std::multimap<FLOAT, FrameJitterData>& result);

    /// Rates one looked-at frame (handles of the metadata and the main image TBM; either may be null) into
    /// `out`. 0 on success; 1 without the TBMs or the image stream key, without a library instance or without
    /// "FindsharpframeProcessSencond"; otherwise the library's non-zero answer (`out` is filled all the same).
    INT CalcJitterData(UINT64 apkcaptime, FrameJitterData& out, VOID* pMetadataHandle, VOID* pImageHandle, INT frameNo,
                       UINT32 exposureSelector);

    /// The image record of a looked-at frame; left unchanged when the frame has no metadata. `frameNo` 0
    /// takes the frame number from the first 32-bit word of the image handle (0 without one).
    VOID GetImageInfo(VOID* pMetadataHandle, VOID* pImageHandle, ZSLImageInfo& info, UINT64 apkcaptime, INT frameNo,
                      UINT32 exposureSelector);

    /// The frame's gyro (OIS) samples over its exposure window and the sensor's vendor name (kept in
    /// m_accInfo / m_oisInfo). `info.data` is a block from HeapMemory::Allocate that the caller frees with
    /// HeapMemory::Free; no samples (count 0, null data) when they cannot be had. Unchanged without metadata.
    VOID GetGyroInfo(ChiMetadata* pMetadata, ZSLGyroInfo& info);
    VOID GetOisInfo(ChiMetadata* pMetadata, ZSLOisInfo& info);

    // ---- Frames from held buffers for post-processing (frame/) ----
    // (holder/frame/holderframebuffers.cpp). m_mappedBufferList is touched only under m_pLock; the
    // mapping itself and the buffer conversion run outside it, the unmapping inside it. Any thread.

    /// Maps the image (else the sub image) stream buffer behind `hTargetBuffer` and wraps it as a
    /// camera buffer, recording the mapping in m_mappedBufferList. Empty when the handle has no such
    /// stream buffer or its length does not fit 32 bits (nothing is mapped then).
    std::shared_ptr<VxCamera::ICameraBuffer> GetVxCameraBuffer(CHITARGETBUFFERINFOHANDLE hTargetBuffer);

    /// Unmaps `rBuffer` when this holder mapped it (the first record with its address) and forgets
    /// the record; a buffer this holder did not map is ignored. 0, or 3 for an empty pointer.
    CDKResult ReleaseVxCameraBuffer(const std::shared_ptr<VxCamera::ICameraBuffer>& rBuffer);

    /// Appends a private copy of frame `frameNumber`'s metadata to `rFrameMetadata`'s list and points
    /// its tag setter at SetTagValue. The sensor-mode record, when present, sets `rColorFilterType`,
    /// and `rSensorModeIndex` when that is -1. Failures are logged and leave the list as it was.
    VOID GetVevFrameMetadata(UINT32 cameraId, UINT32 frameNumber, INT& rColorFilterType, INT& rSensorModeIndex,
                             std::shared_ptr<VxCamera::VevFrameMetadata>& rFrameMetadata);

    // ---- TBM pointers and stream keys (holdertargets.cpp) ----
    // The manager files and clears them under the manager lock and, inside it, this holder's lock;
    // frame assembly reads them under the holder lock. Selection and lookups read them without it, as
    // they take no lock at all.

    VOID SetImageTarget(CHITargetBufferManager* pTBM, ChiStream* pStream);
    VOID SetSubImageTarget(CHITargetBufferManager* pTBM, ChiStream* pStream);
    VOID SetMetadataTarget(CHITargetBufferManager* pTBM, UINT32 metadataTargetId);

    /// Forgets `pTBM` wherever this holder keeps it without owning it (the metadata TBM always; an image
    /// or sub image TBM whose destroy flag is 0): its caller is about to destroy it, or another holder
    /// took it over.
    VOID LetGoOfTbm(const CHITargetBufferManager* pTBM);

    /// The pointers frame assembly works with, read together under the holder lock.
    struct FrameTargets
    {
        CHITargetBufferManager* pImageTBM        = nullptr;
        CHITargetBufferManager* pMetadataTBM     = nullptr;
        UINT32                  metadataTargetId = 0;
        ChiStream*              pImageStream     = nullptr;
        ChiStream*              pSubImageStream  = nullptr;
    };
    FrameTargets TargetsForFrames() const;

    CHITargetBufferManager* m_pImageTargetBufferManager    = nullptr; ///< image TBM; set by the manager
    UINT32                  m_imageTBMDestroyFlag          = 0;       ///< 1 = this holder destroys it
    CHITargetBufferManager* m_pSubImageTargetBufferManager = nullptr; ///< HDR short RAW TBM, or null
    UINT32                  m_subImageTBMDestroyFlag       = 0;       ///< 1 = this holder destroys it
    CHITargetBufferManager* m_pMetadataTargetBufferManager = nullptr; ///< never destroyed here
    UINT32                  m_refCount                     = 0;       ///< registrations; manager lock
    UINT32                  m_metadataTargetId             = 0;       ///< key of ChiMetadata targets
    ChiStream*              m_pImageStream                 = nullptr; ///< key of image targets
    ChiStream*              m_pSubImageStream              = nullptr; ///< key of sub image targets
    UINT32                  m_phyCameraId                  = 0;       ///< equals the table slot
    UINT32                  m_isSHDRMode                   = 0;       ///< 1 = ids from the sub image TBM

    std::vector<CHITARGETBUFFERINFOHANDLE> m_zslHoldSelectBufferHandle;     ///< range hold, image
    std::vector<CHITARGETBUFFERINFOHANDLE> m_zslHoldSelectMetaBufferHandle; ///< range hold, metadata
    std::vector<CpuMappedBuffer>           m_mappedBufferList;              ///< guarded by m_pLock
    std::vector<UINT32>                    m_zslFinalList;                  ///< selected sequence ids
    std::vector<CHITARGETBUFFERINFOHANDLE> m_zslFinaLlistBufferHandle;      ///< held image buffers
    std::vector<CHITARGETBUFFERINFOHANDLE> m_zslSubFinaLlistBufferHandle;   ///< held sub image buffers
    std::vector<CHITARGETBUFFERINFOHANDLE> m_zslFinalListMetaBufferHandle;  ///< held metadata buffers

    UINT32 m_lastZSLFrameNumber = 0; ///< frames at or below it are not selected

    vx::LibWrapper* m_pAlgoLib                          = nullptr; ///< owned; frame-select library
    VOID*           m_pFindsharpframeProcess            = nullptr;
    VOID*           m_pFindsharpframeProcessWithEyeOpen = nullptr;
    VOID*           m_pFindsharpframeProcessSencond     = nullptr;
    UINT64          m_algoHandle                        = 0;  ///< algorithm instance
    INT8            m_deviceType                        = -1; ///< -1 until known

    InfoForSecondSelectFrame m_infoForSecondSelect = {};

    UINT8  m_algoInited = 0;        ///< 1 = the algorithm instance was initialised
    Mutex* m_pLock      = nullptr;  ///< guards m_mappedBufferList and the TBM pointers' writes; taken
                                    ///< inside the manager lock, never the other way round
    CHAR   m_accInfo[30]      = {}; ///< motion-sensor name
    UINT32 m_useEyeOpenSelect = 0;  ///< 1 = scoring uses the eye-open entry

    std::shared_ptr<DUV::FrameGyroData> m_pFrameGyroData; ///< gyro samples of the current selection
    std::shared_ptr<DUV::FrameOisData>  m_pFrameOisData;  ///< OIS samples of the current selection

    // Members of the holder's own beyond the ones above; kept after them so that the layout callers
    // rely on starts right after the virtual-table pointer.

    CHAR m_oisInfo[30] = {}; ///< OIS vendor name of the jitter rating; sensorName points here

private:
    /// The per-frame lists of a selection, kept from one selection to the next so that a selection
    /// pays for the frames it examines, not for the queue's length. Used only inside SelectZSLFrames
    /// (callers serialise selections per holder).
    /// Made with the holder and freed with it; held by pointer so that this declaration needs no
    /// definition of the record.
    std::unique_ptr<FrameSelectFrameParameter> m_selectParameter;

    /// The memory of a selection's offset list between selections (empty, capacity kept).
    std::vector<INT32> m_selectOffsets;

    explicit ChiTBMHolder(UINT32 cameraId);
    ChiTBMHolder(const ChiTBMHolder&)            = delete;
    ChiTBMHolder& operator=(const ChiTBMHolder&) = delete;
};

/// The process-wide registry of holders: the feature graph announces and tears down TBMs here,
/// clients register and unregister holders by camera id. Lives until the process ends.
class TBMHOLDER_EXPORT ChiTBMHolderManager
{
public:
    /// Statistics record; only its first member is reported and nothing updates it.
    struct MemoryStat
    {
        UINT64 totalSize;
        UINT64 imageSize;
        UINT64 metadataSize;
        UINT32 imageCount;
        UINT32 metadataCount;
    };

    /// The singleton, created on first use.
    static ChiTBMHolderManager* GetInstance();

    /// The camera's holder with its count raised by one, or null when no TBM was announced for it.
    ChiTBMHolder* Register(INT cameraId);

    /// Gives back one registration; the last one of a holder that took over TBMs destroys it.
    VOID Unregister(ChiTBMHolder* pHolder);

    VOID OnTargetBufferManagerCreated(CHITargetBufferManager* pTBM, UINT32 cameraId,
                                      ChiFeature2Base::ChiFeaturePortData* pPortData, INT isHDR, UINT8 imagePortId,
                                      UINT8 metadataPortId);

    VOID OnTargetBufferManagerCreatedForHDR(CHITargetBufferManager* pTBM, UINT32 cameraId,
                                            ChiFeature2Base::ChiFeaturePortData* pPortData);

    /// True when the caller must destroy `pTBM` itself, false when a registered holder took it over.
    bool OnTargetBufferManagerDestroy(CHITargetBufferManager* pTBM, UINT32 cameraId,
                                      ChiFeature2Base::ChiFeaturePortData* pPortData, INT isHDR);

    /// Has no effect.
    VOID UpdateMemoryStat(UINT32 type, UINT32 size, INT isAdd);

    /// Copies the statistics record.
    VOID QueryMemoryStat(MemoryStat& stat);

    virtual ~ChiTBMHolderManager();

    static ChiTBMHolderManager* sTBMHodlerManager; ///< the singleton; guarded by sLock while made
    static Mutex*               sLock;             ///< guards creation of the singleton only

    Mutex* m_pLock = nullptr; ///< the manager lock: counts, table, deferred list, port map
    std::map<ChiFeature2Identifier, CHITargetBufferManager*, ChiFeature2PortIdLessComparator>
                               m_portTBMMap;         ///< last TBM per port; manager lock
    std::vector<ChiTBMHolder*> m_deferredTBMHolders; ///< holders that took over TBMs; manager lock
    std::vector<ChiTBMHolder*> m_pTBMHolders;        ///< MaxTBMHolders slots; manager lock
    MemoryStat                 m_memoryStat = {};

private:
    ChiTBMHolderManager();
    ChiTBMHolderManager(const ChiTBMHolderManager&)            = delete;
    ChiTBMHolderManager& operator=(const ChiTBMHolderManager&) = delete;

    /// What an accepted announcement files its TBM as.
    enum class TbmRole
    {
        Image,
        SubImage,
        Metadata,
    };

    ChiTBMHolder* HolderForCameraLocked(UINT32 cameraId) const;
    ChiTBMHolder* HolderForAnnouncementLocked(CHITargetBufferManager* pTBM, UINT32 cameraId);
    ChiTBMHolder* FileTBMLocked(CHITargetBufferManager* pTBM, UINT32 cameraId,
                                ChiFeature2Base::ChiFeaturePortData* pPortData, TbmRole role);
    bool          IsDeferredLocked(const ChiTBMHolder* pHolder) const;
    /// A deferred holder of the camera that keeps `pTBM` as a RAW TBM it does not own yet takes it
    /// over; false when there is none.
    bool TakeOverFromDeferredLocked(CHITargetBufferManager* pTBM, UINT32 cameraId, bool isHDR);
    VOID LetGoOfTbmLocked(const CHITargetBufferManager* pTBM);
    VOID RemoveDeferredLocked(const ChiTBMHolder* pHolder);
    VOID ClearSlotOfLocked(const ChiTBMHolder* pHolder);
};
