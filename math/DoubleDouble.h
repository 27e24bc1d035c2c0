// Real kernels carried beyond double precision, for the complex functions
// whose parts would otherwise collect several roundings: ln, ln(1 + u), e^x,
// e^x - 1 and the argument atan2(y, x), in double-double arithmetic
// (Exact.h) with short tables (DoubleDoubleTables.cpp). Plain double operations
// only, so the results do not depend on the x87 precision control.
//
// Method, for each: reduce by a table point, then a short series whose first
// terms are carried as pairs and whose tail is a double polynomial.
//   ln x:    x = 2^k m, m in [0.75, 1.5), c = j/64 nearest m, u = (m - c)/c;
//            ln x = k ln2 + ln c + ln(1 + u), |u| <= 2^-6.6, series to u^11.
//   e^x:     x = (64n + i) ln2/64 + r, |r| <= ln2/128;
//            e^x = 2^n 2^(i/64) (1 + r + r^2/2 + r^3 P(r)), series to r^8.
//   sin, cos: y = n pi/2 + r, pi/2 in three parts (exact for |n| < 2^20),
//            r = +-(j/64 + t), |t| <= 1/128: sin and cos of j/64 from the
//            table, of t by their series to t^9; from |y| = 2^20 on, r
//            from the 224 bits of 2/pi that matter to y (Payne and Hanek).
//   atan t:  t in [0, 1], c = j/32 nearest t, u = (t - c)/(1 + tc);
//            atan t = atan c + u - u^3/3 + ..., |u| <= 2^-6, series to u^13.
// Truncation errors are below 2^-78 relative (2^-90 absolute for atan), the
// rounding errors of the double tails below 2^-72 (2^-85 for atan); the
// leading terms and the tables carry 2^-104.
#pragma once

#include <cstdint>

#include "Exact.h"

namespace cm::dd {

using exact::Pair;

namespace tables {
extern const Pair kExp2[64];               // 2^(i/64)
extern const Pair kLogC[49];               // ln(j/64), j = 48..96
extern const Pair kAtanC[33];              // atan(j/32)
extern const double kAtanCells[65][13];    // atan(c + d) at c = j/64: atan c, a1, a2 as pairs, a3..a9
extern const double kLogInvC[128];         // 1/c of ln|z|'s cells, rounded
extern const Pair kLogCells[128];          // -ln of kLogInvC
extern const Pair kSinC[52];               // sin(j/64)
extern const Pair kCosC[52];               // cos(j/64)
extern const uint32_t kTwoOverPiBits[40];  // 2/pi after the point, two zero words first
// The exponential family's fast route (ExponentialFamilyFast.cpp).
extern const Pair kExp2Fine[128];       // 2^(i/128)
extern const double kSinCosFine[1024];  // cos, sin of j pi/128, then their rests, at 4j; the zeros exact
}  // namespace tables

// ln 2 with a 41-bit head: k*kLn2Head is exact for |k| < 2^12.
inline constexpr double kLn2Head = 0x1.62e42fefa4p-1;
inline constexpr double kLn2Tail = -0x1.8432a1b0e2634p-43;
inline constexpr Pair kLn2{0x1.62e42fefa39efp-1, 0x1.abc9e3b39803fp-56};
inline constexpr Pair kInvLn2{0x1.71547652b82fep+0, 0x1.777d0ffda0d24p-56};
inline constexpr Pair kPi{0x1.921fb54442d18p+1, 0x1.1a62633145c07p-53};
inline constexpr Pair kPiOver2{0x1.921fb54442d18p+0, 0x1.1a62633145c07p-54};
inline constexpr Pair kOneSixth{0x1.5555555555555p-3, 0x1.5555555555555p-57};

// The larger of two numbers that are not NaN (no call into the runtime).
inline double Larger(double a, double b) noexcept {
    return a < b ? b : a;
}

// hi + lo of a pair rounded to one double; a zero pair keeps its head's sign.
inline double Round(Pair p) noexcept {
    return p.lo == 0 ? p.hi : p.hi + p.lo;
}

// a*b + c: one rounding where the build has FMA, two elsewhere (the bounds
// that use it count both).
inline double Fma(double a, double b, double c) noexcept {
#if defined(__FMA__)
    return __builtin_fma(a, b, c);
#else
    return a * b + c;
#endif
}

inline Pair Negate(Pair p) noexcept {
    return {-p.hi, -p.lo};
}
inline Pair AddDouble(Pair x, double y) noexcept {
    const Pair s = exact::TwoSum(x.hi, y);
    return exact::FastTwoSum(s.hi, s.lo + x.lo);
}
inline Pair TimesPowerOfTwo(Pair p, double powerOfTwo) noexcept {
    return {p.hi * powerOfTwo, p.lo * powerOfTwo};
}
inline Pair Square(Pair x) noexcept {
    const Pair p = exact::TwoSquare(x.hi);
    return exact::FastTwoSum(p.hi, p.lo + 2 * x.hi * x.lo);
}

// sqrt of a pair >= 0 to about 2^-104 (one correction of the double root).
inline Pair Sqrt(Pair a) noexcept {
    if (a.hi <= 0) return {0.0, 0.0};
    const double s = __builtin_sqrt(a.hi);
    const Pair e = exact::TwoSquare(s);
    const double r = ((a.hi - e.hi) - e.lo + a.lo) / (2 * s);
    return exact::FastTwoSum(s, r);
}

// x/y for a nonzero y, to about 2^-104: one correction of the double
// quotient from the exact remainder of its head (x.hi - q*y.hi is exact).
inline Pair Quotient(Pair x, Pair y) noexcept {
    const double q = x.hi / y.hi;
    const Pair p = exact::TwoProduct(q, y.hi);
    const double r = (((x.hi - p.hi) - p.lo) + x.lo) - q * y.lo;
    return exact::FastTwoSum(q, r / y.hi);
}

// 1/x for a nonzero pair.
inline Pair Reciprocal(Pair x) noexcept {
    return Quotient({1.0, 0.0}, x);
}

// ln(1 + u) for |u| <= 2^-6.5, to about 2^-72 relative.
Pair Log1pSmall(Pair u) noexcept;
// ln x for a pair with a positive normal head.
Pair Log(Pair x) noexcept;
// ln(1 + u) for u > -1, relative to the result also where u is tiny.
Pair Log1p(Pair u) noexcept;

// e^x = 2^n * (hi + lo) with hi + lo in [1, 2.02), for |x.hi| < 1500.
struct ScaledPair {
    Pair v;
    int n;
};
ScaledPair Exp(Pair x) noexcept;
// e^x - 1 for 0 <= x < 710, relative to the result also where x is tiny.
Pair ExpM1(double x) noexcept;

// sin y and cos y as pairs for finite y, to about 2^-74 absolute; the
// sine's double tail keeps it within 2^-67.3*|t| of the reduced argument t,
// so it is relative near the zeros, which no double comes closer to than
// 2^-62.
// Signed zeros are the caller's: y = +-0 gives (y, 1).
struct SinCosPair {
    Pair sin, cos;
};
SinCosPair SinCos(double y) noexcept;
// The same for a finite pair y, its tail part of the reduced argument.
SinCosPair SinCos(Pair y) noexcept;

// Fast paths. Each gives a pair in plain double with its error bound (the
// fast evaluation's own plus the accurate kernel's, with margin), so that a
// caller can test whether the accurate route would round its product to the
// same double (RoundsSame) and take that route only when the test fails.

// sin y and cos y for 2^-400 <= |y| < 2^20 from the same reduction as
// SinCos; sinErr and cosErr bound the distance of each pair to SinCos's
// pair (absolute). False outside that range.
struct SinCosBound {
    Pair sin, cos;
    double sinErr, cosErr;
};
bool SinCosFast(double y, SinCosBound& out) noexcept;

// e^x = 2^n (hi + lo), hi + lo in [0.99, 2.02), for |x| <= 708, within
// kExpFastError relative of e^x (Exp is within 2^-100 of it).
struct ScaledPairFast {
    Pair v;
    int n;
};
ScaledPairFast ExpFast(double x) noexcept;
inline constexpr double kExpFastError = 0x1p-64;

// atan2(y, x) as Atan2 gives it, for finite x and y whose smaller
// magnitude is at least 2^-900 of the larger (false elsewhere), with err
// bounding the distance to Atan2's pair and to the exact value.
struct PairBound {
    Pair v;
    double err;
};
bool Atan2Fast(double y, double x, PairBound& out) noexcept;
// ln|x + iy| as LogModulus gives it, for finite x, y not both zero (false
// elsewhere), with err bounding the distance to LogModulus's pair and to
// the exact value.
bool LogModulusFast(double x, double y, PairBound& out) noexcept;

// Both at once where both parts' magnitudes lie in [2^-400, 2^400) (false
// elsewhere): ln|x + iy| as LogModulusFast and atan2(y, x) as Atan2Fast
// give them.
bool LogFast(double x, double y, PairBound& modulus, PairBound& angle) noexcept;

// True when every value within err of hi + lo rounds to the same double as
// hi + lo (then that double is hi + lo rounded): the test is made on the
// bounds widened by 2^-100 relative, which covers the roundings of lo +- err.
inline bool RoundsSame(Pair v, double err) noexcept {
    const double a = v.hi < 0 ? -v.hi : v.hi;
    const double e = err + a * 0x1p-100;
    return v.hi + (v.lo - e) == v.hi + (v.lo + e);
}

// ln|x + iy| for finite x, y not both zero, to about 2^-100 relative: |z|^2
// - 1 is formed exactly where it cancels, so that the result keeps its
// relative accuracy near |z| = 1.
Pair LogModulus(double x, double y) noexcept;

// atan2(y, x) as a pair, to about 2^-98 absolute, for finite (x, y) not both zero.
Pair Atan2(double y, double x) noexcept;

// atan2(y, x) rounded to double, for every x and y, with C99's special
// values: the sign of a zero y kept beside x > 0 or +0, +-pi beside x < 0
// or -0, +-pi/2, +-pi/4 and +-3pi/4 for the infinities, and a NaN part
// giving the quiet NaN x + y.
double Arg(double y, double x) noexcept;

// atan2 of two pairs: Atan2 of the heads, corrected to first order for the
// tails; finite pairs, not both zero.
Pair Atan2(Pair y, Pair x) noexcept;
inline double Atan2Corrected(Pair y, Pair x) noexcept {
    return Round(Atan2(y, x));
}

// --- inverse functions ---
// Fast twins of Log, Log1p and the pairs' Atan2 for the inverse circular and
// hyperbolic functions: err bounds the distance to the exact value of the
// same argument and to the accurate kernel's pair (its own error included).

// ln x for a pair with a positive normal head.
PairBound LogFast(Pair x) noexcept;
// ln(1 + u) for u >= 0.
PairBound Log1pFast(Pair u) noexcept;
// atan2(y, x) of two pairs whose heads' magnitudes lie in [2^-400, 2^400]
// (false elsewhere).
bool AtanFast(Pair y, Pair x, PairBound& out) noexcept;

}  // namespace cm::dd

// --- powers ---
namespace cm::dd {

// ln x as LogModulus(x, 0) gives it, for a positive normal finite x (false
// elsewhere), with err bounding the distance to that pair and to the exact
// value.
bool LogFast(double x, PairBound& out) noexcept;

// ln|z| and arg z for finite z = x + iy not zero, as LogModulus and Atan2
// give them (and the exact values), with their bounds: the fast kernels, and
// on the axes LogFast with the exact angle's pair (the signed zero beside the
// positive real axis, +-pi and +-pi/2 beside the others). False where a
// kernel declines.
bool LogComplexFast(double x, double y, PairBound& modulus, PairBound& angle) noexcept;

}  // namespace cm::dd
