// Whole-text printf formatting.
#include "internal/formattext.h"

#include <cstdio>
#include <vector>

namespace host
{
namespace detail
{
std::string FormatWhole(const char* pFormat, va_list args)
{
    if (pFormat == nullptr)
    {
        return std::string();
    }
    va_list sizing;
    // The measuring pass uses up its argument list, so it works on a copy and leaves `args` unread
    // for the writing pass.
    va_copy(sizing, args);
    int length = vsnprintf(nullptr, 0, pFormat, sizing);
    va_end(sizing);
    if (length <= 0)
    {
        return std::string();
    }
    // One extra byte holds the terminator: "seq 7" measures 5, needs 6, and 5 go into the string.
    std::vector<char> text(static_cast<size_t>(length) + 1);
    vsnprintf(text.data(), text.size(), pFormat, args);
    return std::string(text.data(), static_cast<size_t>(length));
}
} // namespace detail
} // namespace host
