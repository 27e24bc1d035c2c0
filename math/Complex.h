// The complex value and every operation of the numerical core.
//
// Plain standard C++: no platform header, so the core also builds natively.
// Inside an operation intermediates carry more than double precision and a
// wider exponent range, rounded to double only where a comment says so and
// when a result part is stored. The products, quotients and modulus
// functions get them from exact pairs in IEEE double and explicit powers of
// two (Exact.h), so their results do not depend on the x87 precision
// control. Nothing here fails: special operands give infinities, NaNs or
// DivisionFailureValue.
#pragma once

#include <cstdint>

namespace cm {

struct Complex {
    double Re;
    double Im;
};
static_assert(sizeof(Complex) == 16, "Complex is the 16-byte record of two doubles");

// The class of a double, from its bit pattern alone (raises nothing).
enum ValueClass : int16_t {
    Finite = -1,  // nonzero finite, subnormals included
    Zero = 0,
    Infinite = 1,
    NaN = 2,
};

ValueClass Classify(double x) noexcept;

// Written to both parts of an undefined quotient.
extern const double DivisionFailureValue;

// Elementary operations.
Complex Add(Complex a, Complex b) noexcept;
Complex Subtract(Complex a, Complex b) noexcept;
void MultiplyAssign(Complex& left, Complex right) noexcept;
void DivideAssign(Complex& left, Complex right) noexcept;
double Norm(Complex a) noexcept;
Complex Conj(Complex a) noexcept;
Complex Polar(double rho, double theta) noexcept;

// Modulus, argument, square root and logarithms. ScaledModulus: |z| = m*2^e,
// e = 0 where nothing is computed (a NaN or infinite part, two zeros), else
// +-2 and m rounded once.
double ScaledModulus(Complex z, int32_t& e) noexcept;
double Abs(Complex z) noexcept;
double Arg(Complex z) noexcept;
Complex Sqrt(Complex z) noexcept;
Complex Log(Complex z) noexcept;
Complex Log10(Complex z) noexcept;

// Exponential, circular and hyperbolic functions.
Complex Exp(Complex z) noexcept;
Complex Cos(Complex z) noexcept;
Complex Cosh(Complex z) noexcept;
Complex Sin(Complex z) noexcept;
Complex Sinh(Complex z) noexcept;

}  // namespace cm
