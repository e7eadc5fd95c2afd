// Helpers of the best-shot scoring tests: a registered camera with held frames, a selection whose
// per-frame lists carry known values, the scripted frame-selection library installed at its device
// path, fixed boot-time and real-time clocks, and sensor-name files in a temporary device tree.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "framesel/scripted/scriptedframesel.h"
#include "hostplatform/control/hostveda.h"
#include "hostplatform/control/ledger.h"
#include "hostplatform/control/logcapture.h"
#include "select/zslselectrecords.h"
#include "support/devicetree.h"
#include "support/holdertest.h"
#include "support/scriptedframesel.h"
#include "tbmholder/chitbmholder.h"

namespace test
{

/// One selection as the driver hands it to BestShot.
struct SelectionSetup
{
    UINT32              consumerFrames = 4;    ///< complete frames added to the camera, oldest first
    UINT32              producerFrames = 0;    ///< producer ids listed (no frames behind them)
    std::vector<INT32>  offsets;               ///< as the walks left them (BestShot sorts them)
    UINT32              requested         = 1; ///< orignalNumberOfZSLReqs
    UINT32              numNonZSLRequests = 0;
    UINT32              selectFlagCount   = 0;
    std::vector<UINT32> selectFlags; ///< at most MaxSelectFlags
};

/// The values a selection's per-frame lists carry at a slot, so that tests can name what must arrive.
struct SlotValues
{
    static FLOAT  Focus(INT32 slot) { return 100.0f + static_cast<FLOAT>(slot); }
    static UINT64 SensorTimestamp(INT32 slot) { return 2000000000ull + static_cast<UINT64>(slot) * 33000000ull; }
    static UINT32 Exposure(INT32 slot) { return 10000u + static_cast<UINT32>(slot); }
    static UINT32 Skew(INT32 slot) { return 5000u + static_cast<UINT32>(slot); }
    static UINT64 FrameStamp(INT32 slot) { return 7000000ull + static_cast<UINT64>(slot) * 33333ull; }
    static INT32  GyroCount(INT32 slot) { return 2 + slot % 3; }
    static INT32  OisCount(INT32 slot) { return 1 + slot % 2; }
    /// Sample j of the slot's gyro (w unused) or OIS record.
    static FLOAT  Axis(INT32 slot, INT32 j, INT32 axis) { return static_cast<FLOAT>(slot * 100 + j * 10 + axis); }
    static UINT64 SampleTime(INT32 slot, INT32 j) { return FrameStamp(slot) + static_cast<UINT64>(j) * 1000ull; }
};

class BestShotTest : public HolderTest
{
protected:
    /// Boot-time and real-time clock values BestShot reads (their difference moves the timestamps).
    static constexpr INT64  kBootNs     = 5000000000LL;
    static constexpr INT64  kRealNs     = 1700000000000000000LL;
    static constexpr UINT64 kApkCaptime = 123456789ull;

    /// Names in the sensor files that SetUp writes.
    static constexpr CHAR kGyroName[]    = "orvek-acc";
    static constexpr CHAR kOisMainName[] = "ois-main-vendor";
    static constexpr CHAR kOisTeleName[] = "ois-tele-vendor";

    void SetUp() override;
    void TearDown() override;

    /// Installs `hostLibrary` at the device path of the frame-selection library and loads its controls.
    void InstallScripted(const std::string& hostLibrary);

    /// Announces camera `cameraId` (once) with a 64 x 48 image stream of `format` (its RAW bit depth to
    /// match) and registers its holder; the fixture unregisters it.
    ChiTBMHolder* Holder(UINT32 cameraId = 0, UINT32 format = ChiStreamFormatRaw10);

    /// The camera of Holder(); null before.
    TestCamera* Camera() const { return m_pCamera; }

    /// Gives back the holder's registration and tears its image TBM down, so that the manager destroys
    /// the holder as the graph's teardown does. The test uses no holder afterwards.
    void DestroyHolder();

    /// Builds the request and the per-frame lists of `setup` on Holder()'s camera: its frames, then
    /// SlotValues in every slot. Frames are added once; later calls reuse them.
    void MakeSelection(const SelectionSetup& setup);

    /// Sets `count` faces (rectangle, roll, pitch, yaw from the slot and face index) on `slot`.
    void SetFaces(INT32 slot, UINT32 count);

    /// The sequence id of consumer offset `offset` (negative).
    UINT32 SequenceIdOf(INT32 offset) const;

    /// BestShot on the selection built by MakeSelection.
    void Run();

    /// Slot of `offset` in the selection's lists.
    INT32 SlotOf(INT32 offset) const;

    /// The wall-clock time BestShot must hand over for slot `slot` (clocks as SetUp fixed them).
    static UINT64 WallClockOf(INT32 slot);

    /// True when a line whose message contains `text` was logged at `levelTag`.
    static bool Logged(const std::string& levelTag, const std::string& text);

    DeviceTree                        m_tree;
    std::unique_ptr<ScriptedFramesel> m_pLibrary;
    /// The holder cannot find the library's end entry (InstallScripted sets it for a variant without
    /// one; a test whose lookup of it fails sets it): its destruction leaves the instance to the library.
    bool                      m_withoutEndEntry = false;
    FrameSelectRequestInfo    m_info;
    FrameSelectFrameParameter m_parameter;
    ChiVEVCaptureDataInfo     m_capture = {};

private:
    ChiTBMHolder*       m_pHolder = nullptr;
    TestCamera*         m_pCamera = nullptr;
    std::vector<UINT32> m_consumerIds;
};

} // namespace test
