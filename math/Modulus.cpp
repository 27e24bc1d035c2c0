// Modulus, argument, square root and logarithms.
//
//   |z|^2    = (A^2 + B^2)*4^k, A >= B the part magnitudes scaled by 2^-k so
//              that 1 <= A < 2; both squares exact pairs (Exact.h);
//   |z|      = sqrt(A^2 + B^2)*2^k, the root of the pair refined once;
//   arg z    = atan2(Im, Re);
//   sqrt z   = (r, Im/(2r)), r = sqrt((|z| + |Re|)/2), the parts exchanged
//              (and both negated for Im < 0) when Re < 0;
//   log z    = log(s)/2 + n*ln2/2 + i*arg z, with |z|^2 = s*2^n and
//              sqrt(1/2) <= s < sqrt 2: log s = 2*atanh(f), f = (s-1)/(s+1);
//              s - 1 is formed exactly from the squares' pairs, so near
//              |z| = 1 (n = 0) the real part keeps its relative accuracy;
//   log10 z  = log10(e) * log z.
//
// The scale 2^k is a power of two of any size, applied once when a result is
// rounded (exact::RoundScaled), so subnormal parts keep every bit and no step
// overflows unless the stored result does. The argument is Arg's (one
// function for both builds, so Log's Im and Arg agree bit for bit); all of it
// is double arithmetic that does not depend on the x87 precision control.
//
// Measured against GNU MPC (10^5 random arguments per region, every region,
// 24-, 53- and 64-bit x87 precision control alike): Abs within 0.5 ulp; Sqrt
// within 0.5 ulp per part (apart from the overflow of (|z| + |Re|)/2 beyond
// the largest double); Log's Re within 0.52 ulp, also near |z| = 1, and Im
// atan2's error (0.52 ulp with glibc); Log10 within 0.52 ulp (Re) and 1.54
// ulp (Im: atan2's error, scaled by log10(e) into a binade up to 2.3 times
// finer).
#include <cmath>
#include <cstdint>
#include <limits>

#include "Complex.h"
#include "Variants.h"
// After Variants.h, which renames their inline helpers in the fused build.
#include "Exact.h"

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

// ln 2 = kLn2High + kLn2Low; kLn2High has 41 significant bits, so n*kLn2High
// is exact for |n| < 2^12 (here |n| <= 2151).
constexpr double kLn2High = 0x1.62e42fefa3000p-1;
constexpr double kLn2Low = 0x1.3de6af278ece6p-42;  // ln 2 - kLn2High, rounded
// log10(e) = 1/ln 10 = kLog10EHigh + kLog10ELow to 106 bits.
constexpr double kLog10EHigh = 0x1.bcb7b1526e50ep-2;
constexpr double kLog10ELow = 0x1.95355baaafad3p-57;
// sqrt 2 * 2^j, rounded: the limits that bring |z|^2 = s*2^n into [sqrt(1/2), sqrt 2).
constexpr double kSqrt2 = 0x1.6a09e667f3bcdp+0;
// atanh f = f*(1 + w/3 + w^2/5 + ... + w^11/23), w = f^2 <= 0.0295 (|f| <=
// (sqrt2 - 1)/(sqrt2 + 1)): the Taylor coefficients 1/(2i+1) rounded, the
// first term left out is below 2^-65 relative.
inline constexpr double kAtanh[11] = {
    0x1.642c8590b2164p-5, 0x1.8618618618618p-5, 0x1.af286bca1af28p-5, 0x1.e1e1e1e1e1e1ep-5,
    0x1.1111111111111p-4, 0x1.3b13b13b13b14p-4, 0x1.745d1745d1746p-4, 0x1.c71c71c71c71cp-4,
    0x1.2492492492492p-3, 0x1.999999999999ap-3, 0x1.5555555555555p-2,
};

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

// ln|z| for a finite nonzero z, as a pair.
CM_INLINE Pair LogModulus(const Scaled& p) noexcept {
    const Squares q = SquaresOf(p);
    // |z|^2 = (a^2 + b^2)*4^k = s*2^n with s in [sqrt(1/2), sqrt 2).
    const double approx = q.a.hi + q.b.hi;  // selects j only
    const int j = approx < kSqrt2 ? 0 : approx < 2 * kSqrt2 ? 1 : approx < 4 * kSqrt2 ? 2 : 3;
    const double down = fp::PowerOfTwoAny(-j);
    const int n = 2 * p.k + j;
    // s - 1 from the four halves, by TwoSums that keep it exact until one
    // final rounding, so that s - 1 is accurate even where it cancels
    // (|z| near 1).
    const Pair lead = exact::TwoSum(q.a.hi * down, -1.0);
    const Pair big = exact::TwoSum(lead.hi, q.b.hi * down);
    const Pair small = exact::TwoSum(q.a.lo * down, q.b.lo * down);
    const Pair top = exact::TwoSum(big.hi, small.hi);
    const Pair d = exact::FastTwoSum(top.hi, top.lo + ((big.lo + small.lo) + lead.lo));  // s - 1
    // |z|^2 - 1 far below 1 (|z| = 1 and a tiny other part): log s = s - 1
    // to every place, and the pairs below would leave the normal range.
    const double ad = d.hi < 0 ? -d.hi : d.hi;
    if (n == 0 && ad < 0x1p-900) return {0.5 * d.hi, 0.5 * d.lo};
    // f = (s - 1)/(s + 1) = d/(2 + d), and log s = 2f + 2f*w*P(w), w = f^2.
    const Pair twoPlus = exact::FastTwoSum(2, d.hi);
    const Pair den = exact::FastTwoSum(twoPlus.hi, twoPlus.lo + d.lo);
    const Pair f = Quotient(d, den, 1 / den.hi);
    // P(w) by Estrin's scheme (a shorter chain of dependent operations than
    // Horner's; the rounding errors stay below 2^-52 of P).
    const double w = f.hi * f.hi, w2 = w * w, w4 = w2 * w2, w8 = w4 * w4;
    const double* c = kAtanh;  // highest degree first
    const double a0 = c[10] + c[9] * w, a1 = c[8] + c[7] * w, a2 = c[6] + c[5] * w;
    const double a3 = c[4] + c[3] * w, a4 = c[2] + c[1] * w;
    const double t = ((a0 + a1 * w2) + (a2 + a3 * w2) * w4) + (a4 + c[0] * w2) * w8;
    const double f2 = 2 * f.hi;
    const Pair logS = exact::FastTwoSum(f2, 2 * f.lo + f2 * (w * t));
    // ln|z| = (log s + n*ln2)/2; n*kLn2High is exact.
    const Pair sum = exact::Add({n * kLn2High, n * kLn2Low}, logS);
    return {0.5 * sum.hi, 0.5 * sum.lo};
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

double Abs(ComplexIn z) noexcept {
    double m;
    // NaN, infinity or a zero: the value itself.
    if (Uncomputed(z, m)) return m;
    // Rounded once, also into the subnormals; beyond the range +inf.
    const Scaled p = Scale(z);
    return exact::RoundScaled(ModulusPair(p), p.k);
}

Complex Sqrt(ComplexIn z) noexcept {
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
    double r, s;
    if (p.k >= 1020 && exact::RoundScaled(w, p.k) == kInfinity) {
        // (|z| + |Re|)/2 beyond the largest double: the root of the rounded
        // argument, +inf, and Im/(2r) a zero of Im's sign.
        r = kInfinity;
        s = z.Im / (2 * r);
    } else {
        const Root rooted = SqrtPair(w);
        const Pair root = rooted.value;
        r = exact::RoundScaled(root, p.k / 2);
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

// log z with its real part as a pair, for Log and Log10.
struct LogResult {
    Pair re;
    double im;
    bool computed;  // false: re.hi and im are the special result
};

CM_INLINE LogResult LogOf(ComplexIn z) noexcept {
    double m;
    if (Uncomputed(z, m)) {
        // A NaN part: (NaN, NaN), quieted by an operation, so that a
        // signalling NaN raises invalid as arithmetic on it does; two zeros:
        // real part -inf; an infinite part: +inf.
        if (Classify(m) == NaN) {
            const double q = m + m;
            return {{q, 0}, q, false};
        }
        return {{m == 0 ? -kInfinity : m, 0}, cm::Arg({z.Re, z.Im}), false};
    }
    const double theta = cm::Arg({z.Re, z.Im});
    return {LogModulus(Scale(z)), theta, true};
}

}  // namespace

Complex Log(ComplexIn z) noexcept {
    const LogResult l = LogOf(z);
    return {l.re.hi, l.im};
}

// Both parts times log10(e) as a pair: one rounding of each product.
Complex Log10(ComplexIn z) noexcept {
    const LogResult l = LogOf(z);
    if (!l.computed) return {l.re.hi * kLog10EHigh, l.im * kLog10EHigh};
    // Far below 1 the pairs' lower halves would underflow: there the rounded
    // constant's product is as good (for either part).
    const double are = l.re.hi < 0 ? -l.re.hi : l.re.hi;
    const double re = are < 0x1p-900 ? l.re.hi * kLog10EHigh : exact::Multiply(l.re, Pair{kLog10EHigh, kLog10ELow}).hi;
    // (A zero Im keeps its sign so too.)
    const double aim = l.im < 0 ? -l.im : l.im;
    const double im = aim < 0x1p-900 ? l.im * kLog10EHigh : exact::Multiply(Pair{kLog10EHigh, kLog10ELow}, l.im).hi;
    return {re, im};
}

}  // namespace cm::CM_VARIANT
