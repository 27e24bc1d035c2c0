// Classification and the elementary operations: sums, differences and the
// conjugate, each part a single IEEE double operation. (Products, quotients
// and the norm: Products.cpp; the polar form: ExponentialFamily.cpp.)
#include "Complex.h"

#include <cstring>
#include <limits>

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

// On the bit patterns: the sign bit flipped and nothing else, so that a
// signalling NaN stays as it is in both parts.
Complex Conj(Complex a) noexcept {
    uint64_t im;
    std::memcpy(&im, &a.Im, sizeof im);
    im ^= 0x8000000000000000ull;
    Complex r = a;
    std::memcpy(&r.Im, &im, sizeof im);
    return r;
}

}  // namespace cm
