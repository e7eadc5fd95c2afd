// Checking a step's outcome against the expectations its scenario gives.
#pragma once

#include <vector>

#include "report/runresult.h"
#include "scenario/scenario.h"

namespace zslsim
{

/// One Mismatch per key of `expect` whose value differs from `step`'s, in the order result,
/// zslFinalList, selectedFrameNumber, selectedSensorTimestamp, sequenceIds, status; both values as
/// compact JSON text. A result the step did not produce reads null. Keys not given are not compared.
std::vector<Mismatch> CompareWithExpect(const StepResult& step, const Expect& expect);

} // namespace zslsim
