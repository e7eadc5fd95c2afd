// RAW packings of the stream formats: what is written unpacks to the same values, the bytes are laid
// out as a reader of the format expects, and nothing is written past the buffer.
#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "render/rawpacking.h"
#include "render/renderrandom.h"

namespace
{
using zslsim::render::PackedBytes;
using zslsim::render::PackRaw;
using zslsim::render::UnpackRaw;

struct PackingCase
{
    uint32_t              bits;
    std::vector<uint16_t> pixels;
    std::vector<uint8_t>  bytes; ///< the packed form of `pixels`
};

/// ctest and gtest show the case by its name rather than as raw bytes.
void PrintTo(const PackingCase& testCase, std::ostream* pOut)
{
    *pOut << "RAW" << testCase.bits << ", " << testCase.pixels.size() << " pixels";
}

class RawPackingTest : public ::testing::TestWithParam<PackingCase>
{
};

TEST_P(RawPackingTest, LaysTheBytesOutAsTheFormatReads)
{
    const PackingCase&   param = GetParam();
    std::vector<uint8_t> bytes(param.bytes.size(), 0xEE);
    PackRaw(param.pixels, param.bits, bytes.data(), bytes.size());
    EXPECT_EQ(bytes, param.bytes);
    EXPECT_EQ(UnpackRaw(bytes.data(), bytes.size(), param.bits, param.pixels.size()), param.pixels);
}

TEST_P(RawPackingTest, RoundTripsEveryValueOfTheDepth)
{
    const uint32_t        bits  = GetParam().bits;
    const size_t          count = 4099; // not a whole number of groups of any packing
    std::vector<uint16_t> pixels(count);
    for (size_t i = 0; i < count; i++)
    {
        pixels[i] = static_cast<uint16_t>(zslsim::render::Hash(bits, i) & ((1u << bits) - 1u));
    }
    pixels[0] = 0;
    pixels[1] = static_cast<uint16_t>((1u << bits) - 1u);
    // The buffer holds whole groups: room for the last, partial one as well.
    size_t               size = PackedBytes(count + 3, bits);
    std::vector<uint8_t> bytes(size, 0);
    PackRaw(pixels, bits, bytes.data(), bytes.size());
    EXPECT_EQ(UnpackRaw(bytes.data(), bytes.size(), bits, count), pixels);
}

TEST_P(RawPackingTest, GroupThatDoesNotFitIsNotWritten)
{
    const PackingCase&   param = GetParam();
    std::vector<uint8_t> bytes(param.bytes.size() + 8, 0xEE);
    // One byte short of the last group: that group stays as it was, and nothing beyond is touched.
    PackRaw(param.pixels, param.bits, bytes.data(), param.bytes.size() - 1);
    size_t group = param.bits == 10 ? 5 : (param.bits == 12 ? 3 : 2);
    size_t kept  = param.bytes.size() - group;
    EXPECT_TRUE(std::equal(param.bytes.begin(), param.bytes.begin() + static_cast<ptrdiff_t>(kept), bytes.begin()));
    for (size_t i = kept; i < bytes.size(); i++)
    {
        EXPECT_EQ(bytes[i], 0xEE) << "byte " << i;
    }
}

INSTANTIATE_TEST_SUITE_P(Formats, RawPackingTest,
                         ::testing::Values(
                             // High 8 bits first, then the low 2 bits of the four pixels from bit 0 up.
                             PackingCase{10,
                                         {0x3FF, 0x001, 0x2AA, 0x155, 0x000, 0x100, 0x203, 0x0FC},
                                         {0xFF, 0x00, 0xAA, 0x55, 0x03 | (0x1 << 2) | (0x2 << 4) | (0x1 << 6), 0x00,
                                          0x40, 0x80, 0x3F, 0x00 | (0x0 << 2) | (0x3 << 4) | (0x0 << 6)}},
                             // High 8 bits of both, then pixel 0's low 4 bits and pixel 1's above them.
                             PackingCase{12, {0xABC, 0x123, 0xFFF, 0x000}, {0xAB, 0x12, 0x3C, 0xFF, 0x00, 0x0F}},
                             PackingCase{16, {0xBEEF, 0x0102, 0xFFFF}, {0xEF, 0xBE, 0x02, 0x01, 0xFF, 0xFF}}),
                         [](const ::testing::TestParamInfo<PackingCase>& caseInfo)
                         { return "RAW" + std::to_string(caseInfo.param.bits); });

TEST(RawPackingTest, BytesOfAnImageAreItsBitsOverEight)
{
    EXPECT_EQ(PackedBytes(256 * 192, 10), 256u * 192u * 5u / 4u);
    EXPECT_EQ(PackedBytes(256 * 192, 12), 256u * 192u * 3u / 2u);
    EXPECT_EQ(PackedBytes(256 * 192, 16), 256u * 192u * 2u);
}

TEST(RawPackingTest, DepthWithoutAPackingWritesNothing)
{
    std::vector<uint8_t> bytes(8, 0xEE);
    PackRaw({1, 2, 3, 4}, 14, bytes.data(), bytes.size());
    EXPECT_EQ(bytes, std::vector<uint8_t>(8, 0xEE));
    EXPECT_EQ(UnpackRaw(bytes.data(), bytes.size(), 14, 2), std::vector<uint16_t>(2, 0));
}

} // namespace
