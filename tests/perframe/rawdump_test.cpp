// The RAW and metadata dumps: names and contents read back from a temporary device root, face
// outlines byte for byte, writes kept inside small buffers, and failures that only skip a frame.
#include <gtest/gtest.h>

#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "chi/chitaglayouts.h"
#include "hostplatform/control/hostbuffers.h"
#include "hostplatform/control/hostclock.h"
#include "hostplatform/control/hostinjection.h"
#include "hostplatform/control/hostproperties.h"
#include "hostplatform/control/logcapture.h"
#include "select/zslselectrecords.h"
#include "support/casename.h"
#include "support/devicetree.h"
#include "support/perframefixture.h"
#include "vev/capturetags.h"

namespace
{
using test::PerFrameTest;

// Device-side path. The tests pass it through `m_tree.HostPath` before touching the disk, while
// the expected log texts spell out the device path itself.
const char kCameraDir[] = "/data/vendor/camera";

// `std::tm` counts years from 1900 and months from 0, so 2024, 3, 5 is stored as `tm_year` 124,
// `tm_mon` 2, `tm_mday` 5. The fields not set here stay zero.
std::tm LocalTime(int year, int month, int day, int hour, int minute, int second)
{
    std::tm time = {};
    time.tm_year = year - 1900;
    time.tm_mon  = month - 1;
    time.tm_mday = day;
    time.tm_hour = hour;
    time.tm_min  = minute;
    time.tm_sec  = second;
    return time;
}

// A file that is missing or cannot be opened gives an empty vector, so a comparison with the
// expected bytes fails with a readable difference and nothing is thrown.
std::vector<UINT8> ReadFile(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    // Stream buffer iterators hand over the raw bytes. `std::istream_iterator` would skip bytes
    // that look like white space, which pixel data may well contain.
    return std::vector<UINT8>(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

std::string ReadText(const std::string& path)
{
    std::vector<UINT8> bytes = ReadFile(path);
    return std::string(bytes.begin(), bytes.end());
}

// Names of the direct entries of `directory`, subdirectories included. The set makes comparisons
// independent of the order in which the file system lists them.
std::set<std::string> FilesIn(const std::string& directory)
{
    std::set<std::string> names;
    std::error_code       error;
    // With the error code overload a directory that does not exist yields an empty range, so the
    // result is an empty set. The test for the missing image queue depends on this.
    for (const auto& entry : std::filesystem::directory_iterator(directory, error))
    {
        names.insert(entry.path().filename().string());
    }
    return names;
}

/// The packed 12-bit outline of `faces` on a width x height image, found the slow way: every pixel of
/// the image tested against every rectangle's border. A pair whose three bytes do not all lie inside
/// the image's bytes is left alone.
std::vector<UINT8> ReferenceOutline(std::vector<UINT8> image, UINT32 width, UINT32 height,
                                    const std::vector<FaceRectInfo>& faces)
{
    // Two pixels share three bytes, so a 16 pixel row takes 24 bytes. The 12-bit row length is
    // used even when the image holds fewer bits per pixel.
    const UINT32 rowBytes = width * 3 / 2;
    // Rows and columns are signed because face edges may be negative. Compared as unsigned values,
    // an edge at -5 would turn into a huge number.
    for (INT32 row = 0; row < static_cast<INT32>(height); row++)
    {
        // Rounding down to an even width leaves out the last column of an odd width, which has no
        // partner to form a pair with.
        for (INT32 column = 0; column < static_cast<INT32>(width / 2 * 2); column++)
        {
            bool border = false;
            for (const FaceRectInfo& face : faces)
            {
                // All four edges are inclusive. The range test on the other axis limits the border
                // to the rectangle, so the lines do not run across the whole image.
                bool onRow    = (row == face.top || row == face.bottom) && face.left <= column && column <= face.right;
                bool onColumn = (column == face.left || column == face.right) && face.top <= row && row <= face.bottom;
                border        = border || onRow || onColumn;
            }
            if (!border)
            {
                continue;
            }
            // Row 1, column 2 on a 16 pixel wide image gives 1 * 24 + 1 * 3 = 27, the first byte
            // of that pair.
            size_t pair = row * rowBytes + (column / 2) * 3;
            // The third byte decides for the whole pair. With 80 image bytes and 24 byte rows, the
            // pair at byte 78 would need byte 80, so bytes 78 and 79 stay untouched too.
            if (pair + 2 >= image.size())
            {
                continue;
            }
            // Each pixel of the pair has a byte of its own, first or second, which is overwritten
            // as a whole.
            image[pair + (column % 2)] = 0xFF;
            // The third byte is shared, so bits are added with OR to keep what the neighbour pixel
            // set: 0x0F for the even column, 0x3C for the odd one, 0x3F when both are on a border.
            image[pair + 2] |= (column % 2 == 0) ? 0x0F : 0x3C;
        }
    }
    return image;
}

// Builds the per-slot face record the dump takes. The count is set separately from the faces,
// which lets a test overwrite it afterwards with a number that does not match the stored faces.
fDResultForPortraitInfoN PortraitOf(const std::vector<FaceRectInfo>& faces)
{
    fDResultForPortraitInfoN record = {};
    for (UINT32 i = 0; i < faces.size(); i++)
    {
        SetPortraitFace(record, i, faces[i]);
    }
    SetPortraitFaceCount(record, static_cast<UINT32>(faces.size()));
    return record;
}

// Fixture for the dumps: a temporary device root, a fixed wall clock and three small frames whose
// contents identify them. A test calls `MakeFrames` first, adjusts `m_parameter`, `m_wallClock` or
// the buffers, and then dumps.
class DumpTest : public PerFrameTest
{
protected:
    void SetUp() override
    {
        PerFrameTest::SetUp();
        // The dump makes its own directory below this one but not this one itself, so without this
        // step every dump into a new directory would stop at its mkdir.
        std::filesystem::create_directories(m_tree.HostPath(kCameraDir));
        // Directory and file names contain the time down to the microsecond. Fixing the clock
        // makes them predictable: 2024_03_05_14_07_09_123456.
        host::SetWallClock(LocalTime(2024, 3, 5, 14, 7, 9), 123456);
    }

    /// Three complete frames 0, 1, 2 of a 16 x 4 RAW12 stream, frame n filled with the byte n + 1.
    void MakeFrames(const test::ImageOptions& options = SmallRaw())
    {
        Holder(0, options);
        for (UINT32 n = 0; n < 3; n++)
        {
            UINT32        seqId = AddFrame();
            ChiBufferInfo info  = ImageTbm()->StreamBufferOf(seqId)->bufferInfo;
            // The fill runs over the whole buffer, and the values 1, 2 and 3 differ per frame and
            // from zero. A dumped file therefore shows which frame it came from.
            std::fill(host::BufferData(info), host::BufferData(info) + host::BufferSize(info), UINT8(n + 1));
        }
        // One parameter slot per frame, so slot, sequence id and fill byte belong together: slot 1
        // is frame 1, filled with 2.
        m_parameter = FrameSelectFrameParameter(3);
        // These values appear in the dump file names and as `sensorTimestamp` in the metadata
        // text: 2000 stands for slot 1.
        m_wallClock = {1000, 2000, 3000};
    }

    // 16 x 4 pixels at 12 bits are 96 bytes, small enough to compare whole files and to make
    // writes past the end show up.
    static test::ImageOptions SmallRaw()
    {
        test::ImageOptions options;
        options.width  = 16;
        options.height = 4;
        return options;
    }

    // Returns the whole buffer, which may be longer than the image, so callers compare only its
    // first 96 or `mapped` bytes.
    std::vector<UINT8> FrameBytes(UINT32 seqId) const
    {
        return host::ReadBuffer(ImageTbm()->StreamBufferOf(seqId)->bufferInfo);
    }

    /// DumpRawAndMeta over consumer list {0, 1} and producer list {2}: slot = 2 + offset.
    void Dump(const std::vector<INT32>& offsets, INT bestOffset)
    {
        // The literals come back in the metadata text: 555 as the capture time, 1 as
        // `ae_changeflag` and 3 as `devicetype`. The sensor names carry their own newline, which
        // ends their lines in that text.
        Holder()->DumpRawAndMeta(m_consumerList, m_producerList, offsets, m_parameter.focusValue, m_wallClock,
                                 m_parameter.exposureTime, m_parameter.rollingShutterSkew, m_parameter.frameTimeStamp,
                                 555, m_parameter.gyroData, m_parameter.oisData, bestOffset, 1, 3, "bmi260\n",
                                 "dw9784\n", m_parameter.faceInfo);
    }

    // `bestOffset` is part of the directory name and is printed with its sign, so -1 ends the name
    // in `_select-1`.
    std::string DumpDir(const std::string& timeText, INT bestOffset) const
    {
        return m_tree.HostPath(std::string(kCameraDir) + "/zsl_inputimage_time_" + timeText + "_select" +
                               std::to_string(bestOffset));
    }

    test::DeviceTree          m_tree;
    // With two consumer entries, offset -1 is slot 1, -2 is slot 0 and 0 is slot 2, the single
    // producer entry.
    std::vector<UINT32>       m_consumerList = {0, 1};
    std::vector<UINT32>       m_producerList = {2};
    FrameSelectFrameParameter m_parameter;
    // One entry per slot, kept apart from `m_parameter` so that a test can shorten it on its own.
    std::vector<UINT64>       m_wallClock;
};

TEST_F(DumpTest, WritesEveryOffsetWithTheReferenceSuffixOnTheFirst)
{
    MakeFrames();

    // The offsets are deliberately out of frame order, so the file names show that the reference
    // suffix follows the position in the list and not the age of the frame.
    Dump({-1, 0, -2}, -1);

    std::string directory = DumpDir("2024_03_05_14_07_09_123456", -1);
    // A name holds the wall clock, the sequence id, the offset and the size. Offset 0 is slot 2
    // and gives 3000_2_0_16x4.
    EXPECT_EQ(FilesIn(directory), (std::set<std::string>{
                                      "zsl_inputimage_timestamp_2000_1_-1_16x4_reference.raw",
                                      "zsl_inputimage_timestamp_2000_1_-1_16x4_reference.txt",
                                      "zsl_inputimage_timestamp_3000_2_0_16x4.raw",
                                      "zsl_inputimage_timestamp_3000_2_0_16x4.txt",
                                      "zsl_inputimage_timestamp_1000_0_-2_16x4.raw",
                                      "zsl_inputimage_timestamp_1000_0_-2_16x4.txt",
                                  }));
    // 16 x 4 pixels of 12 bits: 96 bytes of the frame, unchanged without faces.
    EXPECT_EQ(ReadFile(directory + "/zsl_inputimage_timestamp_2000_1_-1_16x4_reference.raw"),
              std::vector<UINT8>(96, 2));
    EXPECT_EQ(ReadFile(directory + "/zsl_inputimage_timestamp_3000_2_0_16x4.raw"), std::vector<UINT8>(96, 3))
        << "a non-negative offset names a producer frame";
    EXPECT_EQ(ReadFile(directory + "/zsl_inputimage_timestamp_1000_0_-2_16x4.raw"), std::vector<UINT8>(96, 1));
    EXPECT_EQ(host::LogsContaining("write raw file /data/vendor/camera/zsl_inputimage_time_2024_03_05_14_07_09_123456_"
                                   "select-1/zsl_inputimage_timestamp_2000_1_-1_16x4_reference.raw")
                  .size(),
              1u);
    EXPECT_EQ(host::LogsContaining("write Meta file ").size(), 3u);
}

TEST_F(DumpTest, MetadataTextHoldsTheHeaderAndEverySample)
{
    MakeFrames();
    // Offset -1 with two consumer entries reads slot 1, so the values must be set there to reach
    // the text.
    const size_t slot                    = 1;
    m_parameter.exposureTime[slot]       = 10000;
    m_parameter.rollingShutterSkew[slot] = 5000;
    m_parameter.frameTimeStamp[slot]     = 1000000;
    m_parameter.focusValue[slot]         = 3.5f;
    gyrodata_s& gyro                     = m_parameter.gyroData[slot];
    // The count decides how many samples are printed: two gyro lines here and one ois line below.
    gyro.count                           = 2;
    gyro.x[0] = 1.0f, gyro.y[0] = 2.0f, gyro.z[0] = 3.0f, gyro.timestamp[0] = 990000;
    gyro.x[1] = -1.0f, gyro.y[1] = 0.5f, gyro.z[1] = 0.0f, gyro.timestamp[1] = 991000;
    oisdata_s& ois = m_parameter.oisData[slot];
    ois.count      = 1;
    ois.x[0] = 0.25f, ois.y[0] = 0.5f, ois.z[0] = 0.75f, ois.w[0] = 1.0f, ois.timestamp[0] = 995000;

    Dump({-1}, -1);

    std::string text =
        ReadText(DumpDir("2024_03_05_14_07_09_123456", -1) + "/zsl_inputimage_timestamp_2000_1_-1_16x4_reference.txt");
    // The comparison is byte for byte, so spelling, trailing commas and the change from \n to \r\n
    // at the focus line all belong to the expected format. `frameTimeStamp` is taken from the
    // parameters, `sensorTimestamp` from `m_wallClock`.
    EXPECT_EQ(text, "Frame no -1\ngyro_Sensor bmi260\nois_Sensor dw9784\ndevicetype 3\nfrontflag 0.000000\n"
                    "CameraID 0\nshutterlagtime 100.000000\nae_changeflag 1\nwidth:16, height 4\n"
                    "exposure time: 10000\nrolling shutter: 5000\ncaptrue time: 555\nframeTimeStamp: 1000000,\n"
                    "sensorTimestamp: 2000,\nfocusvalue: 3.500000\r\n"
                    "gyro[0] x: 1.000000, y: 2.000000, z: 3.000000, TimeStamp: 990000\r\n"
                    "gyro[1] x: -1.000000, y: 0.500000, z: 0.000000, TimeStamp: 991000\r\n"
                    "ois[0] x: 0.250000, y: 0.500000, z: 0.750000, w: 1.000000, TimeStamp: 995000\r\n");
}

TEST_F(DumpTest, TwoDumpsInOneSecondGoToDifferentDirectories)
{
    MakeFrames();
    host::SetWallClock(LocalTime(2024, 12, 31, 23, 59, 59), 100);
    Dump({-1}, 0);
    // Only the microseconds differ from the first dump. They are padded to at least three digits,
    // so 7 becomes 007 while 100 and 123456 stay as they are.
    host::SetWallClock(LocalTime(2024, 12, 31, 23, 59, 59), 7);
    // A different offset from the first dump, so that a file landing in the wrong directory would
    // be noticed by its name.
    Dump({-2}, 0);

    EXPECT_EQ(FilesIn(DumpDir("2024_12_31_23_59_59_100", 0)),
              (std::set<std::string>{"zsl_inputimage_timestamp_2000_1_-1_16x4_reference.raw",
                                     "zsl_inputimage_timestamp_2000_1_-1_16x4_reference.txt"}));
    EXPECT_EQ(FilesIn(DumpDir("2024_12_31_23_59_59_007", 0)),
              (std::set<std::string>{"zsl_inputimage_timestamp_1000_0_-2_16x4_reference.raw",
                                     "zsl_inputimage_timestamp_1000_0_-2_16x4_reference.txt"}));
}

TEST_F(DumpTest, FaceOutlinesAreDrawnIntoTheHeldFrameAndTheFile)
{
    MakeFrames();
    ChiBufferInfo info = ImageTbm()->StreamBufferOf(1)->bufferInfo;
    // On a zeroed frame every non-zero byte must come from an outline.
    std::fill(host::BufferData(info), host::BufferData(info) + host::BufferSize(info), UINT8(0));
    // The order is left, top, right, bottom. The second face has equal left and right edges and
    // shrinks to a vertical line in column 9.
    std::vector<FaceRectInfo> faces = {{2, 1, 5, 2}, {9, 0, 9, 3}};
    m_parameter.faceInfo[1]         = PortraitOf(faces);
    std::vector<UINT8> expected     = ReferenceOutline(std::vector<UINT8>(96, 0), 16, 4, faces);

    Dump({-1}, -1);

    std::vector<UINT8> written =
        ReadFile(DumpDir("2024_03_05_14_07_09_123456", -1) + "/zsl_inputimage_timestamp_2000_1_-1_16x4_reference.raw");
    EXPECT_EQ(written, expected);
    // The held frame is read back as well as the file, because the outline is drawn into the
    // mapped buffer before it is written. Whoever uses the frame afterwards sees the outline too.
    std::vector<UINT8> held = FrameBytes(1);
    EXPECT_EQ(std::vector<UINT8>(held.begin(), held.begin() + 96), expected) << "drawn in place";
    // Row 1 (24 bytes a row), columns 2 and 3 of the first face's top edge: one pair, both pixels.
    EXPECT_EQ(std::vector<UINT8>(held.begin() + 27, held.begin() + 30), (std::vector<UINT8>{0xFF, 0xFF, 0x3F}));
    // Column 9 alone: pixel 1 of pair 4 on every row.
    EXPECT_EQ(std::vector<UINT8>(held.begin() + 12, held.begin() + 15), (std::vector<UINT8>{0x00, 0xFF, 0x3C}));
    EXPECT_EQ(host::LogsContaining("dump zslraw, final face, frame is 1, offset is -1, consumerListSize + offset 1 "
                                   "faceNum 1: left is 9, right is 9, top is 0, bottom is 3")
                  .size(),
              1u);
}

TEST_F(DumpTest, FaceCountAboveTenDrawsTenFacesWithAnError)
{
    MakeFrames();
    ChiBufferInfo info = ImageTbm()->StreamBufferOf(1)->bufferInfo;
    std::fill(host::BufferData(info), host::BufferData(info) + host::BufferSize(info), UINT8(0));
    std::vector<FaceRectInfo> faces;
    for (INT32 i = 0; i < 10; i++)
    {
        // Columns 0 to 9 fill pairs 0 to 4 completely, so the first 15 bytes become five times FF
        // FF 3F. A face left out would show as a gap.
        faces.push_back(FaceRectInfo{i, 0, i, 0}); // one pixel each on row 0
    }
    fDResultForPortraitInfoN record = PortraitOf(faces);
    // Must follow `PortraitOf`, which sets the count to 10. The record then claims one face more
    // than was stored.
    SetPortraitFaceCount(record, 11);
    m_parameter.faceInfo[1] = record;

    Dump({-1}, -1);

    std::vector<UINT8> held = FrameBytes(1);
    EXPECT_EQ(std::vector<UINT8>(held.begin(), held.begin() + 96),
              ReferenceOutline(std::vector<UINT8>(96, 0), 16, 4, faces));
    EXPECT_EQ(host::LogsContaining("dumped face count 11 outside 0 ... 10, 10 used").size(), 1u);
}

// One image layout and one face for the bounds test. `what` serves both as the printed parameter
// and as the source of the test name.
struct SmallImageCase
{
    const char*  what;
    UINT32       format;
    UINT32       rawBitDepth;
    FaceRectInfo face;
};

// GoogleTest finds this overload through the parameter's namespace and prints the text in place of
// the raw bytes of the struct.
void PrintTo(const SmallImageCase& imageCase, std::ostream* pStream)
{
    *pStream << imageCase.what;
}

class SmallImageOutlineTest : public DumpTest, public ::testing::WithParamInterface<SmallImageCase>
{
};

TEST_P(SmallImageOutlineTest, EveryWriteStaysInsideTheMappedBuffer)
{
    const SmallImageCase& param   = GetParam();
    test::ImageOptions    options = SmallRaw();
    options.format                = param.format;
    options.rawBitDepth           = param.rawBitDepth;
    MakeFrames(options);
    ChiBufferInfo info   = ImageTbm()->StreamBufferOf(1)->bufferInfo;
    // The bytes the image itself covers: 16 * 4 * 2 * 12 / 16 = 96 for RAW12 and 80 for RAW10.
    SIZE_T        mapped = (16 * 4 * 2 * param.rawBitDepth) / 16;
    std::fill(host::BufferData(info), host::BufferData(info) + host::BufferSize(info), UINT8(0));

    // Called directly with a sequence id and a face record, so neither `m_parameter` nor the
    // offset arithmetic plays a part.
    Holder()->DumpConsumerRaw(1, PortraitOf({param.face}));

    std::vector<UINT8> held = FrameBytes(1);
    // The ranges below end at `begin() + mapped`, which would be invalid on a shorter buffer, so
    // the test has to stop here.
    ASSERT_GE(held.size(), mapped);
    // The buffer was zeroed in full, so any non-zero byte in the tail is a write beyond the image.
    for (size_t i = mapped; i < held.size(); i++)
    {
        ASSERT_EQ(held[i], 0) << "byte " << i << " lies past the " << mapped << " mapped bytes";
    }
    // The reference gets exactly `mapped` bytes, so it also leaves out pairs that cross the end.
    // For RAW10 the last row starts at byte 72 and only its first two pairs fit.
    std::vector<UINT8> expected = ReferenceOutline(std::vector<UINT8>(mapped, 0), 16, 4, {param.face});
    EXPECT_EQ(std::vector<UINT8>(held.begin(), held.begin() + mapped), expected);
}

// The faces far past and around the image have no border pixel inside it, so the frame must stay
// all zero. GoogleTest accepts only letters, digits and underscores in test names, hence the pass
// through `test::CaseName`.
INSTANTIATE_TEST_SUITE_P(
    SmallImages, SmallImageOutlineTest,
    ::testing::Values(SmallImageCase{"RAW12 face over the whole image", ChiStreamFormatRaw12, 12, {0, 0, 15, 3}},
                      SmallImageCase{"RAW12 face far past the image", ChiStreamFormatRaw12, 12, {100, 50, 6000, 4000}},
                      SmallImageCase{"RAW12 face around the image", ChiStreamFormatRaw12, 12, {-5, -5, 40, 40}},
                      SmallImageCase{"RAW10 map shorter than 12-bit rows", ChiStreamFormatRaw10, 10, {0, 0, 15, 3}}),
    [](const ::testing::TestParamInfo<SmallImageCase>& caseInfo) { return test::CaseName(caseInfo.param.what); });

TEST_F(DumpTest, ConsumerDumpIsNamedAfterTheFrameAndTheTime)
{
    MakeFrames();

    Holder()->DumpConsumerRaw(2, PortraitOf({}));

    // This dump writes straight into the camera directory and names the file after the sequence id
    // and the current time, not after the wall clock entry of the slot.
    EXPECT_EQ(ReadFile(m_tree.HostPath(std::string(kCameraDir) +
                                       "/zsl_inputimage_timestamp_2_2024_03_05_14_07_09_123456_16x4.raw")),
              std::vector<UINT8>(96, 3));
    std::vector<host::LogLine> lines = host::LogsContaining("in dumpconsumeraw, w 16 h 4, bit 12!");
    ASSERT_EQ(lines.size(), 1u);
    // The size line is logged at error level although the dump succeeds.
    EXPECT_EQ(lines[0].levelTag, "[ERROR]");
}

TEST_F(DumpTest, DirectoryThatCannotBeMadeStopsTheDumpBeforeAnyFetch)
{
    MakeFrames();
    // Without the parent directory the dump's mkdir fails, as it does not create missing parents.
    std::filesystem::remove_all(m_tree.HostPath(kCameraDir));

    Dump({-1, -2}, -1);

    EXPECT_EQ(host::LogsContaining("mkdir /data/vendor/camera/zsl_inputimage_time_2024_03_05_14_07_09_123456_select-1 "
                                   "fail!!")
                  .size(),
              1u);
    // Two offsets were asked for, yet one message and no fetch show that the dump gives up before
    // its loop over the frames.
    EXPECT_EQ(ImageTbm()->TotalFetchCount(), 0u);
    EXPECT_FALSE(std::filesystem::exists(m_tree.HostPath(kCameraDir)));
}

TEST_F(DumpTest, FilesThatCannotBeOpenedAreReportedAndTheFrameIsGivenBack)
{
    MakeFrames();
    std::string directory = DumpDir("2024_03_05_14_07_09_123456", -1);
    // A directory standing at the file's path makes opening it for writing fail. This also creates
    // the dump directory in advance, so the dump must carry on when its directory already exists.
    std::filesystem::create_directories(directory + "/zsl_inputimage_timestamp_2000_1_-1_16x4_reference.raw");
    std::filesystem::create_directories(directory + "/zsl_inputimage_timestamp_1000_0_-2_16x4.txt");

    Dump({-1, -2}, -1);

    EXPECT_EQ(host::LogsContaining("fopen raw file /data/vendor/camera/zsl_inputimage_time_2024_03_05_14_07_09_123456_"
                                   "select-1/zsl_inputimage_timestamp_2000_1_-1_16x4_reference.raw fail")
                  .size(),
              1u);
    EXPECT_EQ(host::LogsContaining("fopen meta /data/vendor/camera/zsl_inputimage_time_2024_03_05_14_07_09_123456_"
                                   "select-1/zsl_inputimage_timestamp_1000_0_-2_16x4.txt fail")
                  .size(),
              1u);
    // Raw file and text file fail independently: frame 1 still gets its text and frame 0 its
    // image. Checking for a regular file keeps the blocking directories from counting.
    EXPECT_TRUE(std::filesystem::is_regular_file(directory + "/zsl_inputimage_timestamp_2000_1_-1_16x4_reference.txt"));
    EXPECT_TRUE(std::filesystem::is_regular_file(directory + "/zsl_inputimage_timestamp_1000_0_-2_16x4.raw"));
    // A pin left behind would keep the frame from being given back, so both counts must return to
    // zero after a failed open.
    EXPECT_EQ(ImageTbm()->PinCount(1), 0u);
    EXPECT_EQ(ImageTbm()->PinCount(0), 0u);
}

// The step at which getting at the pixels of the first frame fails: obtaining the handle, finding
// the stream buffer behind it, or mapping that buffer for the CPU.
enum class Fault
{
    Fetch,
    Target,
    Mapping,
};

struct FrameFaultCase
{
    const char* what;
    Fault       fault;
    const char* message; ///< null: skipped silently
};

void PrintTo(const FrameFaultCase& faultCase, std::ostream* pStream)
{
    *pStream << faultCase.what;
}

class DumpFrameFaultTest : public DumpTest, public ::testing::WithParamInterface<FrameFaultCase>
{
};

TEST_P(DumpFrameFaultTest, FaultyFrameIsSkippedAndTheNextOneDumped)
{
    const FrameFaultCase& param = GetParam();
    MakeFrames();
    switch (param.fault)
    {
    case Fault::Fetch:
        ImageTbm()->FailFetch(1, CDKResultEFailed, true);
        break;
    case Fault::Target:
        ImageTbm()->RemoveTarget(1);
        break;
    case Fault::Mapping:
        // This fault is not tied to a frame. It hits frame 1 because offset -1 comes first in the
        // list.
        host::FailNextCalls(host::CallSite::CpuMap);
        break;
    }
    // Drops the lines logged during setup, so that the count of one below covers the dump alone.
    host::ClearLogs();

    Dump({-1, -2}, -1);

    std::string directory = DumpDir("2024_03_05_14_07_09_123456", -1);
    // The remaining frame carries no reference suffix. The suffix belongs to the first list entry
    // and does not move on when that entry is skipped.
    EXPECT_EQ(FilesIn(directory), (std::set<std::string>{"zsl_inputimage_timestamp_1000_0_-2_16x4.raw",
                                                         "zsl_inputimage_timestamp_1000_0_-2_16x4.txt"}));
    if (param.message != nullptr)
    {
        std::vector<host::LogLine> lines = host::LogsContaining(param.message);
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_EQ(lines[0].levelTag, "[CORE_CFG]");
    }
    // A frame skipped halfway must still be released, also when the fetch worked and a later step
    // failed.
    EXPECT_EQ(ImageTbm()->PinCount(1), 0u);
}

INSTANTIATE_TEST_SUITE_P(FrameFaults, DumpFrameFaultTest,
                         ::testing::Values(FrameFaultCase{"no handle", Fault::Fetch, nullptr},
                                           FrameFaultCase{"no stream buffer", Fault::Target, "streambuffer is NULL"},
                                           FrameFaultCase{"no mapping", Fault::Mapping, "pHostptr is null"}),
                         [](const ::testing::TestParamInfo<FrameFaultCase>& caseInfo)
                         { return test::CaseName(caseInfo.param.what); });

TEST_F(DumpTest, WithoutTheImageQueueOfTheModeNothingIsDumped)
{
    MakeFrames();
    Holder()->m_isSHDRMode = 1; // sequence ids of the sub image TBM, which this camera lacks

    Dump({-1}, -1);
    Holder()->DumpConsumerRaw(1, PortraitOf({}));

    // Both entry points log the same text, one line for each of the two calls.
    EXPECT_EQ(host::LogsContaining("DumpRawAndMeta failed").size(), 2u);
    EXPECT_EQ(ImageTbm()->TotalFetchCount(), 0u);
    EXPECT_TRUE(FilesIn(DumpDir("2024_03_05_14_07_09_123456", -1)).empty());
}

TEST_F(DumpTest, OffsetsNamingNoFrameAreSkippedWithAnError)
{
    MakeFrames();
    // Offset 0 is slot 2, which still has its parameters but now lacks a time, so it has to be
    // refused as well.
    m_wallClock.resize(2); // no wall-clock entry for slot 2

    // Offset -3 gives slot -1 and offset 1 gives slot 3, both outside the three slots. The valid
    // entries stand first and last, so the refused ones must not end the loop.
    Dump({-1, -3, 1, 0, -2}, -1);

    EXPECT_EQ(FilesIn(DumpDir("2024_03_05_14_07_09_123456", -1)),
              (std::set<std::string>{"zsl_inputimage_timestamp_2000_1_-1_16x4_reference.raw",
                                     "zsl_inputimage_timestamp_2000_1_-1_16x4_reference.txt",
                                     "zsl_inputimage_timestamp_1000_0_-2_16x4.raw",
                                     "zsl_inputimage_timestamp_1000_0_-2_16x4.txt"}));
    for (const char* pText : {"offset -3 names no frame", "offset 1 names no frame", "offset 0 names no frame"})
    {
        std::vector<host::LogLine> lines = host::LogsContaining(pText);
        ASSERT_EQ(lines.size(), 1u) << pText;
        EXPECT_EQ(lines[0].levelTag, "[ERROR]");
    }
}

TEST_F(DumpTest, ListOf257OffsetsIsDumpedWhole)
{
    MakeFrames();
    // 257 is one more than an 8-bit index can tell apart. An index that wrapped would reach 0
    // again and mark a second file as the reference.
    std::vector<INT32> offsets(257, -1);

    Dump(offsets, -1);

    // The log lines are counted because the repeated offset yields only two distinct raw file
    // names, and all dumps after the second overwrite the same file.
    EXPECT_EQ(host::LogsContaining("write raw file ").size(), 257u);
    EXPECT_EQ(host::LogsContaining("_reference.raw").size(), 1u);
}

TEST_F(DumpTest, FaceDumpSwitchWritesTheConsumerFrameWithItsFaces)
{
    MakeFrames();
    ChiBufferInfo info = ImageTbm()->StreamBufferOf(1)->bufferInfo;
    std::fill(host::BufferData(info), host::BufferData(info) + host::BufferSize(info), UINT8(0));
    // With this property set, `DealFaceInfo` itself writes the consumer frame. The test makes no
    // dump call of its own.
    host::SetProperty("vendor.debug.camera.zslFaceDump.enable", "1");
    // Analysis image 16 x 4 and a crop of the same size at the origin: the face maps onto itself
    // after widening (width 8 grows by 2 on each side, height 2 by 0).
    std::unique_ptr<ChiMetadata> pMetadata = host::NewMetadata();
    CaptureTinySize              tiny      = {16, 4};
    CaptureFacePortrait          portrait  = {};
    portrait.faces[0]                      = CaptureFaceRect{4, 1, 12, 3};
    portrait.count                         = 1;
    ChiIfeAppliedCrop crop                 = {};
    crop.crop                              = ChiIfeCropRect{0, 0, 16, 4};
    SetNamedTag(*pMetadata, CaptureMetadataSection, "tinysize", tiny);
    SetNamedTag(*pMetadata, CaptureMetadataSection, "orvekFacePortrait", portrait);
    SetNamedTag(*pMetadata, host::IfeCropInfoSection, "AppliedCrop", crop);

    // Offset -1 with two consumer entries selects slot 1, which is frame 1, the one zeroed above.
    EXPECT_EQ(Holder()->DealFaceInfo(-1, 1, pMetadata.get(), m_consumerList, m_parameter.faceInfo,
                                     m_parameter.faceRolls, m_parameter.eulerAngles, m_parameter.orientation,
                                     m_parameter.bayerPattern),
              0);

    // The left edge moves from 4 to 2 and the right edge from 12 to 14, while rows 1 and 3 stay
    // where they are.
    std::vector<UINT8> expected = ReferenceOutline(std::vector<UINT8>(96, 0), 16, 4, {{2, 1, 14, 3}});
    EXPECT_EQ(ReadFile(m_tree.HostPath(std::string(kCameraDir) +
                                       "/zsl_inputimage_timestamp_1_2024_03_05_14_07_09_123456_16x4.raw")),
              expected);
    EXPECT_EQ(host::LogsContaining("final face in zsl raw, consumerListSize + offset 1 faceNum 0: left is 2, right is "
                                   "14, top is 1, bottom is 3")
                  .size(),
              1u);
}
} // namespace

namespace
{
// Adds nothing to the fixture and only gives the RAW10 test a suite name of its own.
class DumpRaw10Test : public DumpTest
{
};

// The dump asks for a 12-bit image; a RAW10 buffer holds less, and the mapping must stay inside it.
TEST_F(DumpRaw10Test, Raw10FrameIsMappedAndWrittenWithinItsBuffer)
{
    test::ImageOptions options = SmallRaw();
    options.format             = ChiStreamFormatRaw10;
    options.rawBitDepth        = 10;
    MakeFrames(options);

    // No faces are set, so the file must hold the fill byte 2 throughout. A 12-bit image of this
    // size would need 96 bytes, 16 more than RAW10 provides.
    Dump({-1}, -1);

    std::string directory = DumpDir("2024_03_05_14_07_09_123456", -1);
    // 16 x 4 pixels of RAW10: 80 bytes, the whole buffer and no more.
    EXPECT_EQ(ReadFile(directory + "/zsl_inputimage_timestamp_2000_1_-1_16x4_reference.raw"),
              std::vector<UINT8>(80, 2));
    // The frame has to go through a working mapping. Refusing the shorter buffer would log this
    // text and skip the frame.
    EXPECT_TRUE(host::LogsContaining("pHostptr is null").empty());
}
} // namespace
