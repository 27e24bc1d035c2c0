// Real scaling kernels: y*e^x*2^k, y*cosh x and y*sinh x without forming
// e^x, cosh x or sinh x alone, so that a product leaves the double range only
// when it is itself out of range. The power of two is applied last, on the
// exponent field of the result's bit pattern.
//
// Special-value contract shared by the kernels: where a multiplier y is
// tested for zero, a NaN y counts as zero.
#pragma once

#include <cstdint>

#include "Complex.h"

namespace cm {

// L: above 2099*ln2 = 1454.916, so that 2^-1074*e^L/2 overflows (and
// e^-L/2 is far below 2^-1074): beyond L every product with a multiplier of
// magnitude up to 1 is decided without computing it. L*log2(e) = 2099.1
// keeps n well inside 16 bits.
inline constexpr double kScaledExpLimit = 0x1.6bcp+10;  // 1455
// B: from here on e^-|x| is dropped beside e^|x| in cosh and sinh:
// e^-2B = 2^-63.5 no longer changes e^B/2 as a double, and e^B/2 is finite.
inline constexpr double kHyperbolicLarge = 0x1.6p+4;  // 22

// x becomes x*2^n (n + exponent in 32-bit wrapping arithmetic); infinities
// and NaNs are unchanged, results below the normal range are truncated
// toward zero (no rounding). Returns the class of the new x.
ValueClass ScaleByPowerOfTwo(double& x, int32_t n) noexcept;

// For x with a zero exponent field: x takes the normalised fraction of its
// pattern (leading bit made implicit, exponent field 0, sign kept) and the
// result is the biased exponent that belongs to it, -51 to 0; a zero is left
// as it is and gives 1.
int16_t NormalizeSubnormal(double& x) noexcept;

// x becomes y*e^x*2^k. -inf gives +0 whatever y; then y = 0 or NaN gives
// +0; then +inf or NaN gives +inf whatever the sign of y. A finite x beyond
// +-L gives a zero or an infinity with the sign of y, as an out-of-range
// product within L does. Otherwise y*e^x is formed as an exact pair product
// with e^x to about 2^-60, rounded once, and the power of two goes on last
// (a result below the normal range is truncated there). Returns the class of
// the result.
ValueClass ScaledExp(double& x, double y, int16_t k) noexcept;

// y*cosh x and y*sinh x, each rounded once from a product formed with an
// error near 2^-60.
double CoshProduct(double x, double y) noexcept;
double SinhProduct(double x, double y) noexcept;

// sin t and cos t, each the double nearest the kernel's pair (Precise.h),
// the multipliers of the exponential family; NaN for an infinite or NaN t.
struct SineCosine {
    double s, c;
};
SineCosine SinCosRounded(double t) noexcept;

// Horner's rule: c[0]*x^n + ... + c[n], in double. With n <= 0 the result
// is c[0], and nothing else is read.
double EvaluatePolynomial(double x, const double* c, int n) noexcept;

}  // namespace cm
