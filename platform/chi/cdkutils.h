// Small formatting helpers of the CHI development kit.
#pragma once

#include "chi/chitypes.h"

class CdkUtils
{
public:
    /// vsnprintf into `pDst` of `sizeDst` bytes: always NUL-terminated when `sizeDst` > 0; the
    /// result is the length the whole text needs, or negative on an encoding error.
    static INT SNPrintF(CHAR* pDst, SIZE_T sizeDst, const CHAR* pFormat, ...) __attribute__((format(printf, 3, 4)));
};
