// The host sensor service's operations table, for the extension module that hands it out.
#pragma once

#include "ncs/chincs.h"

namespace host
{
namespace detail
{
/// Fills `pOps` with the service's operations, leaving withheld ones null.
VOID FillSensorOps(ChiNCSOps* pOps);

/// Back to the start state: no samples, faults, records, connections or data blocks (their ledger
/// records are removed too).
void ResetSensors();
} // namespace detail
} // namespace host
