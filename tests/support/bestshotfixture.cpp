// Helpers of the best-shot scoring tests.
#include "bestshotfixture.h"

#include <dlfcn.h>

#include <cstring>

#include "algo/zslframeselect.h"
#include "hostplatform/control/hostclock.h"
#include "hostplatform/control/hostheap.h"
#include "scoring/bestshotsensors.h"

namespace test
{

// The base fixture comes first. Fixed clocks make the boot-to-real difference a constant, which
// WallClockOf relies on, and the name files must exist before a test reads sensor names from the
// tree.
void BestShotTest::SetUp()
{
    HolderTest::SetUp();
    host::detail::ResetVeda();
    host::detail::ResetHeap();
    host::SetBootAndRealTime(kBootNs, kRealNs);
    m_tree.WriteFile(GyroSensorNamePath, kGyroName);
    m_tree.WriteFile(OisMainSensorNamePath, kOisMainName);
    m_tree.WriteFile(OisTeleSensorNamePath, kOisTeleName);
}

void BestShotTest::TearDown()
{
    // Read before Unregister, because giving back the registration can destroy the holder and
    // change the number of live instances.
    int liveBeforeDestruction = (m_pLibrary != nullptr) ? m_pLibrary->LiveInstances() : 0;
    if (m_pHolder != nullptr)
    {
        Manager()->Unregister(m_pHolder);
        // Nulled so that a later Holder() call would register anew and not return a pointer that
        // was given back.
        m_pHolder = nullptr;
    }
    // Releases the per-frame lists before the ledgers are read, as the driver's stack would.
    m_parameter = FrameSelectFrameParameter();
    HolderTest::TearDown();
    // Comes after the base teardown and uses the count taken at the top, so that the library's
    // state after destruction can be compared with the one before.
    ScriptedFramesel::ExpectEndedAndClosed(m_pLibrary, m_withoutEndEntry, liveBeforeDestruction,
                                           m_tree.HostPath(ZSLFrameSelectLibraryPath));
    host::detail::ResetVeda();
    host::detail::ResetHeap();
    // The fixed clocks are process-wide host state; left in place they would reach tests of other
    // fixtures.
    host::UseSystemClocks();
}

// The library file has to be in the tree before ScriptedFramesel opens it by its host path. A
// failed ASSERT leaves only this function, so the calling test goes on unless it checks for a
// fatal failure.
void BestShotTest::InstallScripted(const std::string& hostLibrary)
{
    m_tree.InstallLibrary(hostLibrary, ZSLFrameSelectLibraryPath);
    m_pLibrary.reset(new ScriptedFramesel(m_tree.HostPath(ZSLFrameSelectLibraryPath)));
    ASSERT_TRUE(m_pLibrary->Complete()) << hostLibrary;
    m_pLibrary->Reset();
    m_withoutEndEntry = !m_pLibrary->HasEntry(ZSLFindsharpframeDeinitName);
}

ChiTBMHolder* BestShotTest::Holder(UINT32 cameraId, UINT32 format)
{
    // Camera and format count only on the call that creates the holder; later calls return the
    // same one and ignore their arguments. A test that needs camera 2 or RAW16 must therefore call
    // this before MakeSelection, which calls it with the defaults.
    if (m_pHolder == nullptr)
    {
        CameraOptions options;
        options.capacity                     = 64;
        options.format                       = format;
        m_pCamera                            = &AnnounceCamera(cameraId, options);
        m_pCamera->pImageStream->rawBitDepth = (format == ChiStreamFormatRaw12)   ? 12
                                               : (format == ChiStreamFormatRaw16) ? 16
                                                                                  : 10;
        m_pHolder                            = Manager()->Register(static_cast<INT>(cameraId));
        EXPECT_NE(m_pHolder, nullptr);
    }
    return m_pHolder;
}

void BestShotTest::DestroyHolder()
{
    ASSERT_NE(m_pHolder, nullptr);
    Manager()->Unregister(m_pHolder);
    // Cleared so that TearDown does not give back the same registration a second time.
    m_pHolder = nullptr;
    EXPECT_TRUE(TearDownTbm(*m_pCamera, m_pCamera->Image())) << "the manager destroys an unregistered holder";
    EXPECT_EQ(Manager()->m_pTBMHolders[m_pCamera->cameraId], nullptr);
}

void BestShotTest::MakeSelection(const SelectionSetup& setup)
{
    Holder();
    // Only the missing frames are added. After a selection of 4, one of 6 adds two frames stamped
    // 5 and 6 ms, while one of 3 adds none and takes the three oldest.
    while (m_consumerIds.size() < setup.consumerFrames)
    {
        m_consumerIds.push_back(AddFrame(*m_pCamera, 1000000ull * (m_consumerIds.size() + 1)));
    }
    m_info                        = FrameSelectRequestInfo();
    m_info.numZSLRequests         = setup.requested;
    m_info.numNonZSLRequests      = setup.numNonZSLRequests;
    m_info.orignalNumberOfZSLReqs = setup.requested;
    m_info.consumerList.assign(m_consumerIds.begin(), m_consumerIds.begin() + setup.consumerFrames);
    for (UINT32 i = 0; i < setup.producerFrames; i++)
    {
        m_info.producerList.push_back(1000 + i);
    }
    m_info.offsets = setup.offsets;

    m_capture                 = ChiVEVCaptureDataInfo();
    m_capture.selectFlagCount = setup.selectFlagCount;
    // Flags past MaxSelectFlags are dropped, but `selectFlagCount` was copied on its own and need
    // not match the length of the list.
    for (size_t i = 0; i < setup.selectFlags.size() && i < MaxSelectFlags; i++)
    {
        m_capture.selectFlags[i] = setup.selectFlags[i];
    }

    // One slot for each listed id, consumers and producers together: 4 and 2 give slots 0 to 5.
    // The assignment replaces all earlier lists, so SetFaces has to be called after MakeSelection.
    m_parameter = FrameSelectFrameParameter(ListCount(m_info.consumerList) + ListCount(m_info.producerList));
    for (INT32 slot = 0; slot < static_cast<INT32>(m_parameter.SlotCount()); slot++)
    {
        m_parameter.focusValue[slot]         = SlotValues::Focus(slot);
        m_parameter.sensorTimestamp[slot]    = SlotValues::SensorTimestamp(slot);
        m_parameter.exposureTime[slot]       = SlotValues::Exposure(slot);
        m_parameter.rollingShutterSkew[slot] = SlotValues::Skew(slot);
        m_parameter.frameTimeStamp[slot]     = SlotValues::FrameStamp(slot);
        m_parameter.orientation[slot]        = 90 + slot;
        m_parameter.bayerPattern[slot]       = slot % 4;
        gyrodata_s& gyro                     = m_parameter.gyroData[slot];
        // The sample counts change from slot to slot (2, 3, 4, 2 for gyro and 1, 2, 1 for OIS), so
        // data taken from a neighbouring slot shows in the count too.
        gyro.count                           = SlotValues::GyroCount(slot);
        for (INT32 j = 0; j < gyro.count; j++)
        {
            gyro.x[j]         = SlotValues::Axis(slot, j, 0);
            gyro.y[j]         = SlotValues::Axis(slot, j, 1);
            gyro.z[j]         = SlotValues::Axis(slot, j, 2);
            gyro.timestamp[j] = SlotValues::SampleTime(slot, j);
        }
        oisdata_s& ois = m_parameter.oisData[slot];
        ois.count      = SlotValues::OisCount(slot);
        for (INT32 j = 0; j < ois.count; j++)
        {
            // Halved so that OIS samples can be told from gyro ones: slot 1, sample 0, axis 1 is
            // 101 for gyro and 50.5 here.
            ois.x[j]         = SlotValues::Axis(slot, j, 0) / 2;
            ois.y[j]         = SlotValues::Axis(slot, j, 1) / 2;
            ois.z[j]         = SlotValues::Axis(slot, j, 2) / 2;
            ois.w[j]         = SlotValues::Axis(slot, j, 3) / 2;
            ois.timestamp[j] = SlotValues::SampleTime(slot, j);
        }
    }
}

void BestShotTest::SetFaces(INT32 slot, UINT32 count)
{
    fDResultForPortraitInfoN& portrait = m_parameter.faceInfo[slot];
    for (UINT32 i = 0; i < count && i < MaxFrameFaces; i++)
    {
        // Each face owns a block of ten numbers: face 1 of slot 2 starts at 210, so its rectangle
        // is 210 to 213, its roll 214 and its angles 215 to 217.
        INT32 base = slot * 100 + static_cast<INT32>(i) * 10;
        SetPortraitFace(portrait, i, FaceRectInfo{base, base + 1, base + 2, base + 3});
        m_parameter.faceRolls[slot].roll[i]     = base + 4;
        m_parameter.eulerAngles[slot].angles[i] = EulerAnglesInfo{base + 5, base + 6, base + 7};
    }
    // The count is stored as asked, even above MaxFrameFaces, while the loop fills no more faces
    // than fit.
    SetPortraitFaceCount(portrait, count);
    m_parameter.faceRolls[slot].count   = count;
    m_parameter.eulerAngles[slot].count = count;
}

// The slot is used directly as an index into the consumer list, so the offset must name one of its
// frames; the slot of a producer would lie past the end.
UINT32 BestShotTest::SequenceIdOf(INT32 offset) const
{
    return m_info.consumerList[static_cast<size_t>(SlotOf(offset))];
}

// Needs MakeSelection first, since the request, the lists and the capture come from the members it
// fills.
void BestShotTest::Run()
{
    Holder()->BestShot(m_info, m_parameter, &m_capture, kApkCaptime);
}

INT32 BestShotTest::SlotOf(INT32 offset) const
{
    return FrameSlot(ListCount(m_info.consumerList), offset);
}

// Moves a sensor time by the fixed clock difference, 1699999995000000000. Slot 0 with 2000000000
// gives 1699999997000000000.
UINT64 BestShotTest::WallClockOf(INT32 slot)
{
    return SlotValues::SensorTimestamp(slot) + static_cast<UINT64>(kRealNs - kBootNs);
}

// The level tag comes first here, while AccessTest::Logged takes the text first. Both are strings,
// so swapped arguments compile and simply find nothing.
bool BestShotTest::Logged(const std::string& levelTag, const std::string& text)
{
    for (const host::LogLine& line : host::LogsContaining(text))
    {
        if (line.levelTag == levelTag)
        {
            return true;
        }
    }
    return false;
}

} // namespace test
