// Classification and the elementary operations.
//
// Products, the norm and the quotient numerators are held in long double, so
// (1e200,1e200)^2 = (0, +inf) and (1e308,1e308)/(1,1) = (1e308, 0): only a
// stored part can overflow, never an intermediate.
#include "Complex.h"

#include <cstring>
#include <limits>

#include "LibM.h"

namespace cm {

// A quiet NaN: the quotient is undefined, and a NaN keeps it from being
// mistaken for a number in any later operation.
const double DivisionFailureValue = std::numeric_limits<double>::quiet_NaN();

ValueClass Classify(double x) noexcept {
    uint64_t bits;
    std::memcpy(&bits, &x, sizeof bits);
    const uint64_t exponent = (bits >> 52) & 0x7FF;
    const uint64_t fraction = bits & 0x000FFFFFFFFFFFFFull;
    if (exponent == 0x7FF) return fraction != 0 ? NaN : Infinite;
    if (exponent == 0 && fraction == 0) return Zero;
    return Finite;
}

Complex Add(Complex a, Complex b) noexcept { return {a.Re + b.Re, a.Im + b.Im}; }

Complex Subtract(Complex a, Complex b) noexcept { return {a.Re - b.Re, a.Im - b.Im}; }

// No special cases: an infinite part times a zero part is a NaN term, by IEEE rules.
void MultiplyAssign(Complex& left, Complex right) noexcept {
    const long double br = right.Re, bi = right.Im, ar = left.Re, ai = left.Im;
    const double re = static_cast<double>(ar * br - ai * bi);
    const double im = static_cast<double>(ai * br + ar * bi);
    left.Re = re;
    left.Im = im;
}

// Smith's method, dividing through the divisor part of larger magnitude.
// Fails (both parts DivisionFailureValue) for a NaN part, a zero divisor and
// a divisor whose parts are both infinite (then d = inf*(inf/inf) is NaN).
// d is never zero: |d| >= the dominant part.
void DivideAssign(Complex& left, Complex right) noexcept {
    const double br = right.Re, bi = right.Im;
    const long double ar = left.Re, ai = left.Im;
    if (Classify(br) == NaN || Classify(bi) == NaN) {
        left.Re = left.Im = DivisionFailureValue;
        return;
    }
    const double abr = br < 0 ? -br : br;
    const double abi = bi < 0 ? -bi : bi;
    long double re, im;
    if (abi >= abr) {  // equal magnitudes take this branch
        if (bi == 0) {
            left.Re = left.Im = DivisionFailureValue;
            return;
        }
        const double r = br / bi;
        const double d = static_cast<double>(static_cast<long double>(br) * r + bi);
        if (Classify(d) == NaN) {
            left.Re = left.Im = DivisionFailureValue;
            return;
        }
        re = (ar * r + ai) / d;
        im = (ai * r - ar) / d;
    } else {
        const double r = bi / br;
        const double d = static_cast<double>(static_cast<long double>(bi) * r + br);
        if (Classify(d) == NaN) {
            left.Re = left.Im = DivisionFailureValue;
            return;
        }
        re = (ar + ai * r) / d;
        im = (ai - ar * r) / d;
    }
    left.Re = static_cast<double>(re);
    left.Im = static_cast<double>(im);
}

// Rounded once: Norm(1.5e-162, 1.5e-162) is the smallest subnormal although
// each square alone is below half of it.
double Norm(Complex a) noexcept {
    const long double re = a.Re, im = a.Im;
    return static_cast<double>(re * re + im * im);
}

Complex Conj(Complex a) noexcept { return {a.Re, -a.Im}; }

}  // namespace cm
