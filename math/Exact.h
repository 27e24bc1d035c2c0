// Error-free transformations in IEEE double: the core's only source of
// precision beyond double. They use nothing but double operations rounded to
// nearest, so their results do not depend on the x87 precision control or on
// whether the compiler has an FMA instruction: TwoProduct gives the same pair
// through fma as through Dekker's split. The exponent range beyond double comes
// from explicit powers of two (ScaleByPowerOfTwo, NormalizeSubnormal); these
// helpers assume operands scaled so that nothing they form overflows or falls
// below 2^-969 (the lower parts of products must stay normal to be exact).
#pragma once

#include <cmath>

#include "Bits.h"

namespace cm::exact {

// hi + lo represents a value exactly; |lo| <= ulp(hi)/2.
struct Pair {
    double hi;
    double lo;
};

// a + b = s + e exactly, for any a and b (Knuth).
inline Pair TwoSum(double a, double b) noexcept {
    const double s = a + b;
    const double bb = s - a;
    const double e = (a - (s - bb)) + (b - bb);
    return {s, e};
}

// a + b = s + e exactly when |a| >= |b| or a is zero (Dekker).
inline Pair FastTwoSum(double a, double b) noexcept {
    const double s = a + b;
    return {s, b - (s - a)};
}

// Veltkamp's split: a = hi + lo, each with at most 26 significant bits.
// Exact for |a| < 2^996 (beyond, the multiplication by 2^27+1 overflows).
inline Pair Split(double a) noexcept {
    constexpr double kSplitter = 134217729.0;  // 2^27 + 1
    const double t = kSplitter * a;
    const double hi = t - (t - a);
    return {hi, a - hi};
}

#if defined(__FMA__) || defined(__FP_FAST_FMA)
inline Pair TwoProduct(double a, double b) noexcept {
    const double p = a * b;
    return {p, std::fma(a, b, -p)};
}
#else
// a*b = p + e exactly (Dekker), when the product is neither out of range
// nor so small that e falls below the normal range.
inline Pair TwoProduct(double a, double b) noexcept {
    const double p = a * b;
    const Pair x = Split(a);
    const Pair y = Split(b);
    const double e = ((x.hi * y.hi - p) + x.hi * y.lo + x.lo * y.hi) + x.lo * y.lo;
    return {p, e};
}
#endif

// a*a = p + e exactly, under the same conditions as TwoProduct.
inline Pair TwoSquare(double a) noexcept {
    return TwoProduct(a, a);
}

// a*b + c*d with a relative error of a few units of 2^-106 unless the sum
// cancels to below that; returned as an unevaluated pair.
inline Pair SumOfProducts(double a, double b, double c, double d) noexcept {
    const Pair p = TwoProduct(a, b);
    const Pair q = TwoProduct(c, d);
    const Pair s = TwoSum(p.hi, q.hi);
    return FastTwoSum(s.hi, s.lo + (p.lo + q.lo));
}

// Double-double sum and product (relative error about 2^-104), normalised.
inline Pair Add(Pair x, Pair y) noexcept {
    const Pair s = TwoSum(x.hi, y.hi);
    const Pair t = TwoSum(x.lo, y.lo);
    Pair r = FastTwoSum(s.hi, s.lo + t.hi);
    return FastTwoSum(r.hi, r.lo + t.lo);
}

inline Pair Multiply(Pair x, Pair y) noexcept {
    const Pair p = TwoProduct(x.hi, y.hi);
    return FastTwoSum(p.hi, p.lo + (x.hi * y.lo + x.lo * y.hi));
}

inline Pair Multiply(Pair x, double y) noexcept {
    const Pair p = TwoProduct(x.hi, y);
    return FastTwoSum(p.hi, p.lo + x.lo * y);
}

// x / y to about 2^-104, y nonzero.
inline Pair Divide(Pair x, Pair y) noexcept {
    const double q1 = x.hi / y.hi;
    const Pair r = Add(x, Multiply(y, -q1));
    const double q2 = r.hi / y.hi;
    return FastTwoSum(q1, q2);
}

// ---------------------------------------------------------------------------
// Beyond the double exponent range: a double-double significand with an
// exponent of its own, for the rare arguments whose products or quotients
// would leave the range (or lose bits below it) on the way to a result that
// is representable.

// (hi + lo)*2^n correctly rounded to double, for a pair normalised as
// FastTwoSum leaves it (hi = hi + lo rounded) with hi normal or zero:
// overflow gives an infinity, and below the normal range the pair is rounded
// once onto the subnormal grid (lo decides the ties that hi alone sits on).
inline double RoundScaled(Pair p, int n) noexcept {
    if (p.hi == 0) return p.hi;
    const int e = fp::ExponentOfNormal(p.hi);
    const int t = e + n;                                                         // the result's exponent
    if (t > 1023) return p.hi * 0x1p1023 * 0x1p1023;                             // +-inf
    if (t >= -1022) return p.hi * fp::PowerOfTwoAny(-e) * fp::PowerOfTwoAny(t);  // both products exact
    if (t < -1075) return p.hi * 0.0;                                            // below half of 2^-1074: a signed zero
    // m in [1, 2) and the grid g = 2^(-1074 - t) >= 2^-51 of the subnormals
    // relative to it; (m + C) - C with C = 2^52*g rounds m onto the grid.
    const double scale = fp::PowerOfTwoAny(-e);
    const double m = (p.hi < 0 ? -p.hi : p.hi) * scale;
    const double lo = (p.hi < 0 ? -p.lo : p.lo) * scale;
    const double g = fp::PowerOfTwoAny(-1074 - t);
    const double c = g * 0x1p52;
    double s = (m + c) - c;
    const double r = m - s;  // exact
    // On a tie of hi alone, lo pushes away from s when it points the same way.
    if ((r == 0.5 * g && lo > 0) || (r == -0.5 * g && lo < 0)) s += r < 0 ? -g : g;
    const double v = s * 0.5 * fp::PowerOfTwoAny(t + 1);  // exact: a multiple of 2^-1074
    return p.hi < 0 ? -v : v;
}

// (hi + lo)*2^e with 1 <= |hi| < 2, or hi = lo = 0 (e then 0).
struct Wide {
    Pair m;
    int e;
};

// Moves a pair whose hi is normal (and not far from 1, so that lo stays
// exact) to a significand in [1, 2).
inline Wide Normalize(Pair p, int e) noexcept {
    if (p.hi == 0) return {{p.hi, 0.0}, 0};
    const int k = fp::ExponentOfNormal(p.hi);
    const double s = fp::PowerOfTwoAny(-k);
    return {{p.hi * s, p.lo * s}, e + k};
}

// A double, subnormals included, exactly.
inline Wide WideOf(double x) noexcept {
    if (x == 0) return {{x, 0.0}, 0};
    const bool sub = fp::ExponentOfNormal(x) == -1023;
    return Normalize({sub ? x * 0x1p600 : x, 0.0}, sub ? -600 : 0);
}

inline Wide Multiply(Wide x, Wide y) noexcept {
    return Normalize(Multiply(x.m, y.m), x.e + y.e);
}

inline Wide Divide(Wide x, Wide y) noexcept {
    return Normalize(Divide(x.m, y.m), x.e - y.e);
}

// A term more than 2^-110 below the other only changes bits beyond the pair.
inline Wide Add(Wide x, Wide y) noexcept {
    if (y.m.hi == 0) return x;
    if (x.m.hi == 0) return y;
    if (x.e < y.e) {
        const Wide t = x;
        x = y;
        y = t;
    }
    const int d = x.e - y.e;
    if (d > 110) return x;
    const double s = fp::PowerOfTwoAny(-d);
    return Normalize(Add(x.m, {y.m.hi * s, y.m.lo * s}), x.e);
}

inline double Round(Wide x) noexcept {
    return RoundScaled(x.m, x.e);
}

}  // namespace cm::exact
