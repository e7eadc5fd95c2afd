// The CHI log sink the product's every enabled statement reaches.
#include <cstdarg>
#include <cstdio>

#include "chi/chilog.h"
#include "log/logcomponents.h"
#include "seam/seamcall.h"

using host::seam::Call;
using host::seam::CallKind;

// The line is formatted here, where its arguments are: the replay logs the recorded text with "%s".
VOID ChiLog::LogSystem(const CHAR* pLevelTag, const CHAR* pLetter, const CHAR* pGroupTag, const CHAR* pFileName,
                       const CHAR* pFunction, INT32 line, const CHAR* pFormat, ...)
{
    char    text[1024];
    va_list args;
    va_start(args, pFormat);
    vsnprintf(text, sizeof(text), pFormat, args);
    va_end(args);
    // clang-format off
    Call<CallKind::LogSystem, &host::log::Keep>(pLevelTag, pLetter, pGroupTag, pFileName, pFunction, line, static_cast<const CHAR*>(text));
    // clang-format on
}
