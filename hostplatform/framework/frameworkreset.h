// Reset hooks of the host framework components, run by host::ResetFramework.
#pragma once

#include "chi/chitypes.h"

namespace host
{
namespace detail
{
VOID ResetCameraBuffers(); // proper buffers again, counters zero
VOID ResetVevProxy();      // restores the metadata-operations initialiser, forgets recorded calls
VOID ResetNodeInterface(); // forgets the node interface's metadata, camera id and recorded calls
} // namespace detail
} // namespace host
