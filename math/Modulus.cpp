// Modulus, argument, square root and logarithms.
//
//   |z|^2    = (A^2 + B^2)*4^k, A >= B the part magnitudes scaled by 2^-k so
//              that 1 <= A < 2; both squares exact pairs (Exact.h);
//   |z|      = sqrt(A^2 + B^2)*2^k, the root of the pair refined once;
//   arg z    = atan2(Im, Re);
//   sqrt z   = (r, Im/(2r)), r = sqrt((|z| + |Re|)/2), the parts exchanged
//              (and both negated for Im < 0) when Re < 0;
//   log z    = ln|z| + i*arg z, ln|z| from the one logarithm kernel
//              (dd::LogModulus: |z|^2 - 1 formed exactly where it cancels, so
//              that near |z| = 1 the real part keeps its relative accuracy);
//   log10 z  = log10(e) * log z.
//
// The scale 2^k is a power of two of any size, applied once when a result is
// rounded (exact::RoundScaled), so subnormal parts keep every bit and no step
// overflows unless the stored result does. The argument is Arg's (one
// function for both builds, so Log's Im and Arg agree bit for bit); all of it
// is double arithmetic that does not depend on the x87 precision control.
//
// For parts between 2^-400 and 2^400 a route in plain double answers first:
// Abs and Sqrt round the double root by its remainder against the half ulp
// (RootRounded), Log and Log10 take both fast pairs from one pass
// (dd::LogFast); each hands over to the routes above where its rounding is
// not decided, so the bits are theirs.
//
// Measured against GNU MPC: see the accuracy table of accuracy_report
// (tests/native); Abs and Sqrt within 0.5 ulp per part (apart from the
// overflow of (|z| + |Re|)/2 beyond the largest double), Log within 0.5 ulp.
#include <cmath>
#include <cstdint>
#include <limits>

#include "Complex.h"
#include "Variants.h"
// After Variants.h, which renames their inline helpers in the fused build.
#include "DoubleDouble.h"
#include "Exact.h"
#include "RouteCounts.h"

namespace cm::CM_VARIANT {
namespace {

using exact::Pair;

constexpr double kInfinity = std::numeric_limits<double>::infinity();
using fp::Bits;
using fp::FromBits;
using fp::kExponentField;
using fp::kSignBit;
// The helpers are always inlined: called once each, and under the Windows
// calling convention a call would pass the parts through memory.
#define CM_INLINE inline __attribute__((always_inline))

// log10(e) = 1/ln 10 = kLog10EHigh + kLog10ELow to 106 bits.
constexpr double kLog10EHigh = 0x1.bcb7b1526e50ep-2;
constexpr double kLog10ELow = 0x1.95355baaafad3p-57;
// The steps that need no computation: a NaN part, an infinite part, or two
// zeros. Returns true and the value when one applies.
CM_INLINE bool Uncomputed(ComplexIn z, double& value) noexcept {
    const uint64_t reBits = Bits(z.Re) & ~kSignBit;
    const uint64_t imBits = Bits(z.Im) & ~kSignBit;
    if (reBits < kExponentField && imBits < kExponentField && (reBits | imBits) != 0) return false;
    // A NaN part is the result, Re's before Im's, even beside an infinity.
    if (Classify(z.Re) == NaN) {
        value = z.Re;
    } else if (Classify(z.Im) == NaN) {
        value = z.Im;
    } else {
        // Magnitudes; a -0 is not negated. Both parts zero: Re's zero, with
        // its sign; otherwise an infinite part: +inf.
        double a = z.Re < 0 ? -z.Re : z.Re;
        const double b = z.Im < 0 ? -z.Im : z.Im;
        if (a < b) a = b;
        value = a;
    }
    return true;
}

// A finite nonzero z as its scaled part magnitudes: a >= b, a*2^k and b*2^k
// the larger and the smaller, 1 <= a < 2, and re = |Re|*2^-k. A part more
// than 2^1020 below the other may lose bits here: its square is then far
// below the last place of the other's.
struct Scaled {
    double a, b, re;
    int k;
};

CM_INLINE Scaled Scale(ComplexIn z) noexcept {
    double re = FromBits(Bits(z.Re) & ~kSignBit);
    double im = FromBits(Bits(z.Im) & ~kSignBit);
    int k = 0;
    if ((re > im ? re : im) < 0x1p-1022) {  // subnormal: exact shift into the normal range
        re *= 0x1p600;
        im *= 0x1p600;
        k = -600;
    }
    const double a = re > im ? re : im, b = re > im ? im : re;
    const int e = fp::ExponentOfNormal(a);
    const double s = fp::PowerOfTwoAny(-e);
    return {a * s, b * s, re * s, k + e};
}

// a^2 + b^2 as the four halves of the two exact squares.
struct Squares {
    Pair a, b;
};

// Below 2^-480 the lower half of b^2 would fall below the normal range,
// where Dekker's split and FMA give it differently; beside a^2 >= 1 it is
// far below the last place anyway.
CM_INLINE Squares SquaresOf(const Scaled& p) noexcept {
    return {exact::TwoSquare(p.a), p.b < 0x1p-480 ? Pair{p.b * p.b, 0.0} : exact::TwoSquare(p.b)};
}

// n/d as a pair from one division: q1 = n.hi/d.hi, then the remainder
// n - q1*d (in pairs) times the same reciprocal; relative error near 2^-104.
// inverse: 1/d.hi to a few places (it only sets q1, which the remainder
// corrects).
CM_INLINE Pair Quotient(Pair n, Pair d, double inverse) noexcept {
    const double q1 = n.hi * inverse;
    // n.hi - q1*d.hi is exact: q1*d.hi is an exact pair within a few places
    // of n.hi (Sterbenz).
    const Pair p = exact::TwoProduct(q1, d.hi);
    const double r = ((n.hi - p.hi) - p.lo) + (n.lo - q1 * d.lo);
    return exact::FastTwoSum(q1, r * inverse);
}

// The square root of a pair x (1/4 <= x < 16): h = sqrt(x.hi), then one
// Newton step on the exact remainder x - h^2; 0.5/h, formed while the
// remainder is, also serves as 1/(2*root) to a place.
struct Root {
    Pair value;
    double halfInverse;
};

CM_INLINE Root SqrtPair(Pair x) noexcept {
    const double h = __builtin_sqrt(x.hi);  // the SSE2 instruction: exact in every host
    const double halfInverse = 0.5 / h;
    const Pair hh = exact::TwoSquare(h);
    const double r = ((x.hi - hh.hi) - hh.lo) + x.lo;  // x.hi - hh.hi is exact (Sterbenz)
    return {exact::FastTwoSum(h, r * halfInverse), halfInverse};
}

// The modulus of the scaled parts, sqrt(a^2 + b^2), in [1, 2*sqrt 2).
CM_INLINE Pair ModulusPair(const Scaled& p) noexcept {
    const Squares q = SquaresOf(p);
    return SqrtPair(exact::Add(q.a, q.b)).value;
}

// Both part magnitudes in [2^-400, 2^400): no scaling, and every exact
// product's lower half normal.
constexpr uint64_t kModerateLow = 0x26F0000000000000ull;                  // 2^-400
constexpr uint64_t kModerateSpan = 0x58F0000000000000ull - kModerateLow;  // to 2^400

CM_INLINE bool Moderate(uint64_t xb, uint64_t yb) noexcept {
    return xb - kModerateLow < kModerateSpan && yb - kModerateLow < kModerateSpan;
}

// c - a*b: one rounding with the FMA; without it from the exact product,
// the same value where c and the product's head lie within a factor 2 and
// the difference is a double.
CM_INLINE double Residual(double a, double b, double c) noexcept {
#if defined(__FMA__)
    return __builtin_fma(-a, b, c);
#else
    const Pair p = exact::TwoProduct(a, b);
    return (c - p.hi) - p.lo;
#endif
}

// The square root of S = hi + lo, a pair whose value is within 2^-101.5 S
// of the exact one, rounded, where it is decided (false elsewhere); hi >=
// 2^-800 and |lo| <= 2 ulp(hi):
//   h = sqrt(hi) rounded, e = hi - h^2 + lo: the difference is a double
//     (so exact), the sum 2^-53 |e|; sqrt S - h = e/(sqrt S + h), so for
//     |e| <= 2hu, u the ulp on e's side of h, |sqrt S - h| <= u (1 +
//     2^-52) and the root rounds to h - u, h or h + u;
//   sqrt S > h + u/2 exactly when S - (h + u/2)^2 = e - hu - u^2/4 > 0,
//     and < h - u/2 when e + hu - u^2/4 < 0; for e < 0, u is the ulp below
//     h (u/2 below a power of two, whose midpoint below is h - u/4);
//   e's roundings, S's pair, u^2/4 and the other route's pair (a corrected
//     root within 2^-103 of sqrt S, so 2^-102 S in e) stay below 2^-99 S:
//     decided where |e| is further than that from hu.
CM_INLINE bool RootRounded(double hi, double lo, double& out) noexcept {
    const double h = __builtin_sqrt(hi);
    const double e = Residual(h, h, hi) + lo;
    const uint64_t negative = Bits(e) >> 63;
    const double u = FromBits(((Bits(h) - negative) & kExponentField) - (uint64_t{52} << 52));
    const double hu = h * u;  // exact
    const double ae = __builtin_fabs(e), distance = __builtin_fabs(ae - hu);
    // Without branches: which way it goes is random from call to call.
    const uint64_t beyond = 0 - static_cast<uint64_t>(ae > hu);
    out = h + FromBits(((negative << 63) | Bits(u)) & beyond);  // h, h - u or h + u
    // |e| <= 2hu, and not within the bound of hu.
    return static_cast<int>(distance > hi * 0x1p-99) & static_cast<int>(distance <= hu);
}

// |x + iy| for moderate parts (big >= small), rounded: S = big^2 + small^2
// as exact squares, the tails' two roundings 2^-105 S.
CM_INLINE bool ModulusFast(double big, double small, double& out) noexcept {
    const Pair qa = exact::TwoSquare(big), qb = exact::TwoSquare(small);
    const Pair top = exact::FastTwoSum(qa.hi, qb.hi);
    return RootRounded(top.hi, top.lo + (qa.lo + qb.lo), out);
}

// sqrt z for moderate parts (x = |Re|, y = |Im|), both parts rounded where
// both are decided, as (r, s) of the magnitudes:
//   |z| = h + m, h = sqrt(S.hi), m = e h/(2 S.hi) (the remainder e as in
//     RootRounded; 1/S.hi beside the root): within 2^-101.8 |z|;
//   w = (|z| + x)/2 as wh = (h + x)/2 rounded (h >= x: the rounded root of
//     S.hi >= x^2) and wl the rest, |wl| <= 1.5 ulp(wh), within 2^-101.7
//     w; r = sqrt w by RootRounded;
//   s = y/(2 sqrt w) = s0 + (res - s0 er/g)/(2g), g = sqrt(w.hi) rounded,
//     er its remainder, s0 = y i/2 with i = g/w.hi (1/g to 2^-51), res =
//     y - 2 g s0: the correction (<= 2^-51 s) to 2^-49.5 of itself, the
//     terms left out 2^-104 s, w's error 2^-102.7 s; the other route (the
//     quotient of the corrected root) within 2^-102.5 s: within 2^-98 s0.
CM_INLINE bool RootFast(uint64_t xb, uint64_t yb, double& r, double& s) noexcept {
    // Selected on the patterns (no branch: which part is larger is random).
    const double x = FromBits(xb), y = FromBits(yb);
    const double big = FromBits(xb > yb ? xb : yb), small = FromBits(xb > yb ? yb : xb);
    const Pair qa = exact::TwoSquare(big), qb = exact::TwoSquare(small);
    const Pair top = exact::FastTwoSum(qa.hi, qb.hi);
    const double h = __builtin_sqrt(top.hi);
    const double e = Residual(h, h, top.hi) + (top.lo + (qa.lo + qb.lo));
    const double m = e * (0.5 * h * (1 / top.hi));
    // Not normalised, so that the second root need not wait for m.
    const Pair w0 = exact::FastTwoSum(h, x);
    const double wh = 0.5 * w0.hi, wl = 0.5 * (w0.lo + m);
    const bool rootDecided = RootRounded(wh, wl, r);
    const double g = __builtin_sqrt(wh);
    const double er = Residual(g, g, wh) + wl;
    const double i = g * (1 / wh);
    const double s0 = y * (0.5 * i);
    const double correction = (Residual(s0, 2 * g, y) - s0 * er * i) * (0.5 * i);
    const double err = s0 * 0x1p-98;
    s = s0 + (correction - err);
    return static_cast<int>(rootDecided) & static_cast<int>(s == s0 + (correction + err));
}

}  // namespace

// e = 0 for the uncomputed cases; otherwise e = +-2 (-2 where the larger
// part magnitude is below 1) and m = |z|*2^-e rounded once.
double ScaledModulus(ComplexIn z, int32_t& e) noexcept {
    e = 0;
    double m;
    if (Uncomputed(z, m)) return m;
    const Scaled p = Scale(z);
    e = p.k < 0 ? -2 : 2;
    return exact::RoundScaled(ModulusPair(p), p.k - e);
}

namespace {

// Out of line, so that the fast route needs no frame.
__attribute__((noinline)) double AbsRest(ComplexIn z) noexcept {
    double m;
    // NaN, infinity or a zero: the value itself.
    if (Uncomputed(z, m)) return m;
    // Rounded once, also into the subnormals; beyond the range +inf.
    const Scaled p = Scale(z);
    return exact::RoundScaled(ModulusPair(p), p.k);
}

}  // namespace

double Abs(ComplexIn z) noexcept {
    const uint64_t xb = Bits(z.Re) & ~kSignBit, yb = Bits(z.Im) & ~kSignBit;
    double m;
    if (Moderate(xb, yb) && ModulusFast(FromBits(xb > yb ? xb : yb), FromBits(xb > yb ? yb : xb), m)) [[likely]]
        return m;
    CM_COUNT_ROUTE("Abs accurate or special");
    return AbsRest(z);
}

Complex Sqrt(ComplexIn z) noexcept {
    const uint64_t xb = Bits(z.Re) & ~kSignBit, yb = Bits(z.Im) & ~kSignBit;
    double fr, fs;
    if (Moderate(xb, yb) && RootFast(xb, yb, fr, fs)) [[likely]] {
        // Re < 0: the root lies on the side of Im, (s, r) with Im's sign on
        // r; otherwise (r, s) with Im's sign on s. On the bit patterns,
        // without branches.
        const uint64_t exchange = 0 - (Bits(z.Re) >> 63);
        const uint64_t imSign = Bits(z.Im) & kSignBit;
        const uint64_t rb = Bits(fr), sb = Bits(fs);
        return {FromBits((sb & exchange) | (rb & ~exchange)), FromBits(((rb & exchange) | (sb & ~exchange)) | imSign)};
    }
    CM_COUNT_ROUTE("Sqrt accurate or special");
    double m;
    // A NaN part gives (NaN, NaN); an infinite part (+inf, +inf) whatever the
    // signs; two zeros (Re, Re), so (-0, 0) gives (-0, -0).
    if (Uncomputed(z, m)) return {m, m};
    // r = sqrt(w*2^k), w = (|z| + |Re|)/2 scaled; k made even for the root.
    Scaled p = Scale(z);
    const int k = p.k;  // |Re| = p.re*2^k, |Im| likewise
    const Pair modulus = ModulusPair(p);
    const Pair lead = exact::TwoSum(modulus.hi, p.re);
    const Pair sum = exact::FastTwoSum(lead.hi, lead.lo + modulus.lo);
    Pair w = {0.5 * sum.hi, 0.5 * sum.lo};
    if (p.k & 1) {
        w = {2 * w.hi, 2 * w.lo};
        p.k -= 1;
    }
    // The root of the scaled argument, scaled back by half of k: finite for
    // every finite z, as |sqrt z| <= 2^512.
    const Root rooted = SqrtPair(w);
    const Pair root = rooted.value;
    const double r = exact::RoundScaled(root, p.k / 2);
    double s;
    // Im/(2r) from the unrounded root: in the scaled domain where |Im|
    // scaled is exact and far above the subnormals, else with its own
    // exponent (a zero Im is the zero quotient of its sign).
    const double scaledIm = p.re == p.a ? p.b : p.a;
    if (z.Im == 0) {
        s = z.Im;
    } else if (scaledIm >= 0x1p-900) {
        const Pair q = Quotient(Pair{scaledIm, 0.0}, Pair{2 * root.hi, 2 * root.lo}, rooted.halfInverse);
        s = exact::RoundScaled(q, k - p.k / 2);
        if (z.Im < 0) s = -s;
    } else {
        s = exact::Round(exact::Divide(exact::WideOf(z.Im), exact::Normalize(root, p.k / 2 + 1)));
    }
    // Re < 0 (not -0): the root lies on the side of Im, (s, r) for Im >= 0
    // (-0 included) and (-s, -r) below; otherwise (r, s). Selected on the bit
    // patterns, without branches.
    const uint64_t exchange = 0 - static_cast<uint64_t>(z.Re < 0);
    const uint64_t negate = (static_cast<uint64_t>(z.Im < 0) << 63) & exchange;
    const uint64_t rb = Bits(r), sb = Bits(s);
    return {FromBits(((sb & exchange) | (rb & ~exchange)) ^ negate),
            FromBits(((rb & exchange) | (sb & ~exchange)) ^ negate)};
}

namespace {

constexpr Pair kLog10E{kLog10EHigh, kLog10ELow};

// A fast pair (DoubleDouble.h), times log10(e) for base10, rounded: true
// where every value within its bound (and the product's 2^-100) rounds
// alike, so that the accurate pair would round to the same double.
CM_INLINE bool FastRounded(const dd::PairBound& f, bool base10, double& out) noexcept {
    const Pair v = base10 ? exact::Multiply(f.v, kLog10E) : f.v;
    const double av = v.hi < 0 ? -v.hi : v.hi;
    out = v.hi;
    return av >= 0x1p-900 && dd::RoundsSame(v, base10 ? f.err * 0.5 + av * 0x1p-100 : f.err);
}

// ln|z|, or log10|z| for base10, rounded once, for finite z not both zero.
CM_INLINE double LogModulusRounded(ComplexIn z, bool base10) noexcept {
    dd::PairBound fast;
    double r;
    if (dd::LogModulusFast(z.Re, z.Im, fast) && FastRounded(fast, base10, r)) [[likely]]
        return r;
    const Pair l = dd::LogModulus(z.Re, z.Im);
    if (!base10) return l.hi;
    // Far below 1 the pairs' lower halves would underflow: there the rounded
    // constant's product is as good.
    const double al = l.hi < 0 ? -l.hi : l.hi;
    return al < 0x1p-900 ? l.hi * kLog10EHigh : exact::Multiply(l, kLog10E).hi;
}

// Both fast pairs in one pass where the parts allow it, each part rounded
// from its pair where its test passes, as Arg and the modulus's own routes
// would round them. Parts as doubles: a copy of z made here would be
// reloaded in one piece from two halves, which stalls the call.
CM_INLINE bool LogFastRounded(double x, double y, bool base10, Complex& out) noexcept {
    dd::PairBound modulus, angle;
    if (!dd::LogFast(x, y, modulus, angle)) return false;
    double re, im;
    const bool reFast = FastRounded(modulus, base10, re);
    const bool imFast = base10 ? FastRounded(angle, true, im) : dd::RoundsSame(angle.v, angle.err);
    out = {re, base10 ? im : angle.v.hi};
    return reFast && imFast;
}

// log z, or log10 z for base10: both parts where the special rules give
// them, otherwise the real part alone (and the angle for log z).
struct LogResult {
    enum Kind { Special, RealOnly } kind;
    double re;
    double im;
};

CM_INLINE LogResult LogOf(ComplexIn z, bool base10) noexcept {
    double m;
    if (Uncomputed(z, m)) {
        // A NaN part: (NaN, NaN), quieted by an operation, so that a
        // signalling NaN raises invalid as arithmetic on it does; two zeros:
        // real part -inf; an infinite part: +inf.
        if (Classify(m) == NaN) {
            const double q = m + m;
            return {LogResult::Special, q, q};
        }
        return {LogResult::Special, m == 0 ? -kInfinity : m, cm::Arg({z.Re, z.Im})};
    }
    // Log10 forms its angle itself.
    const double theta = base10 ? 0.0 : cm::Arg({z.Re, z.Im});
    return {LogResult::RealOnly, LogModulusRounded(z, base10), theta};
}

// The routes beside the fast one, out of line.
__attribute__((noinline)) Complex LogRest(ComplexIn z) noexcept {
    const LogResult l = LogOf(z, false);
    return {l.re, l.im};
}

__attribute__((noinline)) Complex Log10Rest(ComplexIn z) noexcept;

}  // namespace

Complex Log(ComplexIn z) noexcept {
    Complex out;
    if (LogFastRounded(z.Re, z.Im, false, out)) [[likely]]
        return out;
    CM_COUNT_ROUTE("Log accurate or special");
    return LogRest(z);
}

Complex Log10(ComplexIn z) noexcept {
    Complex out;
    if (LogFastRounded(z.Re, z.Im, true, out)) [[likely]]
        return out;
    CM_COUNT_ROUTE("Log10 accurate or special");
    return Log10Rest(z);
}

namespace {

// Both parts times log10(e) as a pair: one rounding of each product.
Complex Log10Rest(ComplexIn z) noexcept {
    const LogResult l = LogOf(z, true);
    if (l.kind == LogResult::Special) return {l.re * kLog10EHigh, l.im * kLog10EHigh};
    // Im from the angle's unrounded pair, so that it is rounded once: the
    // fast pair where its test passes (a normal angle then), else Atan2's.
    dd::PairBound fast;
    double im;
    if (dd::Atan2Fast(z.Im, z.Re, fast) && FastRounded(fast, true, im)) [[likely]]
        return {l.re, im};
    // A zero Im keeps its sign.
    const double theta = cm::Arg({z.Re, z.Im});
    const double aim = theta < 0 ? -theta : theta;
    // A nonzero angle that small is Im/Re (Re > 0) to 2^-1800: formed with
    // exponents of its own, so that a subnormal Im is rounded once too.
    if (aim == 0)
        im = theta * kLog10EHigh;
    else if (aim < 0x1p-900)
        im = exact::Round(
            exact::Multiply(exact::Divide(exact::WideOf(z.Im), exact::WideOf(z.Re)), exact::Normalize(kLog10E, 0)));
    else
        im = exact::Multiply(dd::Atan2(z.Im, z.Re), kLog10E).hi;
    return {l.re, im};
}

}  // namespace

}  // namespace cm::CM_VARIANT
