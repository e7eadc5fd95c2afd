// The records a jitter rating hands the library: the frame's image record, its motion samples over the
// exposure window, the sensor vendor names, and what is left out when data cannot be had.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "hostplatform/control/hostinjection.h"
#include "hostplatform/control/hostsensor.h"
#include "hostplatform/control/hostservices.h"
#include "hostplatform/control/ledger.h"
#include "os/heapmemory.h"
#include "support/casename.h"
#include "support/jitterfixture.h"

// The build tells where the scripted libraries are; without them these tests compile to a notice.
#if defined(TBM_SCRIPTED_FRAMESEL_LIBRARY) && defined(TBM_SCRIPTED_FRAMESEL_NOSECOND_LIBRARY)
namespace
{
using test::JitterTest;
using test::RatedFrameValues;

// Arbitrary capture time handed to every call here. It must arrive unchanged in the record's
// apkcaptime, and the test without metadata relies on it being non-zero to show that nothing was
// written.
const UINT64 kApkCaptime = 55555ull;

/// Samples one a millisecond.
const UINT64 kSampleIntervalNs = 1000000;

// Rates one frame and reads the image record the scripted library was called with. Most
// expectations recompute the field from RatedFrameValues, so the units on each line are the
// contract: a change of unit in GetImageInfo fails here.
TEST_F(JitterTest, ImageRecordCarriesTheFramesMetadata)
{
    // The logical id 2 differs on purpose from the holder's camera 1. The record must carry 1.0 as
    // cameraID, while the device type 5 registered together with the 2 must still be found.
    host::SetLogicalCameraId(2);
    host::SetDeviceType(2, 5);
    InstallScripted(TBM_SCRIPTED_FRAMESEL_LIBRARY);
    Holder(1);
    // A plain frame goes in before the rated one. The range passed below starts and ends at the
    // rated frame's id, so exactly one library call is expected although two frames exist.
    AddFrame();
    UINT32                                seqId = AddRatedFrame();
    std::multimap<FLOAT, FrameJitterData> result;

    EXPECT_EQ(Holder()->GetFrameJitterData(static_cast<INT>(seqId), static_cast<INT>(seqId), kApkCaptime, result), 0);

    auto calls = m_pLibrary->Calls();
    ASSERT_EQ(calls.size(), 1u);
    const ZSLImageInfo& image = calls[0]->image;
    EXPECT_EQ(image.frameNo, static_cast<int32_t>(seqId));
    EXPECT_EQ(image.imageW, static_cast<int32_t>(ImageStream().width));
    EXPECT_EQ(image.imageH, static_cast<int32_t>(ImageStream().height));
    // The braces copy the field into an INT64 temporary and refuse to compile if that would narrow
    // it. The value is the qtimer time divided by 1000, so microseconds, unlike sensortimestamp
    // below, which stays in nanoseconds.
    EXPECT_EQ(INT64{image.frameStamp}, static_cast<int64_t>(RatedFrameValues::QtimerNs(seqId) / 1000));
    EXPECT_EQ(image.exposureTime, static_cast<int32_t>(RatedFrameValues::ExposureNs(seqId) / 1000));
    EXPECT_FLOAT_EQ(image.rsTime, static_cast<FLOAT>(RatedFrameValues::SkewNs(seqId) / 1000));
    EXPECT_FLOAT_EQ(image.focusValue, RatedFrameValues::Focus(seqId));
    EXPECT_EQ(INT64{image.sensortimestamp}, RatedFrameValues::SensorTimestampNs(seqId)) << "the sensor's own time";
    EXPECT_EQ(UINT64{image.apkcaptime}, kApkCaptime);
    EXPECT_FLOAT_EQ(image.cameraID, 1.0f);
    EXPECT_FLOAT_EQ(image.deviceType, 5.0f);
    EXPECT_EQ(Holder()->m_deviceType, 5);
    EXPECT_FLOAT_EQ(image.frontFlag, 0.0f);
    EXPECT_FLOAT_EQ(image.shutterlagTime, 100.0f);
    EXPECT_EQ(image.aeChangeFlag, 1);
    // Comparing as vectors makes a failure print all four bytes instead of only the first that
    // differs.
    EXPECT_EQ(std::vector<uint8_t>(image.reserved, image.reserved + 4), std::vector<uint8_t>(4, 0));
}

// Follows samples from the host's sensor service through the holder into the library call:
// nanoseconds go in, microseconds come out, and order and axis values are kept.
TEST_F(JitterTest, SamplesOfTheExposureWindowReachTheLibraryInMicroseconds)
{
    InstallScripted(TBM_SCRIPTED_FRAMESEL_LIBRARY);
    AddFrame();
    UINT32 seqId = AddRatedFrame();
    // Inside the frame's window [T - 2E, T + 2S] around T = 1 100 000 us.
    host::SetSensorSamples(ChiNCSDataGyro, SamplesEvery(1090000000, kSampleIntervalNs, 3));
    // Two samples against the gyro's three, and a later start, so swapped gyro and OIS data would
    // show in both the counts and the timestamps.
    host::SetSensorSamples(ChiNCSDataOis, SamplesEvery(1095000000, kSampleIntervalNs, 2));
    std::multimap<FLOAT, FrameJitterData> result;

    EXPECT_EQ(Holder()->GetFrameJitterData(static_cast<INT>(seqId), static_cast<INT>(seqId), kApkCaptime, result), 0);

    auto calls = m_pLibrary->Calls();
    ASSERT_EQ(calls.size(), 1u);
    const ScriptedFrameselCall& call = *calls[0];
    EXPECT_STREQ(call.gyroName, kGyroName);
    EXPECT_STREQ(call.oisName, kOisMainName);
    // The counts are asserted, not just expected, because the code below indexes into both sample
    // arrays.
    ASSERT_EQ(call.gyroCount, 3);
    ASSERT_EQ(call.oisCount, 2);
    for (int i = 0; i < 3; i++)
    {
        // The first sample at 1090000000 ns becomes 1090000 us and the 1000000 ns step becomes
        // 1000 us, so sample 2 is due at 1092000. Its x is 2 and its z is 6, since the axes of
        // sample i are multiples of i.
        EXPECT_EQ(UINT64{call.gyro[i].timestamp}, 1090000ull + 1000ull * static_cast<UINT64>(i));
        EXPECT_FLOAT_EQ(call.gyro[i].x, static_cast<FLOAT>(i));
        EXPECT_FLOAT_EQ(call.gyro[i].z, static_cast<FLOAT>(3 * i));
    }
    EXPECT_EQ(UINT64{call.ois[1].timestamp}, 1096000ull);
    EXPECT_FLOAT_EQ(call.ois[1].y, 2.0f);
    EXPECT_FLOAT_EQ(call.ois[1].z, 3.0f) << "the fourth OIS axis is not passed";
    // Collecting samples opens connections to the sensor service. None may be left open once the
    // rating returns.
    EXPECT_EQ(host::Ledger::Get().OpenSensorConnections(), 0u);
}

// With null metadata GetImageInfo must log and return before it writes anything, so the caller's
// earlier values survive.
TEST_F(JitterTest, ImageRecordWithoutMetadataStaysAsItWas)
{
    UINT32                    seqId  = AddFrame();
    CHITARGETBUFFERINFOHANDLE hImage = nullptr;
    // GetImageInfo needs a real image handle even though the metadata is null. The handle obtained
    // here is given back at the end of the test.
    ASSERT_EQ(ImageTbm()->GetTargetBuffers(seqId, 1, &hImage, 1, nullptr, 0, TargetBufferPeek, 3000), 0);
    ZSLImageInfo image = {};
    // Recognisable values that GetImageInfo would overwrite if it went on without metadata.
    image.frameNo      = 1234;
    image.imageW       = 77;

    Holder()->GetImageInfo(nullptr, hImage, image, kApkCaptime, 9, 0);

    EXPECT_EQ(image.frameNo, 1234);
    EXPECT_EQ(image.imageW, 77);
    // Still zero although kApkCaptime was passed: even fields that do not come from the metadata
    // are left alone.
    EXPECT_EQ(image.apkcaptime, 0u);
    EXPECT_TRUE(LoggedExactly("pmetadata is nullptr", "[ERROR]"));
    EXPECT_EQ(ImageTbm()->ReleaseTargetBuffer(hImage), CDKResultSuccess);
}

// ---- Sensor vendor names ----

struct SensorNameCase
{
    const char* what;
    UINT32      cameraId;
    const char* gyroFile; ///< contents written to the gyro name file
    // Expected names. They may differ from what the file holds, because an empty name turns into a
    // newline and a long one is cut.
    const char* gyroName;
    const char* oisName;
};

// GoogleTest finds this overload by argument-dependent lookup and prints the description in place
// of the struct's raw bytes.
void PrintTo(const SensorNameCase& nameCase, std::ostream* pStream)
{
    *pStream << nameCase.what;
}

// JitterTest already derives from testing::Test, so only the parameter interface is added;
// TestWithParam would bring in a second Test base.
class SensorNameTest : public JitterTest, public ::testing::WithParamInterface<SensorNameCase>
{
};

TEST_P(SensorNameTest, NamesLiveInTheHolder)
{
    const SensorNameCase& param = GetParam();
    // Written before the holder is asked for, so the name is in place whether it is read at
    // creation or at collection.
    m_tree.WriteFile("sys/devices/platform/orvek_sensor/acc_info", param.gyroFile);
    std::unique_ptr<ChiMetadata> pMetadata = TimedMetadata({1000000000, 10000000, 5000000});
    ChiTBMHolder*                pHolder   = Holder(param.cameraId);
    ZSLGyroInfo                  gyro      = {};
    ZSLOisInfo                   ois       = {};

    pHolder->GetGyroInfo(pMetadata.get(), gyro);
    pHolder->GetOisInfo(pMetadata.get(), ois);

    // These two checks compare addresses, not text. The records borrow the holder's own buffers,
    // so a name is valid only as long as the holder is.
    EXPECT_EQ(gyro.sensorName, pHolder->m_accInfo);
    EXPECT_EQ(ois.sensorName, pHolder->m_oisInfo);
    EXPECT_STREQ(gyro.sensorName, param.gyroName);
    EXPECT_STREQ(ois.sensorName, param.oisName);
    // No samples were set for this test, so the records come back with a name but no data. A
    // missing sample does not stop the name from being filled in.
    EXPECT_EQ(gyro.count, 0);
    EXPECT_EQ(gyro.data, nullptr);
    EXPECT_EQ(ois.data, nullptr);
}

// Cameras 0 and 1 share one OIS name, camera 2 has its own and camera 3 gets a newline. The long
// gyro name has 34 characters in the file and is cut to 29. CaseName turns each description into a
// test name, since GoogleTest does not accept spaces there.
INSTANTIATE_TEST_SUITE_P(
    SensorNames, SensorNameTest,
    ::testing::Values(
        SensorNameCase{"camera 0 reads the main OIS module", 0, "orvek-acc", "orvek-acc", "ois-main-vendor"},
        SensorNameCase{"camera 1 reads the main OIS module", 1, "orvek-acc", "orvek-acc", "ois-main-vendor"},
        SensorNameCase{"camera 2 reads the tele OIS module", 2, "orvek-acc", "orvek-acc", "ois-tele-vendor"},
        SensorNameCase{"camera 3 has no OIS name", 3, "orvek-acc", "orvek-acc", "\n"},
        SensorNameCase{"empty gyro file gives a newline", 0, "", "\n", "ois-main-vendor"},
        SensorNameCase{"long gyro name keeps its terminator", 0, "0123456789012345678901234567890123",
                       "01234567890123456789012345678", "ois-main-vendor"}),
    [](const ::testing::TestParamInfo<SensorNameCase>& caseInfo) { return test::CaseName(caseInfo.param.what); });

// ---- Data that cannot be had ----

enum class Sensor
{
    Gyro,
    Ois,
};

enum class Fault
{
    NoMetadata,
    // Produced by withholding the sensor service's register operation, so no samples can be
    // requested.
    NoSensorService,
    // Produced by failing the heap allocation, so samples have nowhere to be stored.
    NoSampleBlock,
};

struct MissingDataCase
{
    const char* what;
    Sensor      sensor;
    Fault       fault;
    // Compared exactly, so the leading space in "[ WARN]" counts.
    const char* levelTag;
    const char* message;
};

void PrintTo(const MissingDataCase& dataCase, std::ostream* pStream)
{
    *pStream << dataCase.what;
}

class MissingSampleTest : public JitterTest, public ::testing::WithParamInterface<MissingDataCase>
{
protected:
    /// Fills the record of `sensor` and returns its name, data and count as a comparable triple.
    struct Outcome
    {
        const CHAR*      sensorName;
        ZSLSensorSample* data;
        int32_t          count;
    };

    // Gyro and OIS records are separate types, so each branch fills its own and copies it into the
    // common Outcome. Both are initialised by position and depend on the field order name, data,
    // count.
    Outcome Collect(Sensor sensor, ChiMetadata* pMetadata, const Outcome& start)
    {
        if (sensor == Sensor::Gyro)
        {
            ZSLGyroInfo info = {start.sensorName, start.data, start.count};
            Holder()->GetGyroInfo(pMetadata, info);
            return Outcome{info.sensorName, info.data, info.count};
        }
        ZSLOisInfo info = {start.sensorName, start.data, start.count};
        Holder()->GetOisInfo(pMetadata, info);
        return Outcome{info.sensorName, info.data, info.count};
    }
};

TEST_P(MissingSampleTest, LeavesNoSamplesAndSaysWhy)
{
    const MissingDataCase& param = GetParam();
    // Samples are available for both sensors, so an empty outcome has to come from the injected
    // fault and not from a lack of data.
    host::SetSensorSamples(ChiNCSDataGyro, SamplesEvery(990000000, kSampleIntervalNs, 3));
    host::SetSensorSamples(ChiNCSDataOis, SamplesEvery(990000000, kSampleIntervalNs, 3));
    std::unique_ptr<ChiMetadata> pMetadata = TimedMetadata({1000000000, 10000000, 5000000});
    if (param.fault == Fault::NoSensorService)
    {
        host::WithholdNcsOperation(host::NcsOperation::Register);
    }
    // Armed only after the metadata is built, so that set-up cannot use up the failure meant for
    // the sample block.
    if (param.fault == Fault::NoSampleBlock)
    {
        host::FailNextCalls(host::CallSite::HeapAllocate);
    }
    // Non-null data and a count of 7 make "left untouched" distinguishable from "cleared to null
    // and zero". The address of "before" does the same for the name.
    ZSLSensorSample sentinel[1] = {};
    const Outcome   start       = {"before", sentinel, 7};

    Outcome outcome = Collect(param.sensor, (param.fault == Fault::NoMetadata) ? nullptr : pMetadata.get(), start);

    if (param.fault == Fault::NoMetadata)
    {
        EXPECT_EQ(outcome.sensorName, start.sensorName) << "the record stays as it was";
        EXPECT_EQ(outcome.data, start.data);
        EXPECT_EQ(outcome.count, start.count);
    }
    else
    {
        // With metadata present the record is reset before the fault strikes: data and count are
        // cleared, and the name already points elsewhere than the starting text.
        EXPECT_EQ(outcome.data, nullptr);
        EXPECT_EQ(outcome.count, 0);
        EXPECT_NE(outcome.sensorName, start.sensorName);
    }
    EXPECT_TRUE(LoggedExactly(param.message, param.levelTag)) << param.levelTag << " " << param.message;
}

// Every fault is run for both sensors. The gyro reports it as an error and OIS only as a warning,
// even where the message text is the same.
INSTANTIATE_TEST_SUITE_P(MissingData, MissingSampleTest,
                         ::testing::Values(MissingDataCase{"gyro without metadata", Sensor::Gyro, Fault::NoMetadata,
                                                           "[ERROR]", "pmetadata is nullptr"},
                                           MissingDataCase{"OIS without metadata", Sensor::Ois, Fault::NoMetadata,
                                                           "[ WARN]", "pmetadata is nullptr"},
                                           MissingDataCase{"gyro without sensor service", Sensor::Gyro,
                                                           Fault::NoSensorService, "[ERROR]", "get gyrodata failed"},
                                           MissingDataCase{"OIS without sensor service", Sensor::Ois,
                                                           Fault::NoSensorService, "[ WARN]", "get ois data fail"},
                                           MissingDataCase{"gyro block cannot be had", Sensor::Gyro,
                                                           Fault::NoSampleBlock, "[ERROR]",
                                                           "malloc gyroInfo data failed"},
                                           MissingDataCase{"OIS block cannot be had", Sensor::Ois, Fault::NoSampleBlock,
                                                           "[ WARN]", "malloc oisInfo data failed"}),
                         [](const ::testing::TestParamInfo<MissingDataCase>& caseInfo)
                         { return test::CaseName(caseInfo.param.what); });

} // namespace
#else
// Stands in when either library macro is undefined. A skipped test stays visible in the report,
// where an empty program would look like a pass.
TEST(JitterInfo, NeedsTheFrameSelectionLibraries)
{
    GTEST_SKIP() << "the build did not say where the scripted frame-selection libraries are";
}
#endif
