// Negation, the reciprocal, and the reciprocal circular and hyperbolic
// functions, z = x + iy.
//
//   1/z    = (x - iy) / (x^2 + y^2)
//   sech z = (cosh x cos y - i sinh x sin y) / (sinh^2 x + cos^2 y)
//   csch z = (sinh x cos y - i cosh x sin y) / (sinh^2 x + sin^2 y)
//   coth z = D (A - iB) / (A^2 + B^2), A = E(E + 2) sign x, B = 4(E + 1) s c,
//            D = E^2 + 4(E + 1) c^2, E = e^(2|x|) - 1, s = sin y, c = cos y
//            (the reciprocal of tanh z as Tangent.cpp writes it)
//   sec z = sech(iz),   csc z = i csch(iz),   cot z = i coth(iz)
//
// The denominators are sums of squares, so nothing cancels near the poles.
// For 2^-400 <= |x| < 20 (sech, csch) or 400 (coth) and 2^-400 <= |y|,
// tanh's two routes (Tangent.cpp: a fast one with its rounding test, then
// pairs) give the value first; what they refuse comes from the pairs below.
// The real functions are the double-double kernels' (DoubleDouble.h): e^x - 1,
// e^x, sin and cos as pairs, within about 2^-100 relative; products, sums and
// quotients stay pairs and each part is rounded once, so each part is the
// exact value rounded to nearest unless it lies within about 2^-100 of a
// midpoint. From |x| = 20 on, sech and csch are 2w(1 -+ w^2) with
// w = e^-|z| (the next term is 2^-115 of the first), and from |x| = 22 on
// coth z = sign x - 4 s c e^-2|x| (1 + 2 e^-2|x| (c^2 - s^2)) i, Re rounding
// to +-1: both rounded once from their power of two, subnormal results
// included. Parts below 2^-300 (where the pairs' products would leave the
// normal range), |x| beyond those ranges and the special values (a part zero
// or not finite: C99's ccosh, csinh and ctanh through Reciprocal, written
// beside each function) take the core's functions and Reciprocal.
//
// The reciprocal forms x^2 + y^2 and both quotients as pairs, with an
// exponent of their own outside the moderate range, so nothing overflows or
// underflows before the stored parts: each part within 0.5 ulp plus about
// 2^-100 relative. Measured against GNU MPC (tests/native/
// ReciprocalsAccuracyTest.cpp, 2*10^4 arguments per region, poles, the
// switches at |x| = 20 and 22 and subnormal results included): every part
// of every function the exact value rounded to nearest.
//
// Nothing here depends on the x87 precision control: double arithmetic and
// the pairs of Exact.h only.
#include <cmath>
#include <cstdint>

#include "Complex.h"
#include "DoubleDouble.h"
#include "Exact.h"
#include "TangentRoutes.h"
#include "Variants.h"

namespace cm {
namespace {

using exact::Pair;
using exact::Wide;
using exact::WideOf;

// Parts of 2^-250..2^250: the squares, the quotients (2^-751..2^751) and
// every product Exact.h forms on the way stay normal with exact lower halves,
// and below Dekker's limit.
constexpr double kInf = __builtin_inf();
constexpr double kNaN = __builtin_nan("");
constexpr double kModerateLow = 0x1p-250;
constexpr double kModerateHigh = 0x1p250;

// 1/x as IEEE division gives it, a zero x included (+-inf), without
// dividing by zero.
double Inverse(double x) noexcept {
    return x == 0 ? std::copysign(kInf, x) : 1 / x;
}

bool Moderate(double x) noexcept {
    const double m = std::fabs(x);
    return m >= kModerateLow && m <= kModerateHigh;
}

// a/(a^2 + b^2) and -b/(a^2 + b^2) for finite nonzero a and b.
Complex FiniteReciprocal(double a, double b) noexcept {
    if (Moderate(a) && Moderate(b)) {
        const Pair n = exact::SumOfProducts(a, a, b, b);
        const Pair re = exact::Divide({a, 0.0}, n);
        const Pair im = exact::Divide({-b, 0.0}, n);
        return {re.hi, im.hi};
    }
    const Wide wa = WideOf(a), wb = WideOf(b);
    const Wide n = exact::Add(exact::Multiply(wa, wa), exact::Multiply(wb, wb));
    return {exact::Round(exact::Divide(wa, n)), exact::Round(exact::Divide(WideOf(-b), n))};
}

// coth, sech and csch correctly rounded (Tangent.cpp) within their ranges;
// the fused build where the processor has it and the parts keep the two
// builds' products alike (Variants.cpp's rule), the same bits either way.
using Routed = bool (*)(Complex, Complex&) noexcept;
bool CorrectlyRounded(Routed split, Routed fused, Complex z, Complex& out) noexcept {
    const double ax = std::fabs(z.Re), ay = std::fabs(z.Im);
    const bool moderate = ax >= 0x1p-120 && ax <= 0x1p120 && (ay == 0 || (ay >= 0x1p-120 && ay <= 0x1p120));
    return FusedBuildInUse() && moderate ? fused(z, out) : split(z, out);
}
bool CothCorrectlyRounded(Complex z, Complex& out) noexcept {
    return CorrectlyRounded(split::CothWithinRange, fused::CothWithinRange, z, out);
}
bool SechCorrectlyRounded(Complex z, Complex& out) noexcept {
    return CorrectlyRounded(split::SechWithinRange, fused::SechWithinRange, z, out);
}
bool CschCorrectlyRounded(Complex z, Complex& out) noexcept {
    return CorrectlyRounded(split::CschWithinRange, fused::CschWithinRange, z, out);
}

}  // namespace

// Every sign flipped, zeros and NaNs included: Subtract(0, z) gives +0 for a
// +0 part, Negate gives -0.
Complex Negate(Complex z) noexcept {
    return {-z.Re, -z.Im};
}

// Special values (the conjugate over the norm; a complex infinity has the
// reciprocal zero, as C99 G.5.1's division has it):
//   1/(a +- i0) = 1/a -+ i0 for every a, so 1/(+-0 +- i0) = +-inf -+ i0,
//     1/(+-inf +- i0) = +-0 -+ i0 and 1/(NaN +- i0) = NaN -+ i0;
//   1/(+-0 + ib) = +-0 - i/b for b nonzero, so 1/(+-0 +- i inf) = +-0 -+ i0;
//   an infinite part beside any other (NaN included): a zero in each part,
//     Re with the sign of a, Im with the sign of -b;
//   a NaN part beside a finite nonzero one: NaN + i NaN.
Complex Reciprocal(Complex z) noexcept {
    const double a = z.Re, b = z.Im;
    if (b == 0) return {Inverse(a), -b};
    if (a == 0) return {a, -1 / b};
    if (std::isinf(a) || std::isinf(b)) return {std::copysign(0.0, a), std::copysign(0.0, -b)};
    if (std::isnan(a) || std::isnan(b)) return {a + b, a + b};
    return FiniteReciprocal(a, b);
}

namespace {

// The hyperbolic cosine and sine at the arguments where the core's
// functions, which keep IComplexMath's contract, differ from C99's: a
// non-finite part (G.6.2.4, G.6.2.5, with cosh even, sinh odd and both
// conjugate-symmetric) or a zero part (the zero then takes the sign of the
// product it stands for: sinh x sin y, cosh x sin y, sinh x cos y). Other
// arguments: false.
double SignOf(bool negative) noexcept {
    return negative ? -1.0 : 1.0;
}
bool Negative(double x) noexcept {
    return std::signbit(x);
}
double SinOf(double y) noexcept {
    return Sin({y, 0.0}).Re;
}
double CosOf(double y) noexcept {
    return Cos({y, 0.0}).Re;
}

bool C99Cosh(double x, double y, Complex& w) noexcept {
    if (std::isinf(x)) {
        if (y == 0)
            w = {kInf, std::copysign(0.0, SignOf(Negative(x) != Negative(y)))};
        else if (std::isfinite(y))
            w = {std::copysign(kInf, CosOf(y)), std::copysign(kInf, SinOf(y) * x)};
        else
            w = {kInf, kNaN};
    } else if (std::isnan(x)) {
        w = {kNaN, y == 0 ? y : kNaN};
    } else if (!std::isfinite(y)) {
        w = {kNaN, x == 0 ? std::copysign(0.0, SignOf(Negative(x) != Negative(y))) : kNaN};
    } else if (y == 0) {
        w = {Cosh({x, 0.0}).Re, std::copysign(0.0, SignOf(Negative(x) != Negative(y)))};
    } else if (x == 0) {
        w = {CosOf(y), std::copysign(0.0, SignOf(Negative(x) != Negative(SinOf(y))))};
    } else {
        return false;
    }
    return true;
}

bool C99Sinh(double x, double y, Complex& w) noexcept {
    if (std::isinf(x)) {
        if (y == 0)
            w = {x, y};
        else if (std::isfinite(y))
            w = {std::copysign(kInf, CosOf(y) * x), std::copysign(kInf, SinOf(y))};
        else
            w = {x, kNaN};
    } else if (std::isnan(x)) {
        w = {kNaN, y == 0 ? y : kNaN};
    } else if (!std::isfinite(y)) {
        w = {x == 0 ? x : kNaN, kNaN};
    } else if (y == 0) {
        w = {x == 0 ? x : Sinh({x, 0.0}).Re, y};
    } else if (x == 0) {
        w = {std::copysign(0.0, SignOf(Negative(x) != Negative(CosOf(y)))), SinOf(y)};
    } else {
        return false;
    }
    return true;
}

// Parts from 2^-300 on: every product and square of the pairs below stays
// normal with an exact lower half. Below, a part is its own sine and
// hyperbolic sine to 2^-600 relative (cos and cosh are 1 to as much), and it
// is carried 2^600 higher: the result is rounded once from that power of two.
constexpr double kTinyPart = 0x1p-300;
constexpr int kLift = 600;
constexpr double kLiftFactor = 0x1p600;
// Below 2^-200 for both parts, csch and coth are the core's reciprocal of
// the core's sinh and tanh (z itself to 2^-400): the squares of their
// denominators would no longer be dominated by the larger one.
constexpr double kSmallBoth = 0x1p-200;
// From |x| = 20 on, sech and csch are the decaying series below; from 22 on,
// coth is +-1 plus its decaying imaginary part (e^-2|x| <= 2^-63.4: Re rounds
// to +-1); from 400 on Tanh's Im is below the subnormals, and from 1400 on
// e^-|x| is below them: the core's functions give the signed zeros.
constexpr double kLarge = 20;
constexpr double kCothLarge = 22;
constexpr double kCothUnderflow = 400;
constexpr double kDecayingEnd = 1400;

// sinh a and cosh a for 0 < a < 710 from E = e^a - 1: sinh a = E (1 + e^-a)/2
// and cosh a = (e^a + e^-a)/2, sums of positive terms, so both keep ExpM1's
// relative accuracy down to tiny a.
struct HyperbolicPair {
    Pair sinh, cosh;
};
HyperbolicPair HyperbolicOf(double a) noexcept {
    const Pair e = dd::ExpM1(a);
    const Pair grown = dd::AddDouble(e, 1.0);
    const Pair decayed = dd::Reciprocal(grown);
    return {dd::TimesPowerOfTwo(exact::Multiply(e, dd::AddDouble(decayed, 1.0)), 0.5),
            dd::TimesPowerOfTwo(exact::Add(grown, decayed), 0.5)};
}

// A part's odd function (sinh or sin) times 2^lift and its even one (cosh or cos).
struct PartFunctions {
    Pair odd, even;
    int lift;
};
PartFunctions Hyperbolic(double x) noexcept {
    if (std::fabs(x) < kTinyPart) return {{x * kLiftFactor, 0.0}, {1.0, 0.0}, kLift};
    const HyperbolicPair h = HyperbolicOf(std::fabs(x));
    return {x < 0 ? dd::Negate(h.sinh) : h.sinh, h.cosh, 0};
}
PartFunctions Circular(double y) noexcept {
    if (std::fabs(y) < kTinyPart) return {{y * kLiftFactor, 0.0}, {1.0, 0.0}, kLift};
    const dd::SinCosPair t = dd::SinCos(y);
    return {t.sin, t.cos, 0};
}

// p/d rounded once, times 2^-lift.
double Lowered(Pair p, Pair d, int lift) noexcept {
    return exact::RoundScaled(dd::Quotient(p, d), -lift);
}

// The two formulas of the header for finite nonzero parts, |x| < kLarge;
// csch refuses (false) where both parts are below kSmallBoth. A lifted
// part's square is below 2^-600 beside cos^2 y >= 2^-124 (sech) or the other
// part's square >= 2^-400 (csch): left out.
Complex FiniteSech(double x, double y) noexcept {
    const PartFunctions h = Hyperbolic(x), c = Circular(y);
    const Pair d = h.lift != 0 ? dd::Square(c.even) : exact::Add(dd::Square(h.odd), dd::Square(c.even));
    return {dd::Round(dd::Quotient(exact::Multiply(h.even, c.even), d)),
            -Lowered(exact::Multiply(h.odd, c.odd), d, h.lift + c.lift)};
}
bool FiniteCsch(double x, double y, Complex& w) noexcept {
    if (std::fabs(x) < kSmallBoth && std::fabs(y) < kSmallBoth) return false;
    const PartFunctions h = Hyperbolic(x), c = Circular(y);
    const Pair d = h.lift != 0   ? dd::Square(c.odd)
                   : c.lift != 0 ? dd::Square(h.odd)
                                 : exact::Add(dd::Square(h.odd), dd::Square(c.odd));
    w = {Lowered(exact::Multiply(h.odd, c.even), d, h.lift), -Lowered(exact::Multiply(h.even, c.odd), d, c.lift)};
    return true;
}

// 2w(1 + sign w^2) for w = e^-a (cos v - i sin v), a >= kLarge: sech (sign
// -1) and csch (+1) of a + iv. w^2 = 2^-57.7 of 1 at most; w^3 in double adds
// at most 2^-105 of |w|, and is below 2^-120 of it once 2^2n is.
Complex Decaying(double a, double v, double sign) noexcept {
    const dd::ScaledPair e = dd::Exp({-a, 0.0});  // 2^n (hi + lo)
    const dd::SinCosPair t = dd::SinCos(v);
    Pair re = exact::Multiply(e.v, t.cos), im = dd::Negate(exact::Multiply(e.v, t.sin));
    if (2 * e.n > -120) {
        // w^3 = e^-3a cis(-3v), in units of 2^n: 2^2n hi^3 ((c^3 - 3cs^2) - i(3c^2 s - s^3)).
        const double c = t.cos.hi, s = t.sin.hi, h = e.v.hi;
        const double k = sign * h * h * h * fp::PowerOfTwoAny(2 * e.n);
        re = dd::AddDouble(re, k * (c * (c * c - 3 * s * s)));
        im = dd::AddDouble(im, -k * (s * (3 * c * c - s * s)));
    }
    return {exact::RoundScaled(re, e.n + 1), exact::RoundScaled(im, e.n + 1)};
}

// sech z for |x| >= kLarge: sech is even, so Decaying at -z where x < 0.
Complex LargeSech(double x, double y) noexcept {
    if (!(std::fabs(x) < kDecayingEnd)) {
        const Complex e = Exp({-std::fabs(x), x < 0 ? y : -y});
        return {2 * e.Re, 2 * e.Im};
    }
    return Decaying(std::fabs(x), x < 0 ? -y : y, -1);
}

// 1/sinh z for |x| >= kLarge: csch is odd, so -Decaying at -z where x < 0.
Complex LargeCsch(double x, double y) noexcept {
    Complex r;
    if (!(std::fabs(x) < kDecayingEnd)) {
        const Complex e = Exp({-std::fabs(x), x < 0 ? y : -y});
        r = {2 * e.Re, 2 * e.Im};
    } else {
        r = Decaying(std::fabs(x), x < 0 ? -y : y, 1);
    }
    return x < 0 ? Complex{-r.Re, -r.Im} : r;
}

// coth z by the header's formulas for finite x and y with x or y nonzero,
// |x| < kCothUnderflow; false where both parts are below kSmallBoth or the
// core's Tanh gives the value (y = 0 beyond kCothLarge, tiny y = 0 or x = 0).
// A lifted x leaves A^2 below 2^-596 beside B^2 >= 2^-120, a lifted y B^2
// below 2^-596 beside A^2 >= 2^-396: left out.
bool PairCoth(double x, double y, Complex& w) noexcept {
    const double ax = std::fabs(x), ay = std::fabs(y);
    if (!(ax < kCothUnderflow) || !std::isfinite(y)) return false;
    if (ax < kSmallBoth && ay < kSmallBoth) return false;
    if (x == 0) {  // coth(iy) = -i cot y; Re keeps x's zero
        const dd::SinCosPair t = dd::SinCos(y);
        w = {x, -dd::Round(dd::Quotient(t.cos, t.sin))};
        return true;
    }
    const double sign = x < 0 ? -1.0 : 1.0;
    if (y == 0) {  // coth x = (E + 2)/E; Im the zero of 1/(tanh x + iy)
        if (!(ax < kCothLarge)) return false;
        const Pair e = dd::ExpM1(2 * ax);
        w = {sign * dd::Round(dd::Quotient(dd::AddDouble(e, 2.0), e)), -y};
        return true;
    }
    const PartFunctions c = Circular(y);
    const Pair sc = exact::Multiply(c.odd, c.even);
    if (ax >= kCothLarge) {
        // -4 s c e^-2|x| (1 + d), d = 2 e^-2|x| (c^2 - s^2) <= 2^-62.4, in double.
        const dd::ScaledPair e = dd::Exp({-2 * ax, 0.0});
        const Pair p = exact::Multiply(sc, e.v);
        const double cs = c.even.hi, sn = c.odd.hi * fp::PowerOfTwoAny(-c.lift);
        const double d = fp::ScaleAny(2 * e.v.hi, e.n) * ((cs - sn) * (cs + sn));
        w = {sign, -exact::RoundScaled(dd::AddDouble(p, p.hi * d), e.n + 2 - c.lift)};
        return true;
    }
    // E = e^2|x| - 1 is 2|x| to 2^-600 relative below kTinyPart: lifted too.
    const bool liftX = ax < kTinyPart;
    const Pair e = liftX ? Pair{2 * ax * kLiftFactor, 0.0} : dd::ExpM1(2 * ax);
    const Pair ePlus1 = liftX ? Pair{1.0, 0.0} : dd::AddDouble(e, 1.0);
    const Pair a = liftX ? dd::TimesPowerOfTwo(e, 2.0) : exact::Multiply(e, dd::AddDouble(e, 2.0));
    const Pair b = dd::TimesPowerOfTwo(exact::Multiply(ePlus1, sc), 4.0);
    const Pair d =
        liftX ? dd::TimesPowerOfTwo(dd::Square(c.even), 4.0)
              : exact::Add(dd::Square(e), dd::TimesPowerOfTwo(exact::Multiply(ePlus1, dd::Square(c.even)), 4.0));
    const Pair n = liftX ? dd::Square(b) : c.lift != 0 ? dd::Square(a) : exact::Add(dd::Square(a), dd::Square(b));
    const Pair scale = dd::Quotient(d, n);
    w = {sign * exact::RoundScaled(exact::Multiply(scale, a), liftX ? -kLift : 0),
         -exact::RoundScaled(exact::Multiply(scale, b), -c.lift)};
    return true;
}

Complex TimesI(Complex w) noexcept {
    return {-w.Im, w.Re};
}
Complex TimesMinusI(Complex w) noexcept {
    return {w.Im, -w.Re};
}

}  // namespace

// sech z = 1/cosh z: C99's ccosh values through Reciprocal. With x >= 0
// (sech is even and conjugate-symmetric):
//   sech(+0 +- i0) = 1 -+ i0;
//   sech(+inf +- i0) = +0 -+ i0; sech(+inf + iy) = +0 cis(-y) (zeros with
//     the signs of cos y and -sin y) for finite nonzero y;
//   sech(+inf + i inf) and sech(+inf + i NaN) = +0 - i0 (cosh is an infinity
//     whose signs C99 leaves unspecified);
//   sech(+0 + i inf) and sech(+0 + i NaN) = NaN + i0 (the zero's sign unspecified);
//   sech(x + i inf) and sech(x + i NaN) = NaN + i NaN for finite nonzero x;
//   sech(NaN +- i0) = NaN -+ i0; sech(NaN + iy) = NaN + i NaN for y != 0.
Complex Sech(Complex z) noexcept {
    Complex w;
    if (C99Cosh(z.Re, z.Im, w)) return Reciprocal(w);
    if (std::fabs(z.Re) >= kLarge) return LargeSech(z.Re, z.Im);
    if (SechCorrectlyRounded(z, w)) return w;
    return FiniteSech(z.Re, z.Im);
}

// csch z = 1/sinh z: C99's csinh values through Reciprocal. With x >= 0
// (csch is odd and conjugate-symmetric):
//   csch(+0 +- i0) = +inf -+ i0;
//   csch(+inf +- i0) = +0 -+ i0; csch(+inf + iy) = +0 cis(-y) for finite nonzero y;
//   csch(+inf + i inf) and csch(+inf + i NaN) = +0 - i0 (sinh is an infinity
//     whose signs C99 leaves unspecified);
//   csch(+0 + i inf) and csch(+0 + i NaN) = +0 + i NaN;
//   csch(x + i inf) and csch(x + i NaN) = NaN + i NaN for finite nonzero x;
//   csch(NaN +- i0) = NaN -+ i0; csch(NaN + iy) = NaN + i NaN for y != 0.
Complex Csch(Complex z) noexcept {
    Complex w;
    if (C99Sinh(z.Re, z.Im, w)) return Reciprocal(w);
    if (std::fabs(z.Re) >= kLarge) return LargeCsch(z.Re, z.Im);
    if (CschCorrectlyRounded(z, w)) return w;
    if (FiniteCsch(z.Re, z.Im, w)) return w;
    return Reciprocal(Sinh(z));
}

// sec z = 1/cos z with C99's ccos z = ccosh(iz): sech's special values with
// the parts turned, sec(x + iy) = sech(-y + ix). So sec(+-0 +- i0) = 1 + i0
// and sec(+-0 -+ i0) = 1 - i0 (the zero's sign that of x y),
// sec(x +- i inf) = zeros for finite x, sec(+-inf + iy) = NaN + i NaN for
// finite nonzero y, sec(+-inf +- i0) = NaN +- i0 (the zero's sign unspecified).
Complex Sec(Complex z) noexcept {
    const Complex iz = TimesI(z);
    Complex w;
    if (C99Cosh(iz.Re, iz.Im, w)) return Reciprocal(w);
    if (std::fabs(z.Im) >= kLarge) return LargeSech(iz.Re, iz.Im);
    if (SechCorrectlyRounded(iz, w)) return w;
    return FiniteSech(iz.Re, iz.Im);
}

// csc z = 1/sin z with C99's csin z = -i csinh(iz). So csc(+-0 +- i0) =
// +-inf -+ i0, csc(x +- i inf) = zeros for finite x, csc(+-inf + iy) and
// csc(NaN + iy) = NaN + i NaN for finite nonzero y, csc(NaN +- i0) = NaN -+ i0.
Complex Csc(Complex z) noexcept {
    const Complex iz = TimesI(z);
    Complex w;
    if (C99Sinh(iz.Re, iz.Im, w)) return Reciprocal(TimesMinusI(w));
    if (std::fabs(z.Im) >= kLarge) return TimesI(LargeCsch(iz.Re, iz.Im));
    if (CschCorrectlyRounded(iz, w)) return TimesI(w);
    if (FiniteCsch(iz.Re, iz.Im, w)) return TimesI(w);
    return Reciprocal(Sin(z));
}

// cot z = 1/tan z: C99's ctan values (the core's Tan gives them) through
// Reciprocal: cot(+-0 +- i0) = +-inf -+ i0; cot(x +- i inf) = +-0 -+ i
// (tan tends to +-i); cot(+-inf + iy) and cot(NaN + iy) = NaN + i NaN for
// y != 0, NaN -+ i0 for y = +-0.
Complex Cot(Complex z) noexcept {
    Complex w;
    if (CothCorrectlyRounded({-z.Im, z.Re}, w) || PairCoth(-z.Im, z.Re, w)) return TimesI(w);
    return Reciprocal(Tan(z));
}

// coth z = 1/tanh z: C99's ctanh values (the core's Tanh) through
// Reciprocal: coth(+-0 +- i0) = +-inf -+ i0; coth(+-inf + iy) = +-1 -+ i0
// (the zero's sign that of -sin 2y, -y for infinite or NaN y);
// coth(+-0 + i inf) and coth(+-0 + i NaN) = +-0 + i NaN; coth(NaN +- i0) =
// NaN -+ i0.
Complex Coth(Complex z) noexcept {
    Complex w;
    if (CothCorrectlyRounded(z, w) || PairCoth(z.Re, z.Im, w)) return w;
    return Reciprocal(Tanh(z));
}

}  // namespace cm
