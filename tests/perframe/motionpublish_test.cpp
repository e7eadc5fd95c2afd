// The motion samples published for the selected frames: the window around the exposure, ten samples
// kept, the frame's total count, six frames, and refused slots.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "duv/duv.h"
#include "hostplatform/control/logcapture.h"
#include "select/zslselectrecords.h"
#include "support/casename.h"
#include "support/perframefixture.h"

namespace
{
using test::PerFrameTest;

/// The first `count` kept sample times of a publication entry. The entries are packed, so their
/// 64-bit members are read by value, never through a reference.
template <typename Entry> std::vector<INT64> TimesOf(const Entry& entry, size_t count)
{
    std::vector<INT64> times;
    for (size_t i = 0; i < count; i++)
    {
        // The braces make a temporary copy, and push_back's reference binds to that instead of the
        // packed member. The EXPECT_EQ checks below copy 64-bit members the same way, because the
        // macro also takes references.
        times.push_back(INT64{entry.timestamp[i]});
    }
    return times;
}

/// Consumer list length of the tests' selection: slot = 2 + offset.
const UINT8 kConsumerSize = 2;

// Each test fills slots of m_parameter, calls SetOisAndGyro, and looks at what was added to the
// two publication records. The records belong to the holder, so repeated calls within a test
// accumulate in them.
class MotionPublishTest : public PerFrameTest
{
protected:
    void SetUp() override
    {
        PerFrameTest::SetUp();
        // New records for each test: frameCount has to start at 0, and places that receive no
        // sample are expected to read as zero.
        Holder()->m_pFrameGyroData = std::make_shared<DUV::FrameGyroData>();
        Holder()->m_pFrameOisData  = std::make_shared<DUV::FrameOisData>();
        // Three slots, 0 to 2. With a consumer list of two, offsets -2 to 0 reach them.
        m_parameter                = FrameSelectFrameParameter(3);
    }

    /// Slot of offset -1: T 1 000 000 us, E 10 000 us, S 5 000 us, so samples strictly inside
    /// (989 950, 1 005 050) us are published.
    void FillNewestFrame(const std::vector<UINT64>& sampleTimesUs)
    {
        // Slot 2 + (-1) = 1. The window reaches 50 us beyond each side: 1000000 - 10000 - 50 =
        // 989950 and 1000000 + 5000 + 50 = 1005050.
        const size_t slot                    = 1;
        m_parameter.frameTimeStamp[slot]     = 1000000;
        m_parameter.exposureTime[slot]       = 10000;
        m_parameter.rollingShutterSkew[slot] = 5000;
        m_parameter.focusValue[slot]         = 3.5f;
        m_parameter.sensorTimestamp[slot]    = 777000000123ull;
        SetSamples(slot, sampleTimesUs);
    }

    // Gives gyro and OIS the same sample times. The caller must pass no more times than the
    // records' arrays can hold.
    void SetSamples(size_t slot, const std::vector<UINT64>& sampleTimesUs)
    {
        gyrodata_s& gyro = m_parameter.gyroData[slot];
        oisdata_s&  ois  = m_parameter.oisData[slot];
        for (size_t i = 0; i < sampleTimesUs.size(); i++)
        {
            // Values start at 1, so a kept sample never looks like an unused zero place, and the
            // value tells which input sample was kept. The differing factors reveal swapped axes.
            FLOAT value       = static_cast<FLOAT>(i + 1);
            gyro.x[i]         = value;
            gyro.y[i]         = -value;
            gyro.z[i]         = 2 * value;
            gyro.timestamp[i] = sampleTimesUs[i];
            ois.x[i]          = value;
            ois.w[i]          = 4 * value;
            ois.timestamp[i]  = sampleTimesUs[i];
        }
        // The counts follow the list; a test that needs a wrong count overwrites them afterwards.
        gyro.count = static_cast<INT32>(sampleTimesUs.size());
        ois.count  = static_cast<INT32>(sampleTimesUs.size());
    }

    // Both accessors dereference the holder's pointers, so they must not be used once a test has
    // reset those.
    const DUV::FrameGyroData& Gyro() { return *Holder()->m_pFrameGyroData; }
    const DUV::FrameOisData&  Ois() { return *Holder()->m_pFrameOisData; }

    FrameSelectFrameParameter m_parameter;
};

TEST_F(MotionPublishTest, KeepsSamplesStrictlyInsideTheExposureWithTheFramesData)
{
    // The times are out of order and include both window edges. 989950 and 1005050 are equal to a
    // bound and drop out, as does 2000000. The second, third and sixth samples remain.
    FillNewestFrame({989950, 989951, 1000000, 2000000, 1005050, 1005049});

    Holder()->SetOisAndGyro(42, kConsumerSize, -1, m_parameter);

    ASSERT_EQ(Gyro().frameCount, 1);
    const DUV::FrameGyroEntry& gyro = Gyro().frames[0];
    EXPECT_EQ(gyro.count, 6) << "the frame's total, not the number kept";
    EXPECT_EQ(gyro.frameNumber, 42u);
    EXPECT_EQ(gyro.focusValue, 3.5f);
    EXPECT_EQ(INT64{gyro.sensorTimestamp}, 777000000123ll);
    EXPECT_EQ(gyro.exposureTime, 10000);
    EXPECT_EQ(gyro.rollingShutterSkew, 5000);
    EXPECT_EQ(INT64{gyro.frameTimeStamp}, 1000000);
    // The kept samples are moved together at the front of the entry. The fourth place is compared
    // too, to show that nothing follows them.
    EXPECT_EQ(TimesOf(gyro, 4), (std::vector<INT64>{989951, 1000000, 1005049, 0}));
    // The values 2, 3 and 6 belong to the second, third and sixth inputs, so axes and times were
    // copied from the same index.
    EXPECT_EQ(std::vector<FLOAT>(gyro.x, gyro.x + 4), (std::vector<FLOAT>{2, 3, 6, 0}));
    EXPECT_EQ(gyro.y[2], -6.0f);
    EXPECT_EQ(gyro.z[2], 12.0f);

    ASSERT_EQ(Ois().frameCount, 1);
    const DUV::FrameOisEntry& ois = Ois().frames[0];
    EXPECT_EQ(ois.count, 6);
    EXPECT_EQ(ois.frameNumber, 42u);
    EXPECT_EQ(TimesOf(ois, 4), (std::vector<INT64>{989951, 1000000, 1005049, 0}));
    EXPECT_EQ(std::vector<FLOAT>(ois.w, ois.w + 4), (std::vector<FLOAT>{8, 12, 24, 0}));

    // The bounds in the log line are the excluded edges themselves.
    EXPECT_EQ(host::LogsContaining("frameNumber : 42, exposureTime: 10000, rollingShutter: 5000, frameTimeStamp : "
                                   "1000000, [989950, 1005050]")
                  .size(),
              1u);
}

TEST_F(MotionPublishTest, KeepsTheFirstTenOfManySamples)
{
    std::vector<UINT64> times;
    for (UINT64 i = 0; i < 40; i++)
    {
        // From 990000 to 993900 us, so the 40 samples are inside the window and only the limit of
        // ten can drop some.
        times.push_back(990000 + i * 100);
    }
    FillNewestFrame(times);

    Holder()->SetOisAndGyro(5, kConsumerSize, -1, m_parameter);

    EXPECT_EQ(Gyro().frames[0].count, 40);
    // The tenth sample is i = 9: 990000 + 900 us, with x equal to 10.
    EXPECT_EQ(INT64{Gyro().frames[0].timestamp[9]}, 990900);
    EXPECT_EQ(Gyro().frames[0].x[9], 10.0f);
    EXPECT_EQ(INT64{Ois().frames[0].timestamp[9]}, 990900);
    // A line is logged for each kept sample, hence ten, while the count printed in it is the
    // frame's 40.
    EXPECT_EQ(host::LogsContaining("gyro:(count : 40,").size(), 10u);
    EXPECT_EQ(host::LogsContaining("ois: (count : 40,").size(), 10u);
}

TEST_F(MotionPublishTest, CountIsTheTotalEvenWhenNoSampleIsKept)
{
    // Two times lie long before the window and three long after it. The frame is still published
    // with its count of 5, and its sample places stay zero, so a reader cannot take the count as
    // the number of valid entries.
    FillNewestFrame({10, 20, 3000000, 4000000, 5000000});

    Holder()->SetOisAndGyro(5, kConsumerSize, -1, m_parameter);

    EXPECT_EQ(Gyro().frames[0].count, 5);
    EXPECT_EQ(INT64{Gyro().frames[0].timestamp[0]}, 0);
    EXPECT_EQ(Ois().frames[0].count, 5);
    EXPECT_EQ(Ois().frames[0].x[0], 0.0f);
}

TEST_F(MotionPublishTest, WindowStartsAtZeroForAnEarlyFrame)
{
    // T 30 us, E 10 us: 30 - 10 - 50 is negative, so the window is (0, 80).
    m_parameter.frameTimeStamp[2] = 30;
    // The skew of this slot is left at 0, which makes the upper bound 30 + 0 + 50 = 80.
    m_parameter.exposureTime[2]   = 10;
    SetSamples(2, {0, 1, 79, 80});

    Holder()->SetOisAndGyro(7, kConsumerSize, 0, m_parameter);

    EXPECT_EQ(host::LogsContaining("frameNumber : 7, exposureTime: 10, rollingShutter: 0, frameTimeStamp : 30, "
                                   "[0, 80]")
                  .size(),
              1u);
    // The clamped start is exclusive as well: the sample at 0 is dropped just like the one at 80.
    EXPECT_EQ(TimesOf(Gyro().frames[0], 3), (std::vector<INT64>{1, 79, 0}));
}

TEST_F(MotionPublishTest, SeventhFrameIsNotPublished)
{
    FillNewestFrame({1000000});
    // The same slot is published six times under the numbers 100 to 105, which fills both records.
    for (UINT32 frame = 0; frame < 6; frame++)
    {
        Holder()->SetOisAndGyro(100 + frame, kConsumerSize, -1, m_parameter);
    }
    ASSERT_EQ(Gyro().frameCount, 6);
    EXPECT_EQ(Gyro().frames[5].frameNumber, 105u);
    EXPECT_EQ(Ois().frames[5].frameNumber, 105u);
    // Copies of the whole records, taken by value, so that the comparison below catches a change
    // in any byte and not just in frameCount.
    DUV::FrameGyroData gyroBefore = Gyro();
    DUV::FrameOisData  oisBefore  = Ois();

    Holder()->SetOisAndGyro(106, kConsumerSize, -1, m_parameter);

    EXPECT_EQ(std::memcmp(&gyroBefore, &Gyro(), sizeof(gyroBefore)), 0);
    EXPECT_EQ(std::memcmp(&oisBefore, &Ois(), sizeof(oisBefore)), 0);
}

// An offset that leads outside the three slots: -3 gives slot -1, 1 gives slot 3, and 100000 gives
// slot 100002.
struct RefusedSlotCase
{
    const char* what;
    INT32       offset;
};

void PrintTo(const RefusedSlotCase& slotCase, std::ostream* pStream)
{
    *pStream << slotCase.what;
}

class RefusedSlotTest : public MotionPublishTest, public ::testing::WithParamInterface<RefusedSlotCase>
{
};

TEST_P(RefusedSlotTest, SlotOutsideTheListsIsRefusedWithAnError)
{
    // Slot 1 holds a publishable sample, so empty input cannot be the reason that nothing appears.
    FillNewestFrame({1000000});
    host::ClearLogs();

    Holder()->SetOisAndGyro(9, kConsumerSize, GetParam().offset, m_parameter);

    EXPECT_EQ(Gyro().frameCount, 0);
    EXPECT_EQ(Ois().frameCount, 0);
    std::vector<host::LogLine> lines = host::CapturedLogs();
    // One line covers both sensors: the slot is refused once, before either record is touched.
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].levelTag, "[ERROR]");
    EXPECT_NE(lines[0].message.find("outside the 3 frame slots"), std::string::npos) << lines[0].message;
}

INSTANTIATE_TEST_SUITE_P(RefusedSlots, RefusedSlotTest,
                         ::testing::Values(RefusedSlotCase{"older than the consumer list", -3},
                                           RefusedSlotCase{"past the producer list", 1},
                                           RefusedSlotCase{"far past every list", 100000}),
                         [](const ::testing::TestParamInfo<RefusedSlotCase>& caseInfo)
                         { return test::CaseName(caseInfo.param.what); });

TEST_F(MotionPublishTest, SampleCountAboveTheRecordIsClampedWithAnError)
{
    FillNewestFrame({1000000});
    // Set after FillNewestFrame, which would otherwise overwrite the two counts with 1.
    m_parameter.gyroData[1].count = 600;
    m_parameter.oisData[1].count  = -4;
    host::ClearLogs();

    Holder()->SetOisAndGyro(9, kConsumerSize, -1, m_parameter);

    // The published count stays at the given 600; clamping limits only how many samples are read.
    // Of the 512 read, sample 0 lies in the window, and the rest have time 0 and are left out.
    EXPECT_EQ(Gyro().frames[0].count, 600);
    EXPECT_EQ(INT64{Gyro().frames[0].timestamp[0]}, 1000000) << "the valid samples are still published";
    EXPECT_EQ(INT64{Ois().frames[0].timestamp[0]}, 0) << "a negative count keeps no sample";
    EXPECT_EQ(host::LogsContaining("gyro sample count 600 outside 0 ... 512, 512 used").size(), 1u);
    EXPECT_EQ(host::LogsContaining("OIS sample count -4 outside 0 ... 512, 0 used").size(), 1u);
}

TEST_F(MotionPublishTest, MissingPublicationRecordsAreReported)
{
    FillNewestFrame({1000000});
    // With both records gone, the log line is the only thing to check; Gyro() and Ois() would
    // dereference null here.
    Holder()->m_pFrameGyroData.reset();
    Holder()->m_pFrameOisData.reset();

    Holder()->SetOisAndGyro(9, kConsumerSize, -1, m_parameter);

    EXPECT_EQ(host::LogsContaining("no motion publication records, frameNumber 9 not published").size(), 1u);
}
} // namespace
