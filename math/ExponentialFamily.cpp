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
// bits under every x87 precision control, in every host and natively.
//
// Measured against GNU MPC (accuracy_report, 10^5 random arguments per
// region: moderate, the whole range, the hyperbolic argument 700 to 711,
// tiny parts), the library's sine and cosine included: Exp within 1.40 ulp
// per part, Cos, Cosh, Sin and Sinh within 1.45 ulp, the same under the 64-,
// 53- and 24-bit x87 precision controls (natively, glibc's sine and cosine).
#include <cmath>

#include "Complex.h"
#include "ScaledExponential.h"

namespace cm {

using detail::Hyperbolic;
using detail::HyperbolicPair;

namespace {

// Below this magnitude of x the power of two stays within 2^+-256: with
// multipliers of at least 2^-511 every product is normal and can take the
// short way.
constexpr double kExpShortWay = 0x1.6p+7;  // 176 < 256*ln2 - 1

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

// The fast route (DoubleDouble.h): a part is m*e from the fast pairs, taken
// when every value within the bound rounds to it; the bound holds the fast
// pairs' errors against the accurate route's (mErr, eErr, both inclusive)
// and 2^-74 relative for the roundings of both routes' products (the
// accurate one's are below 2^-76). The accurate route then rounds to the same
// double: a result does not depend on the route. Products stay normal
// (callers keep |m| >= 2^-400 and |e| within 2^+-400).
bool FastPart(exact::Pair m, double mErr, exact::Pair e, double eErr, double widen, double& out) noexcept {
    const exact::Pair p = exact::TwoProduct(m.hi, e.hi);
    const exact::Pair v = exact::FastTwoSum(p.hi, p.lo + (m.hi * e.lo + m.lo * e.hi));
    const double am = std::fabs(m.hi), ae = std::fabs(e.hi);
    out = v.hi;
    return dd::RoundsSame(v, (ae * mErr + (am + mErr) * eErr + std::fabs(v.hi) * 0x1p-74) * widen);
}

// Within 2^-64.5 of e^x, the accurate pair within 2^-100.
constexpr double kExpPairError = 0x1.8p-64;

bool ExpFastWay(double x, double y, double widen, Complex& out) noexcept {
    dd::SinCosBound t;
    if (!(std::fabs(x) <= kExpShortWay) || !dd::SinCosFast(y, t)) return false;
    const dd::ScaledPairFast e = dd::ExpFast(x);
    const double eErr = e.v.hi * kExpPairError;
    double re, im;
    if (!FastPart(t.cos, t.cosErr, e.v, eErr, widen, re) || !FastPart(t.sin, t.sinErr, e.v, eErr, widen, im))
        return false;
    const double scale = fp::PowerOfTwoNormal(e.n);
    out = {re * scale, im * scale};
    return true;
}

bool PolarFastWay(double rho, double theta, double widen, Complex& out) noexcept {
    dd::SinCosBound t;
    const double ar = std::fabs(rho);
    if (!(ar >= 0x1p-400 && ar <= 0x1p400) || !dd::SinCosFast(theta, t)) return false;
    return FastPart(t.cos, t.cosErr, {rho, 0.0}, 0.0, widen, out.Re) &&
           FastPart(t.sin, t.sinErr, {rho, 0.0}, 0.0, widen, out.Im);
}

// y1 cosh u and y2 sinh u for 1/16 <= |u| <= 176, y1 and y2 the cosine and
// sine of v (swapped for the sines), as Hyperbolic forms them: (e^a +
// e^-a)/2 and (e^a - e^-a)/2 below B, e^a/2 from B on, e^-a in the units of
// e^a. e^a - e^-a cancels by at most 8.5 from 1/16 on, which the sum of the
// two errors covers.
bool HyperbolicFastWay(double u, double v, bool sines, double widen, double& c, double& s) noexcept {
    const double a = std::fabs(u);
    dd::SinCosBound t;
    if (!(a >= 0x1p-4 && a <= kExpShortWay) || !dd::SinCosFast(v, t)) return false;
    const dd::ScaledPairFast plus = dd::ExpFast(a);
    exact::Pair ch = plus.v, sh = plus.v;
    double err = plus.v.hi * kExpPairError;
    if (a < kHyperbolicLarge) {
        const dd::ScaledPairFast minus = dd::ExpFast(-a);
        const double down = fp::PowerOfTwoNormal(minus.n - plus.n);
        const double mh = minus.v.hi * down, ml = minus.v.lo * down;
        const exact::Pair sc = exact::FastTwoSum(plus.v.hi, mh);
        ch = exact::FastTwoSum(sc.hi, sc.lo + (plus.v.lo + ml));
        const exact::Pair sd = exact::FastTwoSum(plus.v.hi, -mh);
        sh = exact::FastTwoSum(sd.hi, sd.lo + (plus.v.lo - ml));
        err += mh * kExpPairError;
    }
    const exact::Pair y1 = sines ? t.sin : t.cos, y2 = sines ? t.cos : t.sin;
    const double e1 = sines ? t.sinErr : t.cosErr, e2 = sines ? t.cosErr : t.sinErr;
    double cv, sv;
    if (!FastPart(y1, e1, ch, err, widen, cv) || !FastPart(y2, e2, sh, err, widen, sv)) return false;
    const double scale = fp::PowerOfTwoNormal(plus.n - 1);
    c = cv * scale;
    s = fp::FromBits(fp::Bits(sv * scale) ^ (fp::Bits(u) & fp::kSignBit));  // u's sign, without a branch
    return true;
}

using detail::Family;

inline bool Fast(Family f, Complex z, double widen, Complex& out) noexcept {
    double c, s;
    switch (f) {
        case Family::Exp:
            return ExpFastWay(z.Re, z.Im, widen, out);
        case Family::Polar:
            return PolarFastWay(z.Re, z.Im, widen, out);
        case Family::Cos:
            if (!HyperbolicFastWay(z.Im, z.Re, false, widen, c, s)) return false;
            out = {c, -s};
            return true;
        case Family::Cosh:
            if (!HyperbolicFastWay(z.Re, z.Im, false, widen, c, s)) return false;
            out = {c, s};
            return true;
        case Family::Sin:
            if (!HyperbolicFastWay(z.Im, z.Re, true, widen, c, s)) return false;
            out = {c, s};
            return true;
        case Family::Sinh:
            if (!HyperbolicFastWay(z.Re, z.Im, true, widen, c, s)) return false;
            out = {s, c};
            return true;
    }
    return false;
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

Complex Route(Family f, Complex z) noexcept {
    Complex r;
    if (Fast(f, z, 1.0, r)) [[likely]]
        return r;
    return Accurate(f, z);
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

// Each product rounded once, of rho and the unrounded cosine and sine.
// Neither argument is normalised: a negative rho gives the opposite point.
Complex Polar(double rho, double theta) noexcept {
    return Route(Family::Polar, {rho, theta});
}

// The two parts share x: its reduction is made once.
Complex Exp(Complex z) noexcept {
    return Route(Family::Exp, z);
}

Complex Cos(Complex z) noexcept {
    return Route(Family::Cos, z);
}

Complex Cosh(Complex z) noexcept {
    return Route(Family::Cosh, z);
}

Complex Sin(Complex z) noexcept {
    return Route(Family::Sin, z);
}

Complex Sinh(Complex z) noexcept {
    return Route(Family::Sinh, z);
}

}  // namespace cm
