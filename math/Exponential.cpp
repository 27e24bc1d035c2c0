// Exponential, circular and hyperbolic functions, z = x + iy.
//
//   exp z  = e^x cos y + i e^x sin y
//   cos z  = cos x cosh y - i sin x sinh y
//   cosh z = cosh x cos y + i sinh x sin y
//   sin z  = sin x cosh y + i cos x sinh y
//   sinh z = sinh x cos y + i cosh x sin y
//
// Each part is one product of a kernel (Kernels.h), the multiplier a sine or
// cosine, so a part overflows only when the product does; the two parts of a
// result share the kernels' work on their common argument (KernelDetail.h).
// Every special value follows from the kernels' rules: the sine or cosine of
// an infinite or NaN argument is NaN, and a NaN multiplier counts as zero in
// their zero tests, so such a part is a zero where the kernel forms y*e^x*2^k
// directly.
//
// Measured against GNU MPC (10^5 random arguments per region: moderate, the
// whole range, the hyperbolic argument 700 to 711): Exp within 1.4 ulp per
// part, Cos, Cosh, Sin and Sinh within 2.1 ulp under the x87 64-bit precision
// control; 3.4 and 4.1 ulp under the 53-bit control.
#include "Complex.h"
#include "KernelDetail.h"
#include "LibM.h"

namespace cm {

using detail::Hyperbolic;
using detail::HyperbolicPair;

// The two parts share x: its tests and its reduction are made once.
Complex Exp(Complex z) noexcept {
    const double c = libm::Cos(z.Im);
    const double s = libm::Sin(z.Im);
    const double x = z.Re;
    // Far below the range: (+0, +0) whatever y is.
    if (x < -kScaledExpLimit) return {0.0, 0.0};
    // A zero or NaN multiplier gives +0 (so Exp(x, 0) has Im +0 and every
    // part is +0 for an infinite or NaN y); far above, or NaN x: +inf.
    if (!(x <= kScaledExpLimit))
        return {detail::ZeroOrNaN(c) ? 0.0 : detail::kInfinity, detail::ZeroOrNaN(s) ? 0.0 : detail::kInfinity};
    const detail::Reduction red = detail::Reduce(x);
    return {detail::ZeroOrNaN(c) ? 0.0 : detail::Finish(red, c, 0),
            detail::ZeroOrNaN(s) ? 0.0 : detail::Finish(red, s, 0)};
}

// The work on the hyperbolic argument alone goes before the sine and cosine.
Complex Cos(Complex z) noexcept {
    const detail::HyperbolicArgument arg = detail::PrepareHyperbolic(z.Im);
    const double c = libm::Cos(z.Re);
    const double s = libm::Sin(z.Re);
    const HyperbolicPair h = Hyperbolic(arg, c, s);
    // The minus sign goes onto the kernel's result: a +0 becomes -0.
    return {static_cast<double>(h.cosh), static_cast<double>(-h.sinh)};
}

Complex Cosh(Complex z) noexcept {
    const detail::HyperbolicArgument arg = detail::PrepareHyperbolic(z.Re);
    const double c = libm::Cos(z.Im);
    const double s = libm::Sin(z.Im);
    const HyperbolicPair h = Hyperbolic(arg, c, s);
    return {static_cast<double>(h.cosh), static_cast<double>(h.sinh)};
}

Complex Sin(Complex z) noexcept {
    const detail::HyperbolicArgument arg = detail::PrepareHyperbolic(z.Im);
    const double c = libm::Cos(z.Re);
    const double s = libm::Sin(z.Re);
    const HyperbolicPair h = Hyperbolic(arg, s, c);
    return {static_cast<double>(h.cosh), static_cast<double>(h.sinh)};
}

Complex Sinh(Complex z) noexcept {
    const detail::HyperbolicArgument arg = detail::PrepareHyperbolic(z.Re);
    const double c = libm::Cos(z.Im);
    const double s = libm::Sin(z.Im);
    const HyperbolicPair h = Hyperbolic(arg, s, c);
    return {static_cast<double>(h.sinh), static_cast<double>(h.cosh)};
}

}  // namespace cm
