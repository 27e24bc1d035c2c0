// Bit patterns, exponents and powers of two of IEEE doubles: the one set of
// these helpers for the whole core. Each name says which inputs it takes
// (normal only, or subnormals too). Only integer operations on the pattern
// and exact products by powers of two: nothing depends on the x87 precision
// control.
#pragma once

#include <cstdint>

namespace cm::fp {

constexpr uint64_t kSignBit = 0x8000000000000000ull;
constexpr uint64_t kExponentField = 0x7FF0000000000000ull;
constexpr uint64_t kFraction = 0x000FFFFFFFFFFFFFull;

inline uint64_t Bits(double x) noexcept {
    return __builtin_bit_cast(uint64_t, x);
}
inline double FromBits(uint64_t b) noexcept {
    return __builtin_bit_cast(double, b);
}
// The pattern without its sign bit: the ordering of |x| for non-NaN x.
inline uint64_t MagnitudeBits(double x) noexcept {
    return Bits(x) & ~kSignBit;
}

// 2^n for a normal result, -1022 <= n <= 1023.
inline double PowerOfTwoNormal(int n) noexcept {
    return FromBits(static_cast<uint64_t>(n + 1023) << 52);
}

// 2^n for -1074 <= n <= 1023, subnormal below -1022.
inline double PowerOfTwoAny(int n) noexcept {
    return FromBits(n >= -1022 ? static_cast<uint64_t>(n + 1023) << 52 : uint64_t{1} << (n + 1074));
}

// The unbiased exponent of a normal x: x = f*2^e, 1 <= |f| < 2. A zero or
// subnormal x gives -1023, an infinite or NaN one 1024.
inline int ExponentOfNormal(double x) noexcept {
    return static_cast<int>((Bits(x) >> 52) & 0x7FF) - 1023;
}

// The binary exponent of any finite nonzero x, subnormals included:
// 2^e <= |x| < 2^(e+1).
inline int ExponentOfAny(double x) noexcept {
    const uint64_t b = MagnitudeBits(x);
    const int biased = static_cast<int>(b >> 52);
    if (biased != 0) return biased - 1023;
    return -1011 - __builtin_clzll(b);  // subnormal: the leading bit is at 63 - clz
}

// x*2^n for any x and any n: exact unless the result leaves the normal
// range (then one rounding, or an infinity with x's sign).
inline double ScaleAny(double x, int n) noexcept {
    if (n > 1023) {
        x *= 0x1p1023;
        n -= 1023;
        if (n > 1023) {
            x *= 0x1p1023;
            n -= 1023;
            if (n > 1023) n = 1023;
        }
    } else if (n < -1022) {
        x *= 0x1p-969;  // keeps 53 bits while the value is still normal
        n += 969;
        if (n < -1022) {
            x *= 0x1p-969;
            n += 969;
            if (n < -1022) n = -1022;
        }
    }
    return x * PowerOfTwoNormal(n);
}

}  // namespace cm::fp
