// Printable names of CDKResult codes.
#pragma once

#include "chi/chitypes.h"

/// The name of `result`; codes outside the table (negative, or 38 and above) print as
/// "CDKResultEFailed".
const CHAR* CdkResultName(CDKResult result);
