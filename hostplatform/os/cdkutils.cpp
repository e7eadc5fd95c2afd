// CdkUtils formatting over the C library.
#include <cstdarg>
#include <cstdio>

#include <string>

#include "chi/cdkutils.h"
#include "internal/formattext.h"
#include "replay/recordhooks.h"

namespace
{
/// vsnprintf, recorded with the whole formatted text (the replay prints it with "%s").
__attribute__((noinline, format(printf, 3, 0))) INT RecordedPrint(CHAR* pDst, SIZE_T sizeDst, const CHAR* pFormat,
                                                                  va_list args)
{
    host::detail::RecordScope scope;
    va_list                   again;
    va_copy(again, args);
    INT result = vsnprintf(pDst, sizeDst, pFormat, args);
    if (scope.Records())
    {
        std::string text = host::detail::FormatWhole(pFormat, again);
        host::detail::RecordCall(
            host::detail::CallKind::SNPrintF,
            {host::detail::Val(pDst != nullptr ? 1 : 0), host::detail::Val(sizeDst), host::detail::Str(text.c_str())},
            host::detail::Code(result));
    }
    va_end(again);
    return result;
}
} // namespace

INT CdkUtils::SNPrintF(CHAR* pDst, SIZE_T sizeDst, const CHAR* pFormat, ...)
{
    va_list args;
    va_start(args, pFormat);
    INT result = host::detail::RecordingThisCall() ? RecordedPrint(pDst, sizeDst, pFormat, args)
                                                   : vsnprintf(pDst, sizeDst, pFormat, args);
    va_end(args);
    return result;
}
