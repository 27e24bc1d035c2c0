// Negation, the reciprocal, and the reciprocal circular and hyperbolic
// functions, z = x + iy.
//
//   1/z  = (x - iy) / (x^2 + y^2)
//   sech z = (cosh x cos y - i sinh x sin y) / (sinh^2 x + cos^2 y)
//   csch z = (sinh x cos y - i cosh x sin y) / (sinh^2 x + sin^2 y)
//   coth z = 1/tanh z,   sec z = sech(iz),   csc z = i csch(iz),   cot z = 1/tan z
//
// The denominators are |cosh z|^2 and |sinh z|^2 written as sums of two
// squares, so nothing cancels near the zeros of cosh and sinh (the poles).
// For 2^-400 <= |x| < 20 and 2^-400 <= |y| (finite), sech and csch come
// correctly rounded from tanh's two routes (Tangent.cpp), the same sums
// multiplied by 4e^2|x|; elsewhere as follows.
// The real sine, cosine and hyperbolic functions are the core's (Sin, Cos,
// Sinh, Cosh of a real argument); their products and squares are exact
// pairs and each part is one rounded double-double quotient (Exact.h). From
// |x| = 20 on, 2 e^-|x| e^(-iy sign x) stands for sech and csch to the last
// bit (down to the subnormal results, where cosh would overflow). Coth is
// tanh's formula with sin y and cos y exchanged in the denominator,
//   coth z = (E(E + 2) - i 4(E + 1) s c) / (E^2 + 4(E + 1) s^2),
// with tanh's two routes (Tangent.cpp), correctly rounded, for 2^-400 <=
// |x| < 400 and finite y; cot z = i coth(iz). Elsewhere Coth and Cot take
// the reciprocal of the core's Tanh and Tan, whose parts are within 0.5 ulp.
// Special values (a part zero or not finite) are those of C99's ccosh, csinh
// and ctanh through Reciprocal, written beside each function.
//
// The reciprocal forms x^2 + y^2 and both quotients as pairs, with an
// exponent of their own outside the moderate range, so nothing overflows or
// underflows before the stored parts: each part within 0.5 ulp plus about
// 2^-100 relative. Measured against GNU MPC (tests/native/
// ReciprocalsAccuracyTest.cpp, 2*10^4 arguments per region, poles, the
// switch at |x| = 20 and subnormal results included): Reciprocal within 0.5
// ulp per part; Sec, Csc, Sech, Csch, Cot and Coth within 0.5 ulp where
// correctly rounded, 2.1 ulp beside (tiny or large hyperbolic parts, tiny
// periodic parts).
//
// Nothing here depends on the x87 precision control: double arithmetic and
// the pairs of Exact.h only.
#include <cmath>
#include <cstdint>

#include "Complex.h"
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

// From |x| = 20 on, e^-2|x| < 2^-57: 1/cosh z and sign(x)/sinh z are
// 2 e^-|x| e^(-i y sign x) to the last bit, formed by the core's Exp
// (doubling is exact), down to the subnormal range where cosh z itself
// would already have overflowed.
constexpr double kLarge = 20;

Complex TwiceDecaying(double x, double y) noexcept {
    const Complex e = Exp({-std::fabs(x), x < 0 ? y : -y});
    return {2 * e.Re, 2 * e.Im};
}

// 1/sinh z for |x| >= kLarge: sign(x) 2 e^-|x| e^(-i y sign x).
Complex LargeCsch(double x, double y) noexcept {
    const Complex r = TwiceDecaying(x, y);
    return x < 0 ? Complex{-r.Re, -r.Im} : r;
}

// The real functions of the two parts, from the core.
struct RealParts {
    double sinhX, coshX, sinY, cosY;
};
RealParts PartsOf(double x, double y) noexcept {
    return {Sinh({x, 0.0}).Re, Cosh({x, 0.0}).Re, SinOf(y), CosOf(y)};
}

// (re - i im) / d for pairs, each part rounded once; false where d is so
// small that its squares lost bits below the normal range (tiny arguments),
// or (never for |x| < kLarge) beyond Dekker's limit.
bool Quotients(const Pair& re, const Pair& im, const Pair& d, Complex& w) noexcept {
    if (!(d.hi >= 0x1p-900)) return false;
    w = {exact::Divide(re, d).hi, -exact::Divide(im, d).hi};
    return true;
}

// The two formulas of the header for finite z with nonzero parts and
// |x| < kLarge; false where Quotients refuses.
bool FiniteSech(double x, double y, Complex& w) noexcept {
    const RealParts p = PartsOf(x, y);
    return Quotients(exact::TwoProduct(p.coshX, p.cosY), exact::TwoProduct(p.sinhX, p.sinY),
                     exact::SumOfProducts(p.sinhX, p.sinhX, p.cosY, p.cosY), w);
}
bool FiniteCsch(double x, double y, Complex& w) noexcept {
    const RealParts p = PartsOf(x, y);
    return Quotients(exact::TwoProduct(p.sinhX, p.cosY), exact::TwoProduct(p.coshX, p.sinY),
                     exact::SumOfProducts(p.sinhX, p.sinhX, p.sinY, p.sinY), w);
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
    if (std::fabs(z.Re) >= kLarge) return TwiceDecaying(z.Re, z.Im);
    if (SechCorrectlyRounded(z, w)) return w;
    if (FiniteSech(z.Re, z.Im, w)) return w;
    return Reciprocal(Cosh(z));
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
    if (std::fabs(z.Im) >= kLarge) return TwiceDecaying(iz.Re, iz.Im);
    if (SechCorrectlyRounded(iz, w)) return w;
    if (FiniteSech(iz.Re, iz.Im, w)) return w;
    return Reciprocal(Cos(z));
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
    if (CothCorrectlyRounded({-z.Im, z.Re}, w)) return {-w.Im, w.Re};  // cot z = i coth(iz)
    return Reciprocal(Tan(z));
}

// coth z = 1/tanh z: C99's ctanh values (the core's Tanh) through
// Reciprocal: coth(+-0 +- i0) = +-inf -+ i0; coth(+-inf + iy) = +-1 -+ i0
// (the zero's sign that of -sin 2y, -y for infinite or NaN y);
// coth(+-0 + i inf) and coth(+-0 + i NaN) = +-0 + i NaN; coth(NaN +- i0) =
// NaN -+ i0.
Complex Coth(Complex z) noexcept {
    Complex w;
    if (CothCorrectlyRounded(z, w)) return w;
    return Reciprocal(Tanh(z));
}

}  // namespace cm
