// The logarithm to any base, complex bases included.
//
//   log_b z = ln z / ln b
//
// Bases 2 and 10 (either zero sign of the imaginary part) are Log2 and Log10,
// which round each part once from the exact ratio: LogBase(1000, 10) is 3, as
// Log10 gives it, where ln 1000 / ln 10 rounds to 2.9999999999999996. Any
// other base whose logarithm is real (a positive real base) divides each part
// of ln z by ln b in real arithmetic: what log_b means to a reader who writes
// LogBase(z, 10). Both logarithms and the quotients are double-double pairs
// (DoubleDouble.h, within about 2^-98), each part rounded once, so
// LogBase(9, 3) is 2. Any other base divides by the complex ln b with the
// core's quotient. Measured against GNU MPC (tests/native/
// ReciprocalsAccuracyTest.cpp, 2*10^4 arguments per region): a real base
// gives every part the exact value rounded to nearest over the whole range;
// a complex base within 2.4 * 2^-53 of |log_b z|, normwise (a part of a
// complex quotient can cancel, so a part alone has no such bound).
#include <cmath>

#include "Complex.h"
#include "DoubleDouble.h"

namespace cm {
namespace {

// x/y as IEEE division gives it, a zero y included, without dividing by zero.
double Quotient(double x, double y) noexcept {
    if (y != 0) return x / y;
    if (x == 0 || std::isnan(x)) return __builtin_nan("");
    return std::signbit(x) != std::signbit(y) ? -__builtin_inf() : __builtin_inf();
}

// ln z / ln b rounded once per part into w, for finite z, not zero, and a
// positive finite base b other than 1. A part whose pair is zero (|z| = 1, or
// z on the positive axis) or below 2^-900 (where the pairs' quotient would
// lose bits) keeps the value w holds.
void PairQuotients(Complex z, double b, Complex& w) noexcept {
    if (!std::isfinite(z.Re) || !std::isfinite(z.Im) || (z.Re == 0 && z.Im == 0)) return;
    if (!(b > 0 && b < __builtin_inf()) || b == 1) return;
    const exact::Pair lnb = dd::LogModulus(b, 0.0);
    const exact::Pair re = dd::LogModulus(z.Re, z.Im);
    if (std::fabs(re.hi) >= 0x1p-900) w.Re = dd::Round(dd::Quotient(re, lnb));
    if (z.Im == 0 && !std::signbit(z.Re)) return;
    const exact::Pair im = dd::Atan2(z.Im, z.Re);
    if (std::fabs(im.hi) >= 0x1p-900) {
        w.Im = dd::Round(dd::Quotient(im, lnb));
    } else if (z.Re > 0) {
        // arg z = y/x to 2^-1800 relative: y/(x ln b) from the parts' mantissas,
        // rounded once with the power of two of y/x.
        const int ey = fp::ExponentOfAny(z.Im), ex = fp::ExponentOfAny(z.Re);
        const exact::Pair q =
            dd::Quotient({fp::ScaleAny(z.Im, -ey), 0.0}, exact::Multiply(lnb, fp::ScaleAny(z.Re, -ex)));
        w.Im = exact::RoundScaled(q, ey - ex);
    }
}

}  // namespace

// Special values, from the two logarithms (C99 G.6.3.2 for each) and the
// quotient:
//   a positive real base b: Re = ln|z| / ln b, Im = arg z / ln b as IEEE
//     division gives them, so base 1 (ln b = 0) gives +-inf parts and NaN
//     where a zero part meets it (LogBase(1, 1) = NaN + i NaN,
//     LogBase(2, 1) = +inf + i NaN), and LogBase(0, b) = -inf + i0 for b > 1;
//   a NaN part in z or the base: NaN parts, as the logarithms give them;
//   any other base: the core's complex quotient, with its failure value
//     (NaN + i NaN) where the quotient is undefined.
Complex LogBase(Complex z, Complex base) noexcept {
    if (base.Im == 0 && base.Re == 2) return Log2(z);
    if (base.Im == 0 && base.Re == 10) return Log10(z);
    Complex numerator = Log(z);
    const Complex denominator = Log(base);
    if (denominator.Im == 0 && !std::isnan(denominator.Re)) {
        Complex w{Quotient(numerator.Re, denominator.Re), Quotient(numerator.Im, denominator.Re)};
        PairQuotients(z, base.Re, w);
        return w;
    }
    DivideAssign(numerator, denominator);
    return numerator;
}

}  // namespace cm
