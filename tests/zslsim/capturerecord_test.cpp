// The capture description and the request record a client builds from a scenario's capture.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include "support/capturerecord.h"

namespace
{
using zslsim::Capture;
using zslsim::CaptureDataInfoOf;
using zslsim::SelectRequestOf;

// The label names the case in test output. The other two strings are what goes into the capture
// and what the record must hold, so a cut shows as a difference between them.
struct NameCase
{
    std::string label;
    std::string modeName;
    std::string stored; ///< the bytes before the NUL
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// NameCase. Without it a failing case would be printed as raw bytes.
void PrintTo(const NameCase& value, std::ostream* pStream)
{
    *pStream << value.label;
}

class CaptureRecordNameTest : public testing::TestWithParam<NameCase>
{
};

TEST_P(CaptureRecordNameTest, NulTerminatedWithinItsBytes)
{
    Capture capture;
    capture.modeName           = GetParam().modeName;
    ChiVEVCaptureDataInfo info = CaptureDataInfoOf(capture);

    const size_t length = GetParam().stored.size();
    // Exactly `length` bytes are read, not up to the first NUL, so a name that ends too early
    // shows as a mismatch instead of being shortened silently.
    EXPECT_EQ(GetParam().stored, std::string(info.captureModeName, length));
    // The NUL ends the name, and the bytes after it stay zero.
    for (size_t index = length; index < sizeof(info.captureModeName); index++)
    {
        // For the 63-byte names this loop checks only the bytes from index 63 on, which is where
        // an uncut 64th character would show.
        EXPECT_EQ('\0', info.captureModeName[index]) << "byte " << index;
    }
}

// The longest name changes letter at byte 40, so the expected 40 + 23 = 63 bytes prove that the
// front of the name is kept and the tail dropped.
INSTANTIATE_TEST_SUITE_P(
    CaptureRecordNames, CaptureRecordNameTest,
    testing::Values(NameCase{"empty", "", ""}, NameCase{"short", "hdrNormalmode", "hdrNormalmode"},
                    NameCase{"63 bytes fit", std::string(63, 'm'), std::string(63, 'm')},
                    NameCase{"64 bytes are cut to 63", std::string(63, 'm') + "x", std::string(63, 'm')},
                    NameCase{"100 bytes are cut to 63", std::string(40, 'a') + std::string(60, 'b'),
                             std::string(40, 'a') + std::string(23, 'b')}),
    [](const testing::TestParamInfo<NameCase>& caseInfo)
    {
        std::string name = caseInfo.param.label;
        for (char& character : name)
        {
            // GoogleTest accepts only letters, digits and underscores in a case name: "63 bytes
            // fit" becomes "63_bytes_fit". A new label may use other characters only if they are
            // replaced here too.
            character = (character == ' ') ? '_' : character;
        }
        return name;
    });

// Sets distinctive values and leaves the lists shorter than the record's arrays, so the tests can
// also check that the unused slots are zero.
Capture FullCapture()
{
    Capture capture;
    capture.modeName          = "mfnr";
    capture.exposureType      = 3;
    capture.dependencyCount   = 4;
    capture.exposure          = {0, 0, 2, 0};
    // The negative value checks the sign, and 0x100000005 needs more than 32 bits: narrowed to 32
    // bits it would arrive as 5.
    capture.expo              = {10, -20, 0x100000005ll};
    capture.iso               = {100, 200};
    capture.forceZslReqByAlgo = 1;
    capture.apkcaptime        = 123456789012ull;
    capture.startTime         = 5000;
    capture.endTime           = 90000;
    capture.hdrFrameCount     = 5;
    capture.hdrZslFlags       = {1, 0, 0, 0, 1};
    capture.hdrModeWord0      = 0;
    // Differs from word 0, so swapping the two words would be noticed.
    capture.hdrModeWord1      = 7;
    capture.selectFlags       = {1, 0, 1};
    capture.valid             = true;
    return capture;
}

TEST(CaptureRecord, FieldsLandInTheirMembers)
{
    ChiVEVCaptureDataInfo info = CaptureDataInfoOf(FullCapture());
    EXPECT_STREQ("mfnr", info.captureModeName);
    EXPECT_EQ(4u, info.dependencyCount);
    EXPECT_EQ(1u, info.captureInfoValid);
    EXPECT_EQ(3u, info.captureExposureType);
    EXPECT_EQ(1, info.forceZslReqByAlgo);
    EXPECT_EQ(5, info.hdrFrameCount);
    EXPECT_EQ(0u, info.hdrModeWord0);
    EXPECT_EQ(7u, info.hdrModeWord1);
    // No count is set in the capture: the 3 comes from the length of its selectFlags list.
    EXPECT_EQ(3u, info.selectFlagCount);

    // Entries not listed are zero-initialised, so comparing whole arrays also checks the slots
    // after the short lists. The element types must match those of the record, because the
    // comparison is by bytes.
    const INT32  exposure[MaxCaptureFrames]    = {0, 0, 2, 0};
    const INT64  expo[MaxCaptureFrames]        = {10, -20, 0x100000005ll};
    const INT32  iso[MaxCaptureFrames]         = {100, 200};
    const UINT32 hdrZslFlags[MaxCaptureFrames] = {1, 0, 0, 0, 1};
    const UINT32 selectFlags[MaxSelectFlags]   = {1, 0, 1};
    EXPECT_EQ(0, std::memcmp(exposure, info.exposure, sizeof(exposure)));
    EXPECT_EQ(0, std::memcmp(expo, info.expo, sizeof(expo)));
    EXPECT_EQ(0, std::memcmp(iso, info.iso, sizeof(iso)));
    EXPECT_EQ(0, std::memcmp(hdrZslFlags, info.hdrZslFlags, sizeof(hdrZslFlags)));
    EXPECT_EQ(0, std::memcmp(selectFlags, info.selectFlags, sizeof(selectFlags)));
}

TEST(CaptureRecord, ReservedBytesStayZero)
{
    // A filled capture is used because a field written at the wrong place or width could then
    // leave a non-zero byte in a reserved area.
    ChiVEVCaptureDataInfo                             info     = CaptureDataInfoOf(FullCapture());
    const std::vector<std::pair<const BYTE*, size_t>> reserved = {
        {info.reserved0, sizeof(info.reserved0)}, {info.reserved1, sizeof(info.reserved1)},
        {info.reserved2, sizeof(info.reserved2)}, {info.reserved3, sizeof(info.reserved3)},
        {info.reserved4, sizeof(info.reserved4)}, {info.reserved5, sizeof(info.reserved5)},
        {info.reserved6, sizeof(info.reserved6)}};
    for (size_t area = 0; area < reserved.size(); area++)
    {
        for (size_t index = 0; index < reserved[area].second; index++)
        {
            EXPECT_EQ(0u, reserved[area].first[index]) << "reserved" << area << " byte " << index;
        }
    }
}

TEST(CaptureRecord, InvalidCaptureClearsTheValidFlag)
{
    Capture capture = FullCapture();
    capture.valid   = false;
    EXPECT_EQ(0u, CaptureDataInfoOf(capture).captureInfoValid);
}

TEST(CaptureRecord, LongArraysAreCutToTheRecord)
{
    Capture capture;
    // 25 has to stay above both MaxCaptureFrames and MaxSelectFlags, or nothing is cut and the
    // last slots checked below would not be filled.
    for (int32_t index = 0; index < 25; index++)
    {
        capture.exposure.push_back(index + 1);
        capture.iso.push_back(100 + index);
        capture.expo.push_back(1000 + index);
        capture.hdrZslFlags.push_back(static_cast<uint32_t>(index % 2));
        capture.selectFlags.push_back(static_cast<uint32_t>(index + 1));
    }
    ChiVEVCaptureDataInfo info = CaptureDataInfoOf(capture);
    // Slot i was given i + 1, so the last slot must hold the array's own length. The other lists
    // follow the same idea with a different start: iso holds 100 + i and expo 1000 + i.
    EXPECT_EQ(MaxCaptureFrames, info.exposure[MaxCaptureFrames - 1]);
    EXPECT_EQ(100 + static_cast<INT32>(MaxCaptureFrames) - 1, info.iso[MaxCaptureFrames - 1]);
    EXPECT_EQ(1000 + static_cast<INT64>(MaxCaptureFrames) - 1, info.expo[MaxCaptureFrames - 1]);
    EXPECT_EQ((MaxCaptureFrames - 1) % 2, info.hdrZslFlags[MaxCaptureFrames - 1]);
    EXPECT_EQ(MaxSelectFlags, info.selectFlags[MaxSelectFlags - 1]);
    // The count tells how many flags the client gave, beyond what the record holds.
    EXPECT_EQ(25u, info.selectFlagCount);
    // The flags stop at their array: the member after it is untouched.
    EXPECT_EQ(0u, info.hdrModeWord0);
}

TEST(CaptureRecord, RequestCarriesWindowAndCaptureTime)
{
    Capture               capture = FullCapture();
    ChiVEVCaptureDataInfo info    = CaptureDataInfoOf(capture);
    ZSLSelectRequest      request = SelectRequestOf(capture, info);
    // The request points at the caller's record and holds no copy, so `info` has to outlive the
    // request.
    EXPECT_EQ(&info, request.vevCaptureInfo);
    // Larger than 32 bits can hold, so a narrowed capture time would fail here.
    EXPECT_EQ(123456789012ull, request.apkcaptime);
    EXPECT_EQ(5000u, request.startTime);
    EXPECT_EQ(90000u, request.endTime);
    // Preset to what the library writes when nothing is selected.
    EXPECT_EQ(-1, request.selectedFrameNumber);
    EXPECT_EQ(0u, request.selectedSensorTimestamp);
    for (BYTE value : request.reserved0)
    {
        EXPECT_EQ(0u, value);
    }
    for (BYTE value : request.reserved1)
    {
        EXPECT_EQ(0u, value);
    }
    EXPECT_EQ(0u, request.reserved2);
}

} // namespace
