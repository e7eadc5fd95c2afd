// The post-processing framework's frame interface. The pipeline binds to the operations by their
// place in the table, so their order is part of the interface.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "chi/chitypes.h"
#include "framework/chinodeinterface.h"
#include "framework/icamerabuffer.h"
#include "framework/vxframetypes.h"

namespace vx
{
/// What the pipeline passes around; frames travel as shared pointers to it.
class VxaIppFrame
{
public:
    // Being virtual, the destructor lets a frame held or deleted through this base run its full
    // derived destructor. On the Itanium C++ ABI, which Android uses, it also takes the first two
    // places of the virtual table, so making it non-virtual would move the operations declared in
    // derived classes.
    virtual ~VxaIppFrame() = default;
};
} // namespace vx

namespace VxCamera
{
// Declared ahead of its definition because the two callback types below take a `Frame&`, for which
// an incomplete type is enough.
class Frame;

// Passing one by value adds a hold on the buffer and copies no image data; the buffer is destroyed
// when its last holder lets go. The pointer may be empty, since AllocCamBuffer and
// ConvertChiStreamBufferToCameraBuffer both give an empty one on failure.
typedef std::shared_ptr<ICameraBuffer>         CameraBufferPtr;
// Names are unique keys and iteration runs in name order, not insertion order. With `insert`, a
// name that is already present keeps its old buffer; with `operator[]`, an assignment replaces it.
// Copying the map copies the names but shares the buffers.
typedef std::map<std::string, CameraBufferPtr> CustomBufferMap;
// The callback gets a plain reference, so it holds no share in the frame and must not keep the
// reference after it returns. An empty std::function throws std::bad_function_call when called, so
// it has to be tested first.
typedef std::function<VOID(Frame&)>            FrameDeleteCallback;
typedef std::function<VOID(Frame&, INT)>       FrameDeleteBufferCallback;

/// A frame of the post-processing pipeline. Thread use and locking are stated per implementation.
class Frame : public vx::VxaIppFrame
{
public:
    // Overrides the base destructor and so reuses its table places instead of adding new ones.
    ~Frame() override = default;

    // The first operation after the destructor. With the two destructor entries at places 0 and 1,
    // this one is at place 2 and getBufferCount at 3. An operation inserted between them would
    // move getBufferCount to 4, and a caller built for place 3 would then run the inserted one.
    virtual INT    getType()                                                                                        = 0;
    // The count is unsigned while the index parameters are mostly INT, so a loop needs a
    // conversion. With a count of 0, `count - 1` wraps to 4294967295 instead of giving -1.
    virtual UINT32 getBufferCount()                                                                                 = 0;
    virtual VOID*  getBuffer(INT index)                                                                             = 0;
    // The sizes come back through the pointers and the INT result is separate from them. The index
    // comes last, after the outputs, a pattern that many of the indexed queries below follow.
    virtual INT    getFrameSizeInfo(UINT32* pWidth, UINT32* pHeight, UINT32* pSize, INT index)                      = 0;
    // The vector is the caller's own copy. Its elements share the buffers and keep them alive, but
    // adding or removing elements in it does not change the frame's list.
    virtual std::vector<CameraBufferPtr> getCameraBuffers() const                                                   = 0;
    virtual INT                          getFrameNum(INT index)                                                     = 0;
    // CHI frame numbers are 64 bits wide, like ChiTagData::requestId and
    // VevFrameMetadata::m_frameNumber, while getFrameNum and SetFrameNumber use INT. Passing one
    // through an INT loses the high bits: 4294967297 would become 1.
    virtual UINT64                       GetChiFrameNum(INT index)                                                  = 0;
    virtual VOID                         SetChiFrameNumber(UINT64 frameNumber)                                      = 0;
    virtual VOID                         SetFrameNumber(INT frameNumber)                                            = 0;
    // The format is delivered through `pFormat`, unlike ICameraBuffer::getFormat, which has it as
    // its result. The INT result here must not be taken for a format code.
    virtual INT                          getFormat(INT* pFormat, INT index)                                         = 0;
    virtual INT64                        getTimestamp(INT index)                                                    = 0;
    virtual INT64                        getRealTimestamp(INT index)                                                = 0;
    virtual INT64                        GetImageTimestamp()                                                        = 0;
    // The value is taken by reference, which common ABIs pass as an address. Changing the
    // parameter to a plain INT64 would keep the table place but still break callers built with the
    // old signature.
    virtual INT                          SetImageTimestamp(const INT64& timestamp)                                  = 0;
    virtual INT64                        getMultiTimestamp(INT index)                                               = 0;
    virtual INT64                        GetTimeIndex(INT index)                                                    = 0;
    virtual INT                          getFrameIndex()                                                            = 0;
    // Distinct from GetMetaData further down, which looks up one tag: this one takes no arguments
    // and gives an untyped pointer. The compiler cannot check the cast, so caller and
    // implementation must agree on the type behind it.
    virtual VOID*                        getMetadata()                                                              = 0;
    virtual VOID*                        getExParamsData(INT index)                                                 = 0;
    // No size goes with the pointer, so the callee cannot check how much lies behind it. Both
    // sides must agree on the layout for each index.
    virtual VOID                         setExParamsData(INT index, VOID* pData)                                    = 0;
    virtual VOID                         setSatChangeCameraId(UINT32 cameraId)                                      = 0;
    virtual UINT32                       getSatChangeCameraId()                                                     = 0;
    virtual VOID                         setSatOutputBufferNum(UINT32 count)                                        = 0;
    virtual UINT32                       getSatOutputBufferNum()                                                    = 0;
    virtual INT                          getCurRequestState()                                                       = 0;
    virtual VOID                         setCurRequestState(INT state)                                              = 0;
    virtual VOID                         SetPrecaptureFlag(INT flag)                                                = 0;
    virtual INT                          GetPrecaptureFlag()                                                        = 0;
    virtual VOID                         SetStreamId(UINT64 streamId)                                               = 0;
    virtual UINT64                       GetStreamId() const                                                        = 0;
    // The region is passed as a bare INT pointer without a count, so the number of values is an
    // agreement between caller and implementation. GetPreCaptureCropRegion hands its region out in
    // the same bare form.
    virtual VOID                         SetPreCaptureCropRegion(INT* pRegion)                                      = 0;
    virtual INT*                         GetPreCaptureCropRegion()                                                  = 0;
    // Copying a std::shared_ptr to the frame does not call this, so code that relies on these
    // named holds has to call addRef and release explicitly.
    virtual INT                          addRef(const CHAR* pWho)                                                   = 0;
    // There is no result, so a caller cannot learn from the call whether other holds remain. It
    // should not use the frame afterwards on the strength of a hold it has just given up.
    virtual VOID                         release(const CHAR* pWho)                                                  = 0;
    // The result is a raw pointer, so the type does not say who deletes it, unlike the shared
    // pointer from VevCreateFrame. If it is wrapped in a std::shared_ptr, that must happen once:
    // two separately built owners would each delete the frame.
    virtual vx::VxaIppFrame*             clone(const CHAR* pWho)                                                    = 0;
    // A raw address with a signed INT size. The signature gives the frame no share in the memory,
    // in contrast to attachRGBDBuffer, whose shared pointers can keep their buffers alive.
    virtual VOID                         attachDepthBuffer(VOID* pData, INT size)                                   = 0;
    virtual VOID                         detachDepthBuffer()                                                        = 0;
    // With no result, the absence of a buffer can show up only in the outputs. Setting them to
    // null and 0 before the call lets the caller tell that nothing was written.
    virtual VOID                         getDepthBuffer(VOID** ppData, INT* pSize)                                  = 0;
    // Both buffers arrive by value as shared pointers, so an implementation can keep them beyond
    // the caller's own use. Either may be empty and must be tested before it is dereferenced.
    virtual VOID                         attachRGBDBuffer(CameraBufferPtr first, CameraBufferPtr second, INT index) = 0;
    virtual VOID                         detachRGBDBuffer()                                                         = 0;
    // The buffers come back as untyped raw pointers, which add no hold. A single size output
    // serves both of them.
    virtual VOID                         getRGBDBuffer(VOID** ppFirst, VOID** ppSecond, INT* pSize)                 = 0;
    virtual VOID                         attachWaterMarkBuffer(VOID* pData, INT size, const CHAR* pName)            = 0;
    virtual VOID                         detachWaterMarkBuffer()                                                    = 0;
    virtual VOID                         attachJpegHdrBuffer(VOID* pData, INT size, const CHAR* pName)              = 0;
    virtual VOID                         detachJpegHdrBuffer()                                                      = 0;
    // The frame arrives as a raw pointer, yet GetAttachedGraphicBuffer hands out a shared one.
    // VxaIppFrame has no shared_from_this, so an implementation cannot get the existing owner from
    // this pointer through the base type, and building a second owner from it would lead to a
    // double delete.
    virtual VOID                         attachGraphicBuffer(vx::VxaIppFrame* pFrame)                               = 0;
    virtual VOID                         detachGraphicBuffer()                                                      = 0;
    virtual std::shared_ptr<vx::VxaIppFrame> GetAttachedGraphicBuffer()                                             = 0;
    // VxaIppFrame declares nothing but a destructor, so the callee has to cast `pOther` down to
    // reach its buffers. An unchecked static_cast is valid only if the object really is of the
    // target type.
    virtual VOID                             attachBuffers(vx::VxaIppFrame* pOther, bool copyOis)                   = 0;
    virtual VOID                             addBuffer(CameraBufferPtr buffer)                                      = 0;
    // Takes a position and gives an INT result, while addBuffer takes no position and has no way
    // to report that it refused a buffer. `index` is unsigned, so a caller's -1 arrives as
    // 4294967295.
    virtual INT                              InsertBuffer(UINT32 index, CameraBufferPtr buffer)                     = 0;
    virtual VOID                             setGrade(INT grade)                                                    = 0;
    virtual VOID                             GetGrade(INT& rGrade)                                                  = 0;
    // A raw pointer gives no ownership. If the frame keeps the listener, the listener must outlive
    // the frame's use of it; the same goes for the monitor in setRefMonitor.
    virtual VOID                             setPpMemStatListener(vx::VxaPpMemStatListenerInterface* pListener)     = 0;
    virtual VOID   setRefMonitor(vx::BufferRefMonitorInterface* pMonitor, const CHAR* pName)                        = 0;
    virtual VOID   setSnapShotTag(const CHAR* pTag, INT value)                                                      = 0;
    virtual VOID   setSnapShotHiddenTag(const CHAR* pTag, INT value)                                                = 0;
    virtual VOID   copyMetaData(vx::VxaIppFrame* pFrame)                                                            = 0;
    // `pUnused` must stay in the list although it is not used: dropping it would move `index` to
    // another argument position for callers that are already built.
    virtual VOID*  getMdBufferAddr(INT* pUnused, INT index)                                                         = 0;
    virtual VOID   updateMdBufferInfo()                                                                             = 0;
    virtual VOID   attachAllFocusFrameInfoBuffer(vx::VxaIppFrame* pFrame)                                           = 0;
    virtual VOID   detachAllFocusFrameInfoBuffer()                                                                  = 0;
    virtual VOID   setDropFlagForJpeg(bool drop)                                                                    = 0;
    virtual VOID   getDropFlagForJpeg(bool* pDrop)                                                                  = 0;
    // The flag is declared as `mismatch`, the opposite sense to the method name. Reading true as a
    // match would invert the check; getDualMatchFlag uses the same sense.
    virtual VOID   setDualMatchFlag(bool mismatch)                                                                  = 0;
    virtual VOID   getDualMatchFlag(bool* pMismatch)                                                                = 0;
    virtual VOID*  getGraphicBuffer(INT index)                                                                      = 0;
    virtual VOID   SetSensorModeIndex(UINT32 index)                                                                 = 0;
    virtual VOID   GetSensorModeIndex(UINT32* pIndex)                                                               = 0;
    virtual VOID   SetColorFilterArrayType(UINT32 type)                                                             = 0;
    virtual VOID   GetColorFilterArrayType(UINT32* pType)                                                           = 0;
    virtual VOID   SetSensorStageMode(INT mode)                                                                     = 0;
    virtual VOID   GetSensorStageMode(INT* pMode)                                                                   = 0;
    virtual VOID   SetidcgDgainType(bool type)                                                                      = 0;
    virtual VOID   GetidcgDgainType(bool* pType)                                                                    = 0;
    virtual VOID   SetJitterData(VOID* pData)                                                                       = 0;
    // The pointer is passed by value and there is no result, so the data can reach the caller only
    // by being written into the caller's own block. No size is passed, so that block must already
    // be large enough. GetOISData works differently and hands out an address.
    virtual VOID   GetJitterData(VOID* pData)                                                                       = 0;
    virtual VOID   SetBpp(UINT32 bpp)                                                                               = 0;
    virtual VOID   GetBpp(UINT32* pBpp)                                                                             = 0;
    // Takes no index, so a caller cannot limit the call to one buffer of the frame.
    virtual VOID   cacheSync()                                                                                      = 0;
    virtual UINT64 getPHYS(INT index)                                                                               = 0;
    virtual UINT64 getIOVA(INT index)                                                                               = 0;
    // Signed here, while ICameraBuffer::getStride is unsigned; getSliceHeight has the same
    // difference. Mixing the two in a comparison converts a negative value to a very large
    // unsigned one.
    virtual INT    getStride(INT index)                                                                             = 0;
    virtual INT    getSliceHeight(INT index)                                                                        = 0;
    // Holds 32 bits, while ICameraBuffer::getSize holds 64. A size from 4 GiB up does not fit:
    // 4294967296 bytes would come out as 0.
    virtual UINT32 getBufferSize(INT index)                                                                         = 0;
    // Descriptor 0 is valid, so a test for a usable one must be `>= 0` and not `> 0`. The INT does
    // not tell who closes it, so a caller must not close it without knowing that.
    virtual INT    getShareFd(INT index)                                                                            = 0;
    virtual VOID   SetVideoInsensorzoomType(bool type)                                                              = 0;
    virtual VOID   GetVideoInsensorzoomType(bool* pType)                                                            = 0;
    virtual VOID*  getDepthAddr(INT index)                                                                          = 0;
    // This address is typed as a pointer, while getIOVA and GetDevIOVA give a UINT64, so code that
    // handles both has to convert. An IOVA is meant for a device and is not to be dereferenced by
    // the CPU.
    virtual VOID*  getDeptIOVA(INT index)                                                                           = 0;
    virtual INT    getDeptBufferSizeInfo(UINT32* pWidth, UINT32* pHeight, UINT32* pStride, UINT32* pSliceHeight,
                                         INT* pFormat, INT index)                                                   = 0;
    virtual INT    getDeptTimestamp(INT64* pTimestamp, INT index)                                                   = 0;
    virtual VOID*  getDepthGraphicBuffer(INT index)                                                                 = 0;
    // Has no index, so one call can describe only one buffer, and `pSize` is limited to 32 bits as
    // in getBufferSize.
    virtual VOID   getGraphicBufferAddressAndSize(VOID** ppAddress, UINT32* pWidth, UINT32* pHeight, UINT32* pSize,
                                                  INT* pFormat)                                                     = 0;
    virtual INT    getRawType(INT* pType, INT index)                                                                = 0;
    virtual INT    getBufferSensorId(INT* pSensorId, INT index)                                                     = 0;
    virtual INT    getBufferLogicalId(INT* pLogicalId, INT index)                                                   = 0;
    virtual INT    getBufferSensorPosition(INT* pPosition, INT index)                                               = 0;
    virtual INT    getBufferOptMask(UINT32* pMask)                                                                  = 0;
    virtual VOID   setBufferOptMask(const UINT32& rMask)                                                            = 0;
    // `pInfo` is the caller's block and `size` its length, which lets the callee refuse or limit a
    // write that would not fit. Pass the size of the block itself and not that of the pointer. The
    // two crop-region queries below have the same form.
    virtual INT    getCaptureInfo(VOID* pInfo, INT size, INT index)                                                 = 0;
    virtual INT    GetRaw2YuvOutYuvCropRegion(VOID* pRegion, INT size, INT index)                                   = 0;
    virtual INT    getCaptureCropRegionInfo(VOID* pRegion, INT size, INT index)                                     = 0;
    // The map is taken by value, so the caller's map is not changed by the call. A caller that no
    // longer needs its map can move it in and avoid copying the names.
    virtual VOID   insertCustomBuffer(CustomBufferMap buffers)                                                      = 0;
    // The result is a copy of the map that shares the buffers. Adding or erasing entries in it
    // leaves the frame as it was, while writing into a buffer's memory is seen by its other
    // holders.
    virtual CustomBufferMap          GetCustomBuffer()                                                              = 0;
    virtual VOID                     attachCustomBuffer(VOID* pData, INT size, const CHAR* pName)                   = 0;
    virtual VOID                     detachCustomBuffer()                                                           = 0;
    virtual std::vector<std::string> GetCustomBufferNames()                                                         = 0;
    // Differs from GetCustomBufferByName in the case of the first letter and in lacking the size
    // output. C++ treats them as two separate names with a table place each, so neither can stand
    // in for the other.
    virtual VOID                     getCustomBufferByName(const CHAR* pName, VOID** ppData)                        = 0;
    virtual VOID                     GetCustomBufferByName(const CHAR* pName, VOID** ppData, INT& rSize)            = 0;
    // Takes no name, so it cannot answer for one particular custom buffer; the size of a named one
    // comes through `rSize` of GetCustomBufferByName.
    virtual UINT32                   GetCustomBufferSize()                                                          = 0;
    virtual VOID                     setFlag(UINT32 flag)                                                           = 0;
    virtual INT                      getDropFlag(UINT32* pFlag)                                                     = 0;
    virtual INT                      getPQSettingMode(std::string& rMode, INT index)                                = 0;
    virtual INT                      getJpegName(std::string& rName) const                                          = 0;
    // Taken by value, so the frame can move the string into its own storage and the caller's copy
    // may change freely afterwards.
    virtual VOID                     SetJpegName(std::string name)                                                  = 0;
    virtual INT                      getRefindexSeqId(INT& rSeqId)                                                  = 0;
    virtual VOID                     SetRefindexSeqId(INT seqId)                                                    = 0;
    virtual INT                      getSeqId(INT& rSeqId)                                                          = 0;
    virtual VOID                     SetSeqId(INT seqId)                                                            = 0;
    // The intent has 8 bits here but 32 in SetBshutterCapintent. A larger value is cut down on the
    // way in: 257 would arrive as 1.
    virtual VOID                     setCaptureIntent(UINT8 intent)                                                 = 0;
    virtual VOID                     getCaptureIntent(UINT8& rIntent) const                                         = 0;
    virtual VOID                     setCropValidSizeInfo(INT width, INT height, INT index)                         = 0;
    virtual VOID                     setCropRoiInfo(INT left, INT top, INT width, INT height)                       = 0;
    virtual VOID                     setActualSize(UINT32 width, UINT32 height)                                     = 0;
    virtual VOID                     getActualSize(UINT32* pWidth, UINT32* pHeight)                                 = 0;
    virtual VOID                     setFixSizeMask()                                                               = 0;
    // The reference is not const, so a temporary cannot be passed and the callee is free to change
    // the caller's record.
    virtual VOID                     SetEISWorkModes(vx::HardwareModulesWorkMode& rModes)                           = 0;
    virtual INT                      GetEISWorkModes(vx::HardwareModulesWorkMode& rModes)                           = 0;
    virtual VOID                     SetZoomRatio(FLOAT ratio)                                                      = 0;
    virtual INT                      GetZoomRatio(FLOAT& rRatio)                                                    = 0;
    virtual VOID                     getInterpolateFlag(bool* pFlag)                                                = 0;
    virtual INT                      GetDownScaleBufferOffset(UINT32& rOffset)                                      = 0;
    virtual VOID                     GetSensorCropROI(eis_sensor_crop_region& rRegion)                              = 0;
    virtual UINT64                   GetDevIOVA(vx::CameraBufDevType type, INT index)                               = 0;
    // The two shared pointers are stored under an index, and DetachWarpInfo and GetWarpInfo have
    // to use that same index to reach them.
    virtual VOID AttachWarpInfo(std::shared_ptr<vdh_warp_info> info, std::shared_ptr<vdh_warp_roi> roi, INT index)  = 0;
    virtual VOID DetachWarpInfo(INT index)                                                                          = 0;
    // The outputs are references to the caller's shared pointers, so assigning to them drops
    // whatever they held before. A caller that received a hold this way can go on using the data
    // after DetachWarpInfo.
    virtual VOID GetWarpInfo(std::shared_ptr<vdh_warp_info>& rInfo, std::shared_ptr<vdh_warp_roi>& rRoi, INT index) = 0;
    virtual INT  GetVideoStatus()                                                                                   = 0;
    virtual VOID SetTnrMatrix(HMatrixBetweenFrames matrix)                                                          = 0;
    virtual VOID GetTnrMatrix(HMatrixBetweenFrames& rMatrix) const                                                  = 0;
    virtual std::map<UINT32, capture_exif_info> GetRawCaptureExifs()                                                = 0;
    virtual VOID                                SetCaptureExifs(capture_exif_info exifs)                            = 0;
    // Gives a byte address and a length instead of the structure that SetCaptureExifs takes. The
    // bytes are not the caller's to free, and the address lasts no longer than the storage behind
    // it.
    virtual VOID                                GetCaptureExifs(UINT8** ppData, UINT32& rSize)                      = 0;
    virtual VOID                                GetDumpExifJpgName(std::string& rName)                              = 0;
    virtual VOID                                SetPipelineId(UINT32 pipelineId)                                    = 0;
    virtual INT                                 GetBufferPhySensorId(INT index)                                     = 0;
    virtual UINT32                              GetCameraID()                                                       = 0;
    virtual UINT64                              GetRequestID()                                                      = 0;
    virtual UINT32                              GetPhysicalCameraID(INT index)                                      = 0;
    // Despite its name, `mask` is a vector of 32-bit values and not a single word of bits, so its
    // length matters as well as its contents.
    virtual VOID                                SetPhysicalCameraMask(std::vector<UINT32> mask)                     = 0;
    virtual bool                                IsCaptureTimerMode()                                                = 0;
    // `size` is passed beside the buffer and is an INT, apart from the 64-bit
    // ICameraBuffer::getSize, so the two need not be equal.
    virtual VOID                                AttachLumBuffer(CameraBufferPtr buffer, INT size)                   = 0;
    virtual VOID                                DetachLumBuffer()                                                   = 0;
    virtual INT                                 GetAttachLumaJpegSize()                                             = 0;
    // The address comes without a hold on the buffer. Code that must go on using the memory across
    // a DetachLumBuffer should take GetLumPtr instead, whose shared pointer keeps the buffer
    // alive.
    virtual VOID                                GetLumBuffer(VOID** ppData, INT* pSize)                             = 0;
    virtual CameraBufferPtr                     GetLumPtr()                                                         = 0;
    // The file functions in VevFrameMetadata take one ChiMetadata and no index, so an
    // implementation built on them has to turn `index` into one copy first, checking its range.
    // Those function pointers start out null and need a test before the call.
    virtual VOID                                DumpChiMetadata(const CHAR* pFileName, UINT32 index)                = 0;
    virtual VOID                                ReadChiMetadata(const CHAR* pFileName, UINT32 index)                = 0;
    // The new frame comes as a shared pointer to the base type. std::static_pointer_cast or
    // std::dynamic_pointer_cast reaches `Frame` while sharing the same ownership; building a new
    // shared pointer from `get()` would not.
    virtual std::shared_ptr<vx::VxaIppFrame>    VevCreateFrame(CameraBufferPtr buffer)                              = 0;
    virtual VOID                                SetSelectThumbNailTime(UINT64 time)                                 = 0;
    virtual UINT64                              GetSelectThumbNailTime()                                            = 0;
    virtual VOID                                AttachRefYuvBuffer(CameraBufferPtr buffer)                          = 0;
    virtual CameraBufferPtr                     GetRefYuvBuffer()                                                   = 0;
    virtual VOID                                AttachRefRawBuffer(CameraBufferPtr buffer)                          = 0;
    virtual CameraBufferPtr                     GetRefRawBuffer()                                                   = 0;
    virtual VOID                                AttachRefBodyMaskBuffer(CameraBufferPtr buffer)                     = 0;
    // This pair stands between AttachRefBodyMaskBuffer and its getter. Regrouping the declarations
    // by topic would change table places, so the order has to stay as it is.
    virtual VOID                                SetMotionSpeed(FLOAT speed)                                         = 0;
    virtual FLOAT                               GetMotionSpeed()                                                    = 0;
    virtual CameraBufferPtr                     GetRefBodyMaskBuffer()                                              = 0;
    virtual VOID                                SetDzWindowCropRegion(RectItem region)                              = 0;
    virtual VOID                                SetSensorTimeIndex(UINT64 index)                                    = 0;
    virtual VOID                                SetStabFlag(bool flag)                                              = 0;
    virtual bool                                GetStabFlag()                                                       = 0;
    virtual RectItem                            GetDzWindowCropRegion()                                             = 0;
    virtual UINT64                              GetSensorTimeIndex()                                                = 0;
    virtual bool                                HoldFrame()                                                         = 0;
    virtual bool                                ReleaseFrame()                                                      = 0;
    virtual bool                                InvalidateFrame()                                                   = 0;
    virtual bool                                ValidateFrame()                                                     = 0;
    virtual ORBDataPack*                        GetORBData()                                                        = 0;
    // The raw pointer says nothing about who frees the pack. The setter and the users of
    // GetORBData must agree on that, and on how long the pack lives.
    virtual VOID                                SetORBData(ORBDataPack* pData)                                      = 0;
    virtual VOID                                SetSnapshotType(std::string type)                                   = 0;
    virtual std::string                         GetSnapshotType() const                                             = 0;
    virtual VOID                                SetMagicMomentTime(INT64 time)                                      = 0;
    virtual INT64                               GetMagicMomentTime() const                                          = 0;
    virtual VOID                                SetMagicMomentDeleteTime(INT64 time)                                = 0;
    virtual INT64                               GetMagicMomentDeleteTime() const                                    = 0;
    virtual VOID                                SetMagicCaptureTime(INT64 time)                                     = 0;
    virtual INT64                               GetMagicCaptureTime() const                                         = 0;
    virtual VOID                                SetPicSize(UINT32 size)                                             = 0;
    virtual UINT32                              GetPicSize() const                                                  = 0;
    virtual VOID                                SetAEFrameType(INT type)                                            = 0;
    virtual INT                                 GetAEFrameType()                                                    = 0;
    virtual VOID                                SetLivePhotoTimeStamp(INT64 timestamp)                              = 0;
    virtual INT64                               GetLivePhotoTimeStamp()                                             = 0;
    virtual VOID                                SetFrameOffset(INT offset)                                          = 0;
    virtual INT                                 GetFrameOffset()                                                    = 0;
    virtual UINT32                              GetStreamType() const                                               = 0;
    virtual VOID                                SetStreamType(UINT32 type)                                          = 0;
    virtual INT                                 GetsensorsetModeId(INT* pModeId)                                    = 0;
    // The four outputs have the same type, so swapped arguments still compile. The order is left,
    // top, width, height, and GetcropInfo uses the same one.
    virtual INT    GetframeDimension(UINT32* pLeft, UINT32* pTop, UINT32* pWidth, UINT32* pHeight)                  = 0;
    virtual INT    GetcropInfo(UINT32* pLeft, UINT32* pTop, UINT32* pWidth, UINT32* pHeight)                        = 0;
    // Taking the frame as a shared pointer by value keeps it alive until the call ends, even if
    // other holders let go meanwhile.
    virtual VOID   deleteBuffer(std::shared_ptr<vx::VxaIppFrame> frame, INT index)                                  = 0;
    virtual VOID   SetCurrentVideoState(UINT32 state)                                                               = 0;
    virtual UINT32 GetCurrentVideoState()                                                                           = 0;
    virtual UINT32 GetOnOffStreamState()                                                                            = 0;
    // Takes the enumeration type, while GetOnOffStreamState gives a plain UINT32, so a caller that
    // wants the enumeration back has to convert.
    virtual VOID   SetOnOffStreamState(vx::FRAME_BUFFER_STATE state)                                                = 0;
    virtual VOID   SetFrameCaptureType(UINT32 type)                                                                 = 0;
    virtual UINT32 GetFrameCaptureType()                                                                            = 0;
    // Takes no argument, so the implementation supplies the time itself, and the moment of the
    // call can matter. SetLivePhotoTimeStamp, by contrast, is given its value.
    virtual VOID   SetCaptureTimestamp()                                                                            = 0;
    virtual INT64  GetCaptureTimestamp()                                                                            = 0;
    virtual VOID   SetOISData(VOID* pData, INT count)                                                               = 0;
    virtual VOID   GetOISData(VOID** ppData, INT& rCount)                                                           = 0;
    virtual VOID   SetBshutterCapintent(UINT32 intent)                                                              = 0;
    virtual VOID   GetBshutterCapintent(UINT32* pIntent)                                                            = 0;
    virtual VOID   SetFacePortraitInfo(fDResultForPortraitInfoN info)                                               = 0;
    // A result by value has no way to say that nothing was set; GetFacePortraitInfoStatus is the
    // separate yes-or-no question beside it.
    virtual fDResultForPortraitInfoN GetFacePortraitInfo()                                                          = 0;
    virtual bool                     GetFacePortraitInfoStatus()                                                    = 0;
    virtual VOID                     SetStreamGetOisDataStatus(bool status)                                         = 0;
    virtual bool                     GetStreamGetOisDataStatus()                                                    = 0;
    // On the node interface the matching call is entry 32, pGetDataList, which may be null and has
    // to be tested. The result is a bare pointer with no element count, so the caller must know
    // the layout from the tag.
    virtual VOID*                    GetDataList(UINT32 tagId, ChiMetadataType type, UINT32 value, UINT32 extra)    = 0;
    // A frame's metadata can be read through a node interface or from per-camera copies, as
    // VevFrameMetadata describes. In both cases the request carries one tag with `dataSize` 0, and
    // the callee fills ChiTagData::pData. Through pGetMetadataByHandle that is the address of the
    // value within the metadata, so the caller must not free it or use it after the metadata is
    // gone.
    virtual VOID* GetMetaData(UINT32 tagId, ChiMetadataType type, UINT32 value, UINT32 index, bool markRealtime)    = 0;
    virtual VOID* GetRealtimeMetaData(UINT32 tagId, ChiMetadataType type, UINT32 value)                             = 0;
    // The first argument is a camera id where the neighbouring reads take a tag id. Both are
    // UINT32, so a mix-up compiles without complaint.
    virtual VOID* GetDynamicMetaByCamId(UINT32 cameraId, ChiMetadataType type, UINT32 value, UINT32 extra)          = 0;
    // In the CHI request, `dataSize` of a set counts elements and not bytes: four INT32 values are
    // 4, not 16. An implementation that passes `count` on as `dataSize` needs it in that unit.
    virtual CDKResult SetMetaData(UINT32 tagId, VOID* pData, UINT32 count)                                          = 0;
    // The arguments from `tagId` to `typeId` have the order of VevSetTagValueFn, which takes the
    // metadata copy first. That function gives a CDKResult, but this operation has no result, so a
    // failed write cannot be seen by the caller.
    virtual VOID      SetMetaTagValue(UINT32 tagId, const VOID* pData, UINT32 count, UINT32 typeId, UINT32 index)   = 0;
    // `pInfo` is both input and output: the caller fills `size` (24), the section name and the tag
    // name, and the id comes back in `vendorTagBase`. As there is no result, presetting
    // `vendorTagBase` to a recognisable value is how a caller can notice that it was not written.
    virtual VOID      GetVendorTagBase(ChiVendorTagBaseInfo* pInfo)                                                 = 0;
    // An implementation that runs the callback on destruction has to do so in its own destructor.
    // By the time `~Frame` runs the derived part is gone, and calls to these pure virtual
    // operations would be undefined. A callback that captures a shared pointer to the same frame
    // would keep the frame alive while the frame holds it.
    virtual VOID      SetDeleteCallback(FrameDeleteCallback callback)                                               = 0;
    virtual VOID      SetInstanceId(UINT32 instanceId)                                                              = 0;
    virtual UINT32    GetInstanceId() const                                                                         = 0;
    virtual VOID      SetCaptureTimerMode(bool mode)                                                                = 0;
    virtual VOID      SetsensorsetModeId(INT modeId)                                                                = 0;
    virtual VOID      SetframeDimension(ChiRect dimension)                                                          = 0;
    virtual VOID      SetcropInfo(ChiRect crop)                                                                     = 0;
    virtual VOID      SetPostInstanceId(std::vector<UINT32> instanceIds)                                            = 0;
    // The reference is not const, so the caller can edit the frame's list in place. It dangles
    // once the frame is destroyed, and replacing the list through SetPostInstanceId can invalidate
    // iterators into it.
    virtual std::vector<UINT32>& GetPostInstanceId()                                                                = 0;
    // Installs a callback and deletes nothing itself; deleteBuffer above is the operation that
    // takes a frame and an index.
    virtual VOID                 SetDeleteBuffer(FrameDeleteBufferCallback callback)                                = 0;
    virtual VOID                 SetRemosaicFlag(bool flag)                                                         = 0;
    virtual bool                 GetRemosaicFlag()                                                                  = 0;
    // A post-sensor read uses the 40-byte ChiPSMetadataRequest and table entry 28. That record has
    // `psValue` at offset 16, where ChiMetadataRequest has `tagCount`, so the two are not
    // interchangeable. The third parameter is unused but belongs to the signature. This is the
    // last place in the table, so an operation added after it leaves the places above unchanged.
    virtual VOID*                GetPSMetaData(UINT32 tagId, UINT32 psValue, UINT32 unused)                         = 0;
};
} // namespace VxCamera
