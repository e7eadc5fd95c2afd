// The per-frame metadata readers: unit conversions, log levels and texts, and the device type.
#include <gtest/gtest.h>

#include <string>

#include "hostplatform/control/hostmetadata.h"
#include "hostplatform/control/hostservices.h"
#include "hostplatform/control/logcapture.h"
#include "support/casename.h"
#include "support/perframefixture.h"

namespace
{
using test::PerFrameTest;

// Names the holder getter a case runs. StoreTag and Read both switch on it, so a new enumerator
// needs a case in both, and a place in the list of the null-metadata test below.
enum class Reader
{
    FocusValue,
    ExposureTime,
    RollingShutterSkew,
    FrameTime,
    FrameTimeStamp,
    SensorTimestamp,
};

// One reading: the tag to store, the answer, and the single log line that goes with it.
struct ReaderCase
{
    const char* what;
    Reader      reader;
    // When false, no tag is stored and `value` is not used, so the reader takes its missing-tag
    // path and is expected to answer 0.
    bool        present;
    // A DOUBLE carries float and integer tags alike. The integers used here are far below 2^53, so
    // none is rounded on the way.
    DOUBLE      value;    ///< the tag value (stored with the tag's type)
    DOUBLE      expected; ///< the reader's answer, as a signed value for the 32-bit readers
    const char* levelTag;
    const char* message;
};

// GoogleTest finds this overload by argument-dependent lookup and shows the case by its text in a
// failure, not as raw bytes.
void PrintTo(const ReaderCase& readerCase, std::ostream* pStream)
{
    *pStream << readerCase.what;
}

/// Stores `value` with the type the reader's tag has.
void StoreTag(ChiMetadata& metadata, Reader reader, DOUBLE value)
{
    // The cast in each branch chooses the stored type: FLOAT for the focus value, INT64 for the
    // three durations, UINT64 for the two timestamps. The signed type is what lets a case store
    // -1500.
    switch (reader)
    {
    case Reader::FocusValue:
        host::SetTagValue(metadata, host::FindVendorTag(host::FocusValueSection, "FocusValue"),
                          static_cast<FLOAT>(value));
        break;
    case Reader::ExposureTime:
        host::SetTagValue(metadata, ChiTagSensorExposureTime, static_cast<INT64>(value));
        break;
    case Reader::RollingShutterSkew:
        host::SetTagValue(metadata, ChiTagSensorRollingShutterSkew, static_cast<INT64>(value));
        break;
    case Reader::FrameTime:
        host::SetTagValue(metadata, ChiTagSensorFrameDuration, static_cast<INT64>(value));
        break;
    case Reader::FrameTimeStamp:
        host::SetTagValue(metadata, host::FindVendorTag(host::QtimerSection, "timestamp"), static_cast<UINT64>(value));
        break;
    case Reader::SensorTimestamp:
        host::SetTagValue(metadata, ChiTagSensorTimestamp, static_cast<UINT64>(value));
        break;
    }
}

/// The reader's answer; the 32-bit microsecond readers as the signed value their low 32 bits hold.
DOUBLE Read(ChiTBMHolder& holder, Reader reader, ChiMetadata* pMetadata)
{
    // The two timestamp readers are not narrowed, because a sensor time such as 123456789012 ns
    // does not fit 32 bits.
    switch (reader)
    {
    case Reader::FocusValue:
        return holder.GetfocusValue(pMetadata);
    case Reader::ExposureTime:
        // The cast makes a negative answer comparable: if the getter hands back the bit pattern
        // 0xFFFFFFFF, it becomes -1 here and not 4294967295.
        return static_cast<INT32>(holder.GetExposureTime(pMetadata, 0));
    case Reader::RollingShutterSkew:
        return static_cast<INT32>(holder.GetRollingShutterSkew(pMetadata));
    case Reader::FrameTime:
        return static_cast<INT32>(holder.GetFrameTime(pMetadata));
    case Reader::FrameTimeStamp:
        return static_cast<DOUBLE>(holder.GetFrameTimeStamp(pMetadata));
    case Reader::SensorTimestamp:
        return static_cast<DOUBLE>(holder.GetSensorTimestamp(pMetadata));
    }
    // Reached only for a value outside the enum. No case expects this number, so such a call fails
    // the comparison.
    return -12345.0;
}

class FrameReaderTest : public PerFrameTest, public ::testing::WithParamInterface<ReaderCase>
{
};

// Runs one reader on fresh metadata and checks the converted answer together with the whole log
// line.
TEST_P(FrameReaderTest, ConvertsAndLogsOneLine)
{
    const ReaderCase&            param     = GetParam();
    ChiTBMHolder*                pHolder   = Holder();
    std::unique_ptr<ChiMetadata> pMetadata = host::NewMetadata();
    if (param.present)
    {
        StoreTag(*pMetadata, param.reader, param.value);
    }
    // Cleared after the holder is obtained and the tag is stored, so anything those steps log is
    // not counted in the one line expected below.
    host::ClearLogs();

    // Exact comparison works because the expected values, 12.5 and whole numbers, have exact
    // DOUBLE forms.
    EXPECT_EQ(Read(*pHolder, param.reader, pMetadata.get()), param.expected);

    std::vector<host::LogLine> lines = host::CapturedLogs();
    // Fatal on a mismatch, since the checks below index lines[0].
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].levelTag, param.levelTag);
    EXPECT_EQ(lines[0].message, param.message);
    EXPECT_EQ(lines[0].file, "chiselectzslframes");
    EXPECT_EQ(lines[0].group, "[TBM    ]");
}

// Nanoseconds become microseconds by integer division: 33333333 gives 33333 and -1500 gives -1.
// For 5e12 ns the quotient is 5000000000, and less 2^32 (4294967296) it leaves 705032704. The
// QTimer line prints the undivided 1999 while the answer is 1.
INSTANTIATE_TEST_SUITE_P(
    Readers, FrameReaderTest,
    ::testing::Values(
        ReaderCase{"focus value", Reader::FocusValue, true, 12.5, 12.5, "[ INFO]", "get focusValue = 12.500000"},
        ReaderCase{"focus value missing", Reader::FocusValue, false, 0, 0, "[ERROR]", "get focusValue tag failed"},
        ReaderCase{"exposure 33333333 ns", Reader::ExposureTime, true, 33333333, 33333, "[ INFO]",
                   "get exposureTime = 33333"},
        ReaderCase{"exposure -1500 ns truncates toward zero", Reader::ExposureTime, true, -1500, -1, "[ INFO]",
                   "get exposureTime = -1"},
        ReaderCase{"exposure keeps the low 32 bits", Reader::ExposureTime, true, 5e12, 705032704, "[ INFO]",
                   "get exposureTime = 705032704"},
        ReaderCase{"exposure missing", Reader::ExposureTime, false, 0, 0, "[ WARN]", "get sensorExpTime tag failed"},
        ReaderCase{"skew", Reader::RollingShutterSkew, true, 10000999, 10000, "[ INFO]",
                   "get sensorRollingShutterSkew = 10000"},
        ReaderCase{"skew missing", Reader::RollingShutterSkew, false, 0, 0, "[ WARN]",
                   "get sensorRollingShutterSkewNano tag failed"},
        ReaderCase{"frame duration", Reader::FrameTime, true, 33366000, 33366, "[ INFO]", "get frameTime = 33366"},
        ReaderCase{"frame duration missing", Reader::FrameTime, false, 0, 0, "[ WARN]", "get frameDuration tag failed"},
        ReaderCase{"QTimer 1999 ns prints ns and reads 1 us", Reader::FrameTimeStamp, true, 1999, 1, "[ INFO]",
                   "QTimer timestamp = 1999"},
        ReaderCase{"QTimer missing", Reader::FrameTimeStamp, false, 0, 0, "[ WARN]", "get QTimer timestamp tag failed"},
        ReaderCase{"sensor timestamp stays in ns", Reader::SensorTimestamp, true, 123456789012.0, 123456789012.0,
                   "[ INFO]", "get sensorTimestamp = 123456789012"},
        ReaderCase{"sensor timestamp missing", Reader::SensorTimestamp, false, 0, 0, "[ WARN]",
                   "get sensorTimestamp tag failed"}),
    [](const ::testing::TestParamInfo<ReaderCase>& caseInfo) { return test::CaseName(caseInfo.param.what); });

// A null pointer differs from a missing tag: both read as 0, but a missing tag logs a line and
// null logs none.
TEST_F(PerFrameTest, NullMetadataReadsZeroWithoutALogLine)
{
    ChiTBMHolder* pHolder = Holder();
    host::ClearLogs();
    // Taken after the holder exists, so only calls made by the six reads could change it.
    UINT64 before = host::LogSystemCallCount();
    for (Reader reader : {Reader::FocusValue, Reader::ExposureTime, Reader::RollingShutterSkew, Reader::FrameTime,
                          Reader::FrameTimeStamp, Reader::SensorTimestamp})
    {
        EXPECT_EQ(Read(*pHolder, reader, nullptr), 0.0) << static_cast<int>(reader);
    }
    EXPECT_EQ(host::LogSystemCallCount(), before);
}

// The holder has physical id 2 and the logical camera is 5. Each gets its own type, so the answer
// 3 shows which id was used.
TEST_F(PerFrameTest, DeviceTypeIsAskedForTheLogicalCameraEveryTime)
{
    ChiTBMHolder* pHolder = Holder(2);
    host::SetLogicalCameraId(5);
    host::SetDeviceType(5, 3);
    host::SetDeviceType(2, 9); // the physical id is not the one asked for
    EXPECT_EQ(pHolder->GetDeviceType(), 3);
    EXPECT_EQ(pHolder->m_deviceType, 3);

    // 300 is 256 + 44, so 44 remains. The changed answer also shows that the second call asks
    // again instead of returning the stored 3.
    host::SetDeviceType(5, 300); // kept in 8 bits
    EXPECT_EQ(pHolder->GetDeviceType(), 44);
    EXPECT_EQ(pHolder->m_deviceType, 44);
}
} // namespace
