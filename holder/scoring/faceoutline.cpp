// Face outlines drawn into a packed 12-bit RAW image.
#include "scoring/faceoutline.h"

#include <algorithm>

namespace
{
/// The image and the bounds every write is checked against.
struct PackedImage
{
    BYTE*  pBytes;
    SIZE_T size;
    UINT64 rowBytes;
    INT64  columns; ///< columns covered by whole pixel pairs
    INT64  rows;
};

VOID PaintPixel(const PackedImage& image, INT64 row, INT64 column)
{
    UINT64 pair  = static_cast<UINT64>(column) / 2;
    UINT64 first = static_cast<UINT64>(row) * image.rowBytes + pair * 3;
    if (first + 2 >= image.size)
    {
        return;
    }
    BYTE* pPair = image.pBytes + first;
    if ((column % 2) == 0)
    {
        pPair[0] = 0xFF;
        pPair[2] |= 0x0F;
    }
    else
    {
        pPair[1] = 0xFF;
        pPair[2] |= 0x3C;
    }
}

/// Row `row` from column `from` to `to`, clipped to the image.
VOID PaintRow(const PackedImage& image, INT64 row, INT64 from, INT64 to)
{
    if (row < 0 || row >= image.rows)
    {
        return;
    }
    for (INT64 column = std::max<INT64>(from, 0); column <= std::min<INT64>(to, image.columns - 1); column++)
    {
        PaintPixel(image, row, column);
    }
}

/// Column `column` from row `from` to `to`, clipped to the image.
VOID PaintColumn(const PackedImage& image, INT64 column, INT64 from, INT64 to)
{
    if (column < 0 || column >= image.columns)
    {
        return;
    }
    for (INT64 row = std::max<INT64>(from, 0); row <= std::min<INT64>(to, image.rows - 1); row++)
    {
        PaintPixel(image, row, column);
    }
}
} // namespace

UINT32 PackedRaw12RowBytes(UINT32 width)
{
    return static_cast<UINT32>((static_cast<UINT64>(width) * 3) / 2);
}

VOID DrawFaceOutlines(BYTE* pImage, SIZE_T imageBytes, UINT32 width, UINT32 height,
                      const fDResultForPortraitInfoN& faces)
{
    if (pImage == nullptr)
    {
        return;
    }
    PackedImage image = {pImage, imageBytes, PackedRaw12RowBytes(width), static_cast<INT64>(width / 2) * 2, height};
    UINT32      count = std::min<UINT32>(PortraitFaceCount(faces), MaxFrameFaces);
    for (UINT32 i = 0; i < count; i++)
    {
        FaceRectInfo face = PortraitFace(faces, i);
        PaintRow(image, face.top, face.left, face.right);
        PaintRow(image, face.bottom, face.left, face.right);
        PaintColumn(image, face.left, face.top, face.bottom);
        PaintColumn(image, face.right, face.top, face.bottom);
    }
}
