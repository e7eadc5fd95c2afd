// The consumer walk: which complete frames it takes (window, last ZSL frame, integrity, AE arming,
// manual exposure), what it gathers for them, and that every look at a frame is given back.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "hostplatform/control/hostservices.h"
#include "hostplatform/control/logcapture.h"
#include "support/casename.h"
#include "support/selectfixture.h"

namespace
{
using test::CameraOptions;
using test::Frames;
using test::Then;
using test::WalkTest;
using test::WithAe;
using test::WithFrameType;
using test::WithoutAe;
using test::WithoutTimestamp;
using test::WithStatus;
using test::ZslFrame;

/// A fault on the newest frame, injected after the ring is filled.
enum class NewestFault
{
    None,
    MetadataFetch,  ///< the metadata TBM answers a time-out without a handle
    MetadataTarget, ///< the metadata TBM's frame has no ChiMetadata
    ImageFetch,     ///< the image TBM answers a time-out without a handle
};

// One row of the rule table. In each row remaining equals wanted minus the number of offsets,
// because the walk counts numZSLRequests down by one for every frame it takes.
struct ConsumerCase
{
    const char*           name;
    // WithStatus carries the status answer and then the status word. On the newest frame, (2, 1)
    // is dropped as corrupt, (0, 0) and (2, 0) are not taken because the word is 0, and (6, 5) is
    // taken.
    std::vector<ZslFrame> frames; ///< oldest first; sequence ids 0, 1, ...
    UINT32                wanted;
    // Ids at or below this value are passed over. With six frames and the value 4 only id 5 is
    // left, so one of three requests is served and two stay open. The value 0 shuts out id 0,
    // which is why a ring holding just that frame yields nothing.
    UINT32                lastZslFrame;
    NewestFault           fault;
    // Offsets count back from the end of the consumer list: -1 is the newest complete frame, and
    // in a list of n the offset -k stands for index n - k.
    std::vector<INT32>    offsets;   ///< taken, in walk order
    UINT32                remaining; ///< numZSLRequests afterwards
    // The tag and the line belong together: when the line is null the test looks for neither.
    const char*           levelTag;  ///< a line that must be logged, or null
    const char*           line;
};

// GoogleTest finds this overload by argument-dependent lookup and prints the case's name in
// failure messages instead of its raw bytes.
void PrintTo(const ConsumerCase& consumerCase, std::ostream* pStream)
{
    *pStream << consumerCase.name;
}

class ConsumerRuleTest : public WalkTest, public ::testing::WithParamInterface<ConsumerCase>
{
};

// Each row fills the ring, puts its fault on the newest frame, sets the last ZSL frame and the
// request count, and then runs the walk directly. The order matters: the ids that the fault needs
// exist only once the ring is filled, and the request must be prepared before the walk reads it.
TEST_P(ConsumerRuleTest, TakesTheFramesTheRulesAdmit)
{
    const ConsumerCase& rule = GetParam();
    MakeCamera();
    std::vector<UINT32> ids    = FillZslRingBuffer(rule.frames);
    UINT32              newest = ids.back();
    // The faults are keyed by sequence id, so only the newest frame is hit. The walk must step
    // over it and go on to -2 instead of giving up.
    switch (rule.fault)
    {
    case NewestFault::MetadataFetch:
        m_pCamera->Metadata()->FailFetch(newest, CDKResultETimeout, true, 10);
        break;
    case NewestFault::MetadataTarget:
        m_pCamera->Metadata()->RemoveTarget(newest);
        break;
    case NewestFault::ImageFetch:
        m_pCamera->Image()->FailFetch(newest, CDKResultETimeout, true, 10);
        break;
    case NewestFault::None:
        break;
    }
    m_pHolder->SetLastZSLFrameinTBM(rule.lastZslFrame);
    Prepare(rule.wanted);
    // The window ends at the newest frame's sensor time whatever the faults.
    UINT64 lastShutter = SensorTimestampOf(newest);

    // The window starts at the last shutter and reaches back by the whole timestamp, that is to
    // time 0. No frame with a valid timestamp falls outside it, so the row's result is decided by
    // the other rules.
    m_pHolder->SelectFromConsumer(m_info, m_parameter, lastShutter, 0, lastShutter);

    EXPECT_EQ(m_info.offsets, rule.offsets);
    EXPECT_EQ(m_info.numZSLRequests, rule.remaining);
    if (rule.line != nullptr)
    {
        EXPECT_TRUE(Logged(rule.line, rule.levelTag)) << rule.levelTag << " " << rule.line;
    }
    // This holds for the fault rows as well: a look that ends early must still release what it had
    // fetched.
    EXPECT_TRUE(HeldFrames().empty()) << "every look at a frame is given back";
}

// The AE rows turn on an arming that lasts until a settled (2 or 3) or manual-exposure frame is
// met. While armed, unsettled frames at -1 and -2 are passed over, and one at -3 ends the walk,
// even with good frames behind it. With states 1, 2, 1 on the three newest frames, oldest first,
// -1 is passed over, -2 is taken and disarms the check, and -3 is then taken despite its state 1.
// A manual-exposure frame at -1 is itself dropped but disarms the check too, so the state 1 frame
// at -2 is taken.
INSTANTIATE_TEST_SUITE_P(
    Rules, ConsumerRuleTest,
    ::testing::Values(
        ConsumerCase{"takes the newest frames first",
                     Frames(4),
                     2,
                     0,
                     NewestFault::None,
                     {-1, -2},
                     0,
                     "[CORE_CFG]",
                     "Matching offset found -1 lastZSLFrame 0, focusValue 100.000000, frameNumber 3"},
        ConsumerCase{"frames at or below the last ZSL frame are passed over",
                     Frames(6),
                     3,
                     4,
                     NewestFault::None,
                     {-1},
                     2,
                     "[ FULL]",
                     "Offset -2 lastShutter"},
        ConsumerCase{"corrupt frame is dropped",
                     Then(Frames(2), {WithStatus(2, 1)}),
                     1,
                     0,
                     NewestFault::None,
                     {-2},
                     0,
                     "[ WARN]",
                     "dropping corrupt ZSL frame 2 TBM cam0-image"},
        ConsumerCase{"status word 0 is not taken",
                     Then(Frames(2), {WithStatus(0, 0)}),
                     1,
                     0,
                     NewestFault::None,
                     {-2},
                     0,
                     "[ FULL]",
                     "Offset -1 lastShutter"},
        ConsumerCase{"valid status answer with word 0 is not taken",
                     Then(Frames(2), {WithStatus(2, 0)}),
                     1,
                     0,
                     NewestFault::None,
                     {-2},
                     0,
                     "[ INFO]",
                     "tbmTargetStatus 0, bufferCanBePicked 1"},
        ConsumerCase{"other status answers with a word are taken",
                     Then(Frames(2), {WithStatus(6, 5)}),
                     1,
                     0,
                     NewestFault::None,
                     {-1},
                     0,
                     "[ INFO]",
                     "tbmTargetStatus 5, bufferCanBePicked 1"},
        ConsumerCase{"three unsettled newest frames end the walk",
                     Then(Frames(3), Frames(3, WithAe(1))),
                     2,
                     0,
                     NewestFault::None,
                     {},
                     2,
                     "[CORE_CFG]",
                     "AEState pAeData: 1, offset: -3"},
        ConsumerCase{"a settled frame disarms the AE check",
                     Then(Frames(2), {WithAe(1), WithAe(2), WithAe(1)}),
                     2,
                     0,
                     NewestFault::None,
                     {-2, -3},
                     0,
                     nullptr,
                     nullptr},
        ConsumerCase{"AE state 3 counts as settled",
                     Then(Frames(1), {WithAe(3)}),
                     1,
                     0,
                     NewestFault::None,
                     {-1},
                     0,
                     nullptr,
                     nullptr},
        ConsumerCase{"unsettled frames before the third newest are passed over",
                     Then(Frames(2), {WithAe(2), WithAe(0), WithAe(5)}),
                     2,
                     0,
                     NewestFault::None,
                     {-3, -4},
                     0,
                     nullptr,
                     nullptr},
        ConsumerCase{"a manual-exposure frame disarms the AE check",
                     Then(Frames(2), {WithAe(1), WithFrameType(3)}),
                     1,
                     0,
                     NewestFault::None,
                     {-2},
                     0,
                     "[CORE_CFG]",
                     " frameNumber 3 is dropped"},
        ConsumerCase{"frame type 2 is manual exposure too",
                     Then(Frames(2), {WithFrameType(2)}),
                     1,
                     0,
                     NewestFault::None,
                     {-2},
                     0,
                     "[CORE_CFG]",
                     "need drop manual AE frame. frametype 2"},
        ConsumerCase{"a frame without AE state is taken",
                     Then(Frames(2), {WithoutAe()}),
                     1,
                     0,
                     NewestFault::None,
                     {-1},
                     0,
                     nullptr,
                     nullptr},
        ConsumerCase{"a frame without timestamp is passed over",
                     Then(Frames(2), {WithoutTimestamp()}),
                     1,
                     0,
                     NewestFault::None,
                     {-2},
                     0,
                     "[ WARN]",
                     "Unable to get timestamp for frame 2"},
        ConsumerCase{"metadata that cannot be fetched",
                     Frames(3),
                     1,
                     0,
                     NewestFault::MetadataFetch,
                     {-2},
                     0,
                     "[ERROR]",
                     "Unable to get target buffer for frame 2, result=CDKResultETimeout, hBuffer=(nil)"},
        ConsumerCase{"a frame without metadata",
                     Frames(3),
                     1,
                     0,
                     NewestFault::MetadataTarget,
                     {-2},
                     0,
                     "[ERROR]",
                     "Unable to get metadata buffer for frame 2"},
        ConsumerCase{"an image that cannot be fetched",
                     Frames(3),
                     1,
                     0,
                     NewestFault::ImageFetch,
                     {-2},
                     0,
                     "[ INFO]",
                     "tbmTargetStatus 0, bufferCanBePicked 0"},
        ConsumerCase{"nothing wanted", Frames(3), 0, 0, NewestFault::None, {}, 0, "[ FULL]", "Offset -1 lastShutter"},
        ConsumerCase{"fewer good frames than wanted",
                     Then(Frames(2), Frames(2, WithFrameType(3))),
                     3,
                     0,
                     NewestFault::None,
                     {-3},
                     2,
                     nullptr,
                     nullptr},
        ConsumerCase{"frame 0 is never above the initial last ZSL frame",
                     Frames(1),
                     1,
                     0,
                     NewestFault::None,
                     {},
                     1,
                     "[ FULL]",
                     "Offset -1 lastShutter"}),
    [](const ::testing::TestParamInfo<ConsumerCase>& caseInfo) { return test::CaseName(caseInfo.param.name); });

// The fetch counters show the walk's reach, which the offsets alone cannot: a walk that looked at
// all eight frames and returned the right two would still fail here.
TEST_F(WalkTest, StopsLookingOnceEnoughFramesAreTaken)
{
    MakeCamera();
    std::vector<UINT32> ids = FillZslRingBuffer(8);

    EXPECT_EQ(WalkConsumer(2), (std::vector<INT32>{-1, -2}));

    for (size_t i = 0; i < ids.size(); i++)
    {
        // With eight frames and two wanted, only indexes 6 and 7 are looked at, once each; indexes
        // 0 to 5 stay at zero.
        UINT32 looks = (i >= ids.size() - 2) ? 1u : 0u;
        EXPECT_EQ(m_pCamera->Image()->FetchCount(ids[i]), looks) << "frame " << ids[i];
        // The window's end is read from the newest frame first.
        UINT32 metadataLooks = looks + ((i == ids.size() - 1) ? 1u : 0u);
        // The newest frame's metadata is fetched twice, once for the window's end and once as a
        // candidate; index 6 is fetched once.
        EXPECT_EQ(m_pCamera->Metadata()->FetchCount(ids[i]), metadataLooks) << "frame " << ids[i];
    }
}

TEST_F(WalkTest, FramesCompletedOutOfOrderAreJudgedByTheirIds)
{
    MakeCamera();
    std::vector<UINT32> ids;
    for (UINT32 i = 0; i < 6; i++)
    {
        // The second argument keeps the frame incomplete, so that the loop below can choose the
        // order of completion.
        ids.push_back(AddZslFrame(ZslFrame(), false));
    }
    // Ids 0 and 1 complete last: they are the newest complete frames, yet already used.
    for (UINT32 i : {2u, 3u, 4u, 5u, 0u, 1u})
    {
        CompleteFrame(*m_pCamera, ids[i]);
    }
    // This marks ids 0 and 1 as used, although they sit at the end of the consumer list.
    m_pHolder->SetLastZSLFrameinTBM(1);
    Prepare(2);
    // The list follows completion order, not id order. Offset -1 is therefore id 1 and -2 is id 0,
    // while ids 5 and 4 stand at -3 and -4.
    ASSERT_EQ(m_info.consumerList, (std::vector<UINT32>{2, 3, 4, 5, 0, 1}));

    // Id 5 has the latest sensor time although it is not last in the list, so the window has to
    // end at its timestamp to admit it.
    m_pHolder->SelectFromConsumer(m_info, m_parameter, SensorTimestampOf(5), 0, SensorTimestampOf(5));

    EXPECT_EQ(m_info.offsets, (std::vector<INT32>{-3, -4})) << "ids 5 and 4";
    // The two passed-over frames each leave one such line, which shows that the walk examined them
    // and went on instead of stopping at the first used id.
    EXPECT_EQ(host::LogsContaining("Offset -1 lastShutter").size(), 1u);
    EXPECT_EQ(host::LogsContaining("Offset -2 lastShutter").size(), 1u);
}

// Both bounds are distances back from the last shutter. A frame with sensor time t is inside when
// lastShutter - endBack < t <= lastShutter - startBack, and a distance larger than lastShutter
// itself reaches back to the beginning of time instead of wrapping round.
struct WindowCase
{
    const char*        name;
    UINT64             startBack;        ///< startTime, ns before the last shutter
    UINT64             endBack;          ///< endTime
    // The value is unsigned, so a shift to before the newest frame is written as a wrapped
    // difference: kPeriod / 2 - kPeriod moves the last shutter back by half a period once it is
    // added.
    UINT64             lastShutterShift; ///< the last shutter after the newest frame, ns
    std::vector<INT32> offsets;
};

void PrintTo(const WindowCase& windowCase, std::ostream* pStream)
{
    *pStream << windowCase.name;
}

class WindowTest : public WalkTest, public ::testing::WithParamInterface<WindowCase>
{
};

TEST_P(WindowTest, TakesTheFramesInsideTheWindow)
{
    const WindowCase& window = GetParam();
    CameraOptions     options;
    options.firstSequenceId = 1; // every frame is above the initial last ZSL frame
    MakeCamera(options);
    std::vector<UINT32> ids = FillZslRingBuffer(6);
    // As many frames are requested as the ring holds, so the count never cuts the result short and
    // only the window decides.
    Prepare(6);
    UINT64 lastShutter = SensorTimestampOf(ids.back()) + window.lastShutterShift;

    m_pHolder->SelectFromConsumer(m_info, m_parameter, lastShutter, window.startBack, window.endBack);

    EXPECT_EQ(m_info.offsets, window.offsets);
    EXPECT_TRUE(HeldFrames().empty());
}

const UINT64 kPeriod = test::kFramePeriodNs;

// The frames lie 0, 1, 2 and more periods before the newest. With bounds of one and three periods,
// -2 (one back) is in, -3 (two back) is in and -4 (three back) is out. With the last shutter moved
// back half a period, -1 lies after it, -2 and -3 are 0.5 and 1.5 periods back and inside the
// two-period window, and -4 at 2.5 is out. The rows near the largest 64-bit value check that the
// subtraction does not wrap into a window that looks valid.
INSTANTIATE_TEST_SUITE_P(
    Windows, WindowTest,
    ::testing::Values(
        WindowCase{
            "the default window takes every frame", 0, test::kFirstFrameNs + 5 * kPeriod, 0, {-1, -2, -3, -4, -5, -6}},
        WindowCase{"the near bound is inclusive", kPeriod, 3 * kPeriod, 0, {-2, -3}},
        WindowCase{"the far bound is exclusive", 0, 2 * kPeriod, 0, {-1, -2}},
        WindowCase{"a frame after the last shutter is not taken", 0, 2 * kPeriod, kPeriod / 2 - kPeriod, {-2, -3}},
        WindowCase{"a window between two frames takes nothing", kPeriod / 4, kPeriod / 2, 0, {}},
        WindowCase{"a far bound beyond the last shutter reaches back to the first frame",
                   0,
                   ~0ull,
                   0,
                   {-1, -2, -3, -4, -5, -6}},
        WindowCase{"a near bound beyond the last shutter takes nothing", ~0ull - 1, ~0ull, 0, {}}),
    [](const ::testing::TestParamInfo<WindowCase>& caseInfo) { return test::CaseName(caseInfo.param.name); });

// The four frames are two plain ones, the framed one at index 2 and a manual-exposure one at index
// 3. One request makes the walk examine index 3, drop it, take index 2 and stop, so the slots show
// three outcomes: taken, examined but dropped, and never reached.
TEST_F(WalkTest, GathersTheDataOfTakenFramesOnly)
{
    MakeCamera();
    ZslFrame framed;
    framed.focusValue                = 7.5f;
    framed.faces                     = 2;
    std::vector<UINT32> ids          = FillZslRingBuffer(Then(Frames(2), {framed, WithFrameType(3)}));
    UINT64              newestQtimer = SensorTimestampOf(ids[2]);
    // Samples every millisecond around frame 2's exposure window [T - 2E, T + 2S].
    host::SetSensorSamples(ChiNCSDataGyro, {{newestQtimer - 1000000, 1, 2, 3, 0}, {newestQtimer, 4, 5, 6, 0}});
    host::SetSensorSamples(ChiNCSDataOis, {{newestQtimer, 0.5f, 0.25f, 0.125f, 1}});

    EXPECT_EQ(WalkConsumer(1), (std::vector<INT32>{-2}));

    // A slot is the frame's index in the consumer list: four frames and offset -2 give slot 2.
    const size_t taken = 2;
    EXPECT_EQ(m_parameter.focusValue[taken], 7.5f);
    EXPECT_EQ(m_parameter.sensorTimestamp[taken], SensorTimestampOf(ids[2]));
    EXPECT_EQ(m_parameter.exposureTime[taken], 10000u);
    EXPECT_EQ(m_parameter.rollingShutterSkew[taken], 5000u);
    // Frame and sample times are stored divided by 1000, unlike sensorTimestamp, which keeps the
    // full value.
    EXPECT_EQ(m_parameter.frameTimeStamp[taken], newestQtimer / 1000);
    // Both gyro samples fall inside the exposure window and keep their order, so index 1 holds the
    // later one.
    EXPECT_EQ(m_parameter.gyroData[taken].count, 2);
    EXPECT_EQ(m_parameter.gyroData[taken].timestamp[1], newestQtimer / 1000);
    EXPECT_EQ(m_parameter.oisData[taken].count, 1);
    // The fifth value of the OIS sample arrives as w.
    EXPECT_EQ(m_parameter.oisData[taken].w[0], 1.0f);
    EXPECT_EQ(PortraitFaceCount(m_parameter.faceInfo[taken]), 2u);
    EXPECT_EQ(m_parameter.faceRolls[taken].count, 2u);

    const size_t dropped = 3;
    // The focus value is stored before the manual-exposure test rejects the frame, so a filled
    // slot does not mean that the frame was selected.
    EXPECT_EQ(m_parameter.focusValue[dropped], 100.0f) << "a dropped candidate was still examined";
    for (size_t slot : {size_t{0}, size_t{1}})
    {
        EXPECT_EQ(m_parameter.sensorTimestamp[slot], 0u) << "slot " << slot << " was never looked at";
        EXPECT_EQ(m_parameter.gyroData[slot].count, 0);
    }
}

TEST_F(WalkTest, PlatformOrderingTakesFramesWithoutGatheringTheirData)
{
    // With a nonzero type the walk still chooses the same frames but leaves the parameter slots
    // untouched and requests no sensor samples.
    host::SetAnchorSelectionAlgorithmType(1);
    MakeCamera();
    FillZslRingBuffer(4);

    EXPECT_EQ(WalkConsumer(2), (std::vector<INT32>{-1, -2}));

    // Two candidates were examined and both taken, hence two lines.
    EXPECT_EQ(host::LogsContaining("EnableMFNRAnchorSelectionAlgorithmType not zero").size(), 2u)
        << "once per candidate";
    // Every slot is checked, including those of the two taken frames.
    for (size_t slot = 0; slot < m_parameter.SlotCount(); slot++)
    {
        EXPECT_EQ(m_parameter.sensorTimestamp[slot], 0u);
        EXPECT_EQ(m_parameter.focusValue[slot], 0.0f);
    }
    EXPECT_TRUE(host::SensorRegistrations().empty()) << "no motion samples were asked for";
}

// Without a metadata TBM the walk logs the error and returns before it fetches an image, so the
// image counter of the newest frame stays at 0.
TEST_F(WalkTest, CameraWithoutMetadataIsNotWalked)
{
    CameraOptions options;
    options.withMetadata = false;
    MakeCamera(options);
    std::vector<UINT32> ids = FillZslRingBuffer(3);

    EXPECT_TRUE(WalkConsumer(1).empty());

    EXPECT_TRUE(LoggedExactly("Cannot find port data for provided settings port", "[ERROR]"));
    EXPECT_EQ(m_pCamera->Image()->FetchCount(ids.back()), 0u);
}

TEST_F(WalkTest, StaggeredHdrWalksTheShortFramesAndTheirStatus)
{
    CameraOptions options;
    options.hdr = true;
    MakeCamera(options);
    std::vector<UINT32> ids = FillZslRingBuffer(3);
    // The holder's mode flag goes with the camera's hdr option: the option provides the
    // short-frame TBM, and the fetch counts below show that the walk reads it in place of the main
    // one.
    m_pHolder->m_isSHDRMode = 1;
    // Only the short frame of the newest id is corrupt; the long one is fine.
    m_pCamera->SubImage()->SetStreamBufferStatus(ids.back(), 2, 1);

    // The corrupt short frame at -1 is dropped and the walk goes on to -2, although the long frame
    // of the same id would have passed.
    EXPECT_EQ(WalkConsumer(1), (std::vector<INT32>{-2}));

    EXPECT_TRUE(Logged("dropping corrupt ZSL frame 2 TBM cam0-long", "[ WARN]")) << "the main TBM names the camera";
    EXPECT_EQ(m_pCamera->Image()->FetchCount(ids.back()), 0u) << "the long frames are not looked at";
    EXPECT_EQ(m_pCamera->SubImage()->FetchCount(ids.back()), 1u);
}

} // namespace
