// Bounds of the per-frame motion sample and face counts.
#define CHX_LOG_FILE "chiselectzslframes"

#include "scoring/samplebounds.h"

#include "common/chxlog.h"

INT32 BoundedCount(INT64 count, INT32 limit, const CHAR* pWhat)
{
    if (count >= 0 && count <= limit)
    {
        return static_cast<INT32>(count);
    }
    INT32 bounded = (count < 0) ? 0 : limit;
    CHX_LOG_ERROR("%s count %ld outside 0 ... %d, %d used", pWhat, static_cast<long>(count), limit, bounded);
    return bounded;
}
