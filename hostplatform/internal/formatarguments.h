// The arguments of a printf-like symbol handed through the seam: its component and its recorder each
// read them, so every read takes its own copy of the list.
#pragma once

#include <cstdarg>
#include <cstddef>
#include <cstdio>
#include <string>

#include "internal/formattext.h"

namespace host
{

// The format was checked where the library called the printf-like symbol; here it is passed on.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"

class FormatArguments
{
public:
    /// `args` started by the symbol and ended by it after the call.
    explicit FormatArguments(va_list& args) : m_pArgs(&args) {}

    /// vsnprintf of the arguments.
    int Print(char* pDst, size_t size, const char* pFormat) const
    {
        va_list copy;
        va_copy(copy, *m_pArgs);
        int result = vsnprintf(pDst, size, pFormat, copy);
        va_end(copy);
        return result;
    }

    /// The whole formatted text, however long.
    std::string Whole(const char* pFormat) const
    {
        va_list copy;
        va_copy(copy, *m_pArgs);
        std::string text = detail::FormatWhole(pFormat, copy);
        va_end(copy);
        return text;
    }

    /// `read(va_list)` on a copy of the arguments.
    template <typename Reader> auto Read(Reader read) const
    {
        va_list copy;
        va_copy(copy, *m_pArgs);
        auto result = read(copy);
        va_end(copy);
        return result;
    }

private:
    va_list* m_pArgs;
};

#pragma GCC diagnostic pop

} // namespace host
