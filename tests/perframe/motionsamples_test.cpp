// Gyro and OIS samples of one frame: the exposure window, the units, the 512-sample bound, and every
// connection and data block given back, also when the sensor service fails.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "hostplatform/control/hostinjection.h"
#include "hostplatform/control/ledger.h"
#include "hostplatform/control/logcapture.h"
#include "select/zslselectrecords.h"
#include "support/casename.h"
#include "support/perframefixture.h"

namespace
{
using test::FrameTiming;
using test::PerFrameTest;

// Lets one test body serve both sensors. SourceType, Collect and StoredCount turn the value into
// the service's type, the holder method and the record.
enum class Sensor
{
    Gyro,
    Ois,
};

UINT32 SourceType(Sensor sensor)
{
    return sensor == Sensor::Gyro ? ChiNCSDataGyro : ChiNCSDataOis;
}

// True if some captured line has exactly this level tag and text. Order, repeats and other lines
// do not matter, and lines from before the tested call count too unless the test cleared the log.
bool Logged(const std::string& levelTag, const std::string& message)
{
    for (const host::LogLine& line : host::CapturedLogs())
    {
        if (line.levelTag == levelTag && line.message == message)
        {
            return true;
        }
    }
    return false;
}

// Holds one record per sensor and runs a complete collection through the holder: open a
// connection, ask for the frame's window, copy the samples, give the block back and close the
// connection. The tests watch the result code, the record, the log and the service's ledger.
class MotionSampleTest : public PerFrameTest
{
protected:
    void SetUp() override
    {
        PerFrameTest::SetUp();
        // The parentheses value-initialise the record, so its count starts at 0. The failure tests
        // set it to something else on purpose.
        m_pGyro.reset(new gyrodata_s());
        m_pOis.reset(new oisdata_s());
    }

    /// One whole connection of `sensor` for a frame with `pMetadata`.
    INT Collect(Sensor sensor, ChiMetadata* pMetadata)
    {
        // Both methods return 0 on success and write to the record by reference. Holder() is
        // fetched at each call, so a test that wants a particular camera must create that holder
        // beforehand.
        return sensor == Sensor::Gyro ? Holder()->CalGyroData(pMetadata, *m_pGyro)
                                      : Holder()->CalOisData(pMetadata, *m_pOis);
    }

    // Reads the record that Collect filled for the same sensor; the other one is not looked at.
    INT32 StoredCount(Sensor sensor) const { return sensor == Sensor::Gyro ? m_pGyro->count : m_pOis->count; }

    std::unique_ptr<gyrodata_s> m_pGyro;
    std::unique_ptr<oisdata_s>  m_pOis;
};

// A frame's timing and the window that the service should be asked for.
struct WindowCase
{
    const char* what;
    Sensor      sensor;
    // Frame time, exposure and rolling-shutter skew, in that order and in nanoseconds.
    FrameTiming timing;
    UINT64      start; ///< as the service is asked: gyro ticks, OIS ns
    UINT64      end;
};

void PrintTo(const WindowCase& windowCase, std::ostream* pStream)
{
    *pStream << windowCase.what;
}

class ExposureWindowTest : public MotionSampleTest, public ::testing::WithParamInterface<WindowCase>
{
};

// Checks the bounds of the request as the service recorded it. No samples are supplied, and the
// collection still returns 0, because an empty window is not a failure.
TEST_P(ExposureWindowTest, AsksForTwiceTheExposureBeforeAndTwiceTheSkewAfter)
{
    const WindowCase&            param     = GetParam();
    std::unique_ptr<ChiMetadata> pMetadata = TimedMetadata(param.timing);

    EXPECT_EQ(Collect(param.sensor, pMetadata.get()), 0);

    std::vector<host::SensorWindowRequest> requests = host::SensorWindowRequests();
    // Exactly one request per collection, which also protects the indexing below.
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].dataSourceType, SourceType(param.sensor));
    EXPECT_EQ(requests[0].start, param.start);
    EXPECT_EQ(requests[0].end, param.end);
}

// With T, E and S in microseconds the window is [T - 2E, T + 2S]. For the gyro, 980000 us times
// 19.2 gives 18816000 ticks. With T = 20000 and E = 10000 the start is 0, and a smaller T is
// clamped to 0. In the last case 999 ns of skew becomes 0 us before doubling, so the end is T
// itself and not 1998 ns later.
INSTANTIATE_TEST_SUITE_P(
    ExposureWindows, ExposureWindowTest,
    ::testing::Values(
        // T 1 000 000 us, E 10 000 us, S 5 000 us: [980 000, 1 010 000] us.
        WindowCase{"gyro window in 19.2 MHz ticks", Sensor::Gyro, {1000000000, 10000000, 5000000}, 18816000, 19392000},
        WindowCase{"OIS window in ns", Sensor::Ois, {1000000000, 10000000, 5000000}, 980000000, 1010000000},
        WindowCase{"frame time not above twice the exposure starts at 0",
                   Sensor::Ois,
                   {20000000, 10000000, 1000000},
                   0,
                   22000000},
        WindowCase{"frame time below twice the exposure starts at 0", Sensor::Gyro, {15000000, 10000000, 0}, 0, 288000},
        WindowCase{"skew 0 ends at the frame time", Sensor::Ois, {1000000000, 10000000, 0}, 980000000, 1000000000},
        WindowCase{"microseconds are whole before the window is built",
                   Sensor::Ois,
                   {1000000999, 10000999, 999},
                   980000000,
                   1000000000}),
    [](const ::testing::TestParamInfo<WindowCase>& caseInfo) { return test::CaseName(caseInfo.param.what); });

TEST_F(MotionSampleTest, ConnectionIsRegisteredForTheHoldersCameraAndClosed)
{
    // Creates the holder for camera 3 before Collect runs. The Holder() calls inside Collect then
    // use it, which is why both registrations below name 3.
    Holder(3);
    std::unique_ptr<ChiMetadata> pMetadata = TimedMetadata({1000000000, 10000000, 5000000});
    EXPECT_EQ(Collect(Sensor::Gyro, pMetadata.get()), 0);
    EXPECT_EQ(Collect(Sensor::Ois, pMetadata.get()), 0);
    EXPECT_EQ(host::SensorRegistrations(), (std::vector<UINT32>{3, 3}));
    EXPECT_EQ(host::Ledger::Get().OpenSensorConnections(), 0u);
    // The texts are compared literally, odd spelling included, so a change to the log wording has
    // to be made here as well.
    EXPECT_TRUE(Logged("[CORE_CFG]", "[NCS: Initialz success]"));
    EXPECT_TRUE(Logged("[CORE_CFG]", "[NCS: unregister success]"));
}

TEST_F(MotionSampleTest, SixHundredSamplesOfferedKeepTheFirst512)
{
    // 600 samples 50 us apart inside [980 000, 1 010 000] us.
    host::SetSensorSamples(ChiNCSDataOis, SamplesEvery(980000001, 50000, 600));
    // The last sample lies at 980000001 + 599 * 50000 = 1009950001 ns, still before the window's
    // end. The samples beyond 512 are therefore dropped by the record's bound and not by the
    // window.
    host::SetSensorSamples(ChiNCSDataGyro, SamplesEvery(980000001, 50000, 600));
    std::unique_ptr<ChiMetadata> pMetadata = TimedMetadata({1000000000, 10000000, 5000000});

    EXPECT_EQ(Collect(Sensor::Ois, pMetadata.get()), 0);
    EXPECT_EQ(Collect(Sensor::Gyro, pMetadata.get()), 0);

    std::vector<host::SensorWindowRequest> requests = host::SensorWindowRequests();
    ASSERT_EQ(requests.size(), 2u);
    // The service offers the full 600 to each sensor; the limit is applied by the caller.
    EXPECT_EQ(requests[0].samples, 600u);
    EXPECT_EQ(requests[1].samples, 600u);
    // Samples are fetched one at a time, and those from index 512 on are not even requested.
    EXPECT_EQ(host::SensorSampleRequests(), 2u * 512u);
    EXPECT_EQ(m_pOis->count, 512);
    EXPECT_EQ(m_pGyro->count, 512);
    // Index 511 is the last place of the record. The generated samples have x = i, z = 3i and w =
    // 4i, so the value confirms that sample 511 landed in place 511.
    EXPECT_EQ(m_pOis->x[511], 511.0f);
    EXPECT_EQ(m_pOis->w[511], 4 * 511.0f);
    // The sum is 1005550001 ns, stored as 1005550 us. The gyro's time is not checked this way
    // because it passes through ticks first.
    EXPECT_EQ(m_pOis->timestamp[511], (980000001ull + 511ull * 50000ull) / 1000);
    EXPECT_EQ(m_pGyro->z[511], 3 * 511.0f);
    // Both size lines give the offered 600 and not the 512 stored. They differ in level and in the
    // space after the colon.
    EXPECT_TRUE(Logged("[CORE_CFG]", "datasize:600"));
    EXPECT_TRUE(Logged("[ INFO]", "datasize: 600"));
}

TEST_F(MotionSampleTest, GyroTicksAndOisNanosecondsAreStoredInMicroseconds)
{
    // 1.25 s on the QTimer base: the gyro delivers 24 000 000 ticks, the OIS 1 250 000 123 ns.
    host::SetSensorSamples(ChiNCSDataGyro, {host::MotionSample{1250000000, 0.5f, -0.25f, 2.0f, 0.0f}});
    // The extra 123 ns disappear in the division by 1000, so both sensors end at the same 1250000
    // us.
    host::SetSensorSamples(ChiNCSDataOis, {host::MotionSample{1250000123, 1.0f, 2.0f, 3.0f, 4.0f}});
    std::unique_ptr<ChiMetadata> pMetadata = TimedMetadata({1250000000, 1000000, 1000000});

    EXPECT_EQ(Collect(Sensor::Gyro, pMetadata.get()), 0);
    EXPECT_EQ(Collect(Sensor::Ois, pMetadata.get()), 0);

    ASSERT_EQ(m_pGyro->count, 1);
    // 24000000 ticks divided by 19.2 ticks per microsecond gives 1250000.
    EXPECT_EQ(m_pGyro->timestamp[0], 1250000u);
    EXPECT_EQ(m_pGyro->x[0], 0.5f);
    EXPECT_EQ(m_pGyro->y[0], -0.25f);
    // The sample lines show the time as the service delivered it, in ticks here and in nanoseconds
    // for OIS, before the conversion to microseconds.
    EXPECT_TRUE(Logged("[ INFO]", "NCS GryoData index: 0, (x: 0.500000, y: -0.250000, z: 2.000000), "
                                  "timestap: 24000000"));
    ASSERT_EQ(m_pOis->count, 1);
    EXPECT_EQ(m_pOis->timestamp[0], 1250000u);
    EXPECT_EQ(m_pOis->w[0], 4.0f);
    EXPECT_TRUE(Logged("[ INFO]", "NCS OisData index: 0, (x: 1.000000, y:2.000000, z:3.000000, w:4.000000), "
                                  "timestap:1250000123"));
    // T = 1250000, E = 1000 and S = 1000 us, so the bounds are 1250000 - 2000 and 1250000 + 2000.
    EXPECT_TRUE(Logged("[ INFO]", "ois gyroInterval.first_ts 1248000 gyroInterval.last_ts 1252000!!"));
}

TEST_F(MotionSampleTest, ShakeProfileIsSampledWhereTheWindowLies)
{
    // A profile computes samples on demand from their time, in contrast to the fixed lists of the
    // other tests.
    host::ShakeProfile profile;
    profile.firstNs    = 0;
    profile.intervalNs = 2000000; // 500 Hz
    profile.axes       = [](UINT64 timeNs)
    {
        // The value is the sample's own time in whole milliseconds, so x and y show directly where
        // the profile was evaluated.
        FLOAT ms = static_cast<FLOAT>(timeNs / 1000000);
        return host::MotionAxes{ms, -ms, 0.0f, 0.0f};
    };
    host::SetSensorProfile(ChiNCSDataGyro, profile);
    std::unique_ptr<ChiMetadata> pMetadata = TimedMetadata({1000000000, 10000000, 5000000});

    EXPECT_EQ(Collect(Sensor::Gyro, pMetadata.get()), 0);

    // [980, 1010] ms at 2 ms steps: 980, 982, ..., 1010.
    ASSERT_EQ(m_pGyro->count, 16);
    EXPECT_EQ(m_pGyro->timestamp[0], 980000u);
    EXPECT_EQ(m_pGyro->x[0], 980.0f);
    EXPECT_EQ(m_pGyro->timestamp[15], 1010000u);
    EXPECT_EQ(m_pGyro->y[15], -1010.0f);
}

// One fault in a collection and what must be left behind: the return value, the record's count,
// whether the connection remains open, and the log lines.
struct FailureCase
{
    const char*                                      what;
    Sensor                                           sensor;
    // When false, Collect is given a null pointer. The connection is opened before that is
    // noticed, so it has to be closed again.
    bool                                             withMetadata;
    host::NcsOperation                               withheld;         ///< Count: none
    INT                                              registerResult;   ///< non-zero: the registration fails with it
    INT                                              unregisterResult; ///< non-zero: the unregistration fails with it
    // What Collect returns. An error code from the service is passed through unchanged, and a
    // missing register or unregister operation gives 1.
    INT                                              result;
    INT32                                            count; ///< the record's count afterwards; 3 = as it was
    // True for the cases in which the connection cannot be closed. The test then expects one open
    // connection instead of none.
    bool                                             leaksConnection;
    // Level tag and text of lines that must appear; further lines are allowed.
    std::vector<std::pair<std::string, std::string>> lines;
};

void PrintTo(const FailureCase& failureCase, std::ostream* pStream)
{
    *pStream << failureCase.what;
}

class SensorFailureTest : public MotionSampleTest, public ::testing::WithParamInterface<FailureCase>
{
};

// Arms the fault, runs one collection, and checks that what was opened is closed again unless the
// fault itself prevents that.
TEST_P(SensorFailureTest, ReportsTheFailureAndGivesEverythingBack)
{
    const FailureCase& param = GetParam();
    // Five samples from 990 to 994 ms, inside the window [980, 1010] ms. A count of 5 therefore
    // means that the samples were copied before the fault struck.
    host::SetSensorSamples(SourceType(param.sensor), SamplesEvery(990000000, 1000000, 5));
    // The enumerator Count stands for no operation withheld here and must not be passed on.
    if (param.withheld != host::NcsOperation::Count)
    {
        host::WithholdNcsOperation(param.withheld);
    }
    if (param.registerResult != 0)
    {
        // Fatal if the fault cannot be armed, since the collection would then succeed and the case
        // would test nothing.
        ASSERT_TRUE(host::FailNextCallsAnswering(host::CallSite::SensorRegister, param.registerResult));
    }
    if (param.unregisterResult != 0)
    {
        ASSERT_TRUE(host::FailNextCallsAnswering(host::CallSite::SensorUnregister, param.unregisterResult));
    }
    // 3 is neither the 0 of a fresh record nor the 5 of a full collection, so it shows that a
    // failed run did not touch the count.
    m_pGyro->count                         = 3;
    m_pOis->count                          = 3;
    std::unique_ptr<ChiMetadata> pMetadata = TimedMetadata({1000000000, 10000000, 5000000});
    // The holder is created before the log is cleared, which keeps anything it logs out of the
    // lines searched below.
    Holder();
    host::ClearLogs();

    // A result of 0 does not prove that samples were stored: without metadata, or without the get
    // or release operation, the call returns 0 and the old count stays.
    EXPECT_EQ(Collect(param.sensor, param.withMetadata ? pMetadata.get() : nullptr), param.result);

    EXPECT_EQ(StoredCount(param.sensor), param.count);
    for (const auto& line : param.lines)
    {
        EXPECT_TRUE(Logged(line.first, line.second)) << line.first << " " << line.second;
    }
    if (param.leaksConnection)
    {
        // The connection could not be closed: the service still has it open, and says so.
        EXPECT_EQ(host::OpenSensorConnections().size(), 1u);
        EXPECT_EQ(host::Ledger::Get().OpenSensorConnections(), 1u);
        // Closes the leftover connection on the service's side, so that the final check below
        // holds for leaking and non-leaking cases alike.
        host::ResetSensorService();
    }
    EXPECT_EQ(host::Ledger::Get().OpenSensorConnections(), 0u);
}

const std::pair<std::string, std::string> kNoOps{"[ERROR]", "get ncs ops failed"};
// The text says Oisdata, yet the gyro cases expect it too: both sensors log the same line. The
// same goes for the NcsUnInit text below.
const std::pair<std::string, std::string> kInitFailed{"[CORE_CFG]", "NcsInit Oisdata failed"};
const std::pair<std::string, std::string> kRegisterFailed{"[CORE_CFG]", "ncs service register failed"};
const std::pair<std::string, std::string> kUnregisterFailed{"[CORE_CFG]", "ncs service unregister failed"};
const std::pair<std::string, std::string> kUnInitFailed{"[CORE_CFG]", "NcsUnInit Oisdata failed"};
// The trailing space is part of the text, and Logged compares whole strings.
const std::pair<std::string, std::string> kNoMetadata{"[ERROR]", "Invalid pMetadata "};
const std::pair<std::string, std::string> kClosed{"[CORE_CFG]", "[NCS: unregister success]"};
const std::pair<std::string, std::string> kNotInited{"[CORE_CFG]", "ncs has not been inited"};

// How far a run gets decides the count. Faults at registration stop it before the record is
// touched, so 3 remains. A table without get or release is refused before any sample is stored,
// again 3, but the connection is closed. Faults at unregistration come last: the 5 samples are
// already stored, the error is returned all the same, and the connection stays open.
INSTANTIATE_TEST_SUITE_P(SensorFailures, SensorFailureTest,
                         ::testing::Values(FailureCase{"gyro table without register",
                                                       Sensor::Gyro,
                                                       true,
                                                       host::NcsOperation::Register,
                                                       0,
                                                       0,
                                                       1,
                                                       3,
                                                       false,
                                                       {kNoOps, kInitFailed}},
                                           FailureCase{"OIS table without register",
                                                       Sensor::Ois,
                                                       true,
                                                       host::NcsOperation::Register,
                                                       0,
                                                       0,
                                                       1,
                                                       3,
                                                       false,
                                                       {kNoOps, kInitFailed}},
                                           FailureCase{"gyro register fails",
                                                       Sensor::Gyro,
                                                       true,
                                                       host::NcsOperation::Count,
                                                       7,
                                                       0,
                                                       7,
                                                       3,
                                                       false,
                                                       {kRegisterFailed, kInitFailed}},
                                           FailureCase{"OIS unregister fails",
                                                       Sensor::Ois,
                                                       true,
                                                       host::NcsOperation::Count,
                                                       0,
                                                       9,
                                                       9,
                                                       5,
                                                       true,
                                                       {kUnregisterFailed, kUnInitFailed}},
                                           FailureCase{"gyro without metadata",
                                                       Sensor::Gyro,
                                                       false,
                                                       host::NcsOperation::Count,
                                                       0,
                                                       0,
                                                       0,
                                                       3,
                                                       false,
                                                       {kNoMetadata, kClosed}},
                                           FailureCase{"OIS without metadata",
                                                       Sensor::Ois,
                                                       false,
                                                       host::NcsOperation::Count,
                                                       0,
                                                       0,
                                                       0,
                                                       3,
                                                       false,
                                                       {kNoMetadata, kClosed}},
                                           FailureCase{"gyro table without get data",
                                                       Sensor::Gyro,
                                                       true,
                                                       host::NcsOperation::GetData,
                                                       0,
                                                       0,
                                                       0,
                                                       3,
                                                       false,
                                                       {kClosed}},
                                           FailureCase{"OIS table without release data",
                                                       Sensor::Ois,
                                                       true,
                                                       host::NcsOperation::ReleaseData,
                                                       0,
                                                       0,
                                                       0,
                                                       3,
                                                       false,
                                                       {kClosed}},
                                           FailureCase{"gyro table without unregister",
                                                       Sensor::Gyro,
                                                       true,
                                                       host::NcsOperation::Unregister,
                                                       0,
                                                       0,
                                                       1,
                                                       5,
                                                       true,
                                                       {kNotInited, kUnInitFailed}}),
                         [](const ::testing::TestParamInfo<FailureCase>& caseInfo)
                         { return test::CaseName(caseInfo.param.what); });

// A window without samples counts as success: the request is made, and the result is 0.
TEST_F(MotionSampleTest, EmptyWindowLeavesTheRecordAndReleasesNothingTwice)
{
    // Samples from 5 s on, while the window ends at 1.01 s.
    host::SetSensorSamples(ChiNCSDataGyro, SamplesEvery(5000000000ull, 1000000, 3)); // long after the frame
    std::unique_ptr<ChiMetadata> pMetadata = TimedMetadata({1000000000, 10000000, 5000000});

    EXPECT_EQ(Collect(Sensor::Gyro, pMetadata.get()), 0);

    std::vector<host::SensorWindowRequest> requests = host::SensorWindowRequests();
    ASSERT_EQ(requests.size(), 1u);
    // The request reached the service and found nothing, which differs from the refused tables
    // above, where the samples exist but are not collected.
    EXPECT_EQ(requests[0].samples, 0u);
    EXPECT_EQ(m_pGyro->count, 0);
    // With a size of 0, no single sample may be requested, since index 0 would already be past the
    // end of the block.
    EXPECT_EQ(host::SensorSampleRequests(), 0u);
}
} // namespace
