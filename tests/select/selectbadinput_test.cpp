// Requests a caller may get wrong: a missing capture description or request, counts above what the
// records describe, queues longer than the 8-bit counts, an unterminated mode name, per-frame lists too
// short for the walks' slots. None reads or writes out of bounds; each is refused or clamped.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "hostplatform/control/hostservices.h"
#include "hostplatform/control/logcapture.h"
#include "support/bestshotfixture.h"
#include "support/devicetree.h"
#include "support/selectfixture.h"
#include "tbmholder/selectintf.h"

namespace
{
using test::CameraOptions;
using test::CaptureOf;
using test::HdrCapture;
using test::SelectTest;
using test::WalkTest;

class BadInputTest : public SelectTest
{
protected:
    void SetUp() override
    {
        SelectTest::SetUp();
        host::SetAnchorSelectionAlgorithmType(1);
    }

    // Ids start at 1, so after filling n frames the newest id is n and the expected ids below can
    // be worked out from the fill count.
    void MakeDriverCamera(bool hdr = false)
    {
        CameraOptions options;
        options.firstSequenceId = 1;
        options.hdr             = hdr;
        MakeCamera(options);
    }

    /// The request's outputs after a selection that selected nothing.
    static ZSLSelectRequest UnselectedRequest(const ChiVEVCaptureDataInfo* pCapture)
    {
        ZSLSelectRequest request        = {};
        request.vevCaptureInfo          = pCapture;
        // Both outputs start with values that differ from the -1 and 0 of the no-selection exit,
        // so a test can tell outputs that were reset from outputs that were never touched.
        request.selectedFrameNumber     = 12345;
        request.selectedSensorTimestamp = 67890;
        return request;
    }
};

TEST_F(BadInputTest, MissingCaptureDescriptionTakesTheNoSelectionExit)
{
    MakeDriverCamera();
    FillZslRingBuffer(4);
    // A leftover from an earlier selection: the refused call must clear it, or a caller would take
    // frame 1 for the new result.
    m_pHolder->m_zslFinalList = {1};
    ZSLSelectRequest request  = UnselectedRequest(nullptr);

    EXPECT_EQ(m_pHolder->SelectZSLFrames(&request), 1);

    EXPECT_EQ(request.selectedFrameNumber, -1);
    EXPECT_EQ(request.selectedSensorTimestamp, 0u);
    EXPECT_TRUE(m_pHolder->m_zslFinalList.empty());
    EXPECT_TRUE(LoggedExactly("Invalid arg!!", "[ERROR]"));
    EXPECT_EQ(m_pCamera->Image()->TotalFetchCount(), 0u) << "nothing was looked at";
}

TEST_F(BadInputTest, MissingRequestIsRefused)
{
    MakeDriverCamera();
    FillZslRingBuffer(4);

    EXPECT_EQ(m_pHolder->SelectZSLFrames(nullptr), 1);

    EXPECT_TRUE(Logged("no request, nothing selected", "[ERROR]"));
}

// A null holder returns before the request is written, so its 12345 survives and the same request
// can be used again. With a real holder, two of the four frames are selected, 3 and 4, and the
// older one is the number reported.
TEST_F(BadInputTest, ExportedSelectionChecksTheHolderOnly)
{
    MakeDriverCamera();
    FillZslRingBuffer(4);
    ChiVEVCaptureDataInfo capture = CaptureOf(2);
    ZSLSelectRequest      request = UnselectedRequest(&capture);

    TBMHolder_SelectBuffer(nullptr, &request);
    EXPECT_EQ(request.selectedFrameNumber, 12345) << "a null holder selects nothing";
    EXPECT_TRUE(LoggedBy("Invalid pointer (nil)", "chitbmholderintf"));

    TBMHolder_SelectBuffer(m_pHolder, &request);
    EXPECT_EQ(request.selectedFrameNumber, 3);
    EXPECT_TRUE(LoggedExactly("enter TBMHolder_SelectBuffer ", "[ INFO]"));
    EXPECT_TRUE(LoggedBy("start select, pTBMHolder = ", "chitbmholderintf"));
    EXPECT_TRUE(LoggedExactly("end select", "[ INFO]"));
    m_pHolder->ReleaseFrameAndMetadata();
}

// The 20 frames read are the newest of 25, so the list starts at 25 - 20 + 1 = 6. Each frame holds
// an image and a metadata buffer, which makes 40.
TEST_F(BadInputTest, DependencyCountAboveTwentyReadsTwentyFrames)
{
    MakeDriverCamera();
    FillZslRingBuffer(25);

    EXPECT_EQ(Select(CaptureOf(1000)), 0);

    EXPECT_TRUE(LoggedExactly("dependencyCount 1000 above 20, only the first 20 frames are read", "[ERROR]"));
    EXPECT_EQ(m_pHolder->m_zslFinalList.size(), 20u);
    EXPECT_EQ(m_pHolder->m_zslFinalList.front(), 6u);
    EXPECT_EQ(HeldFrames().size(), 40u);
    m_pHolder->ReleaseFrameAndMetadata();
}

// The clamp to 20 frames leaves ten pairs. The ring has 12 frames, enough for the ten ZSL frames
// taken, so the expected size comes from the clamp and not from a shortage of frames.
TEST_F(BadInputTest, HdrFrameCountAboveTwentyReadsTwentyFrames)
{
    MakeDriverCamera(true);
    FillZslRingBuffer(12);

    EXPECT_EQ(Select(HdrCapture(1000, std::vector<UINT32>(10, 1))), 0);

    EXPECT_TRUE(LoggedExactly("hdrFrameCount 1000 above 20, only the first 20 frames are read", "[ERROR]"));
    EXPECT_EQ(m_pHolder->m_zslFinalList.size(), 10u) << "ten pairs take a ZSL frame each";
    EXPECT_EQ(HeldFrames().size(), 30u) << "long, short and metadata buffer of each";
    m_pHolder->ReleaseFrameAndMetadata();
}

// A consumer list of 300 once counted as 44: the walk examined the 44 oldest frames while the offsets
// named the newest ones, so the frames selected were not the frames checked.
TEST_F(BadInputTest, ConsumerListLongerThan255KeepsTheNewestFrames)
{
    MakeDriverCamera();
    std::vector<UINT32> ids = FillZslRingBuffer(300);

    EXPECT_EQ(Select(CaptureOf(3)), 0);

    EXPECT_TRUE(LoggedExactly("consumer list of 300 frames, only the newest 255 are looked at", "[ERROR]"));
    // Offset -1 counts back from the end of the full list, so it must name id 300. The walk and
    // the offsets agree only if the clamp drops frames from the old end.
    EXPECT_TRUE(Logged("Matching offset found -1 lastZSLFrame 0, focusValue 0.000000, frameNumber 300", "[CORE_CFG]"))
        << "the frame examined is the frame selected";
    EXPECT_EQ(m_pHolder->m_zslFinalList, (std::vector<UINT32>{298, 299, 300}));
    EXPECT_EQ(LastRequest().selectedSensorTimestamp, SensorTimestampOf(298));
    // The newest 255 of 300 are ids 46 to 300. ids[43] is id 44, the last one a count wrapped to
    // 300 - 256 = 44 would have reached, so it must never be fetched.
    EXPECT_EQ(m_pCamera->Image()->FetchCount(ids[43]), 0u);
    m_pHolder->ReleaseFrameAndMetadata();
}

TEST_F(BadInputTest, ProducerListLongerThan255KeepsTheFirstFrames)
{
    MakeDriverCamera();
    for (UINT32 i = 0; i < 300; i++)
    {
        // Passing false leaves the frame incomplete, so it stays in the producer list. All 300
        // remain there, the consumer list is empty, and the selection answers 1 without a hold.
        AddZslFrame(test::ZslFrame(), false);
    }

    EXPECT_EQ(Select(CaptureOf(3)), 1) << "no complete frame to select from";

    EXPECT_TRUE(LoggedExactly("producer list of 300 frames, only the first 255 are looked at", "[ERROR]"));
    EXPECT_TRUE(HeldFrames().empty());
    // Finishes the frames left open above, so that none is still in production when the fixture is
    // torn down.
    for (UINT32 id = 1; id <= 300; id++)
    {
        CompleteFrame(*m_pCamera, id);
    }
}

TEST_F(BadInputTest, ModeNameWithoutNulIsReadWithinItsBytes)
{
    MakeDriverCamera();
    FillZslRingBuffer(4);
    ChiVEVCaptureDataInfo capture = CaptureOf(1);
    std::memset(capture.captureModeName, 'a', sizeof(capture.captureModeName));
    capture.dependencyCount = 1; // the byte after the name is not a NUL either: the count's low byte

    EXPECT_EQ(Select(capture), 1);

    // The match is exact, so it fails if even one byte past the 64 of the name is read. The count
    // of 1 stored behind the name would show up as an extra character.
    EXPECT_TRUE(
        LoggedExactly("HdrCapture " + std::string(64, 'a') + " no need to select frame from zslqueue", "[ INFO]"));
}

TEST_F(BadInputTest, UnterminatedHdrNormalmodeIsNotThatMode)
{
    MakeDriverCamera();
    FillZslRingBuffer(4);
    ChiVEVCaptureDataInfo capture = CaptureOf(2);
    std::memset(capture.captureModeName, 'x', sizeof(capture.captureModeName));
    // Copies the 13 letters without a terminator, so the name runs on with x. A comparison of the
    // first 13 bytes alone would take it for the real mode; the normal selection expected below
    // shows that the whole name counts.
    std::memcpy(capture.captureModeName, "hdrNormalmode", 13);

    EXPECT_EQ(Select(capture), 0);
    m_pHolder->ReleaseFrameAndMetadata();
}

// Calls the two walks directly with fewer slots than they address. Choosing a frame and recording
// its data are separate: the offset is still stored, while the data for a slot outside the lists
// is dropped with one log line per frame.
TEST_F(WalkTest, SlotsOutsideTheParameterListsAreRefused)
{
    CameraOptions options;
    options.firstSequenceId = 1;
    MakeCamera(options);
    FillZslRingBuffer(4);
    Prepare(2);
    m_parameter        = FrameSelectFrameParameter(2); // slots 0 and 1 only; the walk takes slots 3 and 2
    UINT64 lastShutter = SensorTimestampOf(4);

    m_pHolder->SelectFromConsumer(m_info, m_parameter, lastShutter, 0, lastShutter);

    EXPECT_EQ(m_info.offsets, (std::vector<INT32>{-1, -2})) << "the frames are still taken";
    EXPECT_EQ(host::LogsContaining("outside the 2 frame slots, no frame data gathered").size(), 2u);
    // Slots 0 and 1 do exist but were not addressed, so they must stay zero: refused data may not
    // land in another slot.
    EXPECT_EQ(m_parameter.sensorTimestamp[0] + m_parameter.sensorTimestamp[1], 0u);

    Prepare(1);
    // With the consumer list empty, only the producer walk has frames to offer. The default
    // parameter has no slots at all, so even the single frame taken here is refused its data.
    m_info.consumerList = {};
    m_info.producerList = {1, 2, 3};
    m_parameter         = FrameSelectFrameParameter();
    m_pHolder->SelectFromProducer(m_info, m_parameter);
    EXPECT_EQ(m_info.offsets, (std::vector<INT32>{0}));
    EXPECT_EQ(host::LogsContaining("outside the 0 frame slots, no frame data gathered").size(), 1u);
}

/// Best-shot ordering with the scripted scoring library, for flag counts beyond the flag array.
class BadFlagsTest : public SelectTest
{
protected:
    test::DeviceTree m_tree;
};

TEST_F(BadFlagsTest, SelectFlagCountAboveSixteenReadsSixteenFlags)
{
    m_tree.InstallLibrary(TBM_SCRIPTED_FRAMESEL_LIBRARY, "/odm/lib64/libframeSelectGyroOIS.so");
    // Opens the library at the host path behind the device path it was just installed to, so the
    // answers set here are the ones the selection gets.
    test::ScriptedFramesel library(m_tree.HostPath("/odm/lib64/libframeSelectGyroOIS.so"));
    ASSERT_TRUE(library.Complete());
    library.Reset();
    CameraOptions options;
    options.firstSequenceId = 1;
    MakeCamera(options);
    FillZslRingBuffer(20);
    ChiVEVCaptureDataInfo capture = CaptureOf(18);
    capture.selectFlagCount       = 1000;
    // Sets the flags the array really has, while selectFlagCount claims 1000. Trusting the count
    // would read far past the array.
    for (UINT32& flag : capture.selectFlags)
    {
        flag = 1;
    }
    library.SetAnswers(std::vector<int>(18, -5));

    EXPECT_EQ(Select(capture), 0);

    EXPECT_TRUE(Logged("select flags cover 16 frame positions, 18 requested", "[ERROR]"));
    // 16 calls for 18 requested frames: the two positions beyond the flags are not scored, yet
    // they still receive a frame, so the final list has 18 entries.
    EXPECT_EQ(library.ScoringCalls(), 16) << "the flagged positions are the candidates";
    EXPECT_EQ(m_pHolder->m_zslFinalList.size(), 18u);
    // Offsets count back from the newest id, 20, with -1 naming 20 itself, so -5 is 20 - 4 = 16.
    EXPECT_EQ(m_pHolder->m_zslFinalList.front(), 16u) << "the best frame (offset -5) takes the first flagged place";
    m_pHolder->ReleaseFrameAndMetadata();
}

} // namespace
