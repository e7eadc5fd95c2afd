// Fixtures of the frame tests: the frame's own log lines (tag "VevFrame") captured from the system
// log, host camera buffers, frames built in one call, and cameras whose frames carry a sensor-mode
// record.
#pragma once

#include <android/log.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "frame/frameimpl.h"
#include "hostplatform/control/hostframework.h"
#include "support/holdertest.h"

namespace test
{

struct FrameLogLine
{
    int         priority; ///< ANDROID_LOG_ERROR, ANDROID_LOG_INFO, ANDROID_LOG_DEBUG
    std::string message;  ///< as formatted, e.g. "HoldFrame<57>: FRAME_CTRL: HoldFrame: enter, obj 0x..."
};

/// Captures every "VevFrame" line of the system log (all priorities) while a test runs, and resets
/// the host framework at both ends. Ledgers are checked by HolderTest.
class FrameTest : public HolderTest
{
protected:
    void SetUp() override;
    void TearDown() override;

    static std::vector<FrameLogLine> FrameLogs();
    static VOID                      ClearFrameLogs();
    /// Lines containing `text`, at `priority`.
    static size_t FrameLogCount(int priority, const std::string& text);
    static bool   FrameLogged(int priority, const std::string& text) { return FrameLogCount(priority, text) > 0; }
    /// Waits until a line containing `text` has been logged; false when `timeout` passes first.
    static bool WaitForFrameLog(const std::string& text, std::chrono::milliseconds timeout);

    /// A host camera buffer with `size` bytes of its own memory (width x height when `size` is 0).
    static VxCamera::CameraBufferPtr Buffer(UINT32 width, UINT32 height, INT32 format = 0, UINT64 size = 0,
                                            INT32 handBack = 0);

    /// A frame made the way the library makes one: a shared object.
    static std::shared_ptr<VxCamera::FrameImpl>
    MakeFrame(const std::vector<VxCamera::CameraBufferPtr>& buffers     = {},
              std::shared_ptr<VxCamera::VevFrameMetadata>   metadata    = nullptr,
              const std::vector<UINT32>&                    physicalIds = {});

private:
    int m_previousMinimumPriority = ANDROID_LOG_DEFAULT; ///< restored at the end of the test
};

/// Bytes of the sensor-mode record behind vendor tag 51, and the offsets the holder reads.
static const UINT32 kSensorModeRecordBytes         = 80;
static const UINT32 kSensorModeIndexOffset         = 4;
static const UINT32 kSensorModeFilterFlagsOffset   = 65;
static const UINT32 kSensorModeFilterPatternOffset = 76;

/// Frames from held buffers: vendor tag 51 names the sensor-mode record.
class FrameAssemblyTest : public FrameTest
{
protected:
    void SetUp() override;

    /// Stores a sensor-mode record in the frame's metadata.
    void SetSensorMode(TestCamera& camera, UINT32 seqId, UINT32 sensorModeIndex, UINT8 filterFlags,
                       UINT32 filterPattern);

    /// The holder of a camera, as the manager keeps it (no registration taken).
    ChiTBMHolder* Holder(UINT32 cameraId) const { return Manager()->m_pTBMHolders[cameraId]; }

    /// An acquired image handle of `seqId`, fetched as a client does; null when none came.
    static CHITARGETBUFFERINFOHANDLE Acquire(ChiTBMHolder* pHolder, UINT32 seqId);

    static size_t OutstandingMappings();
    static size_t OutstandingHandles();

    UINT32 m_sensorModeTag = 0;
};

} // namespace test
