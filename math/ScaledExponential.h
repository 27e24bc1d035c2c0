// Real scaling kernels: y*e^x*2^k, y*cosh x and y*sinh x without forming
// e^x, cosh x or sinh x alone, so that a product leaves the double range only
// when it is itself out of range. The power of two is applied last, on the
// exponent field of the result's bit pattern.
//
// Special-value contract shared by the kernels: where a multiplier y is
// tested for zero, a NaN y counts as zero.
//
// Below the declarations, their building blocks: inline so that the complex
// functions form their products without calls, and so that two products
// with the same exponent argument share its reduction. Every block computes
// exactly what the kernel it belongs to computes: the kernels of ScaledExponential.cpp
// are made of these, and the complex functions give the same bits as the
// kernel products that define them (tests/native checks both).
//
// Everything is IEEE double arithmetic rounded to nearest plus the
// error-free transformations of Exact.h: no wider format, so no result
// depends on the x87 precision control. The exponent range beyond double is
// kept apart as an integer power of two and applied once, at the end.
#pragma once

#include <bit>
#include <cstdint>
#include <limits>

#include "Complex.h"
#include "DoubleDouble.h"
#include "Exact.h"
#include "ExponentialFamilyRoutes.h"

namespace cm {

// L: above 2099*ln2 = 1454.916, so that 2^-1074*e^L/2 overflows (and
// e^-L/2 is far below 2^-1074): beyond L every product with a multiplier of
// magnitude up to 1 is decided without computing it. L*log2(e) = 2099.1
// keeps n well inside 16 bits.
inline constexpr double kScaledExpLimit = 0x1.6bcp+10;  // 1455

// x becomes x*2^n (n + exponent in 32-bit wrapping arithmetic); infinities
// and NaNs are unchanged, results below the normal range are truncated
// toward zero (no rounding). Returns the class of the new x.
ValueClass ScaleByPowerOfTwo(double& x, int32_t n) noexcept;

// For x with a zero exponent field: x takes the normalised fraction of its
// pattern (leading bit made implicit, exponent field 0, sign kept) and the
// result is the biased exponent that belongs to it, -51 to 0; a zero is left
// as it is and gives 1.
int16_t NormalizeSubnormal(double& x) noexcept;

// x becomes y*e^x*2^k. -inf gives +0 whatever y; then y = 0 or NaN gives
// +0; then +inf or NaN gives +inf whatever the sign of y. A finite x beyond
// +-L gives a zero or an infinity with the sign of y, as an out-of-range
// product within L does. Otherwise y*e^x*2^k is formed from an exact pair
// product with e^x to about 2^-100 and rounded once, onto the subnormal grid
// too. Returns the class of
// the result. The multiplier is y + yTail, |yTail| at most half a place of y
// (the tail of a sine or cosine: the product is then of the unrounded value).
ValueClass ScaledExp(double& x, double y, int16_t k, double yTail = 0) noexcept;

// (y + yTail)*cosh x and (y + yTail)*sinh x, each rounded once from a
// product formed with an error near 2^-100.
double CoshProduct(double x, double y, double yTail = 0) noexcept;
double SinhProduct(double x, double y, double yTail = 0) noexcept;

// sin t and cos t, each the double nearest the kernel's pair (DoubleDouble.h)
// and the rest, the multipliers of the exponential family; NaN (and a zero
// rest) for an infinite or NaN t.
struct SineCosine {
    double s, c;
    double sTail, cTail;
};
SineCosine SinCosRounded(double t) noexcept;

// Horner's rule: c[0]*x^n + ... + c[n], in double. With n <= 0 the result
// is c[0], and nothing else is read.
double EvaluatePolynomial(double x, const double* c, int n) noexcept;

}  // namespace cm

namespace cm::detail {

constexpr double kInfinity = std::numeric_limits<double>::infinity();

using fp::Bits;
using fp::FromBits;
using fp::kExponentField;
using fp::kFraction;
using fp::kSignBit;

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

// A zero or an infinity with the sign of y.
inline double SignedZero(double y) noexcept {
    return FromBits(Bits(y) & kSignBit);
}
inline double SignedInfinity(double y) noexcept {
    return FromBits((Bits(y) & kSignBit) | kExponentField);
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

// e^x = 2^n * (hi + lo), hi with at most 26 significant bits, 1 <= hi < 2.02,
// |lo| < 2^-7: the pair of the one exponential kernel (DoubleDouble.h, to
// about 2^-100) with its head cut to 26 bits for the exact partial products.
struct ExpValue {
    int32_t n;
    double hi, lo;
};

inline ExpValue ExpOf(double x) noexcept {  // |x| <= L
    const dd::ScaledPair e = dd::Exp({x, 0.0});
    const exact::Pair h = exact::Split(e.v.hi);
    return {e.n, h.hi, h.lo + e.v.lo};
}

// y*(hi + lo) rounded once, hi with at most 26 significant bits: both
// partial products of y's 26-bit halves (exact::Split, in floating point
// only: no trip through the integer registers, which a 32-bit build makes in
// two halves) with hi are exact. Needs 2^-511 <= |y| <=
// 2^513 and |lo| < 2^-6*|hi|; the multiplier's tail (|tail| <= ulp(y)/2)
// joins the small terms.
inline double PairProduct(double y, double hi, double lo, double tail = 0) noexcept {
    const exact::Pair ys = exact::Split(y);
    return ys.hi * hi + (ys.lo * hi + (y * lo + tail * hi));
}

// The multipliers whose product goes the short way: biased exponent
// 0x200..0x3FF (ShortWay at most kShortWayLimit), that is 2^-511 <= |y| < 2:
// every sine and cosine but the smallest. Zeros, subnormals, infinities and
// NaNs all fall outside.
inline uint32_t ShortWay(double y) noexcept {
    return (static_cast<uint32_t>(Bits(y) >> 52) & 0x7FF) - 0x200;
}
constexpr uint32_t kShortWayLimit = 0x1FF;

// y*(hi + lo)*2^e for a finite nonzero y of any size, the long way: y is
// first brought to magnitude 2^-511..2^513 by an exact power of two, the
// product and the power of two rounded together, once (onto the subnormal
// grid too, or to an infinity). An infinite y gives an infinity of its sign
// (hi + lo > 0).
inline double ScaledProduct(double y, double hi, double lo, int32_t e, double tail = 0) noexcept {
    const uint32_t biased = static_cast<uint32_t>(Bits(y) >> 52) & 0x7FF;
    if (biased == 0x7FF) return y;
    if (biased < 0x200) {
        y *= 0x1p600;
        tail *= 0x1p600;
        e -= 600;
    } else if (biased > 0x600) {
        y *= 0x1p-600;
        tail *= 0x1p-600;
        e += 600;
    }
    // Rounded once, onto the subnormal grid too: the product as an exact
    // sum of its two terms, then the power of two with the rounding.
    const exact::Pair ys = exact::Split(y);
    const exact::Pair v = exact::TwoSum(ys.hi * hi, ys.lo * hi + (y * lo + tail * hi));
    return exact::RoundScaled(exact::FastTwoSum(v.hi, v.lo), e);
}

// ScaledExp's value, its tests in their order. A finite x beyond +-L gives
// the infinity or zero that the product would give: the sign of y's.
inline double ScaledExpValue(double x, double y, int32_t k, double tail = 0) noexcept {
    if (x < -kScaledExpLimit) {                                        // far below: a zero
        return x == -kInfinity || ZeroOrNaN(y) ? 0.0 : SignedZero(y);  // +0 for -inf whatever y
    }
    if (ZeroOrNaN(y)) return 0.0;                                     // zero or NaN multiplier: +0
    if (!(x <= kScaledExpLimit)) {                                    // far above: an infinity
        return ClassOf(x) == Finite ? SignedInfinity(y) : kInfinity;  // +inf for +inf and NaN whatever y
    }
    const ExpValue e = ExpOf(x);
    return ScaledProduct(y, e.hi, e.lo, e.n + k, tail);
}

// Horner's rule in double.
inline double Horner(double x, const double* c, int n) noexcept {
    double r = c[0];
    for (int i = 1; i <= n; ++i) r = r * x + c[i];
    return r;
}

// Constants of SinhProduct (derivations in tools/derive_constants.py).
// S: below it sinh a = a*(1 + a^2/6) to 2^-100 (a^2/6 < 2^-54: sinh a itself
// rounds to a, a product with it need not).
constexpr double kSinhSmall = 0x1p-26;
// Below 1/16: sinh a = a + a^3 (1/6 + w R(w)), w = a^2, R(w) = c0*w^5 + ...
// + c5, the Taylor coefficients 1/15!, ..., 1/5! rounded: within 2^-78.9 of
// sinh a. From 1/16 on, e^a - e^-a cancels by at most a factor 8.5.
constexpr double kSinhPolynomialLimit = 0x1p-4;
inline constexpr double kSinhCoefficients[6] = {
    0x1.ae7f3e733b81fp-41, 0x1.6124613a86d09p-33, 0x1.ae64567f544e4p-26,
    0x1.71de3a556c734p-19, 0x1.a01a01a01a01ap-13, 0x1.1111111111111p-7,
};

// CoshProduct(u, y1) and SinhProduct(u, y2) together: the same u, so one
// reduction serves both. The work on u alone (its class and, below B, cosh|u|
// and sinh|u| as pairs) is a separate first step, so that a caller can do it
// before it calls the sine and cosine: the two computations then overlap.
struct HyperbolicArgument {
    double u;
    double a;  // |u|
    ValueClass c;
    enum Path : uint8_t { Special, Tiny, Polynomial, Exponentials, Large } path;
    // Below B: cosh a = (coshHi + coshLo)*2^e, sinh a = (sinhHi + sinhLo)*2^e,
    // the high parts with at most 26 significant bits.
    double coshHi, coshLo, sinhHi, sinhLo;
    int32_t e;
};

// A pair whose high part has at most 26 bits: the bits beyond go to the low part.
inline void NarrowHigh(double& hi, double& lo) noexcept {
    const exact::Pair h = exact::Split(hi);
    hi = h.hi;
    lo = h.lo + lo;
}

inline HyperbolicArgument PrepareHyperbolic(double u) noexcept {
    HyperbolicArgument arg{};
    arg.u = u;
    arg.a = u < 0 ? -u : u;
    arg.c = ClassOf(u);
    const double a = arg.a;
    if (arg.c != Finite) {
        arg.path = HyperbolicArgument::Special;
        return arg;
    }
    if (!(a < kHyperbolicLarge)) {
        arg.path = HyperbolicArgument::Large;
        return arg;
    }
    // 2 cosh a = e^a + e^-a and 2 sinh a = e^a - e^-a, e^a = 2^n v from the
    // exponential kernel and e^-a = 2^-n/v, in the units 2^n of e^a: 2^-2n/v,
    // exact scaling (2^-65 at the least below B).
    const dd::ScaledPair plus = dd::Exp({a, 0.0});
    const exact::Pair minus = dd::TimesPowerOfTwo(dd::Reciprocal(plus.v), fp::PowerOfTwoNormal(-2 * plus.n));
    const exact::Pair c = exact::Add(plus.v, minus);
    arg.coshHi = c.hi;
    arg.coshLo = c.lo;
    NarrowHigh(arg.coshHi, arg.coshLo);
    arg.e = plus.n - 1;
    if (a < kSinhSmall) {
        arg.path = HyperbolicArgument::Tiny;  // sinh a = a(1 + a^2/6)
    } else if (a < kSinhPolynomialLimit) {
        // a + a^3/6 + a^3 w R(w) in units of 2^e: the cube and its sixth as
        // pairs (to 2^-104), the rest (at most 2^-22.9 a) in double, its
        // rounding 2^-75.9 a; then a plus that, a pair to about 2^-75.
        arg.path = HyperbolicArgument::Polynomial;
        const double w = a * a;
        const exact::Pair cube = exact::Multiply(exact::TwoSquare(a), a);
        const exact::Pair sixth = exact::Multiply(cube, dd::kOneSixth);
        const double rest = cube.hi * (w * Horner(w, kSinhCoefficients, 5));
        const exact::Pair tail = exact::FastTwoSum(sixth.hi, sixth.lo + rest);
        const exact::Pair sum = exact::FastTwoSum(a, tail.hi);
        const double scale = fp::PowerOfTwoNormal(-arg.e);
        arg.sinhHi = sum.hi * scale;
        arg.sinhLo = (sum.lo + tail.lo) * scale;
        NarrowHigh(arg.sinhHi, arg.sinhLo);
    } else {
        // e^a - e^-a cancels by a factor 8.5 at most: the pair keeps 2^-96.
        arg.path = HyperbolicArgument::Exponentials;
        const exact::Pair d = exact::Add(plus.v, dd::Negate(minus));
        arg.sinhHi = d.hi;
        arg.sinhLo = d.lo;
        NarrowHigh(arg.sinhHi, arg.sinhLo);
    }
    return arg;
}

struct HyperbolicPair {
    double cosh;  // y1*cosh u
    double sinh;  // y2*sinh u
};

// y*(hi + lo)*2^e, -1 <= e <= 30, where y may also be zero, infinite or NaN:
// then the product is y times a positive number, by IEEE rules.
inline double AnyProduct(double y, double hi, double lo, int32_t e, double tail = 0) noexcept {
    if (ShortWay(y) <= kShortWayLimit) [[likely]]
        return PairProduct(y, hi, lo, tail) * fp::PowerOfTwoNormal(e);
    if ((Bits(y) & ~kSignBit) == 0 || ClassOf(y) == NaN) return y * hi;
    return ScaledProduct(y, hi, lo, e, tail);
}

// (y + tail)*sinh a rounded once for a < S, onto the subnormal grid too:
// sinh a = a(1 + a^2/6) to 2^-110, and a^2/6, below half a place of a, may
// still decide the rounding of the product. Below 2^-400 it is beyond the
// pair: the product with a, rounded once (formed 2^600 higher for a
// multiplier of the short way). A multiplier below 2^-511 is formed 2^600
// higher too. Zeros, infinities and NaNs give a*y.
inline double TinyProduct(double a, double y, double tail) noexcept {
    const uint32_t biased = static_cast<uint32_t>(Bits(y) >> 52) & 0x7FF;
    if (biased == 0x7FF || (Bits(y) & ~kSignBit) == 0) return a * y;
    if (a < 0x1p-400) {
        if (ShortWay(y) > kShortWayLimit) return a * y;
        const double up = a * 0x1p600;
        const exact::Pair p = exact::TwoProduct(up, y);
        return exact::RoundScaled(exact::FastTwoSum(p.hi, p.lo + up * tail), -600);
    }
    const double cube = a * a * (1.0 / 6);
    if (biased < 0x200) {  // exact scaling, subnormals included; the product at least 2^-874
        const double yUp = y * 0x1p600, tailUp = tail * 0x1p600;
        const exact::Pair p = exact::TwoProduct(a, yUp);
        return exact::RoundScaled(exact::FastTwoSum(p.hi, p.lo + (a * tailUp + p.hi * cube)), -600);
    }
    const exact::Pair p = exact::TwoProduct(a, y);  // at least 2^-911, below 2^998
    return p.hi + (p.lo + (a * tail + p.hi * cube));
}

// The multipliers' tails t1 and t2 as ScaledProduct takes them.
inline HyperbolicPair Hyperbolic(const HyperbolicArgument& arg, double y1, double y2, double t1 = 0,
                                 double t2 = 0) noexcept {
    const double u = arg.u, a = arg.a;
    double c = 0.0, s = 0.0;
    switch (arg.path) {
        case HyperbolicArgument::Special:
            switch (arg.c) {
                case Zero:  // cosh 0 = 1: y1 itself; sinh(+-0)*y2 is +0 for every y2
                    return {y1, 0.0};
                case Infinite:  // +inf and an infinity of u's sign, unless the multiplier is zero or NaN (then +0)
                    return {ZeroOrNaN(y1) ? 0.0 : kInfinity, ZeroOrNaN(y2) ? 0.0 : u < 0 ? -kInfinity : kInfinity};
                default:  // NaN
                    return {u, u};
            }
        case HyperbolicArgument::Tiny:
            c = AnyProduct(y1, arg.coshHi, arg.coshLo, arg.e, t1);
            s = TinyProduct(a, y2, t2);  // a(1 + a^2/6): the product rounded once
            break;
        case HyperbolicArgument::Polynomial:
        case HyperbolicArgument::Exponentials:
            c = AnyProduct(y1, arg.coshHi, arg.coshLo, arg.e, t1);
            s = AnyProduct(y2, arg.sinhHi, arg.sinhLo, arg.e, t2);
            break;
        case HyperbolicArgument::Large:
            // From B on e^-a is below the last place: y*e^a/2, each product by
            // ScaledExp's rules (beyond L an infinity with the sign of y).
            if (a <= kScaledExpLimit) {
                const ExpValue e = ExpOf(a);
                c = ZeroOrNaN(y1) ? 0.0 : ScaledProduct(y1, e.hi, e.lo, e.n - 1, t1);
                s = ZeroOrNaN(y2) ? 0.0 : ScaledProduct(y2, e.hi, e.lo, e.n - 1, t2);
            } else {
                c = ZeroOrNaN(y1) ? 0.0 : SignedInfinity(y1);
                s = ZeroOrNaN(y2) ? 0.0 : SignedInfinity(y2);
            }
            break;
    }
    return {c, u < 0 ? -s : s};
}

inline HyperbolicPair Hyperbolic(double u, double y1, double y2, double t1 = 0, double t2 = 0) noexcept {
    return Hyperbolic(PrepareHyperbolic(u), y1, y2, t1, t2);
}

}  // namespace cm::detail
