// The byte length of one frame of a RAW stream.
#include "common/streambufferlength.h"

// Turns a stream's size and format into a byte count, keeping the product and the divisor apart so
// that 3/2 and 5/4 bytes per pixel need no floating point.
bool StreamBufferLength(const ChiStream& stream, UINT32* pLength)
{
    UINT64 width   = stream.width;
    UINT64 height  = stream.height;
    UINT64 product = 0;
    UINT64 divisor = 1;
    switch (stream.format)
    {
    case ChiStreamFormatRaw16:
        product = width * height * 2;
        break;
    case ChiStreamFormatRaw12:
        // A width of 100 rounds up to 128, so 100 × 10 takes 128 × 10 × 3 / 2 = 1920 bytes.
        product = ((width + 63) / 64) * 64 * height * 3;
        divisor = 2;
        break;
    default:
        product = width * height * 5;
        divisor = 4;
        break;
    }
    if (product > 0xFFFFFFFFull)
    {
        return false;
    }
    *pLength = static_cast<UINT32>(product / divisor);
    return true;
}
