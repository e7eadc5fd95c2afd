// A frame object built with TBMHolderGetVxCameraFrameDo and dropped by its last reference.
#include "roads/frameroad.h"

#include "tbmholder/tbmholderframeintf.h"
#include "tbmholder/tbmholderintf.h"

namespace roads
{

bool FrameRoad::Once(std::string& error)
{
    ChiTBMHolder* pFrameHolder = TBMHolder_Register(static_cast<INT>(m_cameraId));
    if (pFrameHolder == nullptr)
    {
        error = "no holder for camera " + std::to_string(m_cameraId);
        return false;
    }
    CHITARGETBUFFERINFOHANDLE handleSlot[1] = {nullptr};
    TBMHolderFrameRequest     request;
    request.handles         = handleSlot;
    request.cameraId        = m_cameraId;
    request.frameNumber     = m_sequenceId;
    request.phyCamId        = m_cameraId;
    request.reserved        = 0;
    request.colorFilterType = 0;
    request.sensorModeIndex = -1;
    INT32 result            = TBMHolderGetVxCameraFrameDo(pFrameHolder, &request);
    if (result != 0 || request.frame == nullptr)
    {
        // No frame, so no callback: the registration is the client's to give back.
        TBMHolder_Unregister(pFrameHolder);
        error = "the frame export answered " + std::to_string(result);
        return false;
    }
    // Post-processing is done with it: the last reference goes, the release callback runs.
    request.frame.reset();
    return true;
}

} // namespace roads
