// Plain records and small types of the post-processing framework that travel through its frame interface.
#pragma once

#include <memory>

#include "chi/chitypes.h"
#include "framework/vxcameraforward.h"

/// Warp data that a stabilisation stage attaches to a frame; the frame only keeps the pointers.
struct vdh_warp_info
{
    UINT32 width;
    UINT32 height;
    VOID*  pData;
};

struct vdh_warp_roi
{
    INT32 left;
    INT32 top;
    INT32 width;
    INT32 height;
};

/// TNR transform between two frames; the frame copies it as 121 raw bytes.
struct HMatrixBetweenFrames
{
    UINT8 bytes[121];
};

/// EXIF bytes of a capture. A frame that is given one owns `data` (allocated with new[]).
struct capture_exif_info
{
    UINT8* data;
    UINT32 size;
};

/// Face results for portrait processing; the frame copies the record whole.
struct fDResultForPortraitInfoN
{
    UINT8 bytes[184];
};

struct RectItem
{
    INT32 left;
    INT32 top;
    INT32 width;
    INT32 height;
};

/// A rectangle as the CHI stack describes frame dimensions and crops.
struct ChiRect
{
    UINT32 left;
    UINT32 top;
    UINT32 width;
    UINT32 height;
};

/// Opaque to this library: passed by pointer or reference only.
struct ORBDataPack;
struct eis_sensor_crop_region;

namespace vx
{
/// Work modes of the stabilisation hardware; copied as 8 raw bytes.
struct HardwareModulesWorkMode
{
    UINT32 modes[2];
};

enum CameraBufDevType : UINT32
{
    CameraBufDevCpu = 0,
    CameraBufDevGpu = 1,
    CameraBufDevDsp = 2,
};

enum FRAME_BUFFER_STATE : UINT32
{
    FRAME_BUFFER_STATE_OFF = 0,
    FRAME_BUFFER_STATE_ON  = 1,
};

class VxaPpMemStatListenerInterface;
class BufferRefMonitorInterface;
} // namespace vx

static_assert(sizeof(HMatrixBetweenFrames) == 121, "HMatrixBetweenFrames layout");
static_assert(sizeof(fDResultForPortraitInfoN) == 184, "fDResultForPortraitInfoN layout");
static_assert(sizeof(RectItem) == 16, "RectItem layout");
static_assert(sizeof(ChiRect) == 16, "ChiRect layout");
static_assert(sizeof(vx::HardwareModulesWorkMode) == 8, "HardwareModulesWorkMode layout");
