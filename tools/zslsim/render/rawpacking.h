// RAW pixel packings of the stream formats: what the sensor writes into an image stream buffer and
// what a reader of the buffer takes out of it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace zslsim
{
namespace render
{

/// Pixels follow each other in one run over the image (row after row, no padding between rows), as
/// the buffer size width × height × bits / 8 has room for:
///   10 bits: four pixels in five bytes, bytes 0 ... 3 the high 8 bits of pixels 0 ... 3, byte 4 their
///            low 2 bits (pixel 0 in bits 0–1, pixel 1 in bits 2–3, ...);
///   12 bits: two pixels in three bytes, bytes 0 and 1 the high 8 bits of pixels 0 and 1, byte 2 their
///            low 4 bits (pixel 0 in bits 0–3, pixel 1 in bits 4–7);
///   16 bits: one little-endian 16-bit word per pixel.
/// Other depths are not packed. A group of pixels that does not fit whole into `size` bytes is not
/// written; bytes beyond the packed pixels are left as they are.
void PackRaw(const std::vector<uint16_t>& pixels, uint32_t bits, uint8_t* pBytes, size_t size);

/// The first `count` pixels of a packed buffer (inverse of PackRaw); pixels of a group that does not
/// fit whole into `size` bytes read 0.
std::vector<uint16_t> UnpackRaw(const uint8_t* pBytes, size_t size, uint32_t bits, size_t count);

/// Bytes of `count` packed pixels: count × bits / 8, rounded down.
size_t PackedBytes(size_t count, uint32_t bits);

} // namespace render
} // namespace zslsim
