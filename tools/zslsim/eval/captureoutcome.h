// What one capture of the evaluation came to, and its record on the pipe from a worker process to the
// process that assembles the figures.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "report/grading.h"

namespace zslsim
{

/// A capture's grade, or why it does not count.
struct CaptureOutcome
{
    bool         graded = false;
    CaptureGrade grade; ///< when graded; its condition is left to the reader, who knows the capture
    std::string  fault; ///< when not graded
};

/// The record of the outcome of capture `task` (its place in the run's order): every figure of the
/// grade to the bit, and the fault. The same machine writes and reads it.
std::string OutcomeRecord(uint64_t task, const CaptureOutcome& outcome);

/// Splits a byte stream of records back into outcomes, whatever pieces the bytes arrive in.
class OutcomeReader
{
public:
    void Feed(const char* pBytes, size_t count);

    /// The next complete record; false when none is complete yet, or when `Broken`.
    bool Next(uint64_t& task, CaptureOutcome& outcome);

    /// True once a record could not be read (its length or content is not one a writer makes).
    bool Broken() const { return m_broken; }

    /// True when bytes of an unfinished record are waiting.
    bool Partial() const { return m_at < m_bytes.size(); }

private:
    std::string m_bytes;
    size_t      m_at     = 0;
    bool        m_broken = false;
};

} // namespace zslsim
