// One capture graded by the sharpness its frames' pixels measure: which frames the selection rules
// admit, the sharpest of them, and the frame each graded rule picks.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "report/grading.h"
#include "report/runresult.h"
#include "scenario/scenario.h"

namespace zslsim
{

/// The frames (ascending seq) a selection may take: complete, in the selection's window, AE settled,
/// newer than the last ZSL frame, not manual exposure, intact, with metadata and a measured sharpness.
/// Worked out from the frames' own values and the window, never from what the walk reported.
std::vector<const FrameRow*> EligibleFrames(const Scenario& scenario, const RunResult& run, const StepResult& select);

/// The capture's grade from its first selection; false with `fault` when the run does not count
/// (not set up, ledgers not clean, nothing selected, no eligible frame). The random rule draws
/// from (`seed`, `index`).
bool GradeCapture(const Scenario& scenario, const RunResult& run, uint32_t seed, uint32_t index, CaptureGrade& grade,
                  std::string& fault);

} // namespace zslsim
