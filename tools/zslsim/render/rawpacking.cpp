// RAW10, RAW12 and RAW16 packings.
#include "render/rawpacking.h"

namespace zslsim
{
namespace render
{
namespace
{
/// Pixels per group and bytes per group of a packing; 0 pixels for a depth that is not packed.
struct Group
{
    size_t pixels;
    size_t bytes;
};

Group GroupOf(uint32_t bits)
{
    switch (bits)
    {
    case 10:
        return {4, 5};
    case 12:
        return {2, 3};
    case 16:
        return {1, 2};
    default:
        return {0, 0};
    }
}

uint16_t At(const std::vector<uint16_t>& pixels, size_t index)
{
    return index < pixels.size() ? pixels[index] : 0;
}

void PackGroup(const std::vector<uint16_t>& pixels, size_t first, uint32_t bits, uint8_t* pOut)
{
    if (bits == 16)
    {
        uint16_t value = At(pixels, first);
        pOut[0]        = static_cast<uint8_t>(value & 0xFFu);
        pOut[1]        = static_cast<uint8_t>(value >> 8);
        return;
    }
    size_t   count = bits == 10 ? 4 : 2;
    uint32_t low   = bits - 8;
    uint32_t mask  = (1u << low) - 1u;
    uint8_t  lows  = 0;
    for (size_t k = 0; k < count; k++)
    {
        uint16_t value = At(pixels, first + k);
        pOut[k]        = static_cast<uint8_t>((value >> low) & 0xFFu);
        lows           = static_cast<uint8_t>(lows | ((value & mask) << (k * low)));
    }
    pOut[count] = lows;
}

/// PackGroup of a whole group read straight from `pIn`: the same bytes, without the bounds check
/// on every pixel or the depth's tests.
template <uint32_t Bits> void PackWholeGroup(const uint16_t* pIn, uint8_t* pOut)
{
    if constexpr (Bits == 16)
    {
        pOut[0] = static_cast<uint8_t>(pIn[0] & 0xFFu);
        pOut[1] = static_cast<uint8_t>(pIn[0] >> 8);
    }
    else
    {
        constexpr size_t   kCount = Bits == 10 ? 4 : 2;
        constexpr uint32_t kLow   = Bits - 8;
        constexpr uint32_t kMask  = (1u << kLow) - 1u;
        uint32_t           lows   = 0;
        for (size_t k = 0; k < kCount; k++)
        {
            pOut[k] = static_cast<uint8_t>((pIn[k] >> kLow) & 0xFFu);
            lows |= static_cast<uint32_t>(pIn[k] & kMask) << (k * kLow);
        }
        pOut[kCount] = static_cast<uint8_t>(lows);
    }
}

/// Packs the whole groups that fit both the pixels and the bytes; the next pixel and byte after them.
template <uint32_t Bits>
void PackWholeGroups(const std::vector<uint16_t>& pixels, const Group& group, uint8_t* pBytes, size_t size,
                     size_t& first, size_t& at)
{
    for (; first + group.pixels <= pixels.size() && at + group.bytes <= size; first += group.pixels, at += group.bytes)
    {
        PackWholeGroup<Bits>(pixels.data() + first, pBytes + at);
    }
}

void UnpackGroup(const uint8_t* pIn, uint32_t bits, uint16_t* pOut, size_t count)
{
    if (bits == 16)
    {
        pOut[0] = static_cast<uint16_t>(pIn[0] | (pIn[1] << 8));
        return;
    }
    size_t   pixels = bits == 10 ? 4 : 2;
    uint32_t low    = bits - 8;
    uint32_t mask   = (1u << low) - 1u;
    for (size_t k = 0; k < pixels && k < count; k++)
    {
        pOut[k] = static_cast<uint16_t>((pIn[k] << low) | ((pIn[pixels] >> (k * low)) & mask));
    }
}
} // namespace

void PackRaw(const std::vector<uint16_t>& pixels, uint32_t bits, uint8_t* pBytes, size_t size)
{
    Group group = GroupOf(bits);
    if (group.pixels == 0 || pBytes == nullptr)
    {
        return;
    }
    size_t first = 0;
    size_t at    = 0;
    switch (bits)
    {
    case 10:
        PackWholeGroups<10>(pixels, group, pBytes, size, first, at);
        break;
    case 12:
        PackWholeGroups<12>(pixels, group, pBytes, size, first, at);
        break;
    default:
        PackWholeGroups<16>(pixels, group, pBytes, size, first, at);
        break;
    }
    // A last group the pixels fill only in part, padded with zeros.
    for (; first < pixels.size() && at + group.bytes <= size; first += group.pixels, at += group.bytes)
    {
        PackGroup(pixels, first, bits, pBytes + at);
    }
}

std::vector<uint16_t> UnpackRaw(const uint8_t* pBytes, size_t size, uint32_t bits, size_t count)
{
    std::vector<uint16_t> pixels(count, 0);
    Group                 group = GroupOf(bits);
    if (group.pixels == 0 || pBytes == nullptr)
    {
        return pixels;
    }
    for (size_t first = 0, at = 0; first < count && at + group.bytes <= size; first += group.pixels, at += group.bytes)
    {
        UnpackGroup(pBytes + at, bits, pixels.data() + first, count - first);
    }
    return pixels;
}

size_t PackedBytes(size_t count, uint32_t bits)
{
    return count * bits / 8;
}

} // namespace render
} // namespace zslsim
