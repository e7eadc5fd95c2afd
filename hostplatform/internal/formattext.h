// Whole-text printf formatting for the host services that keep what they were sent.
#pragma once

#include <cstdarg>
#include <string>

namespace host
{
namespace detail
{
/// `pFormat` filled from `args`, however long (never cut); empty for a null format or a formatting
/// error. `args` is consumed.
std::string FormatWhole(const char* pFormat, va_list args) __attribute__((format(printf, 1, 0)));
} // namespace detail
} // namespace host
