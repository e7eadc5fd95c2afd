// The host sensor service: answers in device units, and a ledger of connections and data blocks
// that records every broken contract.
#include <gtest/gtest.h>

#include <string>

#include "hostplatform/control/hostsensor.h"
#include "hostplatform/control/ledger.h"
#include "support/casename.h"
#include "support/perframefixture.h"
#include "vev/ovextensionmodule.h"

namespace
{
using test::PerFrameTest;

// Drives the sensor service through its operation table, in the order the service expects:
// register a connection, request a window, read samples from the block, release the block,
// unregister. The helpers wrap these steps except the last, which the tests call themselves.
class HostSensorTest : public PerFrameTest
{
protected:
    void SetUp() override
    {
        PerFrameTest::SetUp();
        // Fills the table before a test body runs; the helpers call through its function pointers
        // without checking them.
        OvVev::ChiFramework::OvExtensionModule::GetInstance()->GetNcsOps(&m_ops);
    }

    /// A registered connection of `type` for camera 1.
    ChiDataSourceHandle Connect(UINT32 type)
    {
        // The connection starts as null and is filled in by the registration, which is why the
        // handle is passed by address.
        ChiDataSourceHandle handle = {type, nullptr};
        // A failure here is recorded without ending the test, and the handle is still returned.
        EXPECT_EQ(m_ops.pfnRegister(&handle, 1), 0);
        return handle;
    }

    /// The data block of [start, end] (device units) and its size.
    VOID* Window(const ChiDataSourceHandle& handle, UINT64 start, UINT64 end, UINT32& size)
    {
        // The first member is the structure's own size. The bounds are passed on unconverted, so
        // the caller gives ticks for the gyro and nanoseconds for OIS.
        ChiNCSTimeWindow  window  = {sizeof(ChiNCSTimeWindow), start, end, 0, 0};
        ChiNCSDataRequest request = {ChiNCSRequestTimeWindow, &window, 0};
        ChiDataSource     source  = {handle.dataSourceType, handle.pConnection};
        // The number of samples in the block comes back through `size`; the return value is the
        // block itself, which the caller has to release.
        return m_ops.pfnGetData(&source, &request, &size);
    }

    // Reads one sample of a block, counting from 0. The result is null when the service refuses
    // the request.
    const VOID* Sample(UINT32 type, VOID* pBlock, UINT32 index)
    {
        ChiNCSDataRequest request = {ChiNCSRequestSampleIndex, nullptr, index};
        // For a sample request the second member carries the data block, whereas Window and
        // Release put the connection there. Passing the connection here would name something that
        // is not a block.
        ChiDataSource     source  = {type, pBlock};
        return m_ops.pfnGetData(&source, &request, nullptr);
    }

    // Gives a block back on the connection it came from. The service checks that pairing, so the
    // handle has to be the one used for Window.
    VOID Release(const ChiDataSourceHandle& handle, VOID* pBlock)
    {
        ChiDataSource source = {handle.dataSourceType, handle.pConnection};
        m_ops.pfnReleaseData(&source, pBlock);
    }

    // Starts zeroed and is filled by SetUp.
    ChiNCSOps m_ops = {};
};

// Both sensors get a sample at 1.25 s, but each answers in its own unit. At 19.2 MHz, 1250000000
// ns is 24000000 ticks.
TEST_F(HostSensorTest, GyroIsAnsweredInTicksAndOisInNanoseconds)
{
    host::SetSensorSamples(ChiNCSDataGyro,
                           {host::MotionSample{1250000000, 1, 2, 3, 0}, host::MotionSample{1250001000, 4, 5, 6, 0}});
    host::SetSensorSamples(ChiNCSDataOis, {host::MotionSample{1250000000, 1, 2, 3, 4}});
    ChiDataSourceHandle gyro = Connect(ChiNCSDataGyro);
    ChiDataSourceHandle ois  = Connect(ChiNCSDataOis);

    UINT32 gyroSize = 0;
    // Start and end are equal, so finding the sample shows that both bounds are inclusive. The
    // second sample, 1000 ns later, lies at 24000019 ticks and stays out.
    VOID*  pGyro    = Window(gyro, 24000000, 24000000, gyroSize); // exactly the first sample's tick
    UINT32 oisSize  = 0;
    VOID*  pOis     = Window(ois, 1249999999, 1250000000, oisSize);

    ASSERT_EQ(gyroSize, 1u);
    const ChiNCSGyroSample* pGyroSample = static_cast<const ChiNCSGyroSample*>(Sample(ChiNCSDataGyro, pGyro, 0));
    ASSERT_NE(pGyroSample, nullptr);
    EXPECT_EQ(pGyroSample->timestamp, 24000000u);
    EXPECT_EQ(pGyroSample->z, 3.0f);
    ASSERT_EQ(oisSize, 1u);
    const ChiNCSOisSample* pOisSample = static_cast<const ChiNCSOisSample*>(Sample(ChiNCSDataOis, pOis, 0));
    ASSERT_NE(pOisSample, nullptr);
    EXPECT_EQ(pOisSample->timestamp, 1250000000u);
    EXPECT_EQ(pOisSample->w, 4.0f);
    // 1000 ns is 19.2 ticks, and the fraction is dropped.
    EXPECT_EQ(host::QTimerTicksOfNs(1250001000), 24000019u);

    // Blocks go back before their connections are closed.
    Release(gyro, pGyro);
    Release(ois, pOis);
    EXPECT_EQ(m_ops.pfnUnregister(gyro.pConnection), 0);
    EXPECT_EQ(m_ops.pfnUnregister(ois.pConnection), 0);
}

TEST_F(HostSensorTest, DataBlockIsOutstandingUntilReleased)
{
    // Four samples at 1000, 2000, 3000 and 4000 ns, which the window [0, 10000] holds in full.
    host::SetSensorSamples(ChiNCSDataOis, SamplesEvery(1000, 1000, 4));
    ChiDataSourceHandle ois  = Connect(ChiNCSDataOis);
    UINT32              size = 0;
    VOID*               pOis = Window(ois, 0, 10000, size);
    ASSERT_EQ(size, 4u);

    std::vector<host::OutstandingEntry> entries = host::Ledger::Get().OutstandingEntries();
    // The open connection is not among these entries: the ledger counts connections separately, so
    // one entry means the block alone.
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].kind, "sensor data block");
    EXPECT_EQ(entries[0].description, "OIS data block of 4 samples, camera 1");
    EXPECT_EQ(host::Ledger::Get().OpenSensorConnections(), 1u);

    Release(ois, pOis);
    // The block is gone from the ledger while the connection is still open; the connection count
    // drops to 0 only after the unregistration.
    EXPECT_TRUE(host::Ledger::Get().OutstandingEntries().empty());
    EXPECT_EQ(m_ops.pfnUnregister(ois.pConnection), 0);
    EXPECT_EQ(host::Ledger::Get().OpenSensorConnections(), 0u);
}

// A refused registration has to leave the handle's connection null and the ledger's count
// unchanged, so there is nothing to close afterwards.
TEST_F(HostSensorTest, UnknownDataSourceCannotBeRegistered)
{
    ChiDataSourceHandle handle = {3, nullptr};
    EXPECT_NE(m_ops.pfnRegister(&handle, 0), 0);
    EXPECT_EQ(handle.pConnection, nullptr);
    EXPECT_EQ(host::Ledger::Get().OpenSensorConnections(), 0u);
}

// The ways to break the contract that Misbehave can perform, one for each run of the parameterised
// test.
enum class Misuse
{
    DoubleRelease,
    ReleaseUnknownBlock,
    ReleaseOnAnotherConnection,
    SamplePastTheBlock,
    SampleOfReleasedBlock,
    UnregisterTwice,
    WindowOnClosedConnection,
};

struct MisuseCase
{
    const char* what;
    Misuse      misuse;
    // Part of the expected text. It is searched for within the recorded violation, so the
    // remaining wording may vary.
    const char* violation;
};

void PrintTo(const MisuseCase& misuseCase, std::ostream* pStream)
{
    *pStream << misuseCase.what;
}

class HostSensorMisuseTest : public HostSensorTest, public ::testing::WithParamInterface<MisuseCase>
{
protected:
    /// Breaks the service's contract once, as `misuse` says, on `gyro` and its data block.
    void Misbehave(Misuse misuse, ChiDataSourceHandle& gyro, VOID* pBlock)
    {
        // Its address serves as a block pointer that the service never handed out.
        int                 notABlock = 0;
        // Same data source type but a null connection, so a release through it differs from the
        // right one in the connection alone.
        ChiDataSourceHandle other     = {ChiNCSDataGyro, nullptr};
        UINT32              size      = 0;
        switch (misuse)
        {
        case Misuse::DoubleRelease:
            Release(gyro, pBlock);
            // The first release is valid; this second one is the violation.
            Release(gyro, pBlock);
            break;
        case Misuse::ReleaseUnknownBlock:
            // The real block stays outstanding here. The reset at the end of the test clears it.
            Release(gyro, &notABlock);
            break;
        case Misuse::ReleaseOnAnotherConnection:
            Release(other, pBlock);
            break;
        case Misuse::SamplePastTheBlock:
            // The block holds samples 0 to 2, so 3 is the first index past its end.
            EXPECT_EQ(Sample(ChiNCSDataGyro, pBlock, 3), nullptr);
            break;
        case Misuse::SampleOfReleasedBlock:
            Release(gyro, pBlock);
            EXPECT_EQ(Sample(ChiNCSDataGyro, pBlock, 0), nullptr);
            break;
        case Misuse::UnregisterTwice:
            // The block is released first so that the repeated unregistration is the only rule
            // broken. The test demands exactly one violation.
            Release(gyro, pBlock);
            EXPECT_EQ(m_ops.pfnUnregister(gyro.pConnection), 0);
            EXPECT_NE(m_ops.pfnUnregister(gyro.pConnection), 0);
            break;
        case Misuse::WindowOnClosedConnection:
            Release(gyro, pBlock);
            EXPECT_EQ(m_ops.pfnUnregister(gyro.pConnection), 0);
            // `gyro` still holds the old connection value after the unregistration, so this
            // request names a closed connection and not a null one.
            EXPECT_EQ(Window(gyro, 0, 100000, size), nullptr);
            break;
        }
    }
};

// Sets up a valid connection and block, breaks one rule, and checks that the ledger holds that
// violation and no other.
TEST_P(HostSensorMisuseTest, BrokenContractIsRecorded)
{
    host::SetSensorSamples(ChiNCSDataGyro, SamplesEvery(1000, 1000, 3));
    ChiDataSourceHandle gyro   = Connect(ChiNCSDataGyro);
    UINT32              size   = 0;
    VOID*               pBlock = Window(gyro, 0, 100000, size);
    // The samples at 1, 2 and 3 us fall near ticks 19, 38 and 57, inside [0, 100000]. Three is
    // also the count that the past-the-block case relies on.
    ASSERT_EQ(size, 3u);

    Misbehave(GetParam().misuse, gyro, pBlock);

    // Read before the resets below, which would discard the record.
    std::vector<std::string> violations = host::Ledger::Get().Violations();
    ASSERT_EQ(violations.size(), 1u);
    EXPECT_NE(violations[0].find(GetParam().violation), std::string::npos) << violations[0];
    // The violation is what this test is about: start the ledgers afresh for the fixture's check.
    host::ResetPlatform();
    // Also drops the connection that cases such as the double release leave registered.
    host::ResetSensorService();
}

// A new Misuse value needs a branch in Misbehave and an entry here with a fragment of its
// violation text.
INSTANTIATE_TEST_SUITE_P(
    Misuse, HostSensorMisuseTest,
    ::testing::Values(
        MisuseCase{"double release", Misuse::DoubleRelease, "which was released already"},
        MisuseCase{"release of an unknown block", Misuse::ReleaseUnknownBlock, "which is no data block"},
        MisuseCase{"release on another connection", Misuse::ReleaseOnAnotherConnection, "on another connection"},
        MisuseCase{"sample past the block", Misuse::SamplePastTheBlock, "index 3 of a data block of 3 samples"},
        MisuseCase{"sample of a released block", Misuse::SampleOfReleasedBlock, "which is no live data block"},
        MisuseCase{"unregister twice", Misuse::UnregisterTwice, "which was unregistered"},
        MisuseCase{"window on a closed connection", Misuse::WindowOnClosedConnection,
                   "time-window request on connection"}),
    [](const ::testing::TestParamInfo<MisuseCase>& caseInfo) { return test::CaseName(caseInfo.param.what); });
} // namespace
