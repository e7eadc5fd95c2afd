// The exported functions that hand held buffers to post-processing as frames, and their request record.
#pragma once

#include <cstddef>
#include <memory>
#include <vector>

#include "chi/chitargetbuffermanager.h"
#include "framework/vxframe.h"
#include "tbmholder/chitbmholder.h"
#include "tbmholder/export.h"

/// What a client asks a frame export for (48 bytes on every LP64 target).
struct TBMHolderFrameRequest
{
    CHITARGETBUFFERINFOHANDLE*       handles;         ///< one target-buffer handle per camera; written by ...FrameDo
    UINT32                           cameraId;        ///< 0 ... 16; indexes the extension module's camera table
    UINT32                           frameNumber;     ///< sequence id of the wanted frame; 0xFFFFFFFF is invalid
    UINT32                           phyCamId;        ///< physical camera to register (...FrameEx1 only)
    UINT32                           reserved;        ///< not read
    INT32                            colorFilterType; ///< output: 1 for a quad colour-filter sensor mode, else 0
    INT32                            sensorModeIndex; ///< in/out: -1 asks for the frame metadata's value
    std::shared_ptr<vx::VxaIppFrame> frame;           ///< output of ...FrameDo; an earlier frame is let go
};

static_assert(sizeof(std::shared_ptr<vx::VxaIppFrame>) == 16, "a shared pointer is two pointers");
static_assert(offsetof(TBMHolderFrameRequest, cameraId) == 8, "TBMHolderFrameRequest::cameraId offset");
static_assert(offsetof(TBMHolderFrameRequest, frameNumber) == 12, "TBMHolderFrameRequest::frameNumber offset");
static_assert(offsetof(TBMHolderFrameRequest, phyCamId) == 16, "TBMHolderFrameRequest::phyCamId offset");
static_assert(offsetof(TBMHolderFrameRequest, colorFilterType) == 24, "TBMHolderFrameRequest::colorFilterType offset");
static_assert(offsetof(TBMHolderFrameRequest, sensorModeIndex) == 28, "TBMHolderFrameRequest::sensorModeIndex offset");
static_assert(offsetof(TBMHolderFrameRequest, frame) == 32, "TBMHolderFrameRequest::frame offset");
static_assert(sizeof(TBMHolderFrameRequest) == 48, "TBMHolderFrameRequest layout");

typedef std::vector<std::shared_ptr<vx::VxaIppFrame>> VxaIppFrameList;

// A frame built here owns, through its delete callback, one registration of each holder it was
// built from and one target-buffer handle per camera: the thread that drops its last reference
// unmaps its buffers, gives the handles back and unregisters the holders. Results are CDKResult
// codes where they coincide: 0 success, 1 an invalid frame number, 5 a missing pointer; -1 a failed
// registration. No frame is produced and nothing stays acquired on a failure. Any thread.
extern "C"
{
    /// Registers the holder of `phyCamId` itself and appends one frame around `handles[0]`.
    TBMHOLDER_EXPORT INT32 TBMHolderGetVxCameraFrameEx1(TBMHolderFrameRequest* pRequest, VxaIppFrameList* pFrames);

    /// Appends one frame with one buffer per holder (each registered by the caller, handle i for
    /// holder i); its dual-match flag is true when the first two handles carry different sequence ids.
    TBMHOLDER_EXPORT INT32 TBMHolderGetVxCameraFrameDual(TBMHolderFrameRequest*      pRequest,
                                                         std::vector<ChiTBMHolder*>* pHolders,
                                                         VxaIppFrameList*            pFrames);

    /// Acquires `frameNumber` from the holder (registered by the caller) and stores its frame in
    /// `pRequest->frame`; `pRequest->handles` then names the acquired handle while that frame lives.
    TBMHOLDER_EXPORT INT32 TBMHolderGetVxCameraFrameDo(ChiTBMHolder* pHolder, TBMHolderFrameRequest* pRequest);

    /// Unmaps the frame's buffers that `pHolder` mapped. The result of the last buffer's release
    /// (0 without buffers); 5 for a missing pointer.
    TBMHOLDER_EXPORT INT32 TBMHolderReleaseVxCameraFrame(ChiTBMHolder* pHolder, VxCamera::Frame** ppFrame);
}
