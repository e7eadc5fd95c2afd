// VxCamera::FrameImpl: the frame object this library hands to the post-processing pipeline.
#pragma once

#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "frame/frameresultrecords.h"
#include "frame/inlinelist.h"
#include "framework/vevframemetadata.h"
#include "framework/vevproxy.h"
#include "framework/vxframe.h"

namespace VxCamera
{

#pragma pack(push, 1)
/// One OIS sample as a frame keeps it (96 bytes, byte-packed). Only bytes 0-7 and 16-31 of an input
/// sample are kept; the other bytes stay zero.
struct FrameOisRecord
{
    UINT8 bytes[96];
};
#pragma pack(pop)

static_assert(sizeof(FrameOisRecord) == 96, "FrameOisRecord layout");

static const UINT32 FrameMaxOisRecords = 256;
static const size_t FrameOisBytes      = sizeof(FrameOisRecord) * FrameMaxOisRecords;

/// The frame's buffer list, one or two entries in place. Its entries are released from the back
/// when the list dies.
typedef InlineList<CameraBufferPtr, 2> CameraBufferList;

/// A frame: camera buffers, a shared frame metadata record, named custom buffers, side buffers,
/// per-frame properties, a hold/release state machine and a delete callback that its creator
/// installs and that runs when the frame dies.
///
/// Always created as a shared object (std::make_shared, or std::allocate_shared in a block it shares
/// with its records: frame/sharedblock.h); the last shared reference runs the
/// destructor on whichever thread drops it. Locks: `m_frameCtrlLock` guards `m_valid` and `m_busy`
/// (`m_frameCtrlCond` is signalled when the frame turns idle); `m_customBufferLock` guards
/// `m_customBuffers`. Every other field is unsynchronised: the pipeline serialises its use of one
/// frame. No operation throws; bad arguments are logged under "VevFrame" and answered with the
/// documented value.
class FrameImpl : public Frame
{
public:
    /// Copies the three into `m_buffers`, `m_halMeta` and `m_physicalCameraIds`, then fills the
    /// metadata operations from the VEV proxy.
    FrameImpl(const std::vector<CameraBufferPtr>& buffers, std::shared_ptr<VevFrameMetadata> halMeta,
              const std::vector<UINT32>& physicalCameraIds);

    /// As above, taking over the two lists instead of copying them.
    FrameImpl(std::vector<CameraBufferPtr>&& buffers, std::shared_ptr<VevFrameMetadata> halMeta,
              std::vector<UINT32>&& physicalCameraIds);

    /// A frame of one camera's buffer, `physicalCameraId` its physical camera.
    FrameImpl(CameraBufferPtr buffer, std::shared_ptr<VevFrameMetadata> halMeta, UINT32 physicalCameraId);

    /// Runs the delete callback while buffers and metadata are still in place, then lets them go.
    ~FrameImpl() override;

    FrameImpl(const FrameImpl&)            = delete;
    FrameImpl& operator=(const FrameImpl&) = delete;

    // Buffer list (framebuffers.cpp). Indexes are checked: negative or not below the count is invalid.
    UINT32                       getBufferCount() override { return static_cast<UINT32>(m_buffers.size()); }
    std::vector<CameraBufferPtr> getCameraBuffers() const override { return m_buffers.ToVector(); }
    /// The buffer list itself, for this library's own release path: getCameraBuffers copies it.
    const CameraBufferList& Buffers() const { return m_buffers; }
    VOID                    addBuffer(CameraBufferPtr buffer) override { m_buffers.push_back(buffer); }
    VOID                    SetDeleteBuffer(FrameDeleteBufferCallback callback) override
    {
        Records().deleteBufferCallback = std::move(callback);
    }
    VOID* getBuffer(INT index) override;
    INT   getFrameSizeInfo(UINT32* pWidth, UINT32* pHeight, UINT32* pSize, INT index) override;
    VOID  getActualSize(UINT32* pWidth, UINT32* pHeight) override;
    INT   getStride(INT index) override;
    INT   getSliceHeight(INT index) override;
    INT   getShareFd(INT index) override;
    VOID* getGraphicBuffer(INT index) override;
    INT   getFormat(INT* pFormat, INT index) override;
    INT   InsertBuffer(UINT32 index, CameraBufferPtr buffer) override;
    VOID  deleteBuffer(std::shared_ptr<vx::VxaIppFrame> frame, INT index) override;
    std::shared_ptr<vx::VxaIppFrame> VevCreateFrame(CameraBufferPtr buffer) override;

    // Custom buffers, under m_customBufferLock (framecustombuffers.cpp).
    VOID                     attachCustomBuffer(VOID* pData, INT size, const CHAR* pName) override;
    VOID                     insertCustomBuffer(CustomBufferMap buffers) override;
    CustomBufferMap          GetCustomBuffer() override;
    VOID                     detachCustomBuffer() override;
    std::vector<std::string> GetCustomBufferNames() override;
    VOID                     GetCustomBufferByName(const CHAR* pName, VOID** ppData, INT& rSize) override;
    UINT32                   GetCustomBufferSize() override;

    // Side buffers (framesidebuffers.cpp).
    VOID attachDepthBuffer(VOID* pData, INT size) override;
    VOID getDepthBuffer(VOID** ppData, INT* pSize) override;
    VOID attachRGBDBuffer(CameraBufferPtr first, CameraBufferPtr second, INT index) override;
    VOID getRGBDBuffer(VOID** ppFirst, VOID** ppSecond, INT* pSize) override;
    VOID AttachLumBuffer(CameraBufferPtr buffer, INT size) override;
    VOID GetLumBuffer(VOID** ppData, INT* pSize) override;
    VOID AttachRefYuvBuffer(CameraBufferPtr buffer) override;
    VOID AttachRefRawBuffer(CameraBufferPtr buffer) override;
    VOID AttachRefBodyMaskBuffer(CameraBufferPtr buffer) override;
    VOID AttachWarpInfo(std::shared_ptr<vdh_warp_info> info, std::shared_ptr<vdh_warp_roi> roi, INT index) override;
    VOID detachRGBDBuffer() override;
    VOID DetachWarpInfo(INT index) override;
    VOID GetWarpInfo(std::shared_ptr<vdh_warp_info>& rInfo, std::shared_ptr<vdh_warp_roi>& rRoi, INT index) override;

    // OIS samples and the frame copy (framecopy.cpp).
    VOID SetOISData(VOID* pData, INT count) override;
    VOID GetOISData(VOID** ppData, INT& rCount) override;
    VOID attachBuffers(vx::VxaIppFrame* pOther, bool copyOis) override;

    // Frame control, under m_frameCtrlLock (framecontrol.cpp).
    bool HoldFrame() override;
    bool ReleaseFrame() override;
    bool ValidateFrame() override;
    /// A busy frame is waited for, ten times at most 500 ms; false when it stays busy.
    bool InvalidateFrame() override;

    // Metadata access through m_halMeta (framemetadata.cpp, framenoderequests.cpp).
    VOID*     GetMetaData(UINT32 tagId, ChiMetadataType type, UINT32 value, UINT32 index, bool markRealtime) override;
    VOID*     GetRealtimeMetaData(UINT32 tagId, ChiMetadataType type, UINT32 value) override;
    VOID*     GetDataList(UINT32 tagId, ChiMetadataType type, UINT32 value, UINT32 extra) override;
    VOID*     GetDynamicMetaByCamId(UINT32 cameraId, ChiMetadataType type, UINT32 value, UINT32 extra) override;
    VOID*     GetPSMetaData(UINT32 tagId, UINT32 psValue, UINT32 unused) override;
    CDKResult SetMetaData(UINT32 tagId, VOID* pData, UINT32 count) override;
    VOID      SetMetaTagValue(UINT32 tagId, const VOID* pData, UINT32 count, UINT32 typeId, UINT32 index) override;
    VOID      GetVendorTagBase(ChiVendorTagBaseInfo* pInfo) override;
    UINT32    GetCameraID() override;
    UINT64    GetRequestID() override;
    VOID*     getMdBufferAddr(INT* pUnused, INT index) override;
    VOID      DumpChiMetadata(const CHAR* pFileName, UINT32 index) override;
    VOID      ReadChiMetadata(const CHAR* pFileName, UINT32 index) override;
    INT64     getTimestamp(INT index) override;
    INT64     getRealTimestamp(INT index) override;
    INT64     GetTimeIndex(INT index) override;
    INT       getBufferLogicalId(INT* pLogicalId, INT index) override;
    VOID      SetCaptureTimestamp() override { m_captureTimestamp = getTimestamp(0); }

    // Accessors that check a pointer or an index, copy records or log (frameaccessors.cpp).
    VOID   getDropFlagForJpeg(bool* pDrop) override;
    VOID   getDualMatchFlag(bool* pMismatch) override;
    VOID   GetSensorModeIndex(UINT32* pIndex) override;
    VOID   GetColorFilterArrayType(UINT32* pType) override;
    VOID   GetSensorStageMode(INT* pMode) override;
    VOID   GetidcgDgainType(bool* pType) override;
    VOID   GetBpp(UINT32* pBpp) override;
    VOID   GetVideoInsensorzoomType(bool* pType) override;
    VOID   GetBshutterCapintent(UINT32* pIntent) override;
    INT    getDropFlag(UINT32* pFlag) override;
    INT    getBufferSensorId(INT* pSensorId, INT index) override;
    UINT32 GetPhysicalCameraID(INT index) override;
    VOID   SetCaptureExifs(capture_exif_info exifs) override;
    VOID   GetCaptureExifs(UINT8** ppData, UINT32& rSize) override;
    VOID   SetSelectThumbNailTime(UINT64 time) override;
    UINT64 GetSelectThumbNailTime() override;
    VOID   SetJitterData(VOID* pData) override;
    VOID   GetJitterData(VOID* pData) override;
    VOID   SetTnrMatrix(HMatrixBetweenFrames matrix) override;
    VOID   GetTnrMatrix(HMatrixBetweenFrames& rMatrix) const override;
    VOID   SetEISWorkModes(vx::HardwareModulesWorkMode& rModes) override;
    INT    GetEISWorkModes(vx::HardwareModulesWorkMode& rModes) override;
    VOID   SetFacePortraitInfo(fDResultForPortraitInfoN info) override;
    VOID*  getExParamsData(INT index) override;
    VOID   setExParamsData(INT index, VOID* pData) override;
    INT    getJpegName(std::string& rName) const override;
    INT    getRefindexSeqId(INT& rSeqId) override;
    INT    getSeqId(INT& rSeqId) override;
    INT    GetZoomRatio(FLOAT& rRatio) override;
    INT    GetsensorsetModeId(INT* pModeId) override;
    INT    GetframeDimension(UINT32* pLeft, UINT32* pTop, UINT32* pWidth, UINT32* pHeight) override;
    INT    GetcropInfo(UINT32* pLeft, UINT32* pTop, UINT32* pWidth, UINT32* pHeight) override;

    // Plain accessors and fixed answers, one line each, in interface order.

    INT              getType() override { return 0; }
    INT              getFrameNum(INT) override { return m_frameNum; }
    UINT64           GetChiFrameNum(INT) override { return m_chiFrameNumber; }
    VOID             SetChiFrameNumber(UINT64 frameNumber) override { m_chiFrameNumber = frameNumber; }
    VOID             SetFrameNumber(INT frameNumber) override { m_frameNum = frameNumber; }
    INT64            GetImageTimestamp() override { return 0; }
    INT              SetImageTimestamp(const INT64&) override { return 0; }
    INT64            getMultiTimestamp(INT) override { return 0; }
    INT              getFrameIndex() override { return 0; }
    VOID*            getMetadata() override { return nullptr; }
    VOID             setSatChangeCameraId(UINT32 cameraId) override { m_satChangeCameraId = cameraId; }
    UINT32           getSatChangeCameraId() override { return m_satChangeCameraId; }
    VOID             setSatOutputBufferNum(UINT32 count) override { m_satOutputBufferNum = count; }
    UINT32           getSatOutputBufferNum() override { return m_satOutputBufferNum; }
    INT              getCurRequestState() override { return m_curRequestState; }
    VOID             setCurRequestState(INT state) override { m_curRequestState = state; }
    VOID             SetPrecaptureFlag(INT flag) override { m_precaptureFlag = flag; }
    INT              GetPrecaptureFlag() override { return m_precaptureFlag; }
    VOID             SetStreamId(UINT64 streamId) override { m_streamId = streamId; }
    UINT64           GetStreamId() const override { return m_streamId; }
    VOID             SetPreCaptureCropRegion(INT* pRegion) override { m_preCaptureCropRegion = pRegion; }
    INT*             GetPreCaptureCropRegion() override { return m_preCaptureCropRegion; }
    INT              addRef(const CHAR*) override { return 0; }
    VOID             release(const CHAR*) override {}
    vx::VxaIppFrame* clone(const CHAR*) override { return nullptr; }
    VOID             detachDepthBuffer() override { m_depthBuffer.reset(); }
    VOID             attachWaterMarkBuffer(VOID*, INT, const CHAR*) override {}
    VOID             detachWaterMarkBuffer() override {}
    VOID             attachJpegHdrBuffer(VOID*, INT, const CHAR*) override {}
    VOID             detachJpegHdrBuffer() override {}
    VOID             attachGraphicBuffer(vx::VxaIppFrame*) override {}
    VOID             detachGraphicBuffer() override {}
    std::shared_ptr<vx::VxaIppFrame> GetAttachedGraphicBuffer() override { return nullptr; }
    VOID                             setGrade(INT grade) override { m_grade = grade; }
    VOID                             GetGrade(INT& rGrade) override { rGrade = m_grade; }
    VOID                             setPpMemStatListener(vx::VxaPpMemStatListenerInterface*) override {}
    VOID                             setRefMonitor(vx::BufferRefMonitorInterface*, const CHAR*) override {}
    VOID                             setSnapShotTag(const CHAR*, INT) override {}
    VOID                             setSnapShotHiddenTag(const CHAR*, INT) override {}
    VOID                             copyMetaData(vx::VxaIppFrame*) override {}
    VOID                             updateMdBufferInfo() override {}
    VOID                             attachAllFocusFrameInfoBuffer(vx::VxaIppFrame*) override {}
    VOID                             detachAllFocusFrameInfoBuffer() override {}
    VOID                             setDropFlagForJpeg(bool drop) override { m_dropFlagForJpeg = drop; }
    VOID                             setDualMatchFlag(bool mismatch) override { m_dualMatchFlag = mismatch; }
    VOID                             SetSensorModeIndex(UINT32 index) override { m_sensorModeIndex = index; }
    VOID                             SetColorFilterArrayType(UINT32 type) override { m_colorFilterArrayType = type; }
    VOID                             SetSensorStageMode(INT mode) override { m_sensorStageMode = mode; }
    VOID                             SetidcgDgainType(bool type) override { m_idcgDgainType = type; }
    VOID                             SetBpp(UINT32 bpp) override { m_bpp = bpp; }
    VOID                             cacheSync() override {}
    UINT64                           getPHYS(INT) override { return 0; }
    UINT64                           getIOVA(INT) override { return 0; }
    UINT32                           getBufferSize(INT) override { return 0; }
    VOID                             SetVideoInsensorzoomType(bool type) override { m_videoInsensorzoomType = type; }
    VOID*                            getDepthAddr(INT) override { return nullptr; }
    VOID*                            getDeptIOVA(INT) override { return nullptr; }
    INT    getDeptBufferSizeInfo(UINT32*, UINT32*, UINT32*, UINT32*, INT*, INT) override { return 0; }
    INT    getDeptTimestamp(INT64*, INT) override { return 0; }
    VOID*  getDepthGraphicBuffer(INT) override { return nullptr; }
    VOID   getGraphicBufferAddressAndSize(VOID**, UINT32*, UINT32*, UINT32*, INT*) override {}
    INT    getRawType(INT*, INT) override { return 0; }
    INT    getBufferSensorPosition(INT*, INT) override { return 0; }
    INT    getBufferOptMask(UINT32*) override { return 0; }
    VOID   setBufferOptMask(const UINT32&) override {}
    INT    getCaptureInfo(VOID*, INT, INT) override { return -1; }
    INT    GetRaw2YuvOutYuvCropRegion(VOID*, INT, INT) override { return 0; }
    INT    getCaptureCropRegionInfo(VOID*, INT, INT) override { return 0; }
    VOID   getCustomBufferByName(const CHAR*, VOID**) override {}
    VOID   setFlag(UINT32 flag) override { m_dropFlag = flag; }
    INT    getPQSettingMode(std::string&, INT) override { return 0; }
    VOID   SetJpegName(std::string name) override { Records().jpegName = name; }
    VOID   SetRefindexSeqId(INT seqId) override { m_refindexSeqId = seqId; }
    VOID   SetSeqId(INT seqId) override { m_seqId = seqId; }
    VOID   setCaptureIntent(UINT8 intent) override { m_captureIntent = intent; }
    VOID   getCaptureIntent(UINT8& rIntent) const override { rIntent = m_captureIntent; }
    VOID   setCropValidSizeInfo(INT, INT, INT) override {}
    VOID   setCropRoiInfo(INT, INT, INT, INT) override {}
    VOID   setActualSize(UINT32, UINT32) override {}
    VOID   setFixSizeMask() override {}
    VOID   SetZoomRatio(FLOAT ratio) override { m_zoomRatio = ratio; }
    VOID   getInterpolateFlag(bool*) override {}
    INT    GetDownScaleBufferOffset(UINT32&) override { return 0; }
    VOID   GetSensorCropROI(eis_sensor_crop_region&) override {}
    UINT64 GetDevIOVA(vx::CameraBufDevType, INT) override { return 0; }
    INT    GetVideoStatus() override { return 0; }
    std::map<UINT32, capture_exif_info> GetRawCaptureExifs() override { return {}; }
    VOID                                GetDumpExifJpgName(std::string&) override {}
    VOID                                SetPipelineId(UINT32) override {}
    INT                                 GetBufferPhySensorId(INT) override { return 0; }
    VOID            SetPhysicalCameraMask(std::vector<UINT32> mask) override { Records().physicalCameraMask = mask; }
    bool            IsCaptureTimerMode() override { return m_captureTimerMode; }
    VOID            DetachLumBuffer() override { m_lumBuffer.reset(); }
    INT             GetAttachLumaJpegSize() override { return m_lumaJpegSize; }
    CameraBufferPtr GetLumPtr() override { return m_lumBuffer; }
    CameraBufferPtr GetRefYuvBuffer() override { return m_refYuvBuffer; }
    CameraBufferPtr GetRefRawBuffer() override { return m_refRawBuffer; }
    VOID            SetMotionSpeed(FLOAT speed) override { m_motionSpeed = speed; }
    FLOAT           GetMotionSpeed() override { return m_motionSpeed; }
    CameraBufferPtr GetRefBodyMaskBuffer() override { return m_refBodyMaskBuffer; }
    VOID            SetDzWindowCropRegion(RectItem region) override { m_dzWindowCropRegion = region; }
    VOID            SetSensorTimeIndex(UINT64 index) override { m_sensorTimeIndex = index; }
    VOID            SetStabFlag(bool flag) override { m_stabFlag = flag; }
    bool            GetStabFlag() override { return m_stabFlag; }
    RectItem        GetDzWindowCropRegion() override { return m_dzWindowCropRegion; }
    UINT64          GetSensorTimeIndex() override { return m_sensorTimeIndex; }
    ORBDataPack*    GetORBData() override { return m_orbData; }
    VOID            SetORBData(ORBDataPack* pData) override { m_orbData = pData; }
    VOID            SetSnapshotType(std::string type) override { Records().snapshotType = type; }
    std::string     GetSnapshotType() const override { return RecordsRead().snapshotType; }
    VOID            SetMagicMomentTime(INT64 time) override { m_magicMomentTime = time; }
    INT64           GetMagicMomentTime() const override { return m_magicMomentTime; }
    VOID            SetMagicMomentDeleteTime(INT64 time) override { m_magicMomentDeleteTime = time; }
    INT64           GetMagicMomentDeleteTime() const override { return m_magicMomentDeleteTime; }
    VOID            SetMagicCaptureTime(INT64 time) override { m_magicCaptureTime = time; }
    INT64           GetMagicCaptureTime() const override { return m_magicCaptureTime; }
    VOID            SetPicSize(UINT32 size) override { m_picSize = size; }
    UINT32          GetPicSize() const override { return m_picSize; }
    VOID            SetAEFrameType(INT type) override { m_aeFrameType = type; }
    INT             GetAEFrameType() override { return m_aeFrameType; }
    VOID            SetLivePhotoTimeStamp(INT64 timestamp) override { m_livePhotoTimeStamp = timestamp; }
    INT64           GetLivePhotoTimeStamp() override { return m_livePhotoTimeStamp; }
    VOID            SetFrameOffset(INT offset) override { m_frameOffset = offset; }
    INT             GetFrameOffset() override { return m_frameOffset; }
    UINT32          GetStreamType() const override { return m_streamType; }
    VOID            SetStreamType(UINT32 type) override { m_streamType = type; }
    VOID            SetCurrentVideoState(UINT32 state) override { m_currentVideoState = state; }
    UINT32          GetCurrentVideoState() override { return m_currentVideoState; }
    UINT32          GetOnOffStreamState() override { return m_onOffStreamState; }
    VOID            SetOnOffStreamState(vx::FRAME_BUFFER_STATE state) override { m_onOffStreamState = state; }
    VOID            SetFrameCaptureType(UINT32 type) override { m_frameCaptureType = type; }
    UINT32          GetFrameCaptureType() override { return m_frameCaptureType; }
    INT64           GetCaptureTimestamp() override { return m_captureTimestamp; }
    VOID            SetBshutterCapintent(UINT32 intent) override { m_bshutterCapintent = intent; }
    fDResultForPortraitInfoN GetFacePortraitInfo() override { return RecordsRead().facePortraitInfo; }
    bool                     GetFacePortraitInfoStatus() override { return m_facePortraitInfoStatus; }
    VOID                     SetStreamGetOisDataStatus(bool status) override { m_streamGetOisDataStatus = status; }
    bool                     GetStreamGetOisDataStatus() override { return m_streamGetOisDataStatus; }
    VOID   SetDeleteCallback(FrameDeleteCallback callback) override { m_deleteCallback = std::move(callback); }
    VOID   SetInstanceId(UINT32 instanceId) override { m_instanceId = instanceId; }
    UINT32 GetInstanceId() const override { return m_instanceId; }
    VOID   SetCaptureTimerMode(bool mode) override { m_captureTimerMode = mode; }
    VOID   SetsensorsetModeId(INT modeId) override { m_sensorsetModeId = modeId; }
    VOID   SetframeDimension(ChiRect dimension) override { m_frameDimension = dimension; }
    VOID   SetcropInfo(ChiRect crop) override { m_cropInfo = crop; }
    VOID   SetPostInstanceId(std::vector<UINT32> ids) override { Records().postInstanceIds = ids; }
    std::vector<UINT32>& GetPostInstanceId() override { return Records().postInstanceIds; }
    VOID                 SetRemosaicFlag(bool flag) override { m_remosaicFlag = flag; }
    bool                 GetRemosaicFlag() override { return m_remosaicFlag; }

private:
    /// What every constructor does once the fields hold their first values: the metadata operations
    /// from the proxy, then the TNR matrix zeroed.
    VOID FinishConstruction();
    /// Buffer `index`, or null: `*pValid` tells an invalid index from an empty entry.
    CameraBufferPtr BufferAt(INT index, bool* pValid) const;
    /// A new buffer from the camera-buffer library holding a copy of `size` bytes at `pData`, or
    /// null; `*pAllocated` tells a failed allocation from a failed copy.
    static CameraBufferPtr AllocateCopy(const VOID* pData, INT size, const CHAR* pName, bool* pAllocated);
    /// The metadata copy of list entry `index`, or null.
    std::shared_ptr<ChiMetadata> MetadataAt(UINT32 index) const;
    /// The value of vendor tag "com.tavorin.capture.metadata" / `pTagName` in list entry 0, or null.
    VOID* VendorTagValue(const CHAR* pTagName);
    // The parts of attachBuffers, in its order; the last two run under this frame's custom-buffer lock.
    VOID CopyIdentityFrom(FrameImpl& rOther);
    VOID CopyCapturePropertiesFromLocked(FrameImpl& rOther);
    VOID CopyResultPropertiesFromLocked(FrameImpl& rOther);
    /// The result records, allocated here on the first write.
    FrameResultRecords& Records();
    /// The result records to read: a shared empty set while none was written. Any thread.
    const FrameResultRecords& RecordsRead() const;
    /// The OIS record array, all zero until written. Its 24 KiB are allocated when first reached rather
    /// than carried in every frame built (and cleared, and handed to the allocator as one large block),
    /// since most frames never carry OIS records. Any thread.
    FrameOisRecord* OisRecords();

    CameraBufferList                    m_buffers; ///< index 0 is the main buffer
    UINT32                              m_streamType      = 0;
    UINT32                              m_dropFlag        = 0;
    bool                                m_dropFlagForJpeg = false;
    bool                                m_dualMatchFlag   = false; ///< true: dual handles differ in sequence id
    INT32                               m_frameNum        = 0;
    UINT64                              m_chiFrameNumber  = 0;
    INT32                               m_lumaJpegSize    = 0;
    INT32                               m_grade           = 0;
    CameraBufferPtr                     m_depthBuffer;
    CameraBufferPtr                     m_lumBuffer;
    CameraBufferPtr                     m_rgbdBuffer0;
    CameraBufferPtr                     m_rgbdBuffer1;
    CameraBufferPtr                     m_refYuvBuffer;
    CameraBufferPtr                     m_refBodyMaskBuffer;
    CameraBufferPtr                     m_refRawBuffer;
    std::mutex                          m_customBufferLock;
    CustomBufferMap                     m_customBuffers; ///< sorted by name; m_customBufferLock
    vx::HardwareModulesWorkMode         m_eisWorkModes = {};
    FLOAT                               m_zoomRatio    = 0.0f;
    bool                                m_remosaicFlag = false;
    capture_exif_info                   m_captureExifs = {}; ///< owns `data` (new[])
    UINT64                              m_streamId     = 0;
    FrameDeleteCallback                 m_deleteCallback; ///< run by the destructor
    std::shared_ptr<VevFrameMetadata>   m_halMeta;
    InlineList<UINT32, 2>               m_physicalCameraIds; ///< one per buffer
    UINT32                              m_instanceId            = 0;
    UINT32                              m_colorFilterArrayType  = 0;
    INT32                               m_sensorStageMode       = -1;
    UINT32                              m_sensorModeIndex       = 0;
    bool                                m_idcgDgainType         = false;
    UINT32                              m_bpp                   = 0;
    bool                                m_videoInsensorzoomType = false;
    UINT32                              m_bshutterCapintent     = 0;
    std::mutex                          m_frameCtrlLock;
    std::condition_variable             m_frameCtrlCond;                 ///< signalled when the frame turns idle
    bool                                m_valid                 = true;  ///< m_frameCtrlLock
    bool                                m_busy                  = false; ///< m_frameCtrlLock
    INT32                               m_frameOffset           = 0;
    VevVendorTagBaseOp                  m_pGetVendorTagBase     = nullptr; ///< from the proxy's table at construction
    VevMetadataByHandleOp               m_pGetMetadataByHandle  = nullptr; ///< from the proxy's table at construction
    ORBDataPack*                        m_orbData               = nullptr; ///< not owned
    VOID*                               m_pExParams1            = nullptr; ///< not owned
    VOID*                               m_pExParams0            = nullptr; ///< not owned
    INT32                               m_curRequestState       = -1;
    UINT32                              m_satChangeCameraId     = 0;
    UINT32                              m_satOutputBufferNum    = 0;
    INT64                               m_magicMomentDeleteTime = -1;
    INT64                               m_magicCaptureTime      = -1;
    INT64                               m_magicMomentTime       = -1;
    UINT32                              m_picSize               = 0;
    INT32                               m_precaptureFlag        = 0;
    INT32*                              m_preCaptureCropRegion  = nullptr; ///< not owned
    INT32                               m_aeFrameType           = 0;
    bool                                m_captureTimerMode      = false;
    std::unique_ptr<FrameResultRecords> m_records;        ///< through Records() / RecordsRead() only
    std::unique_ptr<FrameOisRecord[]>   m_oisRecords;     ///< through OisRecords() only; made on first use
    std::once_flag                      m_oisRecordsMade; ///< m_oisRecords allocated, all zero
    INT32                               m_oisRecordCount         = 0;
    INT64                               m_livePhotoTimeStamp     = 0;
    INT32                               m_sensorsetModeId        = 0;
    ChiRect                             m_frameDimension         = {};
    ChiRect                             m_cropInfo               = {};
    UINT32                              m_currentVideoState      = 0;
    UINT32                              m_onOffStreamState       = 0;
    UINT32                              m_frameCaptureType       = 0xFFFFFFFF;
    INT64                               m_captureTimestamp       = -1;
    UINT64                              m_selectThumbNailTime    = 0;
    INT32                               m_refindexSeqId          = -1;
    INT32                               m_seqId                  = -1;
    bool                                m_facePortraitInfoStatus = false;
    bool                                m_streamGetOisDataStatus = false;
    UINT8                               m_captureIntent          = 0;
    bool                                m_stabFlag               = false;
    FLOAT                               m_motionSpeed            = -1.0f;
    RectItem                            m_dzWindowCropRegion     = {};
    UINT64                              m_sensorTimeIndex        = 0;
};

} // namespace VxCamera
