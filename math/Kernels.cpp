// Real scaling kernels.
//
//   ScaledExp:   y*e^x*2^k = y * e^r * 2^(n+k),  x = n*ln2 + r, |r| <= ln2/2,
//                e^r = (Q + P)/(Q - P), P odd and Q even in r (a fitted [5/5]
//                rational, tools/derive_constants.py);
//   CoshProduct: y*cosh x = y*(h + 1/(4h)),  h = e^|x|/2, or y*e^|x|/2 from B on;
//   SinhProduct: y*sinh x = y*(h - 1/(4h)) from 1 on, a*(1 + w*R(w)) below
//                (w = a^2, R a fitted quintic), a below S, y*e^|x|/2 from B on.
//
// The power of two goes onto the exponent field last, so a product overflows
// or underflows only when the product itself is out of range; a result in the
// subnormal range is truncated, not rounded.
//
// MEASURED
#include "Kernels.h"

#include <bit>
#include <cstring>
#include <limits>

namespace cm {
namespace {

constexpr double kInfinity = std::numeric_limits<double>::infinity();

constexpr double kLimit = kScaledExpLimit;
constexpr double kLog2E = 0x1.71547652b82fep+0;  // 1/ln 2, rounded
// Round to nearest, halves away from zero, by truncating t +- 1/2.
constexpr double kOffsetPositive = 0x1p-1;
constexpr double kOffsetNegative = -0x1p-1;
// ln 2 = kLn2High + kLn2Low; kLn2High has 29 significant bits, so n*kLn2High
// is exact for |n| < 2^24, and x - n*kLn2High is exact by Sterbenz's lemma.
constexpr double kLn2High = 0x1.62e42ffp-1;         // ln 2 rounded to 32 bits
constexpr double kLn2Low = -0x1.718432a1b0e26p-35;  // ln 2 - kLn2High, rounded
// e^r rounds to 1 for |r| < 2^-54 (half an ulp below 1).
constexpr double kEpsilon = 0x1p-54;
// (Q + P)/(Q - P) with P = ((w + p2)*w + p1)*r and Q = (q2*w + q1)*w + q0:
// Remez fit of e^r on |r| <= ln2/2 with q0 = 2*p1 (so e^r = 1 + r + O(r^2)
// survives the rounding of the coefficients); relative error 2^-59.5.
constexpr double kP1 = 0x1.d8defc51863d1p+13;
constexpr double kP2 = 0x1.a4485c4df324cp+8;
constexpr double kQ0 = 0x1.d8defc51863d1p+14;
constexpr double kQ1 = 0x1.a45169f480e8ap+11;
constexpr double kQ2 = 0x1.e039def10e623p+4;

constexpr double kLarge = kHyperbolicLarge;
// S: sinh a = a*(1 + a^2/6 + ...) rounds to a when a^2/6 < 2^-54.
constexpr double kSinhSmall = 0x1p-26;
// sinh a = a*(1 + w*R(w)), w = a^2, R(w) = c0*w^5 + ... + c5: Remez fit of
// the relative error on S <= a < 1, 2^-53.2 (0.45 ulp at a near 1).
constexpr double kSinhCoefficients[6] = {
    0x1.66f72af486acp-33, 0x1.ae54aa7f65baep-26, 0x1.71de4f0689068p-19,
    0x1.a01a01848ac61p-13, 0x1.1111111121e55p-7, 0x1.555555555547bp-3,
};

constexpr uint64_t kSignBit = 0x8000000000000000ull;
constexpr uint64_t kExponentField = 0x7FF0000000000000ull;
constexpr uint64_t kFraction = 0x000FFFFFFFFFFFFFull;
constexpr uint64_t kImplicitBit = 0x0010000000000000ull;

inline uint64_t Bits(double x) noexcept { return std::bit_cast<uint64_t>(x); }
inline double FromBits(uint64_t b) noexcept { return std::bit_cast<double>(b); }

// A NaN multiplier counts as zero (it compares unordered, which a test for
// "equal to zero" lets through). Read from the pattern: no exception raised.
inline bool ZeroOrNaN(double y) noexcept {
    const uint64_t magnitude = Bits(y) & ~kSignBit;
    return magnitude == 0 || magnitude > kExponentField;
}

}  // namespace

// The pattern is handled as one 64-bit word; shifting it is the same as
// moving its four 16-bit words.
int16_t NormalizeSubnormal(double& x) noexcept {
    const uint64_t bits = Bits(x);
    const uint64_t sign = bits & kSignBit;
    const uint64_t fraction = bits & kFraction;
    // A zero keeps its sign and reports 1, above every normalised exponent.
    if (fraction == 0) {
        x = FromBits(sign);
        return 1;
    }
    // Leading one at bit p (0..51): shift it to bit 52, where it becomes implicit.
    const int p = 63 - std::countl_zero(fraction);
    x = FromBits(sign | ((fraction << (52 - p)) & kFraction));
    return static_cast<int16_t>(p - 51);
}

ValueClass ScaleByPowerOfTwo(double& x, int32_t n) noexcept {
    uint64_t bits = Bits(x);
    int32_t biased = static_cast<int32_t>((bits & kExponentField) >> 52);
    // Infinities and NaNs are left as they are.
    if (biased == 0x7FF) return (bits & kFraction) != 0 ? NaN : Infinite;
    if (biased == 0) {
        const int16_t normalised = NormalizeSubnormal(x);
        // A zero is left as it is, its sign too.
        if (normalised > 0) return Zero;
        bits = Bits(x);
        biased = normalised;
    }
    // 32-bit wrapping sum, formed without signed overflow.
    const int32_t e = static_cast<int32_t>(static_cast<uint32_t>(n) + static_cast<uint32_t>(biased));
    const uint64_t sign = bits & kSignBit;
    // Beyond the range: an infinity of x's sign.
    if (e >= 0x7FF) {
        x = FromBits(sign | kExponentField);
        return Infinite;
    }
    if (e >= 1) {
        x = FromBits((bits & ~kExponentField) | (static_cast<uint64_t>(e) << 52));
        return Finite;
    }
    // Below 2^-1074 even the leading bit is shifted out: a zero of x's sign.
    if (e < -51) {
        x = FromBits(sign);
        return Zero;
    }
    // Subnormal: the 53-bit significand shifted right by 1 - e (1..52), the
    // bits shifted out dropped (truncation toward zero); the leading bit stays.
    const uint64_t significand = (bits & kFraction) | kImplicitBit;
    x = FromBits(sign | (significand >> (1 - e)));
    return Finite;
}

ValueClass ScaledExp(double& x, double y, int16_t k) noexcept {
    const double arg = x;
    // Far below the range: +0, whatever y is (NaN and infinities included).
    if (arg < -kLimit) {
        x = 0.0;
        return Zero;
    }
    // A zero or NaN multiplier: +0, also for y = -0.
    if (ZeroOrNaN(y)) {
        x = 0.0;
        return Zero;
    }
    // Far above the range, or a NaN exponent: +inf, whatever the sign of y.
    if (arg > kLimit || Classify(arg) == NaN) {
        x = kInfinity;
        return Infinite;
    }
    // n = nearest integer to x*log2(e); |n| <= 2100 fits 16 bits.
    const double t = arg * kLog2E;
    const int16_t n = static_cast<int16_t>(t >= 0 ? t + kOffsetPositive : t + kOffsetNegative);
    const long double nl = n;
    const long double r = (arg - nl * kLn2High) - nl * kLn2Low;
    long double v;
    int32_t m;
    if (-kEpsilon < r && r < kEpsilon) {
        v = y;
        m = n;
    } else {
        const long double w = r * r;
        const double q = static_cast<double>((kQ2 * w + kQ1) * w + kQ0);
        const long double p = ((w + kP2) * w + kP1) * r;
        v = 2 * (y * ((q + p) / (q - p)));
        m = n - 1;
    }
    x = static_cast<double>(v);
    return ScaleByPowerOfTwo(x, m + k);
}

long double EvaluatePolynomial(double x, const double* c, int n) noexcept {
    long double r = c[0];
    for (int i = 1; i <= n; ++i) r = r * x + c[i];
    return r;
}

long double CoshProduct(double x, double y) noexcept {
    switch (Classify(x)) {
        case Zero:  // cosh 0 = 1: y itself, NaN, infinite or -0 as it is
            return y;
        case Infinite:  // +inf, unless y is zero or NaN
            return ZeroOrNaN(y) ? 0.0 : kInfinity;
        case NaN:
            return x;
        case Finite:
            break;
    }
    const double a = x < 0 ? -x : x;
    if (a < kLarge) {
        double h = a;
        ScaledExp(h, 1.0, -1);  // e^a/2
        return (0.25L / h + h) * y;
    }
    // e^-a is below the last place: y*e^a/2 (a zero for a NaN y).
    double v = a;
    ScaledExp(v, y, -1);
    return v;
}

long double SinhProduct(double x, double y) noexcept {
    switch (Classify(x)) {
        case Zero:  // sinh(+-0)*y is +0 for every y
            return 0.0;
        case Infinite:  // an infinity of x's sign, unless y is zero or NaN
            return ZeroOrNaN(y) ? 0.0 : (x < 0 ? -kInfinity : kInfinity);
        case NaN:
            return x;
        case Finite:
            break;
    }
    const bool negative = x < 0;
    const double a = negative ? -x : x;
    long double v;
    if (a < kSinhSmall) {
        v = a * y;
    } else if (a < 1) {
        const double w = a * a;
        v = ((EvaluatePolynomial(w, kSinhCoefficients, 5) * w + 1) * a) * y;
    } else if (a < kLarge) {
        double h = a;
        ScaledExp(h, 1.0, -1);  // e^a/2
        v = (h - 0.25L / h) * y;
    } else {
        double e = a;
        ScaledExp(e, y, -1);
        v = e;
    }
    return negative ? -v : v;
}

}  // namespace cm
