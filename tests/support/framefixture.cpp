// Fixtures of the frame tests.
#include "support/framefixture.h"

#include <android/log.h>

#include <condition_variable>
#include <cstring>
#include <mutex>

#include "hostplatform/control/hostmetadata.h"
#include "hostplatform/control/ledger.h"
#include "tbmholder/tbmholderintf.h"

namespace test
{
namespace
{

// Collects the "VevFrame" lines of the system log in one process-wide list and builds the buffers,
// frames and sensor-mode records that frame tests need. FrameTest installs CaptureLine as the
// logger in SetUp; any logging thread then appends under the mutex, while the query methods copy
// or scan the list under the same mutex. FrameAssemblyTest adds the vendor tag mapping on top,
// which SetSensorMode needs before it can store a record.
struct Capture
{
    std::mutex                mutex;
    std::condition_variable   logged;
    std::vector<FrameLogLine> lines; ///< guarded by mutex
};

Capture& TheCapture()
{
    // Allocated once and not deleted, so no destructor runs at exit and a thread that still logs
    // then finds a live mutex.
    static Capture* s_pCapture = new Capture();
    return *s_pCapture;
}

void CaptureLine(const struct __android_logger_data* pData, const char* pMessage)
{
    // Lines with another tag or with none are dropped here, not passed on, so they do not reach
    // stderr while this logger is installed.
    if (pData == nullptr || pData->tag == nullptr || std::strcmp(pData->tag, "VevFrame") != 0)
    {
        return;
    }
    Capture&                    capture = TheCapture();
    std::lock_guard<std::mutex> lock(capture.mutex);
    capture.lines.push_back(FrameLogLine{pData->priority, pMessage == nullptr ? "" : pMessage});
    // Wakes the threads in WaitForFrameLog; each checks its text again once it has the mutex.
    capture.logged.notify_all();
}

} // namespace

void FrameTest::SetUp()
{
    HolderTest::SetUp();
    host::ResetFramework();
    // The list outlives a test, so lines left by an earlier one are removed before the new logger
    // can add any.
    ClearFrameLogs();
    __android_log_set_logger(CaptureLine);
    // The setter returns the old minimum, which TearDown puts back. Verbose lets lines of every
    // priority through to CaptureLine.
    m_previousMinimumPriority = __android_log_set_minimum_priority(ANDROID_LOG_VERBOSE);
}

void FrameTest::TearDown()
{
    // Runs first, while the logger is still installed, so frame lines logged as the cameras are
    // torn down are captured too.
    HolderTest::TearDown();
    __android_log_set_logger(__android_log_stderr_logger);
    __android_log_set_minimum_priority(m_previousMinimumPriority);
    host::ResetFramework();
}

std::vector<FrameLogLine> FrameTest::FrameLogs()
{
    Capture&                    capture = TheCapture();
    std::lock_guard<std::mutex> lock(capture.mutex);
    // Returns a copy made under the lock, so FrameLogCount can walk it while other threads keep
    // logging.
    return capture.lines;
}

VOID FrameTest::ClearFrameLogs()
{
    Capture&                    capture = TheCapture();
    std::lock_guard<std::mutex> lock(capture.mutex);
    capture.lines.clear();
}

size_t FrameTest::FrameLogCount(int priority, const std::string& text)
{
    size_t count = 0;
    for (const FrameLogLine& line : FrameLogs())
    {
        if (line.priority == priority && line.message.find(text) != std::string::npos)
        {
            count++;
        }
    }
    return count;
}

bool FrameTest::WaitForFrameLog(const std::string& text, std::chrono::milliseconds timeout)
{
    Capture&                     capture = TheCapture();
    std::unique_lock<std::mutex> lock(capture.mutex);
    // The condition is tested before the first wait, so a line logged before the call counts at
    // once. To wait for a fresh line, call ClearFrameLogs before the action that logs it. The
    // priority is not looked at.
    return capture.logged.wait_for(lock, timeout,
                                   [&capture, &text]()
                                   {
                                       for (const FrameLogLine& line : capture.lines)
                                       {
                                           if (line.message.find(text) != std::string::npos)
                                           {
                                               return true;
                                           }
                                       }
                                       return false;
                                   });
}

VxCamera::CameraBufferPtr FrameTest::Buffer(UINT32 width, UINT32 height, INT32 format, UINT64 size, INT32 handBack)
{
    host::CameraBufferDescription description;
    description.width       = width;
    description.height      = height;
    description.stride      = width;
    description.sliceHeight = height;
    description.format      = format;
    // The default is one byte per pixel, for example 64 x 48 = 3072. The cast comes before the
    // multiplication so that large sizes are computed in 64 bits instead of wrapping at 32.
    description.size        = size != 0 ? size : static_cast<UINT64>(width) * height;
    description.handBack    = handBack;
    return host::MakeCameraBuffer(description);
}

std::shared_ptr<VxCamera::FrameImpl> FrameTest::MakeFrame(const std::vector<VxCamera::CameraBufferPtr>& buffers,
                                                          std::shared_ptr<VxCamera::VevFrameMetadata>   metadata,
                                                          const std::vector<UINT32>&                    physicalIds)
{
    return std::make_shared<VxCamera::FrameImpl>(buffers, metadata, physicalIds);
}

void FrameAssemblyTest::SetUp()
{
    FrameTest::SetUp();
    // The record behind vendor tag 51 is the sensor-mode info that CamX index 230 names too.
    host::MapVendorTagIndex(51, host::SensorMetaDataSection, "sensor_mode_info");
    m_sensorModeTag = host::FindVendorTag(host::SensorMetaDataSection, "sensor_mode_info");
    // A fatal failure in SetUp keeps gtest from running the test body, so no test works with tag
    // id 0.
    ASSERT_NE(m_sensorModeTag, 0u);
}

void FrameAssemblyTest::SetSensorMode(TestCamera& camera, UINT32 seqId, UINT32 sensorModeIndex, UINT8 filterFlags,
                                      UINT32 filterPattern)
{
    // Bytes not set below stay zero. The index fills bytes 4 to 7, the flags byte 65, and the
    // pattern bytes 76 to 79, which are the last of the 80. memcpy is used because a byte array
    // need not be aligned for a UINT32.
    UINT8 record[kSensorModeRecordBytes] = {};
    std::memcpy(record + kSensorModeIndexOffset, &sensorModeIndex, sizeof(sensorModeIndex));
    record[kSensorModeFilterFlagsOffset] = filterFlags;
    std::memcpy(record + kSensorModeFilterPatternOffset, &filterPattern, sizeof(filterPattern));
    ChiMetadata* pMetadata = camera.Metadata()->MetadataOf(seqId);
    // ASSERT leaves only this method. The calling test goes on with the failure recorded.
    ASSERT_NE(pMetadata, nullptr);
    ASSERT_EQ(host::SetTagBytes(*pMetadata, m_sensorModeTag, record, sizeof(record)), CDKResultSuccess);
}

CHITARGETBUFFERINFOHANDLE FrameAssemblyTest::Acquire(ChiTBMHolder* pHolder, UINT32 seqId)
{
    CHITARGETBUFFERINFOHANDLE handle  = nullptr;
    TBMHolderBufferRequest    request = {};
    request.sequenceId                = seqId;
    request.count                     = 1;
    // One local handle is enough because count is 1; a larger count would need an array here. It
    // starts as null, so a request that writes nothing returns null.
    request.phTargetBuffers           = &handle;
    request.flag                      = 1;
    EXPECT_EQ(TBMHolder_GetTargetBuffers(pHolder, &request), CDKResultSuccess);
    return handle;
}

size_t FrameAssemblyTest::OutstandingMappings()
{
    return host::Ledger::Get().OutstandingMappings().size();
}

size_t FrameAssemblyTest::OutstandingHandles()
{
    return host::Ledger::Get().OutstandingHandles().size();
}

} // namespace test
