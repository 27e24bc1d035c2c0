// Powers and the base-2 logarithm.
//
//   z^w = e^(w ln z), ln z = ln|z| + i arg z: both logarithms, the product
//         w ln z and the exponential's reduction carried as double-double
//         pairs (Precise.h), so that a large exponent does not magnify the
//         rounding of ln z; then e^Re (cos Im + i sin Im), the sine and
//         cosine as pairs, the angle's tail applied to first order. Real integer exponents up to 64 in
//         magnitude by repeated squaring and multiplication in pairs, exact
//         wherever the parts of the result are representable.
//   log2 z = ln z / ln 2, ln|z| and arg z as pairs.
//
// Measured against GNU MPC (tests/native/FunctionsAccuracyTest.cpp, 3*10^4
// arguments per region): Pow at most 0.75 ulp per part while |w ln z| stays
// below about 2^20; beyond, the pairs' 2^-104 of the angle is what bounds it.
// Log2 at most 0.7 ulp.
#include <cmath>
#include <cstdint>

#include "Complex.h"
#include "Variants.h"
// After Variants.h, which renames their inline helpers in the fused build.
#include "LibM.h"
#include "Precise.h"

namespace cm::CM_VARIANT {

namespace {

using exact::Pair;
using precise::Round;

constexpr double kInf = __builtin_inf();
constexpr double kNaN = __builtin_nan("");
constexpr double kInvLn2 = 0x1.71547652b82fep+0;
constexpr int kLargestIntegerExponent = 64;
constexpr double kExpClamp = 1100;  // beyond, e^x is out of range for every multiplier of magnitude >= 2^-60

struct PairComplex {
    Pair re, im;
};

// A part of a product whose pair is zero takes the sign of the heads'
// product in double, as plain multiplication gives it.
Pair SignedZero(Pair part, double plain) noexcept {
    return part.hi == 0 ? Pair{plain, 0.0} : part;
}

PairComplex Multiply(PairComplex a, PairComplex b) noexcept {
    const Pair re = exact::Add(exact::Multiply(a.re, b.re), precise::Negate(exact::Multiply(a.im, b.im)));
    const Pair im = exact::Add(exact::Multiply(a.re, b.im), exact::Multiply(a.im, b.re));
    return {SignedZero(re, a.re.hi * b.re.hi - a.im.hi * b.im.hi),
            SignedZero(im, a.re.hi * b.im.hi + a.im.hi * b.re.hi)};
}

// z^n for finite nonzero z and 1 <= |n| <= 64: z = 2^e z' with the larger
// part of z' in [1, 2), so that no power of z' leaves the range
// (|z'|^64 <= 2^96) and the power of two goes on once, at the end.
Complex IntegerPower(Complex z, int n) noexcept {
    const int e = precise::ExponentOf(std::fmax(std::fabs(z.Re), std::fabs(z.Im)));
    PairComplex base{{precise::Scale(z.Re, -e), 0.0}, {precise::Scale(z.Im, -e), 0.0}};
    unsigned m = static_cast<unsigned>(n < 0 ? -n : n);
    PairComplex result = base;
    bool started = false;
    for (;;) {
        if ((m & 1) != 0) {
            result = started ? Multiply(result, base) : base;
            started = true;
        }
        m >>= 1;
        if (m == 0) break;
        base = Multiply(base, base);
    }
    if (n < 0) {
        // 1/w = conj(w)/|w|^2; a zero imaginary part is +0, as 1/w by division gives it.
        const Pair norm = exact::Add(precise::Square(result.re), precise::Square(result.im));
        const Pair inverse = precise::Reciprocal(norm);
        const Pair im = exact::Multiply(precise::Negate(result.im), inverse);
        result = {exact::Multiply(result.re, inverse), im.hi == 0 ? Pair{0.0, 0.0} : im};
    }
    const int scale = e * n;
    return {precise::Scale(Round(result.re), scale), precise::Scale(Round(result.im), scale)};
}

// ln z as a pair of pairs, for finite nonzero z.
PairComplex LogPairs(Complex z) noexcept {
    const double ax = std::fabs(z.Re), ay = std::fabs(z.Im);
    const int e = precise::ExponentOf(std::fmax(ax, ay));
    const double a = precise::Scale(ax, -e), b = precise::Scale(ay, -e);
    const Pair l = precise::Log(exact::SumOfProducts(a, a, b, b));
    const Pair modulus =
        exact::Add(exact::FastTwoSum(e * precise::kLn2Head, e * precise::kLn2Tail), {0.5 * l.hi, 0.5 * l.lo});
    return {modulus, precise::Atan2(z.Im, z.Re)};
}

// An infinity (grow) or a zero in the direction theta: each part takes the
// sign of the cosine or sine; an exactly zero cosine or sine gives a zero.
Complex InDirection(double theta, bool grow) noexcept {
    const double c = libm::Cos(theta), s = libm::Sin(theta);
    const double size = grow ? kInf : 0.0;
    return {c == 0 ? c : std::copysign(size, c), s == 0 ? s : std::copysign(size, s)};
}

}  // namespace

// Special values, in this order:
//   z^w = 1 + i0 for w = 0 (zeros of either sign), whatever z is, NaN included;
//   NaN + i NaN when a part of z or w is NaN, or a part of w is infinite;
//   0^w = +0 + i0 for Re w > 0; +inf + i0 for Re w < 0 with Im w = 0; NaN + i NaN otherwise;
//   z^n for a real integer n, 1 <= |n| <= 64, and finite z: repeated multiplication,
//     (3 + 4i)^2 = -7 + 24i and i^2 = -1 + i0 exactly;
//   z infinite (a part infinite), w finite: with Im w = 0 an infinity (Re w > 0) or a zero
//     (Re w < 0) in the direction Re w * arg z; with Im w != 0, +inf + i NaN (Re w > 0),
//     +0 + i0 (Re w < 0) and NaN + i NaN (Re w = 0);
//   otherwise e^(w ln z): infinities and zeros where the result leaves the range.
Complex Pow(ComplexIn z, ComplexIn w) noexcept {
    if (w.Re == 0 && w.Im == 0) return {1.0, 0.0};
    if (std::isnan(z.Re) || std::isnan(z.Im) || !std::isfinite(w.Re) || !std::isfinite(w.Im)) return {kNaN, kNaN};
    if (z.Re == 0 && z.Im == 0) {
        if (w.Re > 0) return {0.0, 0.0};
        if (w.Re < 0 && w.Im == 0) return {kInf, 0.0};
        return {kNaN, kNaN};
    }
    const bool infinite = std::isinf(z.Re) || std::isinf(z.Im);
    if (!infinite && w.Im == 0 && std::fabs(w.Re) <= kLargestIntegerExponent && w.Re == std::trunc(w.Re))
        return IntegerPower(z, static_cast<int>(w.Re));
    if (infinite) {
        if (w.Im == 0) return InDirection(w.Re * libm::Atan2(z.Im, z.Re), w.Re > 0);
        if (w.Re > 0) return {kInf, kNaN};
        if (w.Re < 0) return {0.0, 0.0};
        return {kNaN, kNaN};
    }

    const PairComplex l = LogPairs(z);
    // w ln z = (Re w ln|z| - Im w arg z) + i (Re w arg z + Im w ln|z|).
    Pair x = exact::Add(exact::Multiply(l.re, w.Re), precise::Negate(exact::Multiply(l.im, w.Im)));
    const Pair y = exact::Add(exact::Multiply(l.im, w.Re), exact::Multiply(l.re, w.Im));
    if (std::isnan(x.hi) || std::isnan(y.hi)) return {kNaN, kNaN};
    if (!(std::fabs(x.hi) <= kExpClamp)) x = {std::copysign(kExpClamp, x.hi), 0.0};
    const precise::ScaledPair e = precise::Exp(x);
    // e^x (cos y + i sin y), cos(hi + lo) = cos hi - lo sin hi, sin(hi + lo) = sin hi + lo cos hi.
    const precise::SinCosPair sc = precise::SinCos(y.hi);
    const Pair c = precise::AddDouble(sc.cos, -sc.sin.hi * y.lo), s = precise::AddDouble(sc.sin, sc.cos.hi * y.lo);
    const double re = Round(exact::Multiply(e.v, c)), im = Round(exact::Multiply(e.v, s));
    return {precise::Scale(re, e.n), precise::Scale(im, e.n)};
}

// Special values are Log's, divided by ln 2: a NaN part gives NaN + i NaN, a
// zero -inf + i arg z/ln 2, an infinite part +inf + i arg z/ln 2.
Complex Log2(ComplexIn z) noexcept {
    if (!std::isfinite(z.Re) || !std::isfinite(z.Im) || (z.Re == 0 && z.Im == 0)) {
        const Complex l = cm::Log(z);
        return {l.Re * kInvLn2, l.Im * kInvLn2};
    }
    const PairComplex l = LogPairs(z);
    const double re = Round(exact::Multiply(l.re, precise::kInvLn2));
    // A tiny angle, arg z = Im/Re: its quotient by ln 2 formed 2^600 higher
    // and scaled down once, so that a subnormal Im is rounded once.
    if (z.Re > 0 && std::fabs(z.Im) < 0x1p-900 * z.Re) {
        const int e = precise::ExponentOf(z.Re);
        const Pair q = precise::Quotient({precise::Scale(z.Im, 600 - e), 0.0}, {precise::Scale(z.Re, -e), 0.0});
        return {re, precise::Scale(Round(exact::Multiply(q, precise::kInvLn2)), -600)};
    }
    return {re, Round(exact::Multiply(l.im, precise::kInvLn2))};
}

}  // namespace cm::CM_VARIANT
