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
#include <cmath>
#include <cstdint>
#include <cstring>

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
    const double br = right.Re, bi = right.Im, ar = left.Re, ai = left.Im;
    if (!AllModerate(ar, ai, br, bi)) {
        left = MultiplyRare(ar, ai, br, bi);
        return;
    }
    double re = exact::SumOfProducts(ar, br, -ai, bi).hi;
    double im = exact::SumOfProducts(ai, br, ar, bi).hi;
    // An exact zero takes IEEE's sign: the products' sum as doubles (exact
    // zeros, or equal products that cancel to +0).
    if (re == 0) re = ar * br - ai * bi;
    if (im == 0) im = ai * br + ar * bi;
    left.Re = re;
    left.Im = im;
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
    const double br = right.Re, bi = right.Im, ar = left.Re, ai = left.Im;
    // The fast path: moderate parts, a nonzero divisor, no zero numerator.
    if (!AllModerate(ar, ai, br, bi) || (br == 0 && bi == 0)) return DivideRare(left, right);
    const Pair d = exact::SumOfProducts(br, br, bi, bi);
    const Pair nre = exact::SumOfProducts(ar, br, ai, bi);
    const Pair nim = exact::SumOfProducts(ai, br, -ar, bi);
    if ((nre.hi == 0) | (nim.hi == 0)) return DivideRare(left, right);
    const double inverse = 1 / d.hi;
    const double re = Quotient(nre, d, inverse), im = Quotient(nim, d, inverse);
    left.Re = re;
    left.Im = im;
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
    const double re = a.Re, im = a.Im;
    if (!(Moderate(re) & Moderate(im))) return NormRare(re, im);
    return exact::Add(exact::TwoSquare(re), exact::TwoSquare(im)).hi;
}

}  // namespace cm::CM_VARIANT
