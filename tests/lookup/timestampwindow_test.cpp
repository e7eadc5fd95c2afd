// Choosing the run of complete frames around a sensor timestamp: the window over the consumer list.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "hostplatform/control/logcapture.h"
#include "support/accessfixture.h"
#include "support/casename.h"

namespace
{
using test::LookupTest;
using test::OutputArrays;

const UINT32 kQueue = 8;

/// Target of a case: 0 (the newest complete frame), the timestamp of a frame, or one just after it.
enum class Target
{
    Zero,
    OfFrame,
    AfterFrame,
};

struct WindowCase
{
    const char*         name;
    UINT32              numBuffers;
    Target              target;
    UINT32              targetRank;   ///< the frame of OfFrame / AfterFrame, 1 = newest
    std::vector<UINT32> expected;     ///< ranks of the frames in acquisition order
    bool                exactMatch;   ///< the anchor is put first ("Didnot found anchor frame" otherwise)
    INT32               anchorLogged; ///< the anchor offset when the window is complete (-1000: none)
};

/// Cases print as their names in test listings.
void PrintTo(const WindowCase& value, std::ostream* pStream)
{
    *pStream << value.name;
}

class TimestampWindowTest : public LookupTest, public ::testing::WithParamInterface<WindowCase>
{
};

TEST_P(TimestampWindowTest, AcquiresTheWindowAroundTheAnchor)
{
    const WindowCase& param = GetParam();
    MakeCamera(kQueue);
    ASSERT_NE(m_pHolder, nullptr);
    UINT64 target = 0;
    if (param.target != Target::Zero)
    {
        target = TimestampOf(Newest(param.targetRank)) + (param.target == Target::AfterFrame ? 1 : 0);
    }
    host::ClearLogs();

    OutputArrays arrays(param.numBuffers);
    EXPECT_EQ(m_pHolder->FindBySensorTimestamp(target, param.numBuffers, arrays.Handles(), arrays.SequenceIds(), 500,
                                               nullptr),
              1);
    EXPECT_EQ(m_pCamera->Image()->TotalFetchCount(), param.numBuffers) << "no wait: only the acquisitions";
    EXPECT_EQ(Logged("Didnot found anchor frame", "[CORE_CFG]"), !param.exactMatch);
    // The window is complete within the complete frames, also when it takes all of them: no fill from
    // the oldest frame follows, and no frame is read more than once to wait and once for the window. A
    // window of the whole queue holds the same frames as that fill, so only these checks tell them apart.
    std::vector<host::LogLine> complete = host::LogsContaining("Got enough buffer");
    EXPECT_EQ(complete.size(), 1u);
    for (const host::LogLine& line : complete)
    {
        EXPECT_EQ(line.message, "Got enough buffer anchorOffset " + std::to_string(param.anchorLogged));
        EXPECT_EQ(line.levelTag, "[CORE_CFG]");
    }
    EXPECT_TRUE(host::LogsContaining("Consumer ts ").empty());
    for (UINT32 frame : m_frames)
    {
        EXPECT_LE(m_pCamera->Metadata()->FetchCount(frame), 2u) << "frame " << frame;
    }
    ExpectAcquiredImages(arrays, NewestOf(param.expected));
}

INSTANTIATE_TEST_SUITE_P(
    Windows, TimestampWindowTest,
    ::testing::Values(
        WindowCase{"target 0 takes the newest frames oldest first", 3, Target::Zero, 0, {3, 2, 1}, false, -1},
        WindowCase{
            "third newest of eight with five buffers comes first", 5, Target::OfFrame, 3, {3, 4, 5, 2, 1}, true, -3},
        WindowCase{"seventh newest with three buffers slides the window", 3, Target::OfFrame, 7, {7, 6, 5}, true, -7},
        WindowCase{"newest frame alone", 1, Target::OfFrame, 1, {1}, true, -1},
        WindowCase{"oldest frame ends the slide", 3, Target::OfFrame, kQueue, {8, 7, 6}, true, -8},
        WindowCase{"all but one frame slide once to the oldest frame",
                   kQueue - 1,
                   Target::OfFrame,
                   kQueue,
                   {8, 7, 6, 5, 4, 3, 2},
                   true,
                   -8},
        WindowCase{"whole queue with the anchor first", kQueue, Target::OfFrame, 4, {4, 7, 6, 5, 8, 3, 2, 1}, true, -4},
        WindowCase{"whole queue for target 0", kQueue, Target::Zero, 0, {8, 7, 6, 5, 4, 3, 2, 1}, false, -1},
        WindowCase{"whole queue ending at the oldest frame",
                   kQueue,
                   Target::OfFrame,
                   kQueue,
                   {8, 7, 6, 5, 4, 3, 2, 1},
                   true,
                   -8},
        WindowCase{
            "whole queue with the newest frame first", kQueue, Target::OfFrame, 1, {1, 7, 6, 5, 4, 3, 2, 8}, true, -1},
        WindowCase{"whole queue around a timestamp between two frames",
                   kQueue,
                   Target::AfterFrame,
                   5,
                   {8, 7, 6, 5, 4, 3, 2, 1},
                   false,
                   -1000},
        WindowCase{
            "timestamp between two frames takes the newest frames", 3, Target::AfterFrame, 5, {3, 2, 1}, false, -1000}),
    [](const ::testing::TestParamInfo<WindowCase>& caseInfo) { return test::CaseName(caseInfo.param.name); });

TEST_F(LookupTest, EveryPeekIsGivenBackBeforeTheNextFrame)
{
    MakeCamera(kQueue);
    OutputArrays arrays(2);
    ASSERT_EQ(m_pHolder->FindBySensorTimestamp(TimestampOf(Newest(6)), 2, arrays.Handles(), arrays.SequenceIds(), 500,
                                               nullptr),
              1);
    for (UINT32 frame : m_frames)
    {
        EXPECT_EQ(m_pCamera->Metadata()->PinCount(frame), 0u) << "frame " << frame;
    }
    EXPECT_TRUE(Logged("Got enough buffer anchorOffset -6", "[CORE_CFG]"));
    ExpectAcquiredImages(arrays, NewestOf({6, 5}));
}

TEST_F(LookupTest, EmptyQueueFindsNothing)
{
    MakeCamera(0);
    OutputArrays arrays(2);
    host::ClearLogs();
    EXPECT_EQ(m_pHolder->FindBySensorTimestamp(0, 2, arrays.Handles(), arrays.SequenceIds(), 50, nullptr), 0);
    EXPECT_TRUE(Logged("Producer is empty", "[ERROR]"));
    EXPECT_TRUE(LoggedExactly("-----------------------------------------------------", "[ INFO]"));
    EXPECT_TRUE(arrays.Written().empty());
    EXPECT_TRUE(arrays.GuardsIntact());
}

TEST_F(LookupTest, HolderWithoutMetadataTbmFindsNothing)
{
    test::CameraOptions options;
    options.withMetadata = false;
    MakeCamera(0, options);
    AddFrames(*m_pCamera, 2);
    OutputArrays arrays(1);
    EXPECT_EQ(m_pHolder->FindBySensorTimestamp(0, 1, arrays.Handles(), arrays.SequenceIds(), 50, nullptr), 0);
    EXPECT_TRUE(Logged("Metadata tbm is null!", "[ERROR]"));
    EXPECT_EQ(m_pCamera->Image()->TotalFetchCount(), 0u);
}

} // namespace
