// Counter-based random numbers for the renderer: a value from a key, the same on every platform and
// whatever order the values are asked for in.
#pragma once

#include <cstdint>

namespace zslsim
{
namespace render
{

/// A well-mixed 64-bit value of `x` (the SplitMix64 finaliser).
inline uint64_t Mix(uint64_t x)
{
    x += 0x9E3779B97F4A7C15ull;
    x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
    x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
    return x ^ (x >> 31);
}

/// A key of two values: different pairs give unrelated keys.
inline uint64_t Hash(uint64_t a, uint64_t b)
{
    return Mix(Mix(a) ^ (b * 0xD6E8FEB86659FD93ull));
}

/// Hash(a, b) given Mix(a), for many keys of one `a`.
inline uint64_t HashOfMixed(uint64_t mixedA, uint64_t b)
{
    return Mix(mixedA ^ (b * 0xD6E8FEB86659FD93ull));
}

/// Uniform in [0, 1) from 53 of the bits.
inline double UnitOf(uint64_t bits)
{
    return static_cast<double>(bits >> 11) * (1.0 / 9007199254740992.0);
}

/// About standard normal from one 64-bit value: four 16-bit uniforms summed (Irwin–Hall, mean 2,
/// variance 1/3) and scaled to unit variance. Its tails end at ±3.46: enough for sensor noise, and one
/// hash per value.
inline double NormalOf(uint64_t bits)
{
    // The four sixteenths summed as integers (pairs side by side in 32-bit lanes): every partial sum
    // of them is exact in a double, so this is the sum of the four uniforms to the last bit.
    constexpr uint64_t kLanes = 0x0000FFFF0000FFFFull;
    uint64_t           pairs  = (bits & kLanes) + ((bits >> 16) & kLanes);
    uint64_t           whole  = (pairs & 0xFFFFFFFFull) + (pairs >> 32);
    double             sum    = static_cast<double>(whole) * (1.0 / 65536.0);
    return (sum - 2.0 + 2.0 / 65536.0) * 1.7320508075688772;
}

} // namespace render
} // namespace zslsim
