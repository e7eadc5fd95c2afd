// The phone around the library for one run: the device tree and services, the camera's streams and
// TBMs as the feature graph announces them, the frames the sensor streams (metadata, buffer status,
// faults, rendered pixels), the motion samples, and the sensor's delivery of frames still being produced.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "chi/chibuffermanager.h"
#include "chi/chistream.h"
#include "hostplatform/control/hosttbm.h"
#include "report/runresult.h"
#include "scenario/scenario.h"

namespace zslsim
{

/// One rig per run; the host platform is process-wide, so one rig at a time. Not thread safe apart
/// from the delivery, which runs on a thread of its own and completes frames on every TBM of the
/// camera together.
class CameraRig
{
public:
    CameraRig();
    ~CameraRig(); ///< stops the delivery and removes the device tree (TearDown first)

    /// Resets the host platform; makes a temporary device root with the scoring library (per
    /// `scenario.scoring`) and the sensor-name files; sets properties, capability answers and
    /// extension settings; creates the camera's streams and TBMs (image, the HDR short image when
    /// `hdr`, metadata) and announces them through ChiTBMHolderManager::OnTargetBufferManagerCreated
    /// (OnTargetBufferManagerCreatedForHDR for HDR); streams every scenario frame (the newest
    /// `producing` stay in the producer list), drawing each frame's pixels into its image stream
    /// buffers when the scenario renders (see FramePixels), and gives the sensor service the motion
    /// samples: the shake's gyro samples, and the frames' explicit OIS samples with the stabiliser
    /// model's when the scenario models one.
    /// False with `error` (one line) when any of it fails; TearDown is still safe then. `afterReset`,
    /// when set, runs right after the reset, before anything is announced (a live log set-up).
    bool Build(const Scenario& scenario, std::string& error, const std::function<void()>& afterReset = {});

    /// Before Build: the device tree is made at `directory` (empty or not yet there) and left there
    /// when the rig goes, instead of a temporary tree that is removed.
    void KeepDeviceAt(const std::string& directory);

    /// The host directory standing for the device's "/"; empty before Build.
    const std::string& DeviceTree() const;
    bool               DeviceTreeKept() const;

    /// Completes every producer frame that is not stalled, then streams `count` new complete frames
    /// from the scenario's stream template (sequence ids and timestamps continuing).
    void Advance(uint32_t count, uint32_t& completed, uint32_t& streamed);

    /// The graph tears the camera down: OnTargetBufferManagerDestroy for every TBM, and Destroy
    /// where the manager leaves it to the caller. Stops the delivery first. Idempotent.
    void TearDown();

    uint32_t       CameraId() const;
    host::HostTbm* Image() const;
    host::HostTbm* SubImage() const; ///< null unless HDR
    host::HostTbm* Metadata() const;

    /// The buffer handle of `seq`'s image stream buffer (what a client holds to look a frame up by
    /// handle); null when the frame is not held.
    CHIBUFFERHANDLE BufferHandleOf(uint32_t seq) const;

    /// The sensor timestamp `seq` was streamed with; 0 when it was not.
    uint64_t SensorTimestampOf(uint32_t seq) const;

    /// Every frame streamed so far with its motion blur (and its sharpness when rendered), ascending
    /// seq; list as of now.
    std::vector<FrameRow> Rows() const;

    /// The frames the sensor's delivery thread completed for fetches that waited, in the order
    /// completed (monotonic clock); still readable after TearDown, and complete only then.
    std::vector<SensorDelivery> Deliveries() const;

    /// The kernel's id of the sensor's delivery thread; 0 until Build started it.
    uint64_t SensorThreadId() const;

    /// |ω| of the streamed gyro samples, (QTimer ns, rad/s), ascending; at most a few thousand points.
    std::vector<std::pair<uint64_t, double>> GyroMagnitude() const;

    CameraRig(const CameraRig&)            = delete;
    CameraRig& operator=(const CameraRig&) = delete;

    struct State;

private:
    std::unique_ptr<State> m_pState;
};

} // namespace zslsim
