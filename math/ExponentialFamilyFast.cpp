// The exponential family's fast route (ExponentialFamilyRoutes.h), built
// twice (Variants.h): the sine, cosine and exponential pairs of the fast
// kernels (DoubleDouble.h) and their products, each part with its error
// bound and the rounding test.
#include <cmath>

#include "Variants.h"
// After Variants.h, which renames their inline helpers in the fused build.
#include "DoubleDouble.h"
#include "ExponentialFamilyRoutes.h"

namespace cm::CM_VARIANT {

using detail::Family;

namespace {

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

}  // namespace

bool FamilyFast(Family f, Complex z, double widen, Complex& out) noexcept {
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

}  // namespace cm::CM_VARIANT
