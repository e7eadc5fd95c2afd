// The phone's camera capability service.
#pragma once

#include <cstdint>

namespace Vev
{
namespace Adapter
{
namespace Common
{
class VEVCapability
{
public:
    static VEVCapability* GetInstance();

    /// Current scene mode of the capture session.
    uint32_t GetSceneMode() const;

    /// Logical id of the camera in use.
    uint32_t GetLogicalCameraId() const;

    /// Device type of a logical camera.
    int32_t GetDeviceType(uint32_t logicalCameraId) const;

    /// Non-zero while the front camera is in use.
    uint8_t m_isFrontCamera = 0;

private:
    VEVCapability() = default;
};
} // namespace Common
} // namespace Adapter
} // namespace Vev
