// Bounds of the per-frame motion sample and face counts, for records filled from outside data.
#pragma once

#include "chi/chitypes.h"

/// `count` limited to 0 ... `limit`; a value outside is logged as an ERROR naming `pWhat` (the
/// records hold at most `limit` entries, so a larger count would read past them).
INT32 BoundedCount(INT64 count, INT32 limit, const CHAR* pWhat);
