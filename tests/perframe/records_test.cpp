// The selection records: 8-bit list counts, frame slots, and per-frame lists that read as zero.
#include <gtest/gtest.h>

#include <vector>

#include "select/zslselectrecords.h"
#include "support/casename.h"
#include "support/holdertest.h"

namespace
{
class SelectionRecordsTest : public test::HolderTest
{
};

struct SlotCase
{
    const char* what;
    size_t      consumerLength;
    size_t      producerLength;
    // Negative offsets count back from the newest consumer frame at -1; offsets from 0 up name
    // producer frames.
    INT32       offset;
    INT32       slot;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// SlotCase; failures then print the case name instead of raw bytes.
void PrintTo(const SlotCase& slotCase, std::ostream* pStream)
{
    *pStream << slotCase.what;
}

class FrameSlotTest : public SelectionRecordsTest, public ::testing::WithParamInterface<SlotCase>
{
};

TEST_P(FrameSlotTest, SlotIsConsumerCountPlusOffset)
{
    const SlotCase&     param = GetParam();
    // The fill values 7 and 9 play no part; only the lengths reach the expectations.
    std::vector<UINT32> consumerList(param.consumerLength, 7);
    std::vector<UINT32> producerList(param.producerLength, 9);
    UINT8               consumerCount = ListCount(consumerList);

    // The addition is done in int, so two 8-bit counts can sum past 255 without wrapping; for 3
    // and 257 frames it is 3 + 1 = 4 slots.
    FrameSelectFrameParameter parameter(consumerCount + ListCount(producerList));
    EXPECT_EQ(FrameSlot(consumerCount, param.offset), param.slot);
    EXPECT_TRUE(parameter.gyroData.Contains(param.slot));
    // One past the last slot and -1 are the nearest indexes outside the range, so both bounds are
    // pinned.
    EXPECT_FALSE(parameter.gyroData.Contains(consumerCount + ListCount(producerList)));
    EXPECT_FALSE(parameter.gyroData.Contains(-1));
}

// The wrapped cases trace as 300 - 256 = 44, then 44 - 1 = 43, and 257 - 256 = 1, which leaves
// slot 3 as the last of four.
INSTANTIATE_TEST_SUITE_P(Slots, FrameSlotTest,
                         ::testing::Values(SlotCase{"newest consumer frame", 5, 2, -1, 4},
                                           SlotCase{"oldest consumer frame", 5, 2, -5, 0},
                                           SlotCase{"second producer frame", 5, 2, 1, 6},
                                           SlotCase{"300 consumer frames count as 44", 300, 1, -1, 43},
                                           SlotCase{"257 producer frames count as 1", 3, 257, 0, 3}),
                         [](const ::testing::TestParamInfo<SlotCase>& caseInfo)
                         { return test::CaseName(caseInfo.param.what); });

TEST_F(SelectionRecordsTest, ListCountKeepsTheLengthModulo256)
{
    EXPECT_EQ(ListCount(std::vector<UINT32>(300)), 44);
    EXPECT_EQ(ListCount(std::vector<UINT32>(255)), 255);
    // A list of 256 entries counts as empty, so a count of 0 does not prove that the list has no
    // entries.
    EXPECT_EQ(ListCount(std::vector<UINT32>(256)), 0);
}

TEST_F(SelectionRecordsTest, EveryListHasOneSlotPerFrame)
{
    FrameSelectFrameParameter parameter(7);
    EXPECT_EQ(parameter.SlotCount(), 7u);
    EXPECT_EQ(parameter.focusValue.size(), 7u);
    EXPECT_EQ(parameter.sensorTimestamp.size(), 7u);
    EXPECT_EQ(parameter.exposureTime.size(), 7u);
    EXPECT_EQ(parameter.rollingShutterSkew.size(), 7u);
    EXPECT_EQ(parameter.frameTimeStamp.size(), 7u);
    EXPECT_EQ(parameter.gyroData.size(), 7u);
    EXPECT_EQ(parameter.oisData.size(), 7u);
    EXPECT_EQ(parameter.faceInfo.size(), 7u);
    EXPECT_EQ(parameter.faceRolls.size(), 7u);
    EXPECT_EQ(parameter.eulerAngles.size(), 7u);
    EXPECT_EQ(parameter.orientation.size(), 7u);
    EXPECT_EQ(parameter.bayerPattern.size(), 7u);
}

TEST_F(SelectionRecordsTest, NoFramesGiveEmptyLists)
{
    FrameSelectFrameParameter parameter(0);
    EXPECT_EQ(parameter.SlotCount(), 0u);
    EXPECT_TRUE(parameter.gyroData.empty());
    EXPECT_TRUE(parameter.faceInfo.empty());
    EXPECT_EQ(parameter.focusValue.begin(), parameter.focusValue.end());
    EXPECT_FALSE(parameter.oisData.Contains(0));
}

/// True when every byte of `record` is zero.
template <typename T> bool AllZero(const T& record)
{
    // Reading through unsigned char covers padding too, so a record passes only when its whole
    // storage is zero, not just its members.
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

TEST_F(SelectionRecordsTest, UnwrittenSlotsReadZeroAroundAWrittenOne)
{
    // As many slots as a full queue of 255 + 255 frames.
    FrameSelectFrameParameter parameter(510);
    parameter.gyroData[300].count       = 5;
    parameter.gyroData[300].x[511]      = 1.5f;
    parameter.oisData[300].timestamp[0] = 99;
    SetPortraitFaceCount(parameter.faceInfo[300], 2);
    parameter.sensorTimestamp[300] = 123;

    // Slots 299 and 301 would show a write that spilled out of slot 300; 0 and 509 are the two
    // ends of the 510 slots.
    for (size_t slot : {size_t(0), size_t(299), size_t(301), size_t(509)})
    {
        EXPECT_TRUE(AllZero(parameter.gyroData[slot])) << "gyro slot " << slot;
        EXPECT_TRUE(AllZero(parameter.oisData[slot])) << "OIS slot " << slot;
        EXPECT_TRUE(AllZero(parameter.faceInfo[slot])) << "face slot " << slot;
        EXPECT_EQ(parameter.sensorTimestamp[slot], 0u) << "timestamp slot " << slot;
        EXPECT_EQ(parameter.focusValue[slot], 0.0f) << "focus slot " << slot;
    }
    EXPECT_EQ(parameter.gyroData[300].count, 5);
    EXPECT_EQ(parameter.gyroData[300].x[511], 1.5f);
    EXPECT_EQ(parameter.sensorTimestamp[300], 123u);
}

TEST_F(SelectionRecordsTest, MovedListKeepsItsSlotsAndLeavesTheSourceEmpty)
{
    ZeroedSlots<gyrodata_s> source(3);
    source[2].count = 4;
    ZeroedSlots<gyrodata_s> moved(std::move(source));
    EXPECT_EQ(moved.size(), 3u);
    EXPECT_EQ(moved[2].count, 4);
    // Reading the source after the move is deliberate: the list type has to leave it empty rather
    // than in an unspecified state.
    EXPECT_TRUE(source.empty());

    // The target already holds one slot, so the assignment has to replace a list and not just fill
    // an empty one.
    ZeroedSlots<gyrodata_s> assigned(1);
    assigned = std::move(moved);
    EXPECT_EQ(assigned.size(), 3u);
    EXPECT_EQ(assigned[2].count, 4);
}

} // namespace
