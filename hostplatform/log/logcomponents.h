// The CHI log sink as a plain component; seam/logseam.cpp formats each line and puts it behind
// ChiLog::LogSystem.
#pragma once

#include "chi/chitypes.h"

namespace host
{
namespace log
{
/// Keeps one formatted line for tests (bounded) and prints it to the live log.
VOID Keep(const CHAR* pLevelTag, const CHAR* pLetter, const CHAR* pGroupTag, const CHAR* pFileName,
          const CHAR* pFunction, INT32 line, const CHAR* pText);
} // namespace log
} // namespace host
