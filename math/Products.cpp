// Products, quotients and the norm.
//
//   (ar + i ai)(br + i bi) = (ar br - ai bi) + i (ai br + ar bi)
//   (ar + i ai)/(br + i bi) = ((ar br + ai bi) + i (ai br - ar bi)) / (br^2 + bi^2)
//   Norm = re^2 + im^2
//
// Every product is exact (a hi + lo pair, Exact.h) and each part is rounded
// once, so only a stored part can overflow or underflow:
// (1e200,1e200)^2 = (0, +inf), (1e308,1e308)/(1,1) = (1e308, 0) and
// (1,1)/(1e308,1e308) = (1e-308, 0). Parts of magnitude 2^-200..2^201 (or
// zero) take the fast path, whose pairs can neither overflow nor lose bits
// below the normal range; other finite parts carry their exponents apart
// (exact::Wide), the rare slow path. Nothing depends on the x87 precision
// control.
//
// The quotient keeps the described method's outcome wherever the value alone
// does not decide it: the divisor part of larger magnitude picks the branch
// (equal magnitudes: the imaginary one), a zero divisor, a NaN part or two
// infinite parts fail, and a zero quotient part has the sign that
// (ar*r + ai)/d and (ai*r - ar)/d give with r = br/bi, d = br*r + bi (or
// the mirrored forms when br dominates).
//
// Measured against GNU MPC (10^5 random arguments per region, every region,
// 24-, 53- and 64-bit x87 precision control alike): Multiply, Divide and Norm
// within 0.5 ulp per part (0.71 ulp of the modulus, normwise); a part that
// becomes subnormal is rounded once.
#include <emmintrin.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#if defined(CM_FUSED)
#include <immintrin.h>
#endif

#include "Complex.h"
#include "RouteCounts.h"
#include "Variants.h"
// After Variants.h, which renames its inline helpers in the fused build.
#include "Exact.h"

namespace cm::CM_VARIANT {
namespace {

using exact::Pair;
using exact::Wide;
using exact::WideOf;

constexpr uint64_t kMagnitude = 0x7FFFFFFFFFFFFFFFull;
constexpr uint64_t kModerateLow = 0x3370000000000000ull;   // 2^-200
constexpr uint64_t kModerateHigh = 0x4C80000000000000ull;  // 2^201
constexpr uint64_t kFiniteLimit = 0x7FF0000000000000ull;   // +inf

// Small helpers always inlined; the rare paths kept out of line, so that the
// fast path needs no stack frame.
#define CM_INLINE inline __attribute__((always_inline))
#define CM_RARE __attribute__((noinline, cold))

using fp::MagnitudeBits;

// Zero or 2^-200 <= |x| < 2^201: products of two such parts and their sums
// stay far inside the range, with exact lower halves.
CM_INLINE bool Moderate(double x) noexcept {
    const uint64_t m = MagnitudeBits(x);
    return m == 0 || m - kModerateLow < kModerateHigh - kModerateLow;
}

CM_INLINE bool AllModerate(double a, double b, double c, double d) noexcept {
    return Moderate(a) & Moderate(b) & Moderate(c) & Moderate(d);
}

CM_INLINE bool AllFinite(double a, double b, double c, double d) noexcept {
    return (MagnitudeBits(a) < kFiniteLimit) & (MagnitudeBits(b) < kFiniteLimit) & (MagnitudeBits(c) < kFiniteLimit) &
           (MagnitudeBits(d) < kFiniteLimit);
}

// The two parts side by side in one register: each lane carries out the
// same IEEE operations, in the same order, as Exact.h's scalar helpers, so
// the lanes give the scalar code's bits. Only 16-byte vectors: the
// alignment every target's stack keeps.
using V2 = __m128d;

// mask ? y : x per lane (mask all ones or all zeros).
CM_INLINE V2 Blend(V2 x, V2 y, V2 mask) noexcept {
#if defined(CM_FUSED)
    return _mm_blendv_pd(x, y, mask);
#else
    return _mm_or_pd(_mm_andnot_pd(mask, x), _mm_and_pd(mask, y));
#endif
}

// (lo, hi). Not _mm_set_pd, for which the compiler goes through the stack
// (two 8-byte stores read back as one 16-byte load, which stalls).
CM_INLINE V2 Lanes(double lo, double hi) noexcept {
    return _mm_unpacklo_pd(_mm_set1_pd(lo), _mm_set1_pd(hi));
}

// The lower half of the exact product a*b = p + lo (TwoProduct per lane).
CM_INLINE V2 ProductLow(V2 a, V2 b, V2 p) noexcept {
#if defined(CM_FUSED)
    return _mm_fmsub_pd(a, b, p);
#else
    const V2 splitter = _mm_set1_pd(134217729.0);  // 2^27 + 1
    const V2 ta = splitter * a, tb = splitter * b;
    const V2 ah = ta - (ta - a), bh = tb - (tb - b);
    const V2 al = a - ah, bl = b - bh;
    return ((ah * bh - p) + ah * bl + al * bh) + al * bl;
#endif
}

struct V2Pair {
    V2 hi, lo;
};

// a*b + c*d per lane, as exact::SumOfProducts gives it.
CM_INLINE V2Pair SumOfProducts(V2 a, V2 b, V2 c, V2 d) noexcept {
    const V2 ph = a * b, qh = c * d;
    const V2 pl = ProductLow(a, b, ph), ql = ProductLow(c, d, qh);
    const V2 sh = ph + qh, bb = sh - ph;
    const V2 sl = (ph - (sh - bb)) + (qh - bb);
    const V2 t = sl + (pl + ql);
    const V2 hi = sh + t;
    return {hi, t - (hi - sh)};
}

// x*y + sign*(u*v) as a pair of its own exponent, for finite parts of any size.
Wide WideSumOfProducts(double x, double y, double u, double v) noexcept {
    return exact::Add(exact::Multiply(WideOf(x), WideOf(y)), exact::Multiply(WideOf(u), WideOf(v)));
}

// x*y + u*v rounded once, when the exact sum is zero: the zero that IEEE
// addition gives, +0 unless both products are zeros (then their signs decide).
double ZeroSumOfProducts(double x, double y, double u, double v) noexcept {
    const double p = x * y, q = u * v;
    return (p == 0 && q == 0) ? p + q : 0.0;
}

// A finite product term with a non-finite one: any finite value of the
// right class serves, for nothing finite changes an infinity or a NaN.
// Zero stands in for it, since the finite product may overflow in double.
double Term(double x, double y) noexcept {
    return (MagnitudeBits(x) < kFiniteLimit && MagnitudeBits(y) < kFiniteLimit) ? 0.0 : x * y;
}

// n/d rounded, with 1/d.hi shared by both parts: q1 = n/d to a place or
// two, then the remainder n - q1*d corrects it (relative error near 2^-104).
// n.hi - q1*d.hi is exact: q1*d.hi is an exact pair within a few places of
// n.hi (Sterbenz).
CM_INLINE double Quotient(Pair n, Pair d, double inverse) noexcept {
    const double q1 = n.hi * inverse;
    const Pair p = exact::TwoProduct(q1, d.hi);
    const double r = ((n.hi - p.hi) - p.lo) + (n.lo - q1 * d.lo);
    return q1 + r * inverse;
}

}  // namespace

// No special cases: an infinite part times a zero part is a NaN term, by
// IEEE rules, and a finite term beside an infinite or NaN one is passed over
// as the extended format passes over it.
namespace {

// Finite parts beyond the fast path's range, or an infinite or NaN one.
CM_RARE Complex MultiplyRare(double ar, double ai, double br, double bi) noexcept {
    if (AllFinite(ar, ai, br, bi)) {
        CM_COUNT_ROUTE("Multiply outside fast range");
        // An exact zero takes IEEE's sign; a sum that only rounds to zero
        // keeps its own.
        const Wide re = WideSumOfProducts(ar, br, -ai, bi), im = WideSumOfProducts(ai, br, ar, bi);
        return {re.m.hi == 0 ? ZeroSumOfProducts(ar, br, -ai, bi) : exact::Round(re),
                im.m.hi == 0 ? ZeroSumOfProducts(ai, br, ar, bi) : exact::Round(im)};
    }
    CM_COUNT_ROUTE("Multiply non-finite part");
    return {Term(ar, br) - Term(ai, bi), Term(ai, br) + Term(ar, bi)};
}

}  // namespace

void MultiplyAssign(Complex& left, ComplexIn right) noexcept {
    const V2 a = _mm_loadu_pd(&left.Re);
    const V2 br = _mm_set1_pd(right.Re), bi = _mm_set1_pd(right.Im);
    if (!AllModerate(left.Re, left.Im, right.Re, right.Im)) {
        left = MultiplyRare(left.Re, left.Im, right.Re, right.Im);
        return;
    }
    // Re: ar*br + (-ai)*bi, Im: ai*br + ar*bi.
    // ai*(-bi) is (-ai)*bi to the bit, product and lower half alike; the sign
    // goes to bi, which is at hand before left's parts are loaded.
    const V2 c = _mm_shuffle_pd(a, a, 1);  // (ai, ar)
    const V2 d = _mm_xor_pd(bi, Lanes(-0.0, 0.0));
    const V2 ph = a * br, qh = c * d;
    const V2 pl = ProductLow(a, br, ph), ql = ProductLow(c, d, qh);
    const V2 sh = ph + qh, bb = sh - ph;
    const V2 sl = (ph - (sh - bb)) + (qh - bb);
    const V2 v = sh + (sl + (pl + ql));
    // An exact zero takes IEEE's sign: that of the products' sum as doubles
    // (exact zeros, or equal products that cancel to +0), which is sh.
    // A branch rather than a blend: the store then waits for v alone.
    const V2 zero = _mm_cmpeq_pd(v, _mm_setzero_pd());
    _mm_storeu_pd(&left.Re, __builtin_expect(_mm_movemask_pd(zero) != 0, 0) ? Blend(v, sh, zero) : v);
}

// Fails (both parts DivisionFailureValue) for a NaN part, a zero divisor and
// a divisor whose parts are both infinite (there d = inf*(inf/inf) is NaN).
namespace {

// Every case: the failures, parts beyond the fast path, infinite and NaN
// parts, zero numerators.
CM_RARE void DivideRare(Complex& left, ComplexIn right) noexcept {
    const double br = right.Re, bi = right.Im, ar = left.Re, ai = left.Im;
    if (Classify(br) == NaN || Classify(bi) == NaN) {
        CM_COUNT_ROUTE("Divide failure");
        left.Re = left.Im = DivisionFailureValue;
        return;
    }
    const double abr = br < 0 ? -br : br;
    const double abi = bi < 0 ? -bi : bi;
    // The dominant part (equal magnitudes: bi) and the other one.
    const bool imaginary = abi >= abr;
    const double big = imaginary ? bi : br, small = imaginary ? br : bi;
    if (big == 0 || Classify(small) == Infinite) {  // a zero divisor, or inf*(inf/inf)
        CM_COUNT_ROUTE("Divide failure");
        left.Re = left.Im = DivisionFailureValue;
        return;
    }
    double re, im;
    bool zeroRe = false, zeroIm = false;  // a numerator that is exactly zero
    if (AllModerate(ar, ai, br, bi)) {
        CM_COUNT_ROUTE("Divide zero numerator part");
        // The conjugate form with exact products; its value is that of the
        // branch's formula carried exactly.
        const Pair d = exact::SumOfProducts(br, br, bi, bi);
        const double inverse = 1 / d.hi;
        const Pair nre = exact::SumOfProducts(ar, br, ai, bi);
        const Pair nim = exact::SumOfProducts(ai, br, -ar, bi);
        re = Quotient(nre, d, inverse);
        im = Quotient(nim, d, inverse);
        zeroRe = nre.hi == 0;
        zeroIm = nim.hi == 0;
    } else if (AllFinite(ar, ai, br, bi)) {
        CM_COUNT_ROUTE("Divide outside fast range");
        const Wide d = WideSumOfProducts(br, br, bi, bi);
        const Wide nre = WideSumOfProducts(ar, br, ai, bi);
        const Wide nim = WideSumOfProducts(ai, br, -ar, bi);
        re = exact::Round(exact::Divide(nre, d));
        im = exact::Round(exact::Divide(nim, d));
        zeroRe = nre.m.hi == 0;
        zeroIm = nim.m.hi == 0;
    } else {
        // An infinite divisor part (then r = +-0 and d infinite), or an infinite
        // or NaN numerator part: the branch's formula in double is exact where
        // the result is not decided by an infinity or NaN alone. r keeps its
        // class (beside a finite dominant part a nonzero r that underflows
        // stands as the smallest subnormal), and d only its sign, that of the
        // dominant part.
        CM_COUNT_ROUTE("Divide non-finite part");
        const bool infinite = Classify(big) == Infinite;
        double r = small / big;  // exactly +-0 beside an infinite dominant part
        if (r == 0 && small != 0 && !infinite) r = __builtin_copysign(0x1p-1074, r);
        const double d = infinite ? big : __builtin_copysign(1.0, big);
        if (imaginary) {
            re = (ar * r + ai) / d;
            im = (ai * r - ar) / d;
        } else {
            re = (ar + ai * r) / d;
            im = (ai - ar * r) / d;
        }
        // Where two NaNs meet in a sum, which one IEEE arithmetic passes on
        // depends on the operand order the compiler chose: a NaN part is the
        // one quiet NaN, so that every build gives the same bits.
        if (re != re) re = DivisionFailureValue;
        if (im != im) im = DivisionFailureValue;
    }
    if (zeroRe | zeroIm) {
        // A zero numerator: the sign of the branch's numerator (x*r + y or
        // x + y*r, with zero terms or cancelling ones) over d, which has the
        // sign of the dominant part.
        const double r = small / big;
        if (zeroRe) re = (imaginary ? ZeroSumOfProducts(ar, r, ai, 1.0) : ZeroSumOfProducts(ar, 1.0, ai, r)) / big;
        if (zeroIm) im = (imaginary ? ZeroSumOfProducts(ai, r, -ar, 1.0) : ZeroSumOfProducts(ai, 1.0, -ar, r)) / big;
    }
    left.Re = re;
    left.Im = im;
}

// Rounded once: Norm(1.5e-162, 1.5e-162) is the smallest subnormal although
// each square alone is below half of it.

}  // namespace

void DivideAssign(Complex& left, ComplexIn right) noexcept {
    const double br = right.Re, bi = right.Im;
    const V2 a = _mm_loadu_pd(&left.Re);
    const V2 vbr = _mm_set1_pd(br), vbi = _mm_set1_pd(bi);
    // The fast path: moderate parts, a nonzero divisor, no zero numerator.
    if (!AllModerate(left.Re, left.Im, br, bi) || (MagnitudeBits(br) | MagnitudeBits(bi)) == 0)
        return DivideRare(left, right);
    const Pair d = exact::SumOfProducts(br, br, bi, bi);
    // Re: ar*br + ai*bi, Im: ai*br + (-ar)*bi.
    // (-ar)*bi as ar*(-bi), as in MultiplyAssign.
    const V2Pair n = SumOfProducts(a, vbr, _mm_shuffle_pd(a, a, 1), _mm_xor_pd(vbi, Lanes(0.0, -0.0)));
    if (_mm_movemask_pd(_mm_cmpeq_pd(n.hi, _mm_setzero_pd())) != 0) return DivideRare(left, right);
    // Quotient above, per lane.
    const V2 inverse = _mm_set1_pd(1 / d.hi), dh = _mm_set1_pd(d.hi), dl = _mm_set1_pd(d.lo);
    const V2 q1 = n.hi * inverse;
    const V2 ph = q1 * dh, pl = ProductLow(q1, dh, ph);
    const V2 r = ((n.hi - ph) - pl) + (n.lo - q1 * dl);
    _mm_storeu_pd(&left.Re, q1 + r * inverse);
}

namespace {

CM_RARE double NormRare(double re, double im) noexcept {
    if ((MagnitudeBits(re) < kFiniteLimit) & (MagnitudeBits(im) < kFiniteLimit)) {
        CM_COUNT_ROUTE("Norm outside fast range");
        return exact::Round(WideSumOfProducts(re, re, im, im));
    }
    CM_COUNT_ROUTE("Norm non-finite part");
    return re * re + im * im;  // an infinity or a NaN
}

}  // namespace

double Norm(ComplexIn a) noexcept {
    if (!(Moderate(a.Re) & Moderate(a.Im))) return NormRare(a.Re, a.Im);
    const V2 x = Lanes(a.Re, a.Im);
    // exact::Add(TwoSquare(re), TwoSquare(im)): the sums of the upper halves
    // and of the lower halves in one two-lane TwoSum.
    const V2 h = x * x, l = ProductLow(x, x, h);
    const V2 u = _mm_unpacklo_pd(h, l), w = _mm_unpackhi_pd(h, l);  // (re^2, its lower half), (im^2, ...)
    const V2 sum = u + w, bb = sum - u;
    const V2 err = (u - (sum - bb)) + (w - bb);
    const double sh = _mm_cvtsd_f64(sum), th = _mm_cvtsd_f64(_mm_unpackhi_pd(sum, sum));
    const double sl = _mm_cvtsd_f64(err), tl = _mm_cvtsd_f64(_mm_unpackhi_pd(err, err));
    const double v = sl + th, rh = sh + v, rl = v - (rh - sh);
    return rh + (rl + tl);
}

}  // namespace cm::CM_VARIANT
