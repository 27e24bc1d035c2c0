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

#if defined(__FMA__) || defined(__FP_FAST_FMA)
inline Pair TwoProduct(double a, double b) noexcept {
    const double p = a * b;
    return {p, std::fma(a, b, -p)};
}
#else
// Veltkamp's split: a = hi + lo, each with at most 26 significant bits.
// Exact for |a| < 2^996 (beyond, the multiplication by 2^27+1 overflows).
inline Pair Split(double a) noexcept {
    constexpr double kSplitter = 134217729.0;  // 2^27 + 1
    const double t = kSplitter * a;
    const double hi = t - (t - a);
    return {hi, a - hi};
}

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
inline Pair TwoSquare(double a) noexcept { return TwoProduct(a, a); }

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

}  // namespace cm::exact
