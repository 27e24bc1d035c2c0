// Exponential, circular and hyperbolic functions, z = x + iy.
//
//   exp z  = e^x cos y + i e^x sin y
//   cos z  = cos x cosh y - i sin x sinh y
//   cosh z = cosh x cos y + i sinh x sin y
//   sin z  = sin x cosh y + i cos x sinh y
//   sinh z = sinh x cos y + i cosh x sin y
//
// Each part is one product of a kernel (Kernels.h), the multiplier a sine or
// cosine, so a part overflows only when the product does. Every special
// value follows from the kernels' rules: the sine or cosine of an infinite or
// NaN argument is NaN, and a NaN multiplier counts as zero in their zero
// tests, so such a part is a zero where the kernel forms y*e^x*2^k directly.
//
// MEASURED
#include "Complex.h"
#include "Kernels.h"
#include "LibM.h"

namespace cm {

Complex Exp(Complex z) noexcept {
    const double c = libm::Cos(z.Im);
    const double s = libm::Sin(z.Im);
    double re = z.Re;
    double im = z.Re;
    ScaledExp(re, c, 0);
    ScaledExp(im, s, 0);
    return {re, im};
}

Complex Cos(Complex z) noexcept {
    const double c = libm::Cos(z.Re);
    const double s = libm::Sin(z.Re);
    // The minus sign goes onto the kernel's result: a +0 becomes -0.
    return {static_cast<double>(CoshProduct(z.Im, c)), static_cast<double>(-SinhProduct(z.Im, s))};
}

Complex Cosh(Complex z) noexcept {
    const double c = libm::Cos(z.Im);
    const double s = libm::Sin(z.Im);
    return {static_cast<double>(CoshProduct(z.Re, c)), static_cast<double>(SinhProduct(z.Re, s))};
}

Complex Sin(Complex z) noexcept {
    const double c = libm::Cos(z.Re);
    const double s = libm::Sin(z.Re);
    return {static_cast<double>(CoshProduct(z.Im, s)), static_cast<double>(SinhProduct(z.Im, c))};
}

Complex Sinh(Complex z) noexcept {
    const double c = libm::Cos(z.Im);
    const double s = libm::Sin(z.Im);
    return {static_cast<double>(SinhProduct(z.Re, c)), static_cast<double>(CoshProduct(z.Re, s))};
}

}  // namespace cm
