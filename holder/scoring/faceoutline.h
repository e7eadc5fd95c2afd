// Face outlines drawn into a packed 12-bit RAW image.
#pragma once

#include "chi/chitypes.h"
#include "select/framerecords.h"

/// Packed 12-bit RAW: two pixels in three bytes, rows of width × 3 / 2 bytes.
UINT32 PackedRaw12RowBytes(UINT32 width);

/// Paints the border pixels of every face rectangle (at most MaxFrameFaces) of a `width` × `height`
/// packed 12-bit image at `pImage`: pixel 0 of a pair sets byte 0 to 0xFF and ORs 0x0F into byte 2,
/// pixel 1 sets byte 1 and ORs 0x3C into byte 2. Only pixel pairs whose three bytes lie inside
/// `imageBytes` are painted, whatever the rectangles and the image size say.
VOID DrawFaceOutlines(BYTE* pImage, SIZE_T imageBytes, UINT32 width, UINT32 height,
                      const fDResultForPortraitInfoN& faces);
