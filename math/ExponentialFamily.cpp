// Exponential, circular and hyperbolic functions, z = x + iy, and the
// polar form.
//
//   polar(rho, theta) = rho cos theta + i rho sin theta
//   exp z  = e^x cos y + i e^x sin y
//   cos z  = cos x cosh y - i sin x sinh y
//   cosh z = cosh x cos y + i sinh x sin y
//   sin z  = sin x cosh y + i cos x sinh y
//   sinh z = sinh x cos y + i cosh x sin y
//
// Each part is one product of a kernel (ScaledExponential.h), the multiplier a sine or
// cosine, so a part overflows only when the product does; the two parts of a
// result share the kernels' work on their common argument (ScaledExponential.h).
// Every special value follows from the kernels' rules: the sine or cosine of
// an infinite or NaN argument is NaN, and a NaN multiplier counts as zero in
// their zero tests, so such a part is a zero where the kernel forms y*e^x*2^k
// directly.
//
// Plain double arithmetic with exact pair products (ScaledExponential.h), the
// sine and cosine the project's own (DoubleDouble.h), each rounded once: the same
// bits under every x87 precision control, in every host and natively. A
// fast route (ExponentialFamilyFast.cpp) answers first wherever its error
// bound shows that this accurate route rounds to the same double.
//
// Measured against GNU MPC (accuracy_report, 10^5 random arguments per
// region: moderate, the whole range, the overflow edge, tiny parts): every
// part within 0.5 ulp, correctly rounded.
#include <cmath>

#include "Variants.h"
// After Variants.h, as everywhere in the core.
#include "Complex.h"
#include "ScaledExponential.h"

namespace cm {

using detail::Family;
using detail::Hyperbolic;
using detail::HyperbolicPair;

namespace {

// Everything else: beyond +-L, infinite or NaN x, where ScaledExp's rules
// decide without computing (a zero or NaN multiplier gives +0, so Exp(x, 0)
// has Im +0 and every part is +0 for an infinite or NaN y); zero, NaN or tiny
// multipliers; results near the ends of the range.
[[gnu::noinline]] Complex ExpLongWay(double x, const SineCosine& t) noexcept {
    if (!(-kScaledExpLimit <= x && x <= kScaledExpLimit))
        return {detail::ScaledExpValue(x, t.c, 0, t.cTail), detail::ScaledExpValue(x, t.s, 0, t.sTail)};
    const detail::ExpValue e = detail::ExpOf(x);
    return {detail::ZeroOrNaN(t.c) ? 0.0 : detail::ScaledProduct(t.c, e.hi, e.lo, e.n, t.cTail),
            detail::ZeroOrNaN(t.s) ? 0.0 : detail::ScaledProduct(t.s, e.hi, e.lo, e.n, t.sTail)};
}

// rho*(v + tail) rounded once, for a finite nonzero rho and v: both scaled
// into [1, 2) so that the product is exact, the power of two applied with
// the rounding (onto the subnormal grid too, or to an infinity). Other
// operands take rho*v, which gives the special values.
double PolarPart(double rho, double v, double tail) noexcept {
    if (fp::MagnitudeBits(rho) - 1 >= 0x7FEFFFFFFFFFFFFFull || fp::MagnitudeBits(v) - 1 >= 0x7FEFFFFFFFFFFFFFull)
        return rho * v;
    const int er = fp::ExponentOfAny(rho), ev = fp::ExponentOfAny(v);
    const double r = fp::ScaleAny(rho, -er), w = fp::ScaleAny(v, -ev), t = fp::ScaleAny(tail, -ev);
    const exact::Pair p = exact::TwoProduct(r, w);
    return exact::RoundScaled(exact::FastTwoSum(p.hi, p.lo + r * t), er + ev);
}

// The accurate route: every part from the kernels' pairs.
Complex Accurate(Family f, Complex z) noexcept {
    if (f == Family::Polar) {
        const SineCosine t = SinCosRounded(z.Im);
        return {PolarPart(z.Re, t.c, t.cTail), PolarPart(z.Re, t.s, t.sTail)};
    }
    if (f == Family::Exp) {
        const double x = z.Re;
        const SineCosine t = SinCosRounded(z.Im);
        const double c = t.c, s = t.s;
        // c and s are NaN together (for an infinite or NaN y), and then so is the smaller.
        const double ac = std::fabs(c), as = std::fabs(s);
        const double smaller = ac < as ? ac : as;
        if (!(std::fabs(x) <= kExpShortWay && smaller >= 0x1p-511)) [[unlikely]]
            return ExpLongWay(x, t);
        const detail::ExpValue e = detail::ExpOf(x);
        const double scale = fp::PowerOfTwoNormal(e.n);
        return {detail::PairProduct(c, e.hi, e.lo, t.cTail) * scale,
                detail::PairProduct(s, e.hi, e.lo, t.sTail) * scale};
    }
    // The circular ones take the hyperbolic argument from Im, the sine or
    // cosine from Re; the work on the hyperbolic argument alone goes first.
    const bool circular = f == Family::Cos || f == Family::Sin;
    const bool sines = f == Family::Sin || f == Family::Sinh;
    const detail::HyperbolicArgument arg = detail::PrepareHyperbolic(circular ? z.Im : z.Re);
    const SineCosine t = SinCosRounded(circular ? z.Re : z.Im);
    const HyperbolicPair h =
        sines ? Hyperbolic(arg, t.s, t.c, t.sTail, t.cTail) : Hyperbolic(arg, t.c, t.s, t.cTail, t.sTail);
    switch (f) {
        case Family::Cos:  // the minus sign goes onto the kernel's result: a +0 becomes -0
            return {h.cosh, -h.sinh};
        case Family::Sinh:
            return {h.sinh, h.cosh};
        default:
            return {h.cosh, h.sinh};
    }
}

// The fast route in the fused build where the processor has FMA: the same
// bits, since either answers only where the accurate route rounds alike.
bool Fast(Family f, Complex z, double widen, Complex& out) noexcept {
    return FusedBuildInUse() ? fused::FamilyFast(f, z, widen, out) : split::FamilyFast(f, z, widen, out);
}

}  // namespace

namespace detail {
bool FastRoute(Family f, Complex z, Complex& out, double widen) noexcept {
    return Fast(f, z, widen, out);
}
Complex AccurateRoute(Family f, Complex z) noexcept {
    return Accurate(f, z);
}
}  // namespace detail

// Read once: a function-local constant costs a test where a call into the
// variants costs a call.
inline bool Fused() noexcept {
    static const bool fused = FusedBuildInUse();
    return fused;
}

// Each product rounded once, of rho and the unrounded cosine and sine.
// Neither argument is normalised: a negative rho gives the opposite point.
Complex Polar(double rho, double theta) noexcept {
    return Fused() ? fused::PolarRoute(rho, theta) : split::PolarRoute(rho, theta);
}

// The two parts share x: its reduction is made once.
Complex Exp(Complex z) noexcept {
    return Fused() ? fused::ExpRoute(z) : split::ExpRoute(z);
}

Complex Cos(Complex z) noexcept {
    return Fused() ? fused::CosRoute(z) : split::CosRoute(z);
}

Complex Cosh(Complex z) noexcept {
    return Fused() ? fused::CoshRoute(z) : split::CoshRoute(z);
}

Complex Sin(Complex z) noexcept {
    return Fused() ? fused::SinRoute(z) : split::SinRoute(z);
}

Complex Sinh(Complex z) noexcept {
    return Fused() ? fused::SinhRoute(z) : split::SinhRoute(z);
}

}  // namespace cm
