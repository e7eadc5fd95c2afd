// The client road of one capture: register, select, frames, release, unregister.
#include "client_road.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "tbmholder/selectintf.h"
#include "tbmholder/tbmholderframeintf.h"
#include "tbmholder/tbmholderintf.h"

int RunCapture(UINT32 cameraId, UINT32 frames)
{
    ChiTBMHolder* pHolder = TBMHolder_Register(static_cast<INT>(cameraId));
    if (pHolder == nullptr)
    {
        return -1; // the feature graph has announced no TBM of this camera
    }

    // Select: the capture description and the request stay the caller's.
    ChiVEVCaptureDataInfo capture = {};
    std::strncpy(capture.captureModeName, "zsl", sizeof(capture.captureModeName) - 1);
    capture.dependencyCount  = frames;
    capture.captureInfoValid = 1;
    ZSLSelectRequest request = {};
    request.vevCaptureInfo   = &capture;
    TBMHolder_SelectBuffer(pHolder, &request);
    std::vector<UINT32> selected = pHolder->m_zslFinalList; // empty when nothing was selected

    // Frames: each owns one registration of its own and one handle, given back with its last reference.
    int built = 0;
    for (UINT32 sequenceId : selected)
    {
        ChiTBMHolder* pFrameHolder = TBMHolder_Register(static_cast<INT>(cameraId));
        if (pFrameHolder == nullptr)
        {
            break;
        }
        CHITARGETBUFFERINFOHANDLE handle       = nullptr;
        TBMHolderFrameRequest     frameRequest = {};
        frameRequest.handles                   = &handle;
        frameRequest.cameraId                  = cameraId;
        frameRequest.frameNumber               = sequenceId;
        frameRequest.phyCamId                  = cameraId;
        frameRequest.sensorModeIndex           = -1;
        if (TBMHolderGetVxCameraFrameDo(pFrameHolder, &frameRequest) != 0 || frameRequest.frame == nullptr)
        {
            TBMHolder_Unregister(pFrameHolder); // no frame, so the registration is still ours
            continue;
        }
        // ... post-processing reads frameRequest.frame on any thread ...
        frameRequest.frame.reset(); // the last reference: buffers unmapped, handle and registration back
        built++;
    }

    // Release the held selection, skip its frames next time, and let the holder go.
    pHolder->ReleaseFrameAndMetadata();
    if (!selected.empty())
    {
        pHolder->SetLastZSLFrameinTBM(*std::max_element(selected.begin(), selected.end()));
    }
    TBMHolder_Unregister(pHolder);
    return built;
}
