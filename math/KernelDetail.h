// Building blocks of the scaling kernels, inline so that the complex
// functions form their products without calls, and so that two products
// with the same exponent argument share its reduction. Every block computes
// exactly what the kernel it belongs to computes: the kernels of Kernels.cpp
// are made of these, and the complex functions give the same bits as the
// kernel products that define them (tests/native checks both).
#pragma once

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>

#include "Complex.h"
#include "Kernels.h"

namespace cm::detail {

constexpr double kInfinity = std::numeric_limits<double>::infinity();

constexpr uint64_t kSignBit = 0x8000000000000000ull;
constexpr uint64_t kExponentField = 0x7FF0000000000000ull;
constexpr uint64_t kFraction = 0x000FFFFFFFFFFFFFull;

inline uint64_t Bits(double x) noexcept { return std::bit_cast<uint64_t>(x); }
inline double FromBits(uint64_t b) noexcept { return std::bit_cast<double>(b); }

// Classify, inline: from the pattern alone.
inline ValueClass ClassOf(double x) noexcept {
    const uint64_t magnitude = Bits(x) & ~kSignBit;
    if (magnitude >= kExponentField) return magnitude == kExponentField ? Infinite : NaN;
    return magnitude == 0 ? Zero : Finite;
}

// A multiplier tested for zero: a NaN counts as zero (it compares
// unordered, which a test for "equal to zero" lets through).
inline bool ZeroOrNaN(double y) noexcept {
    const uint64_t magnitude = Bits(y) & ~kSignBit;
    return magnitude == 0 || magnitude > kExponentField;
}

// ScaleByPowerOfTwo for a normal x whose result stays normal: the exponent
// field is replaced. Everything else goes to the full kernel.
inline ValueClass Scale(double& x, int32_t n) noexcept {
    const uint64_t bits = Bits(x);
    const uint32_t biased = static_cast<uint32_t>(bits >> 52) & 0x7FF;
    const uint32_t e = biased + static_cast<uint32_t>(n);
    if (biased - 1 < 0x7FE && e - 1 < 0x7FE) {
        x = FromBits((bits & ~kExponentField) | (static_cast<uint64_t>(e) << 52));
        return Finite;
    }
    return ScaleByPowerOfTwo(x, n);
}

// Constants of ScaledExp (derivations in tools/derive_constants.py).
constexpr double kLog2E = 0x1.71547652b82fep+0;  // 1/ln 2, rounded
// ln 2 = kLn2High + kLn2Low; kLn2High has 29 significant bits, so n*kLn2High
// is exact for |n| < 2^24, and x - n*kLn2High is exact by Sterbenz's lemma.
constexpr double kLn2High = 0x1.62e42ffp-1;         // ln 2 rounded to 32 bits
constexpr double kLn2Low = -0x1.718432a1b0e26p-35;  // ln 2 - kLn2High, rounded
// e^r rounds to 1 for |r| < 2^-54 (half an ulp below 1).
constexpr double kEpsilon = 0x1p-54;
// (Q + P)/(Q - P) with P = ((w + p2)*w + p1)*r and Q = (q2*w + q1)*w + q0:
// Remez fit of e^r on |r| <= ln2/2 with q0 = 2*p1 (so that e^r = 1 + r + O(r^2)
// survives the rounding of the coefficients); relative error 2^-59.5.
constexpr double kP1 = 0x1.d8defc51863d1p+13;
constexpr double kP2 = 0x1.a4485c4df324cp+8;
constexpr double kQ0 = 0x1.d8defc51863d1p+14;
constexpr double kQ1 = 0x1.a45169f480e8ap+11;
constexpr double kQ2 = 0x1.e039def10e623p+4;

// Constants of SinhProduct.
// S: sinh a = a*(1 + a^2/6 + ...) rounds to a when a^2/6 < 2^-54.
constexpr double kSinhSmall = 0x1p-26;
// sinh a = a*(1 + w*R(w)), w = a^2, R(w) = c0*w^5 + ... + c5: Remez fit of
// the relative error on S <= a < 1, 2^-53.2 (0.45 ulp at a near 1).
inline constexpr double kSinhCoefficients[6] = {
    0x1.66f72af486acp-33, 0x1.ae54aa7f65baep-26, 0x1.71de4f0689068p-19,
    0x1.a01a01848ac61p-13, 0x1.1111111121e55p-7, 0x1.555555555547bp-3,
};

// x = n*ln2 + r, n the nearest integer to x*log2(e) (halves away from zero),
// and e^r as the rational (Q + P)/(Q - P); for |x| <= L.
struct Reduction {
    int32_t n;
    bool one;           // |r| < eps: e^r is taken as exactly 1
    long double ratio;  // (Q + P)/(Q - P), when not one
};

inline Reduction Reduce(double x) noexcept {
    const double t = x * kLog2E;
    // Truncation of t + 1/2 for t >= 0 and of t - 1/2 below (|n| <= 2100);
    // copysign makes it branch-free (t = -0 gives n = 0 either way).
    const int16_t n = static_cast<int16_t>(t + std::copysign(0x1p-1, t));
    const long double nl = n;
    const long double r = (x - nl * kLn2High) - nl * kLn2Low;
    Reduction red;
    red.n = n;
    red.one = -kEpsilon < r && r < kEpsilon;
    if (!red.one) {
        const long double w = r * r;
        const double q = static_cast<double>((kQ2 * w + kQ1) * w + kQ0);  // Q is rounded to double
        const long double p = ((w + kP2) * w + kP1) * r;
        red.ratio = (q + p) / (q - p);
    }
    return red;
}

// y*e^x*2^k from the reduction of x: v = y, m = n when e^r is 1; otherwise
// v = 2*(y*e^r), m = n - 1. v is rounded to double, then scaled exactly.
//
// Two rearrangements shorten the dependency chain without changing a bit:
// 2*(y*e^r) is formed as (2*y)*e^r (the doubling is exact in the working
// format and commutes with the rounding), and when y's exponent shows that
// v (within a factor 1/sqrt2..2*sqrt2 of 2y) and v*2^(m+k) are normal,
// the power of two is applied as one exact product instead of on the pattern.
inline double Finish(const Reduction& red, double y, int32_t k) noexcept {
    const long double y2 = 2.0L * y;
    const int32_t m = red.one ? red.n : red.n - 1;
    const int32_t j = m + k;
    const int32_t ye = static_cast<int32_t>(Bits(y) >> 52) & 0x7FF;
    double x = red.one ? y : static_cast<double>(y2 * red.ratio);
    if (ye >= 1 && ye <= 0x7FC && ye + j >= 1 && ye + j + 2 <= 0x7FE && j >= -1022 && j <= 1023)
        return x * FromBits(static_cast<uint64_t>(j + 1023) << 52);
    Scale(x, j);
    return x;
}

// ScaledExp's value, its tests in their order.
inline double ScaledExpValue(double x, double y, int32_t k) noexcept {
    if (x < -kScaledExpLimit) return 0.0;                        // far below: +0 whatever y
    if (ZeroOrNaN(y)) return 0.0;                                // zero or NaN multiplier: +0
    if (!(x <= kScaledExpLimit)) return kInfinity;               // far above, or NaN: +inf
    return Finish(Reduce(x), y, k);
}

// Horner's rule in the working format.
inline long double Horner(double x, const double* c, int n) noexcept {
    long double r = c[0];
    for (int i = 1; i <= n; ++i) r = r * x + c[i];
    return r;
}

// CoshProduct(u, y1) and SinhProduct(u, y2) together: the same u, so one
// reduction and one 1/(4h) serve both. The work on u alone (its class and,
// below B, h = e^|u|/2) is a separate first step, so that a caller can do it
// before it calls the sine and cosine: the two computations then overlap.
struct HyperbolicArgument {
    double u;
    double a;  // |u|
    ValueClass c;
    bool small;  // finite, nonzero and below B: h holds e^a/2
    double h;
};

inline HyperbolicArgument PrepareHyperbolic(double u) noexcept {
    HyperbolicArgument arg;
    arg.u = u;
    arg.a = u < 0 ? -u : u;
    arg.c = ClassOf(u);
    arg.small = arg.c == Finite && arg.a < kHyperbolicLarge;
    arg.h = arg.small ? Finish(Reduce(arg.a), 1.0, -1) : 0.0;  // e^a/2
    return arg;
}

struct HyperbolicPair {
    long double cosh;  // y1*cosh u
    long double sinh;  // y2*sinh u
};

inline HyperbolicPair Hyperbolic(const HyperbolicArgument& arg, double y1, double y2) noexcept {
    const double u = arg.u, a = arg.a;
    switch (arg.c) {
        case Zero:  // cosh 0 = 1: y1 itself; sinh(+-0)*y2 is +0 for every y2
            return {y1, 0.0L};
        case Infinite:  // +inf and an infinity of u's sign, unless the multiplier is zero or NaN (then +0)
            return {ZeroOrNaN(y1) ? 0.0L : static_cast<long double>(kInfinity),
                    ZeroOrNaN(y2) ? 0.0L : static_cast<long double>(u < 0 ? -kInfinity : kInfinity)};
        case NaN:
            return {u, u};
        case Finite:
            break;
    }
    HyperbolicPair result;
    long double s;
    if (arg.small) {
        const double h = arg.h;
        const long double quarter = 0.25L / h;
        result.cosh = (quarter + h) * y1;
        if (a < kSinhSmall) {
            s = a * y2;  // sinh a rounds to a
        } else if (a < 1) {
            const double w = a * a;
            s = ((Horner(w, kSinhCoefficients, 5) * w + 1) * a) * y2;
        } else {
            s = (h - quarter) * y2;
        }
    } else {
        // From B on e^-a is below the last place: y*e^a/2, each product by
        // ScaledExp's rules.
        double c = 0.0, v = 0.0;
        if (a <= kScaledExpLimit) {
            const Reduction red = Reduce(a);
            c = ZeroOrNaN(y1) ? 0.0 : Finish(red, y1, -1);
            v = ZeroOrNaN(y2) ? 0.0 : Finish(red, y2, -1);
        } else {
            c = ZeroOrNaN(y1) ? 0.0 : kInfinity;
            v = ZeroOrNaN(y2) ? 0.0 : kInfinity;
        }
        result.cosh = c;
        s = v;
    }
    result.sinh = u < 0 ? -s : s;
    return result;
}

inline HyperbolicPair Hyperbolic(double u, double y1, double y2) noexcept {
    return Hyperbolic(PrepareHyperbolic(u), y1, y2);
}

}  // namespace cm::detail
