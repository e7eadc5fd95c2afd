// Capture of printf-style arguments by type, which lets a replay format a service's text again.
#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdint>
#include <string>
#include <vector>

#include "replay/formatargs.h"

namespace
{
using host::detail::CaptureFormatArgs;
using host::detail::FormatArgs;

// Turns a plain call into the va_list that CaptureFormatArgs takes. The format must stay the last
// named parameter: va_start needs it, and a reference such as out is not allowed in that place.
// The result is kept in a variable so that va_end runs for refused formats too.
bool Capture(FormatArgs& out, const char* pFormat, ...)
{
    va_list args;
    va_start(args, pFormat);
    bool carried = CaptureFormatArgs(pFormat, args, out);
    va_end(args);
    return carried;
}

// Only the first integerCount elements are meaningful, so the array is not compared whole.
std::vector<int64_t> Integers(const FormatArgs& args)
{
    return std::vector<int64_t>(args.integers, args.integers + args.integerCount);
}

std::vector<double> Doubles(const FormatArgs& args)
{
    return std::vector<double>(args.doubles, args.doubles + args.doubleCount);
}

// Integers and doubles go into two separate lists. How they were mixed is not stored, as the
// format itself tells which list the next conversion takes from.
TEST(FormatArgsTest, IntegersAndDoublesKeepTheirOwnOrder)
{
    FormatArgs args;
    ASSERT_TRUE(Capture(args, "ois[%d] x: %f, y: %f, z: %f, w: %f, TimeStamp: %ld", 3, 0.5, -1.25, 2.0, 4.5,
                        static_cast<long>(-1234567890123)));
    EXPECT_EQ(Integers(args), (std::vector<int64_t>{3, -1234567890123}));
    EXPECT_EQ(Doubles(args), (std::vector<double>{0.5, -1.25, 2.0, 4.5}));
}

TEST(FormatArgsTest, WidthsLengthsAndPercentSigns)
{
    FormatArgs args;
    int        local = 0;
    ASSERT_TRUE(
        Capture(args, "%% %-*.*u %hhx %zu %p %5.2e %lld%%", 7, 3, 42u, 255, static_cast<size_t>(9), &local, 1.5, -5LL));
    // Each star takes an integer of its own, so "%-*.*u" yields 7, 3 and 42. Digits written in the
    // format, as in "%5.2e", and "%%" take nothing. A pointer is carried as an integer.
    EXPECT_EQ(Integers(args), (std::vector<int64_t>{7, 3, 42, 255, 9, reinterpret_cast<intptr_t>(&local), -5}));
    EXPECT_EQ(Doubles(args), (std::vector<double>{1.5}));
}

TEST(FormatArgsTest, ANegativeIntIsReadAtItsOwnWidth)
{
    FormatArgs args;
    ASSERT_TRUE(Capture(args, "%d %u", -2, 4000000000u));
    // An argument of int size is read as 32 signed bits and then widened, even for %u: 4000000000
    // is stored as 4000000000 - 4294967296 = -294967296. The low 32 bits are unchanged, so
    // formatting with %u gives the original number.
    EXPECT_EQ(Integers(args), (std::vector<int64_t>{-2, static_cast<int32_t>(4000000000u)}));
}

// A refusal covers the whole format: in "%d %" the integer alone could be carried, yet the result
// is false. The last case has nine doubles, one more than the eight floating-point argument
// registers.
TEST(FormatArgsTest, RefusesWhatCannotBeCarried)
{
    FormatArgs  args;
    long double wide    = 1.0L;
    int         written = 0;
    EXPECT_FALSE(Capture(args, "name %s", "x")) << "a string's bytes would have to outlive the call";
    EXPECT_FALSE(Capture(args, "count%n", &written));
    EXPECT_FALSE(Capture(args, "%Lf", wide));
    EXPECT_FALSE(Capture(args, "%d %", 1)) << "a conversion cut off at the end";
    EXPECT_FALSE(Capture(args, nullptr));
    EXPECT_FALSE(Capture(args, "%f %f %f %f %f %f %f %f %f", 1.0, 2.0, 3.0, 4.0, 5.0, 6.0, 7.0, 8.0, 9.0))
        << "more doubles than travel in registers";
}
} // namespace
