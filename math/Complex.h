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

namespace cm {

// Tangents, inverse circular and hyperbolic functions, powers and the
// projection onto the Riemann sphere: portable double arithmetic with the
// helpers of Exact.h and DoubleDouble.h, bit-identical under every x87 precision
// control. Special values as C99's Annex G gives them for ctan, ctanh,
// casin, cacos, catan, casinh, cacosh, catanh and cproj; each function's
// rules are written beside it.
Complex Tan(Complex z) noexcept;
Complex Tanh(Complex z) noexcept;
Complex Asin(Complex z) noexcept;
Complex Acos(Complex z) noexcept;
Complex Atan(Complex z) noexcept;
Complex Asinh(Complex z) noexcept;
Complex Acosh(Complex z) noexcept;
Complex Atanh(Complex z) noexcept;
Complex Pow(Complex z, Complex w) noexcept;
Complex Log2(Complex z) noexcept;

// The projection onto the Riemann sphere, inline: a call would cost more
// than the test. Special values (C99 G.6.4): a value with an infinite part,
// NaN beside it included, projects to +inf + i0 with the sign of Im's zero;
// every other value is itself.
inline Complex Proj(Complex z) noexcept {
    constexpr uint64_t kInfinityShifted = 0xFFE0000000000000ull;  // +-inf without its sign bit
    const uint64_t im = __builtin_bit_cast(uint64_t, z.Im);
    if ((__builtin_bit_cast(uint64_t, z.Re) << 1) != kInfinityShifted && (im << 1) != kInfinityShifted) return z;
    return {__builtin_inf(), __builtin_bit_cast(double, im & 0x8000000000000000ull)};
}

}  // namespace cm

#include <cstddef>

namespace cm {

// The spreadsheet set beside the functions above: the reciprocal trigonometric
// and hyperbolic functions, logarithms to any base, negation and reciprocal,
// sums and products of any number of operands, and the classification
// predicates. Portable double arithmetic, the same bits under every x87
// precision control; each function's rules are written beside it.
Complex Negate(Complex z) noexcept;
Complex Reciprocal(Complex z) noexcept;
Complex Sec(Complex z) noexcept;
Complex Csc(Complex z) noexcept;
Complex Cot(Complex z) noexcept;
Complex Sech(Complex z) noexcept;
Complex Csch(Complex z) noexcept;
Complex Coth(Complex z) noexcept;
Complex LogBase(Complex z, Complex base) noexcept;

// Each part the correctly rounded sum of the operands' parts (the empty sum
// is 0).
Complex Sum(const Complex* operands, std::size_t count) noexcept;
// The operands multiplied from the first on, as Multiply does; the empty
// product is 1.
Complex Product(const Complex* operands, std::size_t count) noexcept;

// IEEE equality of both parts (a NaN part is unequal to everything; -0 equals +0).
bool Equals(Complex a, Complex b) noexcept;
// A NaN in either part.
bool IsNaN(Complex z) noexcept;
// An infinity in either part, even beside a NaN (a complex infinity, as C99 has it).
bool IsInfinite(Complex z) noexcept;
// Both parts finite.
bool IsFinite(Complex z) noexcept;

}  // namespace cm
