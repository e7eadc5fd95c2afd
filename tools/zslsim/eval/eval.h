// Selection quality graded on pixels: seeded random captures under each condition (conditions.h),
// the library's first frame, the newest AE-converged frame and a random frame against the sharpest
// frame the selection rules admit.
#pragma once

#include <cstdint>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "report/grading.h"
#include "scenario/scenario.h"

namespace zslsim
{

struct EvalOptions
{
    uint32_t                 captures = 200; ///< per condition
    uint32_t                 seed     = 1;
    std::vector<std::string> conditions;            ///< substrings of the names run; all conditions when empty
    std::string              scoring = "reference"; ///< "reference" or the path of a scoring library
    std::string              jsonPath;              ///< GradesJson; none when empty
    std::string              csvPath;               ///< WriteGradesCsv
    std::string              svgPath;               ///< WriteGradesSvg
    uint32_t                 dumpWorst = 0;         ///< the worst captures written as scenario files into dumpDir
    std::string              dumpDir;
    bool                     progress = true; ///< progress on stderr
    /// Progress as one line rewritten with '\r' (a terminal); false: a plain line at every tenth of
    /// the captures, which a log file keeps apart.
    bool progressInPlace = true;
    /// Worker processes the captures run in (forked; see captureworkers.h); 0 runs them one after
    /// another in this process. The figures are the same either way.
    uint32_t jobs = 0;
    /// Called before each capture runs, in the process that runs it (tests: a worker that dies).
    std::function<void(const std::string& condition, uint32_t index)> beforeCapture;
};

/// The names of the conditions `filters` selects (every name holding one of them as a substring).
std::vector<std::string> SelectedConditions(const std::vector<std::string>& filters);

/// Capture `index` of the condition named `condition` as the evaluation runs it.
Scenario EvalCapture(const EvalOptions& options, const std::string& condition, uint32_t index);

/// Runs and grades the captures, in capture order; `failedRuns` counts those that do not count, each
/// listed on stderr with its fault (in capture order, once all have run).
std::vector<CaptureGrade> GradeCaptures(const EvalOptions& options, uint32_t& failedRuns);

/// Whether a condition meets the bar, in words: the library within 5 % in at least 95 % of the
/// captures, its margin over the newest rule above 0 over its whole interval, and no worse than random.
std::string VerdictOf(const ConditionGrade& condition);

/// Runs the captures and writes the figures; 0 when every run completed with clean ledgers, 1 otherwise.
int RunEvaluation(const EvalOptions& options, std::ostream& out);

} // namespace zslsim
