// Capture of printf-style arguments by type.
#include "replay/formatargs.h"

#include <cstring>

namespace host
{
namespace detail
{
namespace
{
enum class ArgClass
{
    None,    ///< "%%": consumes nothing
    Integer, ///< any integer conversion or %p, at the given width
    Double,  ///< any floating conversion
    Refused, ///< cannot be carried
};

struct Conversion
{
    ArgClass cls        = ArgClass::None;
    int      lengthBits = 32; ///< integer conversions: 32 (int and shorter, promoted) or 64
    int      starArgs   = 0;  ///< '*' width and precision, each an int argument first
};

const char* ReadLength(const char* p, Conversion& conversion, bool& longDouble)
{
    if (*p == 'h')
    {
        p += (p[1] == 'h') ? 2 : 1;
    }
    else if (*p == 'l')
    {
        conversion.lengthBits = 64;
        p += (p[1] == 'l') ? 2 : 1;
    }
    else if (*p == 'j' || *p == 'z' || *p == 't' || *p == 'q')
    {
        conversion.lengthBits = 64;
        p++;
    }
    else if (*p == 'L')
    {
        longDouble = true;
        p++;
    }
    return p;
}

/// Parses the conversion after a '%'; `p` ends on its conversion character (or the NUL).
const char* ReadConversion(const char* p, Conversion& conversion)
{
    while (*p != '\0' && std::strchr("-+ #0'", *p) != nullptr)
    {
        p++;
    }
    for (int part = 0; part < 2; part++)
    {
        if (*p == '*')
        {
            conversion.starArgs++;
            p++;
        }
        while (*p >= '0' && *p <= '9')
        {
            p++;
        }
        if (part == 0 && *p == '.')
        {
            p++;
            continue;
        }
        break;
    }
    bool longDouble = false;
    p               = ReadLength(p, conversion, longDouble);
    if (*p == '\0')
    {
        conversion.cls = ArgClass::Refused;
        return p;
    }
    if (std::strchr("diouxXc", *p) != nullptr)
    {
        conversion.cls = ArgClass::Integer;
    }
    else if (*p == 'p')
    {
        conversion.cls        = ArgClass::Integer;
        conversion.lengthBits = 64;
    }
    else if (std::strchr("fFeEgGaA", *p) != nullptr)
    {
        conversion.cls = longDouble ? ArgClass::Refused : ArgClass::Double;
    }
    else if (*p == '%')
    {
        conversion.cls = ArgClass::None;
    }
    else
    {
        conversion.cls = ArgClass::Refused; // %s, %n, %m and anything unknown
    }
    return p;
}

// The list travels by pointer: where va_list is a structure (AArch64) a by-value copy would read the
// same argument again in every call.
bool TakeInteger(va_list* pArgs, int bits, FormatArgs& out)
{
    if (out.integerCount >= FormatArgs::MaxIntegers)
    {
        return false;
    }
    out.integers[out.integerCount++] = (bits == 64) ? va_arg(*pArgs, int64_t) : va_arg(*pArgs, int);
    return true;
}

bool Take(const Conversion& conversion, va_list* pArgs, FormatArgs& out)
{
    for (int i = 0; i < conversion.starArgs; i++)
    {
        if (!TakeInteger(pArgs, 32, out))
        {
            return false;
        }
    }
    switch (conversion.cls)
    {
    case ArgClass::None:
        return true;
    case ArgClass::Integer:
        return TakeInteger(pArgs, conversion.lengthBits, out);
    case ArgClass::Double:
        if (out.doubleCount >= FormatArgs::MaxDoubles)
        {
            return false;
        }
        out.doubles[out.doubleCount++] = va_arg(*pArgs, double);
        return true;
    case ArgClass::Refused:
        break;
    }
    return false;
}
} // namespace

bool FormatArgsReplayable()
{
#if defined(__linux__) && (defined(__x86_64__) || defined(__aarch64__))
    return true;
#else
    return false;
#endif
}

bool CaptureFormatArgs(const char* pFormat, va_list args, FormatArgs& out)
{
    out.integerCount = 0;
    out.doubleCount  = 0;
    if (pFormat == nullptr || !FormatArgsReplayable())
    {
        return false;
    }
    va_list reading;
    va_copy(reading, args);
    bool carried = true;
    for (const char* p = pFormat; carried && *p != '\0'; p++)
    {
        if (*p != '%')
        {
            continue;
        }
        Conversion conversion;
        p       = ReadConversion(p + 1, conversion);
        carried = Take(conversion, &reading, out);
        if (*p == '\0')
        {
            break;
        }
    }
    va_end(reading);
    return carried;
}

} // namespace detail
} // namespace host
