// The records of the frame-selection boundary hold each field in the bytes the library reads.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "algo/zslframeselect.h"
#include "support/casename.h"

namespace
{

// One row of a table-driven layout check: the field's label, the byte range it must fill in the
// record, and a setter. The test zeroes a record, runs the setter and looks at each byte, so a
// field that moves, grows or shrinks shows up as bytes set outside the range or left zero inside
// it.
struct FieldCase
{
    const char*                        what;
    size_t                             offset;
    size_t                             size;
    std::function<void(ZSLImageInfo&)> set; ///< sets the field to a value with no zero byte
};

// GoogleTest calls this to print a parameter, so a failing case shows the field's label.
void PrintTo(const FieldCase& value, std::ostream* pOut)
{
    *pOut << value.what;
}

class ImageInfoLayoutTest : public ::testing::TestWithParam<FieldCase>
{
};

TEST_P(ImageInfoLayoutTest, FieldOccupiesItsBytes)
{
    // Cleared with memset so that padding, too, starts at zero and a nonzero byte can only come
    // from the setter.
    ZSLImageInfo info;
    std::memset(&info, 0, sizeof(info));
    GetParam().set(info);
    const unsigned char* pBytes = reinterpret_cast<const unsigned char*>(&info);
    for (size_t i = 0; i < sizeof(info); i++)
    {
        // The range is half-open: frameStamp, at offset 4 with size 8, covers bytes 4 to 11, and
        // byte 12 must stay zero.
        bool inside = i >= GetParam().offset && i < GetParam().offset + GetParam().size;
        EXPECT_EQ(pBytes[i] != 0, inside) << GetParam().what << ", byte " << i;
    }
}

// The ranges run on without a gap from 0 to 72, so a new field needs its own row and shifts those
// after it. Values must have no zero byte: 1.2345f is 0x3F9E0419 and works, while 1.0f is
// 0x3F800000 and would fail.
INSTANTIATE_TEST_SUITE_P(
    Fields, ImageInfoLayoutTest,
    ::testing::Values(
        FieldCase{"frameNo", 0, 4, [](ZSLImageInfo& i) { i.frameNo = -0x01020304; }},
        FieldCase{"frameStamp", 4, 8, [](ZSLImageInfo& i) { i.frameStamp = 0x0102030405060708; }},
        FieldCase{"exposureTime", 12, 4, [](ZSLImageInfo& i) { i.exposureTime = 0x01020304; }},
        FieldCase{"rsTime", 16, 4, [](ZSLImageInfo& i) { i.rsTime = 1.2345f; }},
        FieldCase{"imageW", 20, 4, [](ZSLImageInfo& i) { i.imageW = 0x01020304; }},
        FieldCase{"imageH", 24, 4, [](ZSLImageInfo& i) { i.imageH = 0x01020304; }},
        FieldCase{"cameraID", 28, 4, [](ZSLImageInfo& i) { i.cameraID = 1.2345f; }},
        FieldCase{"deviceType", 32, 4, [](ZSLImageInfo& i) { i.deviceType = 1.2345f; }},
        FieldCase{"frontFlag", 36, 4, [](ZSLImageInfo& i) { i.frontFlag = 1.2345f; }},
        FieldCase{"focusValue", 40, 4, [](ZSLImageInfo& i) { i.focusValue = 1.2345f; }},
        FieldCase{"reserved", 44, 4, [](ZSLImageInfo& i) { std::memset(i.reserved, 0x5A, sizeof(i.reserved)); }},
        FieldCase{"shutterlagTime", 48, 4, [](ZSLImageInfo& i) { i.shutterlagTime = 1.2345f; }},
        FieldCase{"aeChangeFlag", 52, 4, [](ZSLImageInfo& i) { i.aeChangeFlag = 0x01020304; }},
        FieldCase{"sensortimestamp", 56, 8, [](ZSLImageInfo& i) { i.sensortimestamp = 0x0102030405060708; }},
        FieldCase{"apkcaptime", 64, 8, [](ZSLImageInfo& i) { i.apkcaptime = 0x0102030405060708u; }}),
    [](const ::testing::TestParamInfo<FieldCase>& caseInfo) { return test::CaseName(caseInfo.param.what); });

TEST(FrameselRecordLayout, SamplesPackWithoutPadding)
{
    // The holder allocates count × 20 bytes: sample i must start 20 × i bytes into the array.
    ZSLSensorSample samples[3] = {
        {1, 1.0f, 2.0f, 3.0f}, {2, 4.0f, 5.0f, 6.0f}, {0x0102030405060708u, 7.0f, 8.0f, 9.0f}};
    // The third sample starts at 2 × 20 = 40, and its last float at 40 + 8 + 2 × 4 = 56. Padding
    // each sample to 24 bytes would move the third to 48. memcpy reads the values without needing
    // aligned addresses.
    const unsigned char* pBytes = reinterpret_cast<const unsigned char*>(samples);
    uint64_t             third  = 0;
    float                z      = 0.0f;
    std::memcpy(&third, pBytes + 40, sizeof(third));
    std::memcpy(&z, pBytes + 56, sizeof(z));
    EXPECT_EQ(third, 0x0102030405060708u);
    EXPECT_EQ(z, 9.0f);
}

TEST(FrameselRecordLayout, JitterScoreIsTheResultBlocksLastFloat)
{
    ZSLJitterResult result = {};
    result.jitterScore     = 2.5f;
    float last             = 0.0f;
    // Measures back from ZSLJitterResultBytes, not from sizeof, so the score must end exactly
    // where that constant says the block does.
    std::memcpy(&last, reinterpret_cast<const unsigned char*>(&result) + ZSLJitterResultBytes - sizeof(float),
                sizeof(last));
    EXPECT_EQ(last, 2.5f);
}

} // namespace
