// Reused per-frame lists: after Reset every slot reads as zero again, whatever the last user wrote.
#include <gtest/gtest.h>

#include <vector>

#include "select/zslselectrecords.h"
#include "support/casename.h"
#include "support/holdertest.h"

namespace
{
/// True when every byte of `record` is zero.
template <typename T> bool AllZero(const T& record)
{
    const unsigned char* pBytes = reinterpret_cast<const unsigned char*>(&record);
    for (size_t i = 0; i < sizeof(T); i++)
    {
        if (pBytes[i] != 0)
        {
            return false;
        }
    }
    return true;
}

struct ReuseCase
{
    const char*         what;
    // Slots before the reset; each index in written must lie below it, because FillSlot does not
    // check.
    size_t              firstLength;
    std::vector<size_t> written; ///< slots the first user fills
    // At most MaxFrameSamples, since FillSlot writes that many entries into the sample arrays
    // unchecked.
    INT32               samples; ///< gyro and OIS samples each written slot gets (its count)
    // May be shorter, longer or 0; with 0 the second user is left out of the test.
    size_t              secondLength;
};

void PrintTo(const ReuseCase& reuseCase, std::ostream* pStream)
{
    *pStream << reuseCase.what;
}

/// What a walk writes into one frame's slot: samples below the count only, as the sample fetch does.
void FillSlot(FrameSelectFrameParameter& parameter, size_t slot, INT32 samples)
{
    // The values written here are nonzero even for slot 0 and sample 0, so a leftover shows up in
    // EverySlotZero.
    parameter.focusValue[slot]         = 1.5f;
    parameter.sensorTimestamp[slot]    = 1000 + slot;
    parameter.exposureTime[slot]       = 10000;
    parameter.rollingShutterSkew[slot] = 5000;
    parameter.frameTimeStamp[slot]     = 2000 + slot;
    gyrodata_s& gyro                   = parameter.gyroData[slot];
    oisdata_s&  ois                    = parameter.oisData[slot];
    for (INT32 i = 0; i < samples; i++)
    {
        // Sample i holds 0.25 + i, which a float stores exactly, so the test can compare sample 2
        // with 2.25 without a tolerance.
        gyro.x[i] = gyro.y[i] = gyro.z[i] = 0.25f + static_cast<FLOAT>(i);
        gyro.timestamp[i]                 = 7 + static_cast<UINT64>(i);
        ois.x[i] = ois.y[i] = ois.z[i] = ois.w[i] = -0.5f - static_cast<FLOAT>(i);
        ois.timestamp[i]                          = 9 + static_cast<UINT64>(i);
    }
    // Set to the number of samples just written, because a reset may rely on the count to know how
    // far a record was filled.
    gyro.count = samples;
    ois.count  = samples;
    SetPortraitFaceCount(parameter.faceInfo[slot], 2);
    SetPortraitFace(parameter.faceInfo[slot], 1, FaceRectInfo{1, 2, 3, 4});
    // Only the last counted entry gets a value: index 3 under a count of 4, and below it index 9
    // under a count of 10. A clear that stops early would miss them.
    parameter.faceRolls[slot].roll[3]           = 30;
    parameter.faceRolls[slot].count             = 4;
    parameter.eulerAngles[slot].angles[9].pitch = 5;
    parameter.eulerAngles[slot].count           = 10;
    parameter.orientation[slot]                 = 270;
    parameter.bayerPattern[slot]                = 3;
}

/// Every slot of every list of `parameter` reads as zero.
::testing::AssertionResult EverySlotZero(const FrameSelectFrameParameter& parameter)
{
    // With no slots the loop does not run and the result is success, so callers check SlotCount
    // first.
    for (size_t slot = 0; slot < parameter.SlotCount(); slot++)
    {
        bool zero = parameter.focusValue[slot] == 0.0f && parameter.sensorTimestamp[slot] == 0 &&
                    parameter.exposureTime[slot] == 0 && parameter.rollingShutterSkew[slot] == 0 &&
                    parameter.frameTimeStamp[slot] == 0 && AllZero(parameter.gyroData[slot]) &&
                    AllZero(parameter.oisData[slot]) && AllZero(parameter.faceInfo[slot]) &&
                    AllZero(parameter.faceRolls[slot]) && AllZero(parameter.eulerAngles[slot]) &&
                    parameter.orientation[slot] == 0 && parameter.bayerPattern[slot] == 0;
        if (!zero)
        {
            return ::testing::AssertionFailure() << "slot " << slot << " kept data of the last user";
        }
    }
    return ::testing::AssertionSuccess();
}

class RecordsReuseTest : public test::HolderTest, public ::testing::WithParamInterface<ReuseCase>
{
};

TEST_P(RecordsReuseTest, ResetListsReadAsNewOnes)
{
    const ReuseCase&          param = GetParam();
    FrameSelectFrameParameter parameter(param.firstLength);
    // Fatal on mismatch, because the loop below indexes slots without a bounds check.
    ASSERT_EQ(parameter.SlotCount(), param.firstLength);
    for (size_t slot : param.written)
    {
        FillSlot(parameter, slot, param.samples);
    }

    // Reset clears and resizes in one call; going from 8 to 510 slots, the slots from 8 up must
    // read as zero although the first user never had them.
    parameter.Reset(param.secondLength);

    ASSERT_EQ(parameter.SlotCount(), param.secondLength);
    EXPECT_TRUE(EverySlotZero(parameter));
    // A second user of the reset lists fills and reads them like a fresh parameter's.
    const FrameSelectFrameParameter& view = parameter;
    // For a length of 0, secondLength - 1 would wrap to the largest size_t.
    if (param.secondLength > 0)
    {
        // The last slot; for the longer selection this is 509, which did not exist before the
        // reset.
        size_t slot = param.secondLength - 1;
        FillSlot(parameter, slot, 3);
        EXPECT_EQ(view.gyroData[slot].count, 3);
        EXPECT_EQ(view.gyroData[slot].x[2], 2.25f);
        EXPECT_EQ(view.oisData[slot].timestamp[2], 11u);
        EXPECT_EQ(view.sensorTimestamp[slot], 1000 + slot);
        parameter.Reset(param.secondLength);
        EXPECT_TRUE(EverySlotZero(parameter));
    }
}

// The shorter case writes only slots 100 and 252 to 254, none of which exists among the 8 left.
// The last case writes 41 of 510 slots, far more than the others.
INSTANTIATE_TEST_SUITE_P(Reuse, RecordsReuseTest,
                         ::testing::Values(ReuseCase{"same length newest slots", 8, {7, 6, 5}, 16, 8},
                                           ReuseCase{"full sample records", 8, {0, 3}, MaxFrameSamples, 8},
                                           ReuseCase{"shorter second selection", 255, {254, 253, 252, 100}, 40, 8},
                                           ReuseCase{"longer second selection", 8, {7, 0}, 5, 510},
                                           ReuseCase{"no frames the second time", 32, {31}, 2, 0},
                                           ReuseCase{"many written slots take fresh memory",
                                                     510,
                                                     {0,  1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13,
                                                      14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27,
                                                      28, 29, 30, 31, 32, 33, 34, 35, 36, 37, 38, 39, 40},
                                                     7,
                                                     510}),
                         [](const ::testing::TestParamInfo<ReuseCase>& caseInfo)
                         { return test::CaseName(caseInfo.param.what); });

// A sample record whose count is not one the fetch sets is cleared whole: the count says nothing
// then about which samples were written.
TEST_F(RecordsReuseTest, SampleRecordWithAnOutOfRangeCountIsClearedWhole)
{
    FrameSelectFrameParameter parameter(4);
    // Sample 511 is written under a count of -1, so clearing only the samples below the count
    // would leave it behind.
    parameter.gyroData[1].x[511]        = 1.0f;
    parameter.gyroData[1].count         = -1;
    parameter.oisData[2].timestamp[300] = 5;
    parameter.oisData[2].count          = MaxFrameSamples + 1;

    parameter.Reset(4);

    EXPECT_TRUE(EverySlotZero(parameter));
}
} // namespace
