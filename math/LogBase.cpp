// The logarithm to any base, complex bases included.
//
//   log_b z = ln z / ln b
//
// Bases 2 and 10 (either zero sign of the imaginary part) are Log2 and Log10,
// which round each part once from the exact ratio: LogBase(1000, 10) is 3, as
// Log10 gives it, where ln 1000 / ln 10 rounds to 2.9999999999999996. Any
// other positive real base b divides ln|z| and arg z by ln b in real
// arithmetic, as double-double pairs (DoubleDouble.h), each quotient rounded
// once: what log_b means to a reader who writes LogBase(z, 10), and
// LogBase(125, 5) is 3. Where z is zero, not finite, or +-1 or +-i (ln|z| an
// exact zero), the rounded parts of ln z divided by the rounded ln b, as IEEE
// division gives them. Any other base divides by the complex
// ln b with the core's quotient, each part rounded once; the error is that of
// the two logarithms (each part within about an ulp) and the rounding of the
// quotient. Measured against GNU MPC (tests/native/ReciprocalsAccuracyTest.cpp,
// 2*10^4 arguments per region, and tests/native/FastPathPowerTest.cpp): a
// real base within 0.5 ulp per part over the whole range (2^-100 from the
// pairs); a complex base within 2.4 * 2^-53 of |log_b z|, normwise (a part
// of a complex quotient can cancel, so a part alone has no such bound).
#include <cmath>

#include "Complex.h"
#include "DoubleDouble.h"
#include "PowerRoutes.h"
#include "RouteCounts.h"

namespace cm {
namespace {

// +-0 / ln b: the zero's sign turned for b < 1.
double PositiveAxisZero(double zero, double b) noexcept {
    return b < 1 ? -zero : zero;
}

}  // namespace

// (ln|z| + i arg z) / ln b for a positive real base b other than 1 and a
// finite z with |z| != 1 not zero: each part the quotient of the pairs,
// rounded once; beside the positive real axis Im is the zero that IEEE
// division gives, +-0/ln b. The fast route's pairs lie within err of the accurate
// ones and of the exact values; their quotient then lies within
// (eN + |q| eB)/|ln b| (to first order, inside the factor 1 + 2^-20) of the
// accurate quotient and of the exact one, both quotients' roundings (2^-104
// each) inside 2^-100 relative.
bool LogBaseRealFast(Complex z, double b, double widen, Complex& out) noexcept {
    dd::PairBound lm, an, lb;
    if (!dd::LogComplexFast(z.Re, z.Im, lm, an) || !dd::LogFast(b, lb)) return false;
    const double alb = std::fabs(lb.v.hi);
    if (!(lb.err < 0x1p-40 * alb)) return false;  // b near 1: ln b has no relative bound
    const exact::Pair re = dd::Quotient(lm.v, lb.v);
    const double are = std::fabs(re.hi);
    if (!dd::RoundsSame(re, ((lm.err + are * lb.err) / alb * (1 + 0x1p-20) + are * 0x1p-100) * widen)) return false;
    if (z.Im == 0 && z.Re > 0) {
        out = {re.hi, PositiveAxisZero(z.Im, b)};
        return true;
    }
    const exact::Pair im = dd::Quotient(an.v, lb.v);
    const double aim = std::fabs(im.hi);
    if (!dd::RoundsSame(im, ((an.err + aim * lb.err) / alb * (1 + 0x1p-20) + aim * 0x1p-100) * widen)) return false;
    out = {re.hi, im.hi};
    return true;
}

Complex LogBaseRealAccurate(Complex z, double b) noexcept {
    const exact::Pair lb = dd::LogModulus(b, 0.0);
    const double re = dd::Round(dd::Quotient(dd::LogModulus(z.Re, z.Im), lb));
    if (z.Im == 0 && z.Re > 0) return {re, PositiveAxisZero(z.Im, b)};
    // A tiny angle, arg z = Im/Re: its quotient formed 2^600 higher and
    // rounded once onto the grid of the result, subnormals included.
    if (z.Re > 0 && std::fabs(z.Im) < 0x1p-900 * z.Re) {
        const int e = fp::ExponentOfAny(z.Re);
        const exact::Pair q = dd::Quotient({fp::ScaleAny(z.Im, 600 - e), 0.0}, {fp::ScaleAny(z.Re, -e), 0.0});
        return {re, exact::RoundScaled(dd::Quotient(q, lb), -600)};
    }
    return {re, dd::Round(dd::Quotient(dd::Atan2(z.Im, z.Re), lb))};
}

namespace {

// x/y as IEEE division gives it, a zero y included, without dividing by zero.
double Quotient(double x, double y) noexcept {
    if (y != 0) return x / y;
    if (x == 0 || std::isnan(x)) return __builtin_nan("");
    return std::signbit(x) != std::signbit(y) ? -__builtin_inf() : __builtin_inf();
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
    const double ar = std::fabs(z.Re), ai = std::fabs(z.Im);
    // Finite z, not zero and not on the unit circle's points on the axes,
    // where ln|z| is an exact zero that IEEE division gives its sign.
    const bool ordinary = ar <= 0x1.fffffffffffffp1023 && ai <= 0x1.fffffffffffffp1023 && (ar != 0 || ai != 0) &&
                          !(ar == 0 && ai == 1) && !(ai == 0 && ar == 1);
    if (base.Im == 0 && base.Re > 0 && base.Re != 1 && base.Re <= 0x1.fffffffffffffp1023 && ordinary) {
        Complex out;
        if (LogBaseRealFast(z, base.Re, 1, out)) [[likely]]
            return out;
        CM_COUNT_ROUTE("LogBase accurate");
        return LogBaseRealAccurate(z, base.Re);
    }
    Complex numerator = Log(z);
    const Complex denominator = Log(base);
    if (denominator.Im == 0 && !std::isnan(denominator.Re)) {
        Complex w{Quotient(numerator.Re, denominator.Re), Quotient(numerator.Im, denominator.Re)};
        // -1 and +-i: Re the signed zero above, Im the angle's pair over ln b's, rounded once.
        if (base.Re > 0 && base.Re != 1 && ar + ai == 1 && !(ai == 0 && z.Re > 0))
            w.Im = dd::Round(dd::Quotient(dd::Atan2(z.Im, z.Re), dd::LogModulus(base.Re, 0.0)));
        return w;
    }
    DivideAssign(numerator, denominator);
    return numerator;
}

}  // namespace cm
