// The frame's properties: initial values, plain setters and getters, fixed answers, checked
// getters, OIS records, capture EXIF ownership and attachBuffers.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <ostream>

#include "support/casename.h"
#include "support/framefixture.h"

namespace
{
using test::FrameTest;
using VxCamera::CameraBufferPtr;
using VxCamera::FrameImpl;

// Adds nothing to FrameTest. TEST_F takes the fixture's name as the suite's name, so this empty
// class gives the accessor tests their own suite while they keep the fixture's frame builder and
// log helpers.
class FrameAccessorTest : public FrameTest
{
};

// Output variables start with something other than the expected answer (0 before -1, true before
// false), so a getter that writes nothing fails instead of passing by luck.
TEST_F(FrameAccessorTest, NewFrameStartsWithTheDocumentedValues)
{
    auto frame = MakeFrame();
    INT  value = 0;
    frame->GetSensorStageMode(&value);
    EXPECT_EQ(value, -1);
    EXPECT_EQ(frame->getCurRequestState(), -1);
    EXPECT_EQ(frame->GetMagicMomentDeleteTime(), -1);
    EXPECT_EQ(frame->GetMagicCaptureTime(), -1);
    EXPECT_EQ(frame->GetMagicMomentTime(), -1);
    // An unset capture type is -1 held in 32 unsigned bits, so compare it with 0xFFFFFFFF and not
    // with a "less than zero" test.
    EXPECT_EQ(frame->GetFrameCaptureType(), 0xFFFFFFFFu);
    EXPECT_EQ(frame->GetCaptureTimestamp(), -1);
    EXPECT_FLOAT_EQ(frame->GetMotionSpeed(), -1.0f);
    EXPECT_EQ(frame->getRefindexSeqId(value), 0);
    EXPECT_EQ(value, -1);
    EXPECT_EQ(frame->getSeqId(value), 0);
    EXPECT_EQ(value, -1);
    bool flag = true;
    frame->getDualMatchFlag(&flag);
    EXPECT_FALSE(flag);
    EXPECT_EQ(frame->GetStreamId(), 0u);
    EXPECT_EQ(frame->GetCustomBufferSize(), 0u);
    HMatrixBetweenFrames matrix;
    // Without this fill, zeros left on the stack could pass for an answer. After 0xAB, a zero at
    // byte 0 and at byte 120 must have been written by GetTnrMatrix.
    std::memset(&matrix, 0xAB, sizeof(matrix));
    frame->GetTnrMatrix(matrix);
    EXPECT_EQ(matrix.bytes[0], 0);
    EXPECT_EQ(matrix.bytes[120], 0);
    // The hold succeeds only on a frame that is valid and idle, and the release below pairs with
    // it so the frame is not left held when it goes out of scope.
    EXPECT_TRUE(frame->HoldFrame()) << "valid and idle";
    EXPECT_TRUE(frame->ReleaseFrame());
}

// Pins the calls that answer a constant and store nothing. The frame is given one real 8x8 buffer
// so that index 0 exists: the zeros and nulls below are therefore the fixed answers and not the
// result of a bad index.
TEST_F(FrameAccessorTest, FixedAnswersKeepNothing)
{
    auto frame = MakeFrame({Buffer(8, 8)});
    EXPECT_EQ(frame->getType(), 0);
    EXPECT_EQ(frame->getMetadata(), nullptr);
    EXPECT_EQ(frame->clone("test"), nullptr);
    EXPECT_EQ(frame->GetImageTimestamp(), 0);
    // The setter reports success (0) yet drops the value: the next read gives 0 and not 123. A
    // caller cannot tell from the result that nothing was kept.
    EXPECT_EQ(frame->SetImageTimestamp(123), 0);
    EXPECT_EQ(frame->GetImageTimestamp(), 0);
    EXPECT_EQ(frame->getMultiTimestamp(0), 0);
    EXPECT_EQ(frame->getFrameIndex(), 0);
    EXPECT_EQ(frame->GetAttachedGraphicBuffer(), nullptr);
    EXPECT_EQ(frame->getPHYS(0), 0u);
    EXPECT_EQ(frame->getIOVA(0), 0u);
    EXPECT_EQ(frame->getBufferSize(0), 0u) << "the real size comes from getFrameSizeInfo";
    EXPECT_EQ(frame->getDepthAddr(0), nullptr);
    EXPECT_EQ(frame->getDeptIOVA(0), nullptr);
    EXPECT_EQ(frame->getDepthGraphicBuffer(0), nullptr);
    // This call refuses with -1, while the two crop-region calls after it take the same null and
    // zero arguments and answer 0.
    EXPECT_EQ(frame->getCaptureInfo(nullptr, 0, 0), -1);
    EXPECT_EQ(frame->GetRaw2YuvOutYuvCropRegion(nullptr, 0, 0), 0);
    EXPECT_EQ(frame->getCaptureCropRegionInfo(nullptr, 0, 0), 0);
    EXPECT_EQ(frame->GetVideoStatus(), 0);
    EXPECT_TRUE(frame->GetRawCaptureExifs().empty());
    EXPECT_EQ(frame->GetBufferPhySensorId(0), 0);
    EXPECT_EQ(frame->GetDevIOVA(vx::CameraBufDevGpu, 0), 0u);

    // Three different non-zero marks stand in the output variables. The calls below return 0
    // without writing, so a stray write, even of zero, would show when the marks are compared
    // afterwards.
    INT    sentinel  = 55;
    UINT32 usentinel = 66;
    INT64  timestamp = 77;
    EXPECT_EQ(frame->getRawType(&sentinel, 0), 0);
    EXPECT_EQ(frame->getBufferSensorPosition(&sentinel, 0), 0);
    EXPECT_EQ(frame->getDeptTimestamp(&timestamp, 0), 0);
    // One variable can serve as four outputs because none of them may be written; a single check
    // of 66 then covers all four.
    EXPECT_EQ(frame->getDeptBufferSizeInfo(&usentinel, &usentinel, &usentinel, &usentinel, &sentinel, 0), 0);
    EXPECT_EQ(frame->getBufferOptMask(&usentinel), 0);
    EXPECT_EQ(frame->GetDownScaleBufferOffset(usentinel), 0);
    std::string mode = "kept";
    EXPECT_EQ(frame->getPQSettingMode(mode, 0), 0);
    EXPECT_EQ(sentinel, 55);
    EXPECT_EQ(usentinel, 66u);
    EXPECT_EQ(timestamp, 77);
    EXPECT_EQ(mode, "kept");

    // Starting from a valid address and not from null shows that an unknown name leaves the
    // pointer alone, as opposed to clearing it.
    VOID* pData = &sentinel;
    frame->getCustomBufferByName("any", &pData);
    EXPECT_EQ(pData, &sentinel);
    frame->attachWaterMarkBuffer(&sentinel, 4, "mark");
    frame->attachJpegHdrBuffer(&sentinel, 4, "hdr");
    EXPECT_EQ(frame->GetCustomBufferSize(), 0u);
    // Covers the whole test: none of the fixed answers above may log, not even the ones called
    // with null.
    EXPECT_TRUE(FrameLogs().empty());
}

// The slots are 0 and 1. Writes to 2 and -1 must be dropped without disturbing their neighbours,
// and reads there give null. The three integers serve only as distinct addresses, so a write that
// landed in the wrong slot would show up as &third.
TEST_F(FrameAccessorTest, ExParamsHoldTwoSlots)
{
    auto frame = MakeFrame();
    int  first = 0, second = 0, third = 0;
    frame->setExParamsData(0, &first);
    frame->setExParamsData(1, &second);
    frame->setExParamsData(2, &third);
    frame->setExParamsData(-1, &third);
    EXPECT_EQ(frame->getExParamsData(0), &first);
    EXPECT_EQ(frame->getExParamsData(1), &second);
    EXPECT_EQ(frame->getExParamsData(2), nullptr);
    EXPECT_EQ(frame->getExParamsData(-1), nullptr);
}

// Everything is set before anything is read, so a setter that spilled into another field can show
// up as a wrong value in the second half. Reading back after each setter would hide that.
TEST_F(FrameAccessorTest, SettersReachTheirGetters)
{
    auto frame = MakeFrame();
    frame->SetFrameNumber(-12);
    // The value needs 33 bits. Were it stored in 32, the getter would return 0x23456789.
    frame->SetChiFrameNumber(0x123456789ull);
    frame->SetStreamId(99);
    frame->SetSnapshotType("night");
    frame->SetMagicMomentTime(5);
    frame->SetPicSize(4096);
    frame->SetAEFrameType(3);
    frame->SetLivePhotoTimeStamp(-4);
    frame->SetFrameOffset(-2);
    frame->SetStreamType(7);
    frame->SetRemosaicFlag(true);
    frame->SetStabFlag(true);
    frame->SetSensorTimeIndex(31);
    frame->SetMotionSpeed(1.5f);
    frame->SetJpegName("a.jpg");
    frame->setGrade(8);
    frame->setCaptureIntent(2);
    frame->SetPostInstanceId({1, 2});
    frame->SetsensorsetModeId(6);
    frame->SetframeDimension(ChiRect{1, 2, 3, 4});
    frame->SetcropInfo(ChiRect{5, 6, 7, 8});

    EXPECT_EQ(frame->getFrameNum(3), -12) << "the index is ignored";
    EXPECT_EQ(frame->GetChiFrameNum(0), 0x123456789ull);
    EXPECT_EQ(frame->GetStreamId(), 99u);
    EXPECT_EQ(frame->GetSnapshotType(), "night");
    EXPECT_EQ(frame->GetMagicMomentTime(), 5);
    EXPECT_EQ(frame->GetPicSize(), 4096u);
    EXPECT_EQ(frame->GetAEFrameType(), 3);
    EXPECT_EQ(frame->GetLivePhotoTimeStamp(), -4);
    EXPECT_EQ(frame->GetFrameOffset(), -2);
    EXPECT_EQ(frame->GetStreamType(), 7u);
    EXPECT_TRUE(frame->GetRemosaicFlag());
    EXPECT_TRUE(frame->GetStabFlag());
    EXPECT_EQ(frame->GetSensorTimeIndex(), 31u);
    EXPECT_FLOAT_EQ(frame->GetMotionSpeed(), 1.5f);
    std::string name;
    EXPECT_EQ(frame->getJpegName(name), 0);
    EXPECT_EQ(name, "a.jpg");
    INT grade = 0;
    frame->GetGrade(grade);
    EXPECT_EQ(grade, 8);
    UINT8 intent = 0;
    frame->getCaptureIntent(intent);
    EXPECT_EQ(intent, 2);
    frame->GetPostInstanceId().push_back(3);
    EXPECT_EQ(frame->GetPostInstanceId(), (std::vector<UINT32>{1, 2, 3})) << "returned by reference";
    INT modeId = 0;
    EXPECT_EQ(frame->GetsensorsetModeId(&modeId), 0);
    EXPECT_EQ(modeId, 6);
    UINT32 a = 0, b = 0, c = 0, d = 0;
    // The rectangle comes back through four separate outputs in its own member order; four
    // different numbers make a swapped pair visible.
    EXPECT_EQ(frame->GetframeDimension(&a, &b, &c, &d), 0);
    EXPECT_EQ((std::vector<UINT32>{a, b, c, d}), (std::vector<UINT32>{1, 2, 3, 4}));
    // Reuses the outputs that still hold 1, 2, 3, 4, so each of them has to be overwritten to give
    // 5, 6, 7, 8.
    EXPECT_EQ(frame->GetcropInfo(&a, &b, &c, &d), 0);
    EXPECT_EQ((std::vector<UINT32>{a, b, c, d}), (std::vector<UINT32>{5, 6, 7, 8}));
}

// Each record is filled with a non-zero pattern and read into zeroed storage, so a short copy
// leaves zeros behind and the comparison fails.
TEST_F(FrameAccessorTest, RecordsAreCopiedWhole)
{
    auto  frame = MakeFrame();
    UINT8 jitter[VxCamera::FrameJitterDataBytes];
    for (UINT32 i = 0; i < sizeof(jitter); i++)
    {
        // Gives 1, 2, 3 and so on. Unlike one repeated value, this also catches a copy that is
        // shifted by a byte.
        jitter[i] = static_cast<UINT8>(i + 1);
    }
    frame->SetJitterData(jitter);
    UINT8 jitterOut[VxCamera::FrameJitterDataBytes] = {};
    frame->GetJitterData(jitterOut);
    EXPECT_EQ(std::memcmp(jitter, jitterOut, sizeof(jitter)), 0);

    HMatrixBetweenFrames matrix;
    std::memset(&matrix, 0x5A, sizeof(matrix));
    frame->SetTnrMatrix(matrix);
    HMatrixBetweenFrames matrixOut = {};
    frame->GetTnrMatrix(matrixOut);
    EXPECT_EQ(std::memcmp(&matrix, &matrixOut, sizeof(matrix)), 0);

    vx::HardwareModulesWorkMode modes = {{3, 9}};
    frame->SetEISWorkModes(modes);
    vx::HardwareModulesWorkMode modesOut = {};
    EXPECT_EQ(frame->GetEISWorkModes(modesOut), 0);
    // Checks the second mode, since a copy that stopped after the first element would leave 0 here
    // and not 9.
    EXPECT_EQ(modesOut.modes[1], 9u);

    // There is no separate setter for the status in this test: it is false on a new frame and
    // turns true as a side effect of SetFacePortraitInfo.
    EXPECT_FALSE(frame->GetFacePortraitInfoStatus());
    fDResultForPortraitInfoN faces;
    std::memset(&faces, 0x11, sizeof(faces));
    frame->SetFacePortraitInfo(faces);
    EXPECT_TRUE(frame->GetFacePortraitInfoStatus());
    fDResultForPortraitInfoN facesOut = frame->GetFacePortraitInfo();
    EXPECT_EQ(std::memcmp(&faces, &facesOut, sizeof(faces)), 0);
}

/// A getter that takes a pointer: called with null, it logs and writes nothing.
struct NullPointerCase
{
    // Becomes the test's name suffix and its printed form, so it has to differ from row to row.
    std::string                    name;
    std::function<INT(FrameImpl&)> callWithNull; ///< the result, or 0 for getters without one
    // Rows for getters without a result expect 0, the constant their wrapper returns. Only
    // getDropFlag reports the refusal itself, with -1.
    INT                            result;
    std::string                    message; ///< after the "<line>: " prefix
};

// gtest finds this by argument-dependent lookup, so it has to stay in the namespace of
// NullPointerCase. Without it a failing case would be printed as raw bytes.
void PrintTo(const NullPointerCase& value, std::ostream* pStream)
{
    *pStream << value.name;
}

// Each row of the table becomes one test, read through GetParam().
class FrameCheckedGetterTest : public FrameTest, public ::testing::WithParamInterface<NullPointerCase>
{
};

TEST_P(FrameCheckedGetterTest, NullOutputIsLoggedAndRefused)
{
    auto frame = MakeFrame();
    EXPECT_EQ(GetParam().callWithNull(*frame), GetParam().result);
    std::vector<test::FrameLogLine> lines = FrameLogs();
    // Exactly one line per refused call. It is an ASSERT because the checks below index lines[0],
    // which must not be read from an empty vector.
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].priority, ANDROID_LOG_ERROR);
    // Searching for ">: " plus the message ties the text to the end of the line-number prefix
    // without fixing the number, so moving code in the frame's source does not break the test.
    EXPECT_NE(lines[0].message.find(">: " + GetParam().message), std::string::npos) << lines[0].message;
}

// Ten getters, one row each. Their messages are not uniform: six say "input ptr is null", while
// four name their own parameter. A new row has to carry the exact wording its getter logs.
std::vector<NullPointerCase> NullPointerCases()
{
    return {
        {"getDropFlagForJpeg",
         [](FrameImpl& f)
         {
             f.getDropFlagForJpeg(nullptr);
             // The constant only gives the wrapper the common signature; for these rows the log
             // check is what proves the refusal.
             return 0;
         },
         0, "input ptr is null"},
        {"getDualMatchFlag",
         [](FrameImpl& f)
         {
             f.getDualMatchFlag(nullptr);
             return 0;
         },
         0, "input ptr is null"},
        {"GetSensorModeIndex",
         [](FrameImpl& f)
         {
             f.GetSensorModeIndex(nullptr);
             return 0;
         },
         0, "input ptr is null"},
        {"GetColorFilterArrayType",
         [](FrameImpl& f)
         {
             f.GetColorFilterArrayType(nullptr);
             return 0;
         },
         0, "input ptr is null"},
        {"GetSensorStageMode",
         [](FrameImpl& f)
         {
             f.GetSensorStageMode(nullptr);
             return 0;
         },
         0, "input ptr is null"},
        {"GetidcgDgainType",
         [](FrameImpl& f)
         {
             f.GetidcgDgainType(nullptr);
             return 0;
         },
         0, "input idcgDgainType is null"},
        {"GetBpp",
         [](FrameImpl& f)
         {
             f.GetBpp(nullptr);
             return 0;
         },
         0, "input pBpp is null"},
        {"GetVideoInsensorzoomType",
         [](FrameImpl& f)
         {
             f.GetVideoInsensorzoomType(nullptr);
             return 0;
         },
         0, "input videoInsensorzoomTag is null"},
        {"GetBshutterCapintent",
         [](FrameImpl& f)
         {
             f.GetBshutterCapintent(nullptr);
             return 0;
         },
         0, "input bshutterIntent is null"},
        {"getDropFlag", [](FrameImpl& f) { return f.getDropFlag(nullptr); }, -1, "input ptr is null"},
    };
}

// gtest requires the generated names to be unique and free of spaces and punctuation, so the row's
// name passes through CaseName. ValuesIn copies the rows, so the temporary vector may go away.
INSTANTIATE_TEST_SUITE_P(Getters, FrameCheckedGetterTest, ::testing::ValuesIn(NullPointerCases()),
                         [](const ::testing::TestParamInfo<NullPointerCase>& caseInfo)
                         { return test::CaseName(caseInfo.param.name); });

// The counterpart to the null cases: the same ten getters with valid pointers. Every output starts
// at false or 0 and every value set is non-zero, so an untouched output fails.
TEST_F(FrameAccessorTest, CheckedGettersWriteWhatWasSet)
{
    auto frame = MakeFrame();
    frame->setDropFlagForJpeg(true);
    frame->setDualMatchFlag(true);
    frame->SetSensorModeIndex(5);
    frame->SetColorFilterArrayType(1);
    frame->SetSensorStageMode(2);
    frame->SetidcgDgainType(true);
    frame->SetBpp(12);
    frame->SetVideoInsensorzoomType(true);
    frame->SetBshutterCapintent(4);
    // Despite the differing names, this is the setter whose value getDropFlag returns.
    frame->setFlag(3);

    bool   drop = false, mismatch = false, idcg = false, zoom = false;
    UINT32 mode = 0, filter = 0, bpp = 0, intent = 0, dropFlag = 0;
    INT    stage = 0;
    frame->getDropFlagForJpeg(&drop);
    frame->getDualMatchFlag(&mismatch);
    frame->GetSensorModeIndex(&mode);
    frame->GetColorFilterArrayType(&filter);
    frame->GetSensorStageMode(&stage);
    frame->GetidcgDgainType(&idcg);
    frame->GetBpp(&bpp);
    frame->GetVideoInsensorzoomType(&zoom);
    frame->GetBshutterCapintent(&intent);
    EXPECT_EQ(frame->getDropFlag(&dropFlag), 0);
    EXPECT_TRUE(drop && mismatch && idcg && zoom);
    // All six numbers differ, so two getters that read each other's field would be caught. The
    // stage is the one signed value and is cast to fit the vector.
    EXPECT_EQ((std::vector<UINT32>{mode, filter, static_cast<UINT32>(stage), bpp, intent, dropFlag}),
              (std::vector<UINT32>{5, 1, 2, 12, 4, 3}));
    EXPECT_TRUE(FrameLogs().empty());
}

// Two id lists with two ways of refusing: GetPhysicalCameraID answers 0 and logs an error, while
// getBufferSensorId returns -1 and leaves its output alone.
TEST_F(FrameAccessorTest, PhysicalIdsAndSensorIdsAreIndexChecked)
{
    auto frame = MakeFrame({}, nullptr, {3, 7});
    EXPECT_EQ(frame->GetPhysicalCameraID(1), 7u);
    // The ids {3, 7} allow the indices 0 and 1. The refusal is a plain 0 with no status, so the
    // log is the only other sign that the index was wrong.
    EXPECT_EQ(frame->GetPhysicalCameraID(2), 0u);
    EXPECT_TRUE(FrameLogged(ANDROID_LOG_ERROR, "GetPhysicalCameraID error index(2), physicalid size is 2"));
    EXPECT_EQ(frame->GetPhysicalCameraID(-1), 0u);
    EXPECT_TRUE(FrameLogged(ANDROID_LOG_ERROR, "GetPhysicalCameraID error index(-1), physicalid size is 2"));

    // Sensor ids come from this list and not from the ids given at construction: index 1 now
    // answers 11, whereas GetPhysicalCameraID(1) answered 7.
    frame->SetPhysicalCameraMask({10, 11});
    INT sensorId = -5;
    EXPECT_EQ(frame->getBufferSensorId(&sensorId, 1), 0);
    EXPECT_EQ(sensorId, 11);
    // Restores the mark after the successful read, so the final check proves that none of the
    // three refused calls wrote to it.
    sensorId = -5;
    EXPECT_EQ(frame->getBufferSensorId(&sensorId, 2), -1);
    EXPECT_EQ(frame->getBufferSensorId(&sensorId, -1), -1);
    EXPECT_EQ(frame->getBufferSensorId(nullptr, 0), -1);
    EXPECT_EQ(sensorId, -5);
}

TEST_F(FrameAccessorTest, ThumbnailTimeIsLoggedBothWays)
{
    auto frame = MakeFrame();
    // The value needs 37 bits, so both the stored field and the logged text have to handle 64-bit
    // numbers to show all twelve digits.
    frame->SetSelectThumbNailTime(123456789012ull);
    // Reading logs as well, so this call must come before the check for the getter's log line.
    EXPECT_EQ(frame->GetSelectThumbNailTime(), 123456789012ull);
    EXPECT_TRUE(FrameLogged(ANDROID_LOG_INFO, "SetSelectThumbNailTime : 123456789012"));
    EXPECT_TRUE(FrameLogged(ANDROID_LOG_INFO, "GetSelectThumbNailTime : 123456789012"));
}

TEST_F(FrameAccessorTest, CaptureExifsWithoutSizeLeaveTheDataPointer)
{
    auto   frame  = MakeFrame();
    UINT8  marker = 0;
    UINT8* pData  = &marker;
    UINT32 size   = 9;
    // Size goes from 9 to 0 while the data pointer keeps its old value. Callers have to look at
    // the size first, since the pointer may be stale.
    frame->GetCaptureExifs(&pData, size);
    EXPECT_EQ(size, 0u);
    EXPECT_EQ(pData, &marker);

    UINT8* pExif = new UINT8[16]();
    // The array passes to the frame even with a size of 0, which is why the test does not delete
    // it.
    frame->SetCaptureExifs(capture_exif_info{pExif, 0});
    frame->GetCaptureExifs(&pData, size);
    EXPECT_EQ(size, 0u);
    EXPECT_EQ(pData, &marker) << "a size of 0 writes only the size";
}

TEST_F(FrameAccessorTest, CaptureExifsAreOwnedAndReplacedWithoutLeaking)
{
    // The frame frees what it owns when it dies and when it is given other data (LeakSanitizer and
    // ASan report either fault).
    auto   frame  = MakeFrame();
    UINT8* pFirst = new UINT8[8]();
    frame->SetCaptureExifs(capture_exif_info{pFirst, 8});
    // Hands over the array the frame already owns. If it were freed here as old data, the frame
    // would be left with a dangling pointer and would free it again at the next replacement.
    frame->SetCaptureExifs(capture_exif_info{pFirst, 8});
    UINT8* pSecond = new UINT8[4]();
    pSecond[3]     = 42;
    // Replacing pFirst makes the frame free it, so the test must not use pFirst from here on.
    frame->SetCaptureExifs(capture_exif_info{pSecond, 4});
    UINT8* pData = nullptr;
    UINT32 size  = 0;
    frame->GetCaptureExifs(&pData, size);
    EXPECT_EQ(size, 4u);
    // ASSERT because the next line reads through the pointer; the 42 in the last byte then shows
    // that the second array is still alive and intact.
    ASSERT_EQ(pData, pSecond);
    EXPECT_EQ(pData[3], 42);
}

/// 96-byte input samples whose every byte is distinct per record.
std::vector<VxCamera::FrameOisRecord> OisInput(size_t count)
{
    std::vector<VxCamera::FrameOisRecord> records(count);
    for (size_t r = 0; r < count; r++)
    {
        for (size_t b = 0; b < sizeof(records[r].bytes); b++)
        {
            // Record 0 holds 1 to 96 and record 1 holds 2 to 97. The cast wraps at 256, so byte 0
            // of record 255 is 0 and byte 1 is 1; with 96 bytes to a record, no value repeats
            // within it.
            records[r].bytes[b] = static_cast<UINT8>(r + b + 1);
        }
    }
    return records;
}

class FrameOisTest : public FrameTest
{
};

// Of 300 records offered, the last 44 are dropped without failing the call, and within each kept
// record only part of the 96 bytes survives.
TEST_F(FrameOisTest, KeepsAtMost256RecordsAndOnlyTheSampleBytes)
{
    auto                                  frame = MakeFrame();
    std::vector<VxCamera::FrameOisRecord> input = OisInput(300);
    frame->SetOISData(input.data(), 300);

    VOID* pData = nullptr;
    INT   count = 0;
    frame->GetOISData(&pData, count);
    // ASSERT because record 255 is read below and exists only if the full 256 were kept.
    ASSERT_EQ(count, 256);
    const auto* pRecords = static_cast<const VxCamera::FrameOisRecord*>(pData);
    // The first and the last kept record mark the two ends; a match at 255 also shows that the
    // excess was cut from the tail and not from the front.
    for (size_t r : {size_t(0), size_t(255)})
    {
        for (size_t b = 0; b < 96; b++)
        {
            // Bytes 0 to 7 and 16 to 31 survive, 24 in all; the rest read as zero. In record 0,
            // byte 7 stays 8, byte 8 turns from 9 into 0 and byte 16 stays 17.
            bool  kept     = b < 8 || (b >= 16 && b < 32);
            UINT8 expected = kept ? input[r].bytes[b] : 0;
            ASSERT_EQ(pRecords[r].bytes[b], expected) << "record " << r << " byte " << b;
        }
    }
}

TEST_F(FrameOisTest, ASmallerSetClearsTheOldRecords)
{
    auto                                  frame = MakeFrame();
    std::vector<VxCamera::FrameOisRecord> input = OisInput(4);
    frame->SetOISData(input.data(), 4);
    frame->SetOISData(input.data(), 1);
    VOID* pData = nullptr;
    INT   count = 0;
    frame->GetOISData(&pData, count);
    EXPECT_EQ(count, 1);
    // Looks one past the reported count on purpose. Byte 0 of record 1 was 2 after the first call,
    // so 0 here shows that the old records are wiped and not merely hidden by a smaller count.
    EXPECT_EQ(static_cast<const VxCamera::FrameOisRecord*>(pData)[1].bytes[0], 0);
}

// A null pointer with a count of 5 and a valid pointer with a count of 0 both mean "no input".
// Each logs once and leaves the two stored records, so SetOISData cannot be used to clear them.
TEST_F(FrameOisTest, NoInputKeepsTheRecordsAndLogs)
{
    auto                                  frame = MakeFrame();
    std::vector<VxCamera::FrameOisRecord> input = OisInput(2);
    frame->SetOISData(input.data(), 2);
    frame->SetOISData(nullptr, 5);
    frame->SetOISData(input.data(), 0);
    EXPECT_EQ(FrameLogCount(ANDROID_LOG_INFO, "SetOISData : no input ois data"), 2u);
    VOID* pData = nullptr;
    INT   count = 0;
    frame->GetOISData(&pData, count);
    EXPECT_EQ(count, 2);
    // With no place for the pointer the count is forced to 0 although two records are stored, so
    // this form cannot be used to ask how many there are.
    frame->GetOISData(nullptr, count);
    EXPECT_EQ(count, 0);
}

// The parameter is the copyOis argument of attachBuffers; both values run through the same checks.
class FrameAttachBuffersTest : public FrameTest, public ::testing::WithParamInterface<bool>
{
};

// The source is filled with recognisable values and the target is built with different contents,
// so a match afterwards can only come from attachBuffers.
TEST_P(FrameAttachBuffersTest, CopiesPropertiesButNotBuffers)
{
    bool copyOis  = GetParam();
    // The test keeps its own reference so that it can change the metadata after the copy and see
    // whether the target notices.
    auto metadata = std::make_shared<VxCamera::VevFrameMetadata>();
    auto source   = MakeFrame({Buffer(4, 4)}, metadata, {2, 3});
    source->SetFrameNumber(17);
    source->SetChiFrameNumber(170);
    source->SetJpegName("copy.jpg");
    source->SetStreamId(5);
    source->AttachWarpInfo(std::make_shared<vdh_warp_info>(), std::make_shared<vdh_warp_roi>(), 0);
    source->SetInstanceId(6);
    source->SetPhysicalCameraMask({8});
    source->SetMagicCaptureTime(9);
    source->insertCustomBuffer({{"face", Buffer(2, 1)}});
    source->SetColorFilterArrayType(1);
    source->SetPrecaptureFlag(11);
    source->SetCaptureTimerMode(true);
    source->SetFrameCaptureType(2);
    source->SetRemosaicFlag(true);
    source->SetStabFlag(true);
    std::vector<VxCamera::FrameOisRecord> input = OisInput(3);
    source->SetOISData(input.data(), 3);
    // Drops whatever the set-up logged, so the later check for the OisData line sees only what
    // follows.
    ClearFrameLogs();

    // Two buffers against the source's one make the final count telling: 2 means untouched, 1
    // would mean replaced and 3 appended.
    auto target = MakeFrame({Buffer(9, 9), Buffer(9, 9)});
    target->insertCustomBuffer({{"old", Buffer(1, 1)}});
    target->attachBuffers(source.get(), copyOis);

    EXPECT_EQ(target->getFrameNum(0), 17);
    EXPECT_EQ(target->GetChiFrameNum(0), 170u);
    std::string name;
    target->getJpegName(name);
    EXPECT_EQ(name, "copy.jpg");
    EXPECT_EQ(target->GetStreamId(), 5u);
    std::shared_ptr<vdh_warp_info> info;
    std::shared_ptr<vdh_warp_roi>  roi;
    target->GetWarpInfo(info, roi, 0);
    EXPECT_NE(info, nullptr);
    EXPECT_NE(roi, nullptr);
    EXPECT_EQ(target->GetInstanceId(), 6u);
    // The target was built without physical ids, so 3 at index 1 comes from the source's {2, 3}.
    EXPECT_EQ(target->GetPhysicalCameraID(1), 3u);
    INT sensorId = 0;
    EXPECT_EQ(target->getBufferSensorId(&sensorId, 0), 0);
    EXPECT_EQ(sensorId, 8);
    EXPECT_EQ(target->GetMagicCaptureTime(), 9);
    EXPECT_EQ(target->GetCustomBufferNames(), std::vector<std::string>{"face"}) << "the map is replaced";
    UINT32 filter = 0;
    target->GetColorFilterArrayType(&filter);
    EXPECT_EQ(filter, 1u);
    EXPECT_EQ(target->GetPrecaptureFlag(), 11);
    EXPECT_FALSE(target->IsCaptureTimerMode()) << "the capture-timer mode is not among the copied fields";
    EXPECT_EQ(target->GetFrameCaptureType(), 2u);
    EXPECT_TRUE(target->GetRemosaicFlag());
    EXPECT_TRUE(target->GetStabFlag());
    EXPECT_EQ(target->getBufferCount(), 2u) << "buffers are not copied";

    VOID* pData = nullptr;
    INT   count = 0;
    target->GetOISData(&pData, count);
    EXPECT_EQ(count, copyOis ? 3 : 0);
    // Comparing the two booleans checks both directions: the line must appear when the records are
    // copied and must be absent when they are not.
    EXPECT_EQ(FrameLogged(ANDROID_LOG_DEBUG, "attachBuffers() OisData size = 3!"), copyOis);

    // The metadata is shared, not copied.
    metadata->m_frameNumber = 71;
    EXPECT_EQ(target->GetRequestID(), 71u);
}

INSTANTIATE_TEST_SUITE_P(Ois, FrameAttachBuffersTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& caseInfo)
                         { return caseInfo.param ? "WithOis" : "WithoutOis"; });

TEST_F(FrameAccessorTest, AttachBuffersRefusesNullAndForeignFrames)
{
    // Shares the interface that attachBuffers accepts but is no FrameImpl, so the call has to find
    // out the real type at run time before it reads any fields.
    class OtherFrame : public vx::VxaIppFrame
    {
    };
    auto       target = MakeFrame();
    OtherFrame other;
    target->SetFrameNumber(4);
    target->attachBuffers(nullptr, true);
    target->attachBuffers(&other, true);
    // Counts both calls under one message: a frame of another type is refused just like a null
    // pointer.
    EXPECT_EQ(FrameLogCount(ANDROID_LOG_ERROR, "attachBuffers() frameImpl is null!"), 2u);
    EXPECT_EQ(target->getFrameNum(0), 4);

    // A frame copied onto itself stays as it is (no overlapping copies).
    std::vector<VxCamera::FrameOisRecord> input = OisInput(2);
    target->SetOISData(input.data(), 2);
    // Source and target are the same object here. An attach that cleared its own records before
    // copying would lose both of them.
    target->attachBuffers(target.get(), true);
    VOID* pData = nullptr;
    INT   count = 0;
    target->GetOISData(&pData, count);
    EXPECT_EQ(count, 2);
    EXPECT_EQ(target->getFrameNum(0), 4);
    // memcpy_s rejects overlapping regions, so copying a record store onto itself would leave this
    // error in the log.
    EXPECT_EQ(FrameLogCount(ANDROID_LOG_ERROR, "memcpy_s failed"), 0u);
}

} // namespace
