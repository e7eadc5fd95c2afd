// The captures the library graded worst, written as scenario files that replay them.
#pragma once

#include <string>
#include <vector>

#include "eval/eval.h"
#include "report/grading.h"

namespace zslsim
{

/// The `count` grades with the lowest library pick ÷ best (ties: the order run), worst first.
std::vector<CaptureGrade> WorstCaptures(const std::vector<CaptureGrade>& grades, size_t count);

/// The file a dumped capture goes to in `dir`: CONDITION-INDEX.json.
std::string DumpPath(const std::string& dir, const CaptureGrade& grade);

/// Writes options.dumpWorst worst captures into options.dumpDir; false with the reason on stderr.
bool DumpWorstCaptures(const EvalOptions& options, const std::vector<CaptureGrade>& grades);

} // namespace zslsim
