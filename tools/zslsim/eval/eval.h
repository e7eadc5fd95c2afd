// Selection quality: seeded random handheld captures, the library's first frame against an oracle
// (the eligible frame with the least motion blur) and against the newest AE-converged frame.
#pragma once

#include <cstdint>
#include <ostream>

namespace zslsim
{

struct EvalOptions
{
    uint32_t captures = 200;
    uint32_t seed     = 1;
    bool     json     = false; ///< figures as JSON on `out` instead of the table
    bool     progress = true;  ///< progress on stderr
    /// Progress as one line rewritten with '\r' (a terminal); false: a plain line at every tenth of
    /// the captures, which a log file keeps apart.
    bool progressInPlace = true;
};

/// Runs the captures and writes the figures; 0 when every run completed with clean ledgers, 1 otherwise.
int RunEvaluation(const EvalOptions& options, std::ostream& out);

} // namespace zslsim
