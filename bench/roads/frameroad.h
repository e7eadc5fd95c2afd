// The frame road: a frame object built around a selected frame and dropped, as post-processing does.
#pragma once

#include <cstdint>
#include <string>

#include "roads/roadtiming.h"
#include "tbmholder/chitbmholder.h"

namespace roads
{

/// A registration of the camera's holder for the frame (its release callback unregisters once),
/// TBMHolderGetVxCameraFrameDo for `sequenceId`, then the last reference dropped. A pass expects the
/// answer 0 with a frame. One thread; the frame must stay held by a selection while the road runs.
class FrameRoad : public Road
{
public:
    FrameRoad(uint32_t cameraId, uint32_t sequenceId) : m_cameraId(cameraId), m_sequenceId(sequenceId) {}

    bool Once(std::string& error) override;

private:
    uint32_t m_cameraId;
    uint32_t m_sequenceId;
};

} // namespace roads
