// CdkUtils formatting over the C library.
#include <cstdarg>
#include <cstdio>

#include "chi/cdkutils.h"

INT CdkUtils::SNPrintF(CHAR* pDst, SIZE_T sizeDst, const CHAR* pFormat, ...)
{
    va_list args;
    va_start(args, pFormat);
    INT result = vsnprintf(pDst, sizeDst, pFormat, args);
    va_end(args);
    return result;
}
