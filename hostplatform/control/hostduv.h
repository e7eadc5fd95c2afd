// Test control of the host DUV service: every publication it received, in order, and its presence.
#pragma once

#include <vector>

#include "chi/chitypes.h"

namespace host
{

/// One PublishData call as the service received it.
struct DuvPublication
{
    UINT32             key     = 0;
    bool               hasSize = false; ///< false for a null byte-count pointer
    UINT16             size    = 0;     ///< the byte count passed (0 without one)
    bool               hasData = false; ///< false for a null data pointer
    std::vector<UINT8> bytes;           ///< `size` bytes copied from the data, empty without data
};

/// The publications received since the last reset, oldest first. The service keeps the newest
/// MaxKeptDuvPublications; DuvPublicationCount counts them all. Thread safe.
std::vector<DuvPublication> DuvPublications();
UINT64                      DuvPublicationCount();

/// Most publications kept, so that long runs (benchmarks, the simulator) stay bounded.
static const size_t MaxKeptDuvPublications = 4096;

/// With false, DUV::GetDUVInstance answers null (a device without the service). Default true.
VOID SetDuvServicePresent(bool present);

namespace detail
{
/// Forgets every publication and makes the service present again.
void ResetDuv();
} // namespace detail

} // namespace host
