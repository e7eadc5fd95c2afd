// Where a CHI log statement stands, for a helper that logs on its caller's behalf.
#pragma once

#include "chi/chitypes.h"

/// The function and source line a log line names. A helper shared by several callers takes its
/// caller's site, so that each line reads as the caller's own statement.
struct ChxLogSite
{
    const CHAR* pFunction;
    INT32       line;
};

/// The site of the statement or call where it is written.
#define CHX_LOG_HERE (ChxLogSite{__func__, __LINE__})
