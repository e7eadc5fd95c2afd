// The arguments of one printf-style call, captured by type so that a replay can format the same text
// again (the formatting is the platform's work and belongs to the floor), not merely copy it.
#pragma once

#include <cstdarg>
#include <cstddef>
#include <cstdint>

namespace host
{
namespace detail
{

/// Integer-class arguments (every integer conversion, pointers, and the '*' widths) in call order, and
/// double arguments in call order. Passing the two sequences separately reproduces the call: on the
/// 64-bit Linux ABIs this host runs on, va_arg takes integers and doubles from separate register and
/// stack sequences, each in call order.
struct FormatArgs
{
    static constexpr size_t MaxIntegers = 16;
    static constexpr size_t MaxDoubles  = 8; ///< all of them travel in registers

    int64_t  integers[MaxIntegers];
    double   doubles[MaxDoubles];
    uint32_t integerCount;
    uint32_t doubleCount;
};

/// Reads the arguments `pFormat` consumes from `args` (a copy is taken; `args` is untouched). False
/// when the call cannot be carried this way: a null format, a %s or %n conversion (a pointer whose
/// bytes would have to live on), a long double, more arguments than FormatArgs holds, or a host ABI
/// where integer and double arguments are not read separately.
bool CaptureFormatArgs(const char* pFormat, va_list args, FormatArgs& out);

/// True when this host can replay captured arguments (x86-64 and AArch64 Linux).
bool FormatArgsReplayable();

} // namespace detail
} // namespace host
