// A whole selection road recorded and replayed without the library: the replay publishes what the road
// published, scores what the road scored through the interposed frame-selection library, and gives
// back everything it took.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <ostream>
#include <string>
#include <vector>

#include "algo/zslframeselect.h"
#include "hostplatform/control/hostcallrecord.h"
#include "hostplatform/control/hostduv.h"
#include "hostplatform/control/hostinjection.h"
#include "hostplatform/control/hostsensor.h"
#include "hostplatform/control/hostveda.h"
#include "support/casename.h"
#include "support/devicetree.h"
#include "support/selectfixture.h"

namespace
{
using test::CameraOptions;
using test::CaptureOf;

const UINT32 kBurst = 6;

// Frames are evenly spaced: frame 0 is at kFirstFrameNs and the last one, frame 5, five periods
// later.
UINT64 BurstFrameNs(UINT32 index)
{
    return test::kFirstFrameNs + index * test::kFramePeriodNs;
}

/// A hand shaking at a few hertz over the whole burst.
host::ShakeProfile Shake()
{
    // The profile begins 100 ms before the first frame and has a sample every millisecond, so
    // about 100 samples precede the burst.
    host::ShakeProfile profile;
    profile.firstNs    = test::kFirstFrameNs - 100000000;
    profile.intervalNs = 1000000;
    // The motion depends on the timestamp alone, with no random part or state. A replay asking for
    // the same time range therefore gets the same samples as the road. The factors are angular
    // speeds: 37.7 radians per second is about 6 Hz, 25.1 about 4 Hz and 56.5 about 9 Hz.
    profile.axes       = [](UINT64 ns)
    {
        double s = static_cast<double>(ns) * 1e-9;
        return host::MotionAxes{static_cast<FLOAT>(0.6 * std::sin(37.7 * s)),
                                static_cast<FLOAT>(0.5 * std::cos(25.1 * s)),
                                static_cast<FLOAT>(0.1 * std::sin(56.5 * s)), 0.25f};
    };
    return profile;
}

/// One publication as text, so that two series compare whole and print readably.
std::string Describe(const host::DuvPublication& publication)
{
    // A missing size is written as "none", which keeps it apart from a size of 0.
    std::string text = "key " + std::to_string(publication.key) + " size " +
                       (publication.hasSize ? std::to_string(publication.size) : "none") + " bytes";
    for (UINT8 byte : publication.bytes)
    {
        text += " " + std::to_string(byte);
    }
    return text;
}

// Two records count as equal when these five fields are, so the text must not include anything
// that changes between a road and its replay.
std::string Describe(const host::VedaRecord& record)
{
    return record.tag + "|" + record.sourceFile + "|" + record.function + "|" + std::to_string(record.line) + "|" +
           record.text;
}

/// What the DUV and VEDA recorders received after the first `duvFrom` and `vedaFrom` entries.
std::vector<std::string> PublishedSince(size_t duvFrom, size_t vedaFrom)
{
    // All DUV entries come first and the VEDA entries after them. The order within each service is
    // compared, but not how the two were interleaved. Start positions are used so that the
    // recorders need not be cleared between runs.
    std::vector<std::string>          published;
    std::vector<host::DuvPublication> duv = host::DuvPublications();
    for (size_t index = duvFrom; index < duv.size(); ++index)
    {
        published.push_back(Describe(duv[index]));
    }
    std::vector<host::VedaRecord> veda = host::VedaRecords();
    for (size_t index = vedaFrom; index < veda.size(); ++index)
    {
        published.push_back(Describe(veda[index]));
    }
    return published;
}

// Kinds that never occurred have no entry in the list, so they count as 0. A plain selection
// relies on this for the scoring kinds.
size_t CountOf(const std::shared_ptr<const host::CallRecording>& pRecording, const std::string& kind)
{
    for (const auto& entry : host::CallKindCounts(*pRecording))
    {
        if (entry.first == kind)
        {
            return entry.second;
        }
    }
    return 0;
}

struct RoadCase
{
    const char* name;
    bool        bestShot; ///< the reference frame-selection library installed and interposed
};

void PrintTo(const RoadCase& roadCase, std::ostream* pStream)
{
    *pStream << roadCase.name;
}

// Prepares a camera with a burst of frames and a shaking hand, once per RoadCase. The case decides
// only whether the frame-selection library is there.
class RoadReplayTest : public test::SelectTest, public ::testing::WithParamInterface<RoadCase>
{
protected:
    void SetUp() override
    {
        test::SelectTest::SetUp();
        // A value set in the environment of the test process must not influence the selection. It
        // is not restored afterwards.
        unsetenv("FRAMESEL_CONFIG");
        if (GetParam().bestShot)
        {
            // The library is put in place and interposed before the camera is made and before
            // anything is selected, so that its scoring calls can be recorded from the first one.
            m_tree.InstallLibrary(TBM_FRAMESEL_LIBRARY, ZSLFrameSelectLibraryPath);
            host::InterposeScoringLibrary(true);
        }
        CameraOptions options;
        options.firstSequenceId = 1;
        MakeCamera(options);
        // The frames are given only their timestamps and otherwise keep the defaults of ZslFrame.
        for (UINT32 i = 0; i < kBurst; i++)
        {
            test::ZslFrame frame;
            frame.sensorTimestampNs = BurstFrameNs(i);
            AddZslFrame(frame);
        }
        // Gyro and OIS follow the same motion, each with its own copy of the profile.
        host::SetSensorProfile(ChiNCSDataGyro, Shake());
        host::SetSensorProfile(ChiNCSDataOis, Shake());
    }

    /// SelectZSLFrames and ReleaseFrameAndMetadata, recorded.
    std::shared_ptr<const host::CallRecording> RecordRoad()
    {
        host::StartCallRecording();
        Select(CaptureOf(3));
        // The release belongs to the recording. Without it a replay would end holding the selected
        // frame, and the checks for an empty ledger would fail.
        m_pHolder->ReleaseFrameAndMetadata();
        return host::StopCallRecording();
    }

    test::DeviceTree m_tree;
};

TEST_P(RoadReplayTest, ReplayOfASelectionPublishesAndScoresAsTheRoadDid)
{
    // Positions are remembered instead of clearing the recorders, so whatever was published during
    // set-up is not taken for the road's output.
    const size_t                               duvBefore  = host::DuvPublications().size();
    const size_t                               vedaBefore = host::VedaRecords().size();
    std::shared_ptr<const host::CallRecording> pRecording = RecordRoad();
    ASSERT_EQ(LastRequest().selectedFrameNumber > 0, true) << "the road selected a frame";
    EXPECT_TRUE(HeldFrames().empty());
    const std::vector<std::string> road = PublishedSince(duvBefore, vedaBefore);
    // An empty list would make the comparison with the replays pass without proving anything.
    ASSERT_FALSE(road.empty()) << "the road published its selection";
    EXPECT_GT(CountOf(pRecording, "TbmFetch"), 0u);
    EXPECT_GT(CountOf(pRecording, "DuvPublish"), 0u);
    EXPECT_GT(CountOf(pRecording, "SensorGetData"), 0u);
    const size_t scoring = CountOf(pRecording, "ScoringProcess") + CountOf(pRecording, "ScoringJitter");
    // An equality, so it tests both ways: a best-shot case must record scoring calls, and a plain
    // selection must record none.
    EXPECT_EQ(scoring > 0, GetParam().bestShot) << "scoring calls are recorded through the interposed library";
    for (const std::string& line : host::DescribeCalls(*pRecording))
    {
        // In a plain selection no line begins like this, and the loop checks nothing.
        if (line.rfind("ScoringProcess(", 0) == 0)
        {
            // The instance is the one the road's own init made (a slot), the configuration path a copy.
            EXPECT_NE(line.find(", #"), std::string::npos) << line;
            EXPECT_NE(line.find(std::string("\"") + ZSLFrameSelectXmlPath + "\""), std::string::npos) << line;
        }
    }

    host::CallReplayer replayer(pRecording);
    size_t             duvFrom  = host::DuvPublications().size();
    size_t             vedaFrom = host::VedaRecords().size();
    for (int run = 0; run < 2; ++run)
    {
        ASSERT_TRUE(replayer.Run()) << replayer.Mismatch();
        EXPECT_EQ(PublishedSince(duvFrom, vedaFrom), road) << "replay " << run << " published what the road did";
        EXPECT_TRUE(HeldFrames().empty());
        EXPECT_EQ(LedgerReport(), "");
        // Moved on after each run, so the second replay is compared by its own output and not by
        // that of both.
        duvFrom  = host::DuvPublications().size();
        vedaFrom = host::VedaRecords().size();
    }
}

// A fault for the nth call of a site, counted from 1. Only the kind is expected in the mismatch,
// not its position, since the position depends on the road.
struct RoadFault
{
    const char*    name;
    host::CallSite site;
    UINT64         nth;
    const char*    call; ///< the kind the mismatch names
};

// Derives from the fixture for its set-up, its parameter and RecordRoad. The tests written for
// RoadReplayTest are not inherited, and this suite needs its own instantiation.
class RoadMismatchTest : public RoadReplayTest
{
protected:
    static const RoadFault kFaults[];
};

// Every fault is tried in both road cases, so nth must not exceed the number of such calls in
// either; otherwise the test stops at its check that the failure happened. "MetadataGetTag" is
// searched as a substring and so matches lookups by id and by name.
const RoadFault RoadMismatchTest::kFaults[] = {
    {"fetch", host::CallSite::TbmFetch, 4, "TbmFetch"},
    {"sensor data", host::CallSite::SensorGetData, 7, "SensorGetData"},
    {"tag", host::CallSite::MetadataGetTag, 9, "MetadataGetTag"},
    {"cpu map", host::CallSite::CpuMap, 1, "CpuMap"},
    {"heap block", host::CallSite::HeapAllocate, 2, "HeapAllocate"},
};

TEST_P(RoadMismatchTest, ReplayThatStopsHalfWayGivesBackEverythingItTook)
{
    std::shared_ptr<const host::CallRecording> pRecording = RecordRoad();
    host::CallReplayer                         replayer(pRecording);
    // One replayer goes through all the faults, so each run but the first begins after one that
    // stopped half-way, at a different depth of the road.
    for (const RoadFault& fault : kFaults)
    {
        SCOPED_TRACE(fault.name);
        host::FailCountedCallAt(fault.site, fault.nth);
        bool matched = replayer.Run();
        // Disarmed before any assertion, because a failed ASSERT leaves the test at once and would
        // otherwise leave the fault armed.
        host::DisarmCallCounting();
        ASSERT_TRUE(host::InjectedFailureHappened()) << "the road reaches every fault's site";
        EXPECT_FALSE(matched);
        EXPECT_NE(replayer.Mismatch().find(fault.call), std::string::npos) << replayer.Mismatch();
        EXPECT_TRUE(HeldFrames().empty());
        // Sensor connections are checked apart from frames: a stop at the seventh data call comes
        // while the replay may have one open.
        EXPECT_TRUE(host::OpenSensorConnections().empty());
        EXPECT_EQ(LedgerReport(), "");
    }
    // After all the stops the recording must still replay to its end, which shows that no fault
    // left a lasting change.
    ASSERT_TRUE(replayer.Run()) << replayer.Mismatch();
    EXPECT_EQ(LedgerReport(), "");
}

INSTANTIATE_TEST_SUITE_P(Roads, RoadMismatchTest,
                         ::testing::Values(RoadCase{"plain selection", false},
                                           RoadCase{"best shot through the reference library", true}),
                         [](const ::testing::TestParamInfo<RoadCase>& caseInfo)
                         { return test::CaseName(caseInfo.param.name); });

// The prefix "Roads" can be used twice because it is combined with the suite's name.
INSTANTIATE_TEST_SUITE_P(Roads, RoadReplayTest,
                         ::testing::Values(RoadCase{"plain selection", false},
                                           RoadCase{"best shot through the reference library", true}),
                         [](const ::testing::TestParamInfo<RoadCase>& caseInfo)
                         { return test::CaseName(caseInfo.param.name); });

} // namespace
