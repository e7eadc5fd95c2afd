// The sensor names and times best-shot scoring hands over: vendor names by camera id from the device
// tree, names that are missing, empty or too long, and timestamps moved to the wall clock per entry.
#include <gtest/gtest.h>

#include <cstdio>
#include <ostream>
#include <string>
#include <vector>

#include "hostplatform/control/hostclock.h"
#include "scoring/bestshotsensors.h"
#include "support/bestshotfixture.h"
#include "support/casename.h"

namespace
{
using test::BestShotTest;
using test::SelectionSetup;
using test::SlotValues;

SelectionSetup TwoFrames()
{
    SelectionSetup setup;
    setup.consumerFrames = 2;
    setup.offsets        = {-2, -1};
    setup.requested      = 2;
    return setup;
}

struct OisNameCase
{
    std::string what;
    UINT32      cameraId;
    std::string name;     ///< expected; empty = the main or tele name by id
    bool        notExist; ///< the CORE_CFG line about the missing path
};

void PrintTo(const OisNameCase& value, std::ostream* pStream)
{
    *pStream << value.what;
}

class BestShotOisNameTest : public BestShotTest, public ::testing::WithParamInterface<OisNameCase>
{
};

TEST_P(BestShotOisNameTest, CameraIdPicksTheOisVendorFile)
{
    const OisNameCase& ois = GetParam();
    InstallScripted(TBM_SCRIPTED_FRAMESEL_LIBRARY);
    Holder(ois.cameraId);
    MakeSelection(TwoFrames());

    Run();

    auto calls = m_pLibrary->Calls();
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(std::string(calls[0]->oisName), ois.name);
    EXPECT_EQ(std::string(calls[0]->gyroName), kGyroName);
    EXPECT_EQ(Logged("[CORE_CFG]", "oisSensorPath is not exist"), ois.notExist);
    EXPECT_TRUE(Logged("[ INFO]", "getGyroSensorName " + std::string(kGyroName) + ", getOISSensor " + ois.name));
}

INSTANTIATE_TEST_SUITE_P(OisNames, BestShotOisNameTest,
                         ::testing::Values(OisNameCase{"camera 0 reads ois main", 0, "ois-main-vendor", false},
                                           OisNameCase{"camera 1 reads ois main", 1, "ois-main-vendor", false},
                                           OisNameCase{"camera 2 reads ois tele", 2, "ois-tele-vendor", false},
                                           OisNameCase{"camera 3 has no file", 3, "\n", true}),
                         [](const ::testing::TestParamInfo<OisNameCase>& caseInfo)
                         { return test::CaseName(caseInfo.param.what); });

struct NameFileCase
{
    std::string what;
    bool        write; ///< false: the file is removed
    std::string contents;
    std::string name; ///< what the library receives
};

void PrintTo(const NameFileCase& value, std::ostream* pStream)
{
    *pStream << value.what;
}

class BestShotNameFileTest : public BestShotTest, public ::testing::WithParamInterface<NameFileCase>
{
};

TEST_P(BestShotNameFileTest, NameFileContentsBecomeTheName)
{
    const NameFileCase& file = GetParam();
    for (const CHAR* pPath : {GyroSensorNamePath, OisMainSensorNamePath})
    {
        if (file.write)
        {
            m_tree.WriteFile(pPath, file.contents);
        }
        else
        {
            std::remove(m_tree.HostPath(pPath).c_str());
        }
    }
    InstallScripted(TBM_SCRIPTED_FRAMESEL_LIBRARY);
    MakeSelection(TwoFrames());

    Run();

    auto calls = m_pLibrary->Calls();
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(std::string(calls[1]->gyroName), file.name);
    EXPECT_EQ(std::string(calls[1]->oisName), file.name);
}

INSTANTIATE_TEST_SUITE_P(NameFiles, BestShotNameFileTest,
                         ::testing::Values(NameFileCase{"empty file gives a newline", true, "", "\n"},
                                           NameFileCase{"missing file gives a newline", false, "", "\n"},
                                           NameFileCase{"trailing newline is kept", true, "bmi-260\n", "bmi-260\n"},
                                           NameFileCase{"long name keeps 29 bytes and its NUL", true,
                                                        "abcdefghijklmnopqrstuvwxyz0123456789",
                                                        "abcdefghijklmnopqrstuvwxyz012"}),
                         [](const ::testing::TestParamInfo<NameFileCase>& caseInfo)
                         { return test::CaseName(caseInfo.param.what); });

TEST_F(BestShotTest, BothClocksAreReadAgainForEveryEntry)
{
    // Every real-time read moves that clock on by 1000 ns: entry k gains 1000 k more than entry 0.
    const INT64 stepNs = 1000;
    host::SetBootAndRealTime(kBootNs, kRealNs, stepNs);
    InstallScripted(TBM_SCRIPTED_FRAMESEL_LIBRARY);
    SelectionSetup setup;
    setup.consumerFrames = 4;
    setup.offsets        = {-4, -3, -2, -1};
    setup.requested      = 4;
    MakeSelection(setup);

    Run();

    auto calls = m_pLibrary->Calls();
    ASSERT_EQ(calls.size(), 4u);
    for (const auto& pCall : calls)
    {
        INT32 slot = SlotOf(pCall->image.frameNo);
        EXPECT_EQ(static_cast<UINT64>(pCall->image.sensortimestamp),
                  SlotValues::SensorTimestamp(slot) + static_cast<UINT64>(kRealNs - kBootNs + slot * stepNs))
            << "slot " << slot;
    }
}

TEST_F(BestShotTest, MovingToTheWallClockAddsTheClockDifferenceInUnsignedArithmetic)
{
    // The real-time clock behind the boot-time clock: the difference wraps like the device's.
    host::SetBootAndRealTime(3000, 1000);
    std::vector<UINT64> timestamps = {0, 10000, ~0ull};

    MoveToWallClock(timestamps, {-3, -2, -1}, 3);

    EXPECT_EQ(timestamps, (std::vector<UINT64>{~0ull - 1999, 8000, ~0ull - 2000}));
}

TEST_F(BestShotTest, OnlyTheEntriesTheOffsetsNameAreMovedEachOnce)
{
    // Each entry moved reads the real-time clock once more: entry order shows in the step it gained.
    host::SetBootAndRealTime(0, 100, 1);
    std::vector<UINT64> timestamps(6, 0);

    // Slots 1 and 4 (consumer count 3), 4 twice; 7 and -1 name no entry.
    MoveToWallClock(timestamps, {-2, 1, 1, 4, -4}, 3);

    EXPECT_EQ(timestamps, (std::vector<UINT64>{0, 100, 0, 0, 101, 0}));
}
} // namespace
