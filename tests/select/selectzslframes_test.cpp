// The selection driver over a host camera: when a capture needs no ZSL frame, which walk runs, what is
// selected and held, and what the request reports.
#include <gtest/gtest.h>

#include <cstring>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "hostplatform/control/hostservices.h"
#include "hostplatform/control/logcapture.h"
#include "support/casename.h"
#include "support/selectfixture.h"

namespace
{
using test::BracketCapture;
using test::CameraOptions;
using test::CaptureOf;
using test::Frames;
using test::HdrCapture;
using test::SelectTest;
using test::Then;
using test::WithAe;
using test::WithAeForZsl;
using test::WithFrameType;
using test::ZslFrame;

// Sizes the time window in the table, where a start of one and an end of three periods moves a
// two-frame pick from frames 5 and 6 to 4 and 5.
const UINT64 kPeriod = test::kFramePeriodNs;

/// A camera whose frames carry sequence ids 1, 2, ..., all above the initial last ZSL frame (0).
class DriverTest : public SelectTest
{
protected:
    void MakeDriverCamera(bool hdr = false)
    {
        CameraOptions options;
        options.firstSequenceId = 1;
        options.hdr             = hdr;
        MakeCamera(options);
    }

    /// The request's outputs and the holds for `selected` (an image and a metadata handle each), then
    /// the release that gives every one of them back.
    void ExpectSelectedAndHeld(const std::vector<UINT32>& selected)
    {
        // front() on an empty vector is undefined, so this has to stop the helper. An ASSERT
        // leaves only the helper, not the test that called it.
        ASSERT_FALSE(selected.empty());
        EXPECT_EQ(m_pHolder->m_zslFinalList, selected);
        // The request reports the first entry of the list as the selected frame, both by number
        // and by time.
        EXPECT_EQ(LastRequest().selectedFrameNumber, static_cast<INT32>(selected.front()));
        EXPECT_EQ(LastRequest().selectedSensorTimestamp, SensorTimestampOf(selected.front()));
        // Sub image handles are not part of this list, so a capture that also holds a sub image
        // needs its own comparison.
        EXPECT_EQ(HeldFrames(),
                  Sorted({FramesOf(m_pCamera->Image(), selected), FramesOf(m_pCamera->Metadata(), selected)}));
        m_pHolder->ReleaseFrameAndMetadata();
        EXPECT_TRUE(HeldFrames().empty());
    }

    // After a selection that took nothing the request reports frame number -1 and time 0, and no
    // handle may be left behind.
    void ExpectNothingSelected()
    {
        EXPECT_TRUE(m_pHolder->m_zslFinalList.empty());
        EXPECT_EQ(LastRequest().selectedFrameNumber, -1);
        EXPECT_EQ(LastRequest().selectedSensorTimestamp, 0u);
        EXPECT_TRUE(HeldFrames().empty());
    }
};

// Works on its own copy of the capture. The array is zeroed first and at most its size less one is
// copied, so even a name that is too long stays terminated.
ChiVEVCaptureDataInfo Named(ChiVEVCaptureDataInfo capture, const char* pName)
{
    std::memset(capture.captureModeName, 0, sizeof(capture.captureModeName));
    std::strncpy(capture.captureModeName, pName, sizeof(capture.captureModeName) - 1);
    return capture;
}

// With this flag a capture that mixes ZSL and fresh frames goes through the plain consumer walk
// instead of the AE-gated one.
ChiVEVCaptureDataInfo Forced(ChiVEVCaptureDataInfo capture)
{
    capture.forceZslReqByAlgo = 1;
    return capture;
}

// As the newest frame of the ring it makes the whole selection come out empty, even with complete
// frames behind it.
ZslFrame WithoutQtimer()
{
    ZslFrame frame;
    frame.withQtimer = false;
    return frame;
}

// One capture against one ring. Offsets in the expected log lines count back from the newest
// frame: in a ring of ids 1 to 5, offset -1 is id 5 and offset -3 is id 3.
struct DriverCase
{
    const char*           name;
    ChiVEVCaptureDataInfo capture;
    std::vector<ZslFrame> frames; ///< oldest first, sequence ids 1, 2, ...
    // Frames with an id at or below this are not taken. With ids 1 to 5 and the value 4 a
    // four-frame capture finds only id 5.
    UINT32                lastZslFrame;
    UINT64                startTime;
    // A 0 switches the window off, whatever startTime holds. The row with a start of all ones
    // still takes 5 and 6, and logs an end of 1166666665, which is 1000000000 + 5 * 33333333, five
    // frame steps after the first frame.
    UINT64                endTime;
    // 0 when frames were selected, 1 when nothing was; it also decides which of the two helpers
    // checks the outcome.
    INT                   result;
    std::vector<UINT32>   selected; ///< m_zslFinalList
    // Null together with line, in which case the log is not checked.
    const char*           levelTag; ///< a line that must be logged, or null
    const char*           line;
};

void PrintTo(const DriverCase& driverCase, std::ostream* pStream)
{
    *pStream << driverCase.name;
}

/// The platform orders the frames (EnableMFNRAnchorSelectionAlgorithmType 1): no scoring library.
class PlainDriverTest : public DriverTest, public ::testing::WithParamInterface<DriverCase>
{
protected:
    // The base set-up runs first, so the type written here is the one in force when the test body
    // starts.
    void SetUp() override
    {
        DriverTest::SetUp();
        host::SetAnchorSelectionAlgorithmType(1);
    }
};

// Each row fills the ring, sets the last ZSL frame and runs one selection. The log is checked
// before the helper releases the frames, and the result picks the helper.
TEST_P(PlainDriverTest, SelectsWhatTheCaptureNeeds)
{
    const DriverCase& driver = GetParam();
    MakeDriverCamera();
    FillZslRingBuffer(driver.frames);
    m_pHolder->SetLastZSLFrameinTBM(driver.lastZslFrame);
    // Starts the record with nonzero values, so that the reset done by the selection can be seen
    // even when nothing is selected.
    m_pHolder->SetInfoForSecondSelectFrame(1, 2, 3, 4);

    EXPECT_EQ(Select(driver.capture, driver.startTime, driver.endTime), driver.result);

    // Ones instead of zeros: a getter that wrote nothing would leave a sum of 3 and fail below.
    InfoForSecondSelectFrame info = {1, 1, 1, 1};
    m_pHolder->GetInfoForSecondSelectFrame(info);
    EXPECT_EQ(info.startOffset + info.endOffset + info.anchorOffset, 0) << "every selection zeroes the record";
    EXPECT_EQ(info.frameNumber, 0u);
    if (driver.line != nullptr)
    {
        EXPECT_TRUE(Logged(driver.line, driver.levelTag)) << driver.levelTag << " " << driver.line;
    }
    if (driver.result == 0)
    {
        ExpectSelectedAndHeld(driver.selected);
    }
    else
    {
        ExpectNothingSelected();
    }
}

// The AE-gated rows look at the newest three frames only: with states 5, 1 and 0 on ids 3 to 5
// nothing is taken, although 1 and 2 are settled. With just the newest of four unsettled, 2 and 3
// are taken. When the consumer walk falls short, the gap decides: a four-frame capture that finds
// only id 5 misses three and gives up, while a two-frame capture that finds only id 6 misses one
// and turns to the producer list, which is empty here.
INSTANTIATE_TEST_SUITE_P(
    Captures, PlainDriverTest,
    ::testing::Values(
        DriverCase{"a one-frame ZSL capture selects nothing",
                   CaptureOf(1),
                   Frames(4),
                   0,
                   0,
                   0,
                   1,
                   {},
                   "[ INFO]",
                   "HdrCapture zsl no need to select frame from zslqueue"},
        DriverCase{"hdrNormalmode selects nothing",
                   Named(CaptureOf(3), "hdrNormalmode"),
                   Frames(6),
                   0,
                   0,
                   0,
                   1,
                   {},
                   "[ INFO]",
                   "HdrCapture hdrNormalmode no need to select frame from zslqueue"},
        DriverCase{
            "a capture of fresh frames selects nothing", CaptureOf(2, 1), Frames(4), 0, 0, 0, 1, {}, nullptr, nullptr},
        DriverCase{"three ZSL frames, oldest first",
                   CaptureOf(3),
                   Frames(6),
                   0,
                   0,
                   0,
                   0,
                   {4, 5, 6},
                   "[CORE_CFG]",
                   "selectZSLFrameList : 4,5,6,4"},
        DriverCase{"no ZSL and no fresh frame goes on and finds nothing",
                   CaptureOf(0, 2),
                   Frames(3),
                   0,
                   0,
                   0,
                   1,
                   {},
                   "[ INFO]",
                   "Current Consumer list 3"},
        DriverCase{"both lists empty", CaptureOf(3), {}, 0, 0, 0, 1, {}, "[ERROR]", "invalid zsl list!"},
        DriverCase{"a consumer list shorter than the request is not walked",
                   CaptureOf(4),
                   Frames(3),
                   0,
                   0,
                   0,
                   1,
                   {},
                   nullptr,
                   nullptr},
        DriverCase{"a bracket of two ZSL frames takes the newest two",
                   BracketCapture({0, 0, 2, 0}),
                   Frames(5),
                   0,
                   0,
                   0,
                   0,
                   {4, 5},
                   "[CORE_CFG]",
                   "pAeData: 2, offset: -2"},
        DriverCase{"one ZSL frame with fresh frames keeps one of three",
                   BracketCapture({0, 3}),
                   Frames(5),
                   0,
                   0,
                   0,
                   0,
                   {5},
                   "[CORE_CFG]",
                   "pAeData: 2, offset: -3"},
        DriverCase{"AE states 0 1 5 on the newest three take nothing",
                   BracketCapture({0, 0, 3}),
                   Then(Frames(2), {WithAeForZsl(5), WithAeForZsl(1), WithAeForZsl(0)}),
                   0,
                   0,
                   0,
                   1,
                   {},
                   "[CORE_CFG]",
                   "pAeData: 5, offset: -3"},
        DriverCase{"the AE-gated walk takes settled frames behind unsettled ones",
                   BracketCapture({0, 0, 3}),
                   Then(Frames(3), {WithAeForZsl(1)}),
                   0,
                   0,
                   0,
                   0,
                   {2, 3},
                   nullptr,
                   nullptr},
        DriverCase{"the AE-gated walk drops a manual-exposure frame",
                   BracketCapture({0, 3}),
                   Then(Frames(4), {WithFrameType(3)}),
                   0,
                   0,
                   0,
                   0,
                   {4},
                   "[CORE_CFG]",
                   " frameNumber 5 is dropped"},
        DriverCase{"the AE-gated walk skips frames at or below the last ZSL frame",
                   BracketCapture({0, 0, 3}),
                   Frames(5),
                   4,
                   0,
                   0,
                   1,
                   {},
                   "[ FULL]",
                   "frameNumber 4 not above m_lastZSLFrameNumber 4, offset -2"},
        DriverCase{"a forced capture with fresh frames uses the consumer walk",
                   Forced(BracketCapture({0, 0, 3})),
                   Then(Frames(4), {WithAe(1)}),
                   0,
                   0,
                   0,
                   0,
                   {3, 4},
                   "[CORE_CFG]",
                   "AEState pAeData: 1, offset: -1"},
        DriverCase{"more than two frames missing after the consumer walk",
                   CaptureOf(4),
                   Frames(5),
                   4,
                   0,
                   0,
                   1,
                   {},
                   nullptr,
                   nullptr},
        DriverCase{"missing frames the producer list cannot give",
                   CaptureOf(2),
                   Frames(6),
                   5,
                   0,
                   0,
                   1,
                   {},
                   "[ERROR]",
                   "Cannot select frame from Producer, consumerListSize: 6, producerListSize: 0, numZSLRequests: 1"},
        DriverCase{
            "the request's window", CaptureOf(2), Frames(6), 0, kPeriod, 3 * kPeriod, 0, {4, 5}, nullptr, nullptr},
        DriverCase{"an endTime of 0 ignores startTime",
                   CaptureOf(2),
                   Frames(6),
                   0,
                   ~0ull,
                   0,
                   0,
                   {5, 6},
                   "[ INFO]",
                   "startTime 0, endTime 1166666665"},
        DriverCase{"a newest frame without QTimer time takes nothing",
                   CaptureOf(2),
                   Then(Frames(3), {WithoutQtimer()}),
                   0,
                   0,
                   0,
                   1,
                   {},
                   "[ WARN]",
                   "get QTimer timestamp tag failed"}),
    [](const ::testing::TestParamInfo<DriverCase>& caseInfo) { return test::CaseName(caseInfo.param.name); });

TEST_F(DriverTest, SelectionTextEndsWithTheFirstIdAgain)
{
    host::SetAnchorSelectionAlgorithmType(1);
    CameraOptions options;
    // Starting at 7 keeps the ids apart from list positions and counts, so the texts below cannot
    // match by chance.
    options.firstSequenceId = 7;
    MakeCamera(options);
    FillZslRingBuffer(2);

    EXPECT_EQ(Select(CaptureOf(2)), 0);

    // The first id is written once more behind the list, so two frames give three numbers. The
    // exact match also rules out anything after them.
    EXPECT_TRUE(LoggedExactly("selectZSLFrameList : 7,8,7", "[CORE_CFG]"));
    EXPECT_TRUE(LoggedExactly("Pushing element to ZSL Queue 7", "[CORE_CFG]"));
    // In a ring of two frames, 7 is the second from the end, hence offset -2.
    EXPECT_TRUE(Logged("m_zslFinalList frame 7 ( offset[0] = -2, sensorTimestamp 1000000000), m_lastZSLFrameNumber 0",
                       "[ INFO]"));
    ExpectSelectedAndHeld({7, 8});
}

// With the platform ordering the walks gather no frame data, so the selected frame's slot holds no
// timestamp; the request once reported 0 for a frame it had selected.
TEST_F(DriverTest, PlatformOrderingStillReportsTheSelectedFramesTimestamp)
{
    host::SetAnchorSelectionAlgorithmType(1);
    MakeDriverCamera();
    FillZslRingBuffer(4);

    EXPECT_EQ(Select(CaptureOf(2)), 0);

    EXPECT_EQ(host::LogsContaining("EnableMFNRAnchorSelectionAlgorithmType not zero").size(), 2u);
    // Frame 3 is the first of the two selected, and its time must be right although the walk did
    // not collect it.
    EXPECT_EQ(LastRequest().selectedSensorTimestamp, SensorTimestampOf(3));
    ExpectSelectedAndHeld({3, 4});
}

// Leaves the anchor algorithm type as it is, so the scoring library is asked for. Its failure to
// start is logged as an error, but the selection still succeeds with the frames in id order.
TEST_F(DriverTest, BestShotOrderingWithoutItsLibraryKeepsTheSortedFrames)
{
    MakeDriverCamera();
    FillZslRingBuffer(6);

    EXPECT_EQ(Select(CaptureOf(3)), 0);

    EXPECT_TRUE(Logged("BestShot : FindsharpframeInit Failed", "[ERROR]")) << "the scoring library is not installed";
    // Without this line in the log the platform ordering did not take over, so the order below
    // comes from the path with the library.
    EXPECT_TRUE(host::LogsContaining("EnableMFNRAnchorSelectionAlgorithmType not zero").empty());
    EXPECT_EQ(host::LogsContaining("Matching offset found").size(), 3u);
    ExpectSelectedAndHeld({4, 5, 6});
}

TEST_F(DriverTest, ProducerFramesTopUpTheSelection)
{
    host::SetAnchorSelectionAlgorithmType(1);
    MakeDriverCamera();
    // Ids 4 and 5 get the frame type that the walks drop, and the last ZSL frame of 1 rules out id
    // 1. That leaves 2 and 3 for a capture of four: two missing, the largest gap that is still
    // filled from the producer list.
    FillZslRingBuffer(Then(Frames(3), {WithFrameType(3), WithFrameType(3)}));
    m_pHolder->SetLastZSLFrameinTBM(1);
    std::vector<UINT32> producer;
    for (UINT32 i = 0; i < 4; i++)
    {
        // Added without being completed, so ids 6 to 9 stay in the producer list when the
        // selection starts.
        producer.push_back(AddZslFrame(ZslFrame(), false));
    }
    // The producer frames complete while the selection waits for the first of them.
    std::thread completer(
        [this, &producer]
        {
            // A metadata fetch for the first pending frame shows that the selection has reached
            // the producer list. Completing the frames earlier would turn them into consumer
            // frames and the wait would not be tested. If the condition is not met in time, the
            // EXPECT fails but the frames are still completed, so the selection is not left
            // waiting for them.
            EXPECT_TRUE(WaitUntil([this, &producer] { return m_pCamera->Metadata()->FetchCount(producer[0]) > 0; }));
            for (UINT32 id : producer)
            {
                CompleteFrame(*m_pCamera, id);
            }
        });

    INT result = Select(CaptureOf(4));
    // Joined before any check. The thread uses the local list by reference, and destroying a
    // std::thread that has not been joined ends the program.
    completer.join();

    EXPECT_EQ(result, 0);
    EXPECT_TRUE(Logged("Matching offset found 1 frameNumber 7 lastZSLFrame 1", "[CORE_CFG]"));
    EXPECT_EQ(host::LogsContaining("SelectFromProducer frameNumber IN rProducerList").size(), 2u);
    // The two oldest pending frames fill the gap and follow the consumer frames, so the list stays
    // in id order; 8 and 9 are not needed and not held.
    ExpectSelectedAndHeld({2, 3, 6, 7});
}

TEST_F(DriverTest, StaggeredHdrSelectsShortFramesAndHoldsBothExposures)
{
    host::SetAnchorSelectionAlgorithmType(1);
    // Builds the camera with a sub TBM, which the second exposure is held in.
    MakeDriverCamera(true);
    FillZslRingBuffer(4);

    EXPECT_EQ(Select(HdrCapture(4, {1, 1}, 0, 1)), 0);

    EXPECT_EQ(m_pHolder->m_isSHDRMode, 1u);
    EXPECT_TRUE(Logged("targrtSelectListType 1", "[CORE_CFG]"));
    EXPECT_TRUE(Logged("short TBM = ", "[ INFO]")) << "the lists come from the short frames";
    EXPECT_EQ(m_pHolder->m_zslFinalList, (std::vector<UINT32>{3, 4}));
    // Two frames with an image, a sub image and a metadata handle each make six holds, and one
    // release has to give back all of them.
    EXPECT_EQ(HeldFrames(), Sorted({FramesOf(m_pCamera->Image(), {3, 4}), FramesOf(m_pCamera->SubImage(), {3, 4}),
                                    FramesOf(m_pCamera->Metadata(), {3, 4})}));
    m_pHolder->ReleaseFrameAndMetadata();
    EXPECT_TRUE(HeldFrames().empty());
}

TEST_F(DriverTest, GetSelectedFramesIsEmptyAfterAFailedSelection)
{
    host::SetAnchorSelectionAlgorithmType(1);
    MakeDriverCamera();
    FillZslRingBuffer(3);
    // Puts in a stale result, so the empty list at the end must come from the failed selection
    // clearing it.
    m_pHolder->m_zslFinalList = {1, 2};

    EXPECT_EQ(Select(CaptureOf(1)), 1);

    std::vector<UINT32> frames{9};
    // The accessor returns 0 for an empty result too and overwrites the caller's 9 with nothing,
    // so a caller has to look at the vector to learn whether anything was selected.
    EXPECT_EQ(m_pHolder->GetSelectedZSLFrames(frames), 0);
    EXPECT_TRUE(frames.empty());
}

} // namespace
