// Hyperbolic and circular tangents, z = x + iy.
//
//   tanh z = (sinh 2x + i sin 2y) / (cosh 2x + cos 2y)
//          = (E(E + 2) + i 4(E + 1) s c) / (E^2 + 4(E + 1) c^2),
//            E = e^(2|x|) - 1, s = sin y, c = cos y, Re taking the sign of x;
//   tan z  = -i tanh(iz).
// The denominator is a sum of two non-negative terms, so nothing cancels near
// the poles (x = 0, c = 0): every relative error stays that of E, s and c.
// From |x| = 22 on, e^-2|x| < 2^-63: Re is +-1 and Im = 4 s c e^-2|x|.
//
// Two routes: the fast one forms E, s and c from the fast kernels
// (DoubleDouble.h) with their error bounds, the rest in pairs, and answers
// where every value within its bound rounds alike (RoundsSame); the accurate
// one carries E, s, c, their squares and products as the accurate kernels'
// pairs and rounds each part once, onto the subnormal grid too.
//
// No platform function is called: the sine and cosine are DoubleDouble.h's.
// Measured against GNU MPC (tests/native/FunctionsAccuracyTest.cpp, 10^5
// arguments per region): at most 0.5 ulp per part, subnormal parts included.
#include <cmath>

#include "Complex.h"
#include "RouteCounts.h"
#include "TangentRoutes.h"
#include "Variants.h"
// After Variants.h, which renames their inline helpers in the fused build.
#include "DoubleDouble.h"

namespace cm::CM_VARIANT {

namespace {

using exact::Pair;

constexpr double kInf = __builtin_inf();
constexpr double kNaN = __builtin_nan("");
constexpr double kLarge = 22;       // e^-2|x| no longer changes Re
constexpr double kUnderflow = 400;  // 4 e^-2|x| below half the smallest subnormal

// The accurate route for finite x and y; with coth, of coth z = 1/tanh z =
// (E(E + 2) - i 4(E + 1) s c) / (E^2 + 4(E + 1) s^2), the same sums with s
// and c exchanged in the denominator (for 2^-400 <= |x| < 400: below, coth
// leaves the range of the pairs).
Complex Accurate(double x, double y, bool coth = false) noexcept {
    const double ax = std::fabs(x);
    const dd::SinCosPair sc = dd::SinCos(y);
    const Pair s = coth ? Pair{-sc.sin.hi, -sc.sin.lo} : sc.sin, c = sc.cos;
    const Pair q = coth ? sc.sin : c;  // the denominator's
    // A zero y gives Im = y itself (-y for coth), the zero's sign kept; an Im
    // below the range is a zero with the sign of s c.
    const double zeroIm = y == 0 ? (coth ? -y : y) : s.hi * c.hi * 0.0;
    if (ax >= kLarge) {
        const double re = std::copysign(1.0, x);
        if (ax >= kUnderflow || y == 0) return {re, zeroIm};
        const dd::ScaledPair e = dd::Exp({-2 * ax, 0.0});
        // Rounded once with its power of two: a subnormal Im rounded first to
        // 53 bits could round twice.
        const double v = exact::RoundScaled(exact::Multiply(e.v, exact::Multiply(s, c)), e.n + 2);
        return {re, v == 0 ? zeroIm : v};
    }
    const Pair E = dd::ExpM1(2 * ax);
    const Pair ePlus1 = dd::AddDouble(E, 1.0), ePlus2 = dd::AddDouble(E, 2.0);
    const Pair denominator =
        exact::Add(dd::Square(E), dd::TimesPowerOfTwo(exact::Multiply(ePlus1, dd::Square(q)), 4.0));
    const Pair inverse = dd::Reciprocal(denominator);
    // Below 2^-500 (tanh only), Re = x/c^2 to 2^-1000, formed 2^600 higher and
    // rounded once from there, onto the subnormal grid too.
    const double re = ax < 0x1p-500 ? exact::RoundScaled(dd::Quotient({ax * 0x1p600, 0.0}, dd::Square(c)), -600)
                                    : dd::Round(exact::Multiply(exact::Multiply(E, ePlus2), inverse));
    // A sine far below the range is taken 2^600 higher, and Im rounded once
    // from there (the sine of such a y is y, its pair exact when scaled).
    const bool tinyS = std::fabs(s.hi) < 0x1p-900;
    const int up = tinyS ? 600 : 0;
    const Pair sUp = tinyS ? Pair{s.hi * 0x1p600, s.lo * 0x1p600} : s;
    const double im = exact::RoundScaled(
        exact::Multiply(exact::Multiply(dd::TimesPowerOfTwo(ePlus1, 4.0), exact::Multiply(sUp, c)), inverse), -up);
    return {std::copysign(re, x), im == 0 ? zeroIm : im};
}

// --- the fast route ---

// Within 2^-64.5 of e^x, the accurate pair within 2^-100.
constexpr double kExpPairError = 0x1.8p-64;
// Each part's pair arithmetic after the kernels, in either route: a dozen
// roundings of 2^-104 relative at most.
constexpr double kPairRoundings = 0x1p-96;
// Below this 2|x|, E from its series; from it, from e^2|x| - 1, which cancels
// by at most 16.5 there.
constexpr double kExpM1Series = 0x1p-4;
// 1/6 as a pair.

// e^u - 1 = u + u^2/2 + u^3/6 + u^4 P(u) for 0 < u < 1/16, P to u^8/12!:
// truncation and the coefficients' roundings below 2^-70.5 relative
// (tools/derive_constants.py); u^2/2 exact, u^3/6 as a pair to 2^-100;
// u^4 P within 6 roundings of 2^-53 of u^4/24 < 2^-16.5 u, so 2^-67 u; the
// tails' sums 2^-104 u. Within 2^-66.5 relative.
Pair ExpM1Series(double u) noexcept {
    const Pair sq = exact::TwoSquare(u);
    const Pair u3 = exact::TwoProduct(sq.hi, u);
    const Pair cube = exact::Multiply(exact::FastTwoSum(u3.hi, u3.lo + sq.lo * u), dd::kOneSixth);
    double p = 1.0 / 479001600;
    p = p * u + 1.0 / 39916800;
    p = p * u + 1.0 / 3628800;
    p = p * u + 1.0 / 362880;
    p = p * u + 1.0 / 40320;
    p = p * u + 1.0 / 5040;
    p = p * u + 1.0 / 720;
    p = p * u + 1.0 / 120;
    p = p * u + 1.0 / 24;
    const double w = sq.hi * sq.hi;
    const Pair s1 = exact::FastTwoSum(u, 0.5 * sq.hi);
    const Pair s2 = exact::FastTwoSum(s1.hi, cube.hi);
    return exact::FastTwoSum(s2.hi, s1.lo + s2.lo + (0.5 * sq.lo + cube.lo + w * p));
}

constexpr double kExpM1SeriesError = 0x1.8p-67;

// e^u - 1 and e^u for 0 < u <= 2 kLarge: the series below kExpM1Series,
// ExpFast above (2^n <= 2^64, exact), with e^u - 1's absolute error and both
// pairs' relative one.
struct Growth {
    Pair em1, e;
    double em1Err, relative;
};
[[gnu::always_inline]] inline Growth GrowthFast(double u) noexcept {
    if (u < kExpM1Series) {
        const Pair em1 = ExpM1Series(u);
        return {em1, dd::AddDouble(em1, 1.0), kExpM1SeriesError * em1.hi, kExpM1SeriesError};
    }
    const dd::ScaledPairFast f = dd::ExpFast(u);
    const double scale = fp::PowerOfTwoNormal(f.n);
    const Pair e{f.v.hi * scale, f.v.lo * scale};
    const Pair d = exact::TwoSum(e.hi, -1.0);
    return {exact::FastTwoSum(d.hi, d.lo + e.lo), e, kExpPairError * e.hi, kExpPairError};
}

// x/d as a pair for positive d, inverse within 2^-51 of 1/d.hi: one
// division shared by both parts, and one correction from the exact
// remainder of the head (x.hi - p.hi is exact, q being within 2^-50 of the
// quotient): within 2^-100 relative.
[[gnu::always_inline]] inline Pair Over(Pair x, Pair d, double inverse) noexcept {
    const double q = x.hi * inverse;
    const Pair p = exact::TwoProduct(q, d.hi);
    const double r = (((x.hi - p.hi) - p.lo) + x.lo) - q * d.lo;  // x.hi - p.hi exact
    return exact::FastTwoSum(q, r * inverse);
}

// The bounds below cover the distance to the accurate route's value and to
// the exact one: errE of E and ee relative of e = E + 1 (ExpFast's, or the
// series'), the fast sine's and cosine's absolute sinErr and cosErr, each
// carried through the formula's derivatives to first order (no division
// but 1/D), with 2^-10 of margin for the products of errors (all below
// 2^-55 relative) and the pair roundings of both routes:
//   D = E^2 + 4 e c^2:  2 E errE + ee 4 e c^2 + 8 e |c| cosErr;
//   Re = E(E + 2)/D:    2 e errE/D + |Re| errD/D;
//   Im = 4 e s c/D:     4 e (|c| sinErr + |s| cosErr)/D + |Im| (ee + errD/D).
// With coth, of coth z, whose denominator takes s where tanh's takes c
// (sinErr for cosErr there), and whose Im has the other sign.
[[gnu::always_inline]] inline bool Fast(double x, double y, double widen, Complex& out, bool coth = false) noexcept {
    const double ax = std::fabs(x);
    if (!(ax >= 0x1p-400 && ax <= 350)) return false;
    dd::SinCosBound t;
    if (y == 0) {
        t = {{0.0, 0.0}, {1.0, 0.0}, 0.0, 0.0};
    } else if (!dd::SinCosFast(y, t)) {
        return false;
    }
    const double zeroIm = coth ? -y : y;
    const Pair s = coth ? Pair{-t.sin.hi, -t.sin.lo} : t.sin, c = t.cos;
    const double as = std::fabs(s.hi), ac = std::fabs(c.hi);
    // q and o: the denominator's and the other of s and c.
    const Pair q = coth ? s : c, o = coth ? c : s;
    const double aq = coth ? as : ac, qErr = coth ? t.sinErr : t.cosErr;
    if (ax >= kLarge) {
        if (y == 0) {
            out = {std::copysign(1.0, x), zeroIm};
            return true;
        }
        // Im = 4 s c e^-2|x| 2^n: normal while |x| <= 350, unless s c is tiny.
        const dd::ScaledPairFast e = dd::ExpFast(-2 * ax);
        const Pair p = exact::Multiply(exact::Multiply(s, c), e.v);
        const double err =
            (std::fabs(p.hi) * (kExpPairError + kPairRoundings) + std::fabs(e.v.hi) * (ac * t.sinErr + as * t.cosErr)) *
            0x1.004p0;
        if (!dd::RoundsSame(p, err * widen)) return false;
        const double im = p.hi * fp::PowerOfTwoNormal(e.n + 2);
        if (std::fabs(im) < 0x1p-1022) return false;
        out = {std::copysign(1.0, x), im};
        return true;
    }
    const double u = 2 * ax;
    const Growth grow = GrowthFast(u);
    const Pair E = grow.em1, e = grow.e;
    const double errE = grow.em1Err, ee = grow.relative;
    // 1/D from the heads, within 2^-51 of 1/D.hi: the division starts before
    // the pairs are formed, and Over's correction takes up the difference.
    const double inverse = 1 / (E.hi * E.hi + 4 * e.hi * (q.hi * q.hi));
    // E(E + 2) = E^2 + 2E and the two products with 4 e c, shared: sums of
    // terms of one sign, each pair within 2^-104.
    const Pair E2 = dd::Square(E);
    const Pair n1 = exact::TwoSum(E2.hi, 2 * E.hi);
    const Pair N1 = exact::FastTwoSum(n1.hi, n1.lo + (E2.lo + 2 * E.lo));
    const Pair eq4 = dd::TimesPowerOfTwo(exact::Multiply(e, q), 4.0);
    const Pair F = exact::Multiply(eq4, q);
    const Pair top = exact::TwoSum(E2.hi, F.hi);
    const Pair D = exact::FastTwoSum(top.hi, top.lo + (E2.lo + F.lo));
    const double eD = (2 * errE * E.hi + ee * F.hi + 8 * e.hi * aq * qErr) * inverse;
    const Pair re = Over(N1, D, inverse);
    const Pair im = Over(exact::Multiply(eq4, o), D, inverse);
    const double reErr = (2 * e.hi * errE * inverse + re.hi * (eD + kPairRoundings)) * 0x1.004p0;
    const double imErr =
        (4 * e.hi * (ac * t.sinErr + as * t.cosErr) * inverse + std::fabs(im.hi) * (ee + eD + kPairRoundings)) *
        0x1.004p0;
    if (!dd::RoundsSame(re, reErr * widen) || !dd::RoundsSame(im, imErr * widen)) return false;
    out = {std::copysign(re.hi, x), y == 0 ? zeroIm : im.hi};
    return true;
}

// --- sech and csch ---
//
//   sech z = 2g ((E + 2) c - i sign(x) E s) / (E^2 + 4 e c^2),
//   csch z = 2g (sign(x) E c - i (E + 2) s) / (E^2 + 4 e s^2),
//            g = e^|x|, e = g^2, E = e - 1,
// the conjugates of cosh z and sinh z over |cosh z|^2 = sinh^2 x + c^2 and
// |sinh z|^2 = sinh^2 x + s^2, all multiplied by 4e: sums of terms of one
// sign again. For 2^-400 <= |x| < 20 and |y| >= 2^-400 (finite), where every
// part is normal; the callers keep the rest.

Complex SecantAccurate(double x, double y, bool csch) noexcept {
    const double ax = std::fabs(x);
    const dd::SinCosPair sc = dd::SinCos(y);
    const Pair s = sc.sin, c = sc.cos, q = csch ? s : c;
    const dd::ScaledPair gp = dd::Exp({ax, 0.0});
    const Pair g2 = dd::TimesPowerOfTwo(gp.v, fp::PowerOfTwoNormal(gp.n + 1));  // 2g
    const Pair E = dd::ExpM1(2 * ax);
    const Pair e = dd::AddDouble(E, 1.0), ePlus2 = dd::AddDouble(E, 2.0);
    const Pair inverse =
        dd::Reciprocal(exact::Add(dd::Square(E), dd::TimesPowerOfTwo(exact::Multiply(e, dd::Square(q)), 4.0)));
    const double re = dd::Round(exact::Multiply(exact::Multiply(exact::Multiply(g2, csch ? E : ePlus2), c), inverse));
    const double im = dd::Round(exact::Multiply(exact::Multiply(exact::Multiply(g2, csch ? ePlus2 : E), s), inverse));
    const double sign = std::copysign(1.0, x);
    return csch ? Complex{sign * re, -im} : Complex{re, -sign * im};
}

// The bounds as tanh's: errG of G = g - 1 and eg relative of g (ExpFast's,
// or the series'); E = G(G + 2) within 2g errG; e = g^2 within 2 eg; then
//   D = E^2 + 4 e q^2:        2 E errE + 2 eg 4 e q^2 + 8 e |q| qErr;
//   Re = 2g A c/D (A = E + 2 or E):  2g (|c| errE + A cosErr)/D + |Re| (eg + errD/D);
//   Im = 2g B s/D (B the other):     2g (|s| errE + B sinErr)/D + |Im| (eg + errD/D).
[[gnu::always_inline]] inline bool SecantFast(double x, double y, double widen, Complex& out, bool csch) noexcept {
    const double ax = std::fabs(x);
    if (!(ax >= 0x1p-400 && ax < 20)) return false;
    dd::SinCosBound t;
    if (!dd::SinCosFast(y, t)) return false;
    const Pair s = t.sin, c = t.cos, q = csch ? s : c;
    const double as = std::fabs(s.hi), ac = std::fabs(c.hi), aq = csch ? as : ac, qErr = csch ? t.sinErr : t.cosErr;
    const Growth grow = GrowthFast(ax);
    const Pair G = grow.em1, g = grow.e;
    const double errG = grow.em1Err, eg = grow.relative;
    const Pair G2 = dd::Square(G);
    const Pair es = exact::TwoSum(G2.hi, 2 * G.hi);
    const Pair E = exact::FastTwoSum(es.hi, es.lo + (G2.lo + 2 * G.lo));
    const double errE = 2 * g.hi * errG, ee = 2 * eg;
    const Pair e = dd::Square(g);
    const double inverse = 1 / (E.hi * E.hi + 4 * e.hi * (q.hi * q.hi));
    const Pair ePlus2 = dd::AddDouble(E, 2.0);
    const Pair E2 = dd::Square(E);
    const Pair F = exact::Multiply(dd::TimesPowerOfTwo(exact::Multiply(e, q), 4.0), q);
    const Pair top = exact::TwoSum(E2.hi, F.hi);
    const Pair D = exact::FastTwoSum(top.hi, top.lo + (E2.lo + F.lo));
    const double eD = (2 * errE * E.hi + ee * F.hi + 8 * e.hi * aq * qErr) * inverse;
    const Pair g2 = dd::TimesPowerOfTwo(g, 2.0);
    const Pair A = csch ? E : ePlus2, B = csch ? ePlus2 : E;
    const Pair re = Over(exact::Multiply(exact::Multiply(g2, A), c), D, inverse);
    const Pair im = Over(exact::Multiply(exact::Multiply(g2, B), s), D, inverse);
    const double reErr =
        (2 * g.hi * (ac * errE + A.hi * t.cosErr) * inverse + std::fabs(re.hi) * (eg + eD + kPairRoundings)) *
        0x1.004p0;
    const double imErr =
        (2 * g.hi * (as * errE + B.hi * t.sinErr) * inverse + std::fabs(im.hi) * (eg + eD + kPairRoundings)) *
        0x1.004p0;
    if (!dd::RoundsSame(re, reErr * widen) || !dd::RoundsSame(im, imErr * widen)) return false;
    const double sign = std::copysign(1.0, x);
    out = csch ? Complex{sign * re.hi, -im.hi} : Complex{re.hi, -sign * im.hi};
    return true;
}

bool SecantWithinRange(Complex z, Complex& out, bool csch) noexcept {
    if (SecantFast(z.Re, z.Im, 1.0, out, csch)) [[likely]]
        return true;
    const double ax = std::fabs(z.Re), ay = std::fabs(z.Im);
    if (!(ax >= 0x1p-400 && ax < 20 && ay >= 0x1p-400 && std::isfinite(z.Im))) return false;
    if (csch) {
        CM_COUNT_ROUTE("Csch accurate");
    } else {
        CM_COUNT_ROUTE("Sech accurate");
    }
    out = SecantAccurate(z.Re, z.Im, csch);
    return true;
}

}  // namespace

bool SechFastRoute(Complex z, double widen, Complex& out) noexcept {
    return SecantFast(z.Re, z.Im, widen, out, false);
}
Complex SechAccurateRoute(Complex z) noexcept {
    return SecantAccurate(z.Re, z.Im, false);
}
bool CschFastRoute(Complex z, double widen, Complex& out) noexcept {
    return SecantFast(z.Re, z.Im, widen, out, true);
}
Complex CschAccurateRoute(Complex z) noexcept {
    return SecantAccurate(z.Re, z.Im, true);
}
bool SechWithinRange(Complex z, Complex& out) noexcept {
    return SecantWithinRange(z, out, false);
}
bool CschWithinRange(Complex z, Complex& out) noexcept {
    return SecantWithinRange(z, out, true);
}

bool TanhFastRoute(Complex z, double widen, Complex& out) noexcept {
    return Fast(z.Re, z.Im, widen, out);
}
Complex TanhAccurateRoute(Complex z) noexcept {
    return Accurate(z.Re, z.Im);
}
bool CothFastRoute(Complex z, double widen, Complex& out) noexcept {
    return Fast(z.Re, z.Im, widen, out, true);
}
Complex CothAccurateRoute(Complex z) noexcept {
    return Accurate(z.Re, z.Im, true);
}

bool CothWithinRange(Complex z, Complex& out) noexcept {
    if (Fast(z.Re, z.Im, 1.0, out, true)) [[likely]]
        return true;
    const double ax = std::fabs(z.Re);
    if (!(ax >= 0x1p-400 && ax < kUnderflow && std::isfinite(z.Im))) return false;
    CM_COUNT_ROUTE("Coth accurate");
    out = Accurate(z.Re, z.Im, true);
    return true;
}

// Special values (C99 G.6.2.6; tanh is odd and tanh(conj z) = conj(tanh z)):
//   tanh(+-inf + iy) = +-1 + i0 sin 2y for finite y (the zero takes the sign of sin 2y);
//   tanh(+-inf + i inf) and tanh(+-inf + i NaN) = +-1 + i0, the zero with the sign of y;
//   tanh(+-0 + i inf) and tanh(+-0 + i NaN) = +-0 + i NaN;
//   tanh(x + i inf) and tanh(x + i NaN) = NaN + i NaN for finite nonzero x;
//   tanh(NaN + i0) = NaN + i0 (the zero's sign kept); tanh(NaN + iy) = NaN + i NaN for y != 0;
//   tanh(+-0 + i0) = +-0 + i0 with the zeros' signs.
// The fast route takes none of them (it wants finite parts, x nonzero).
namespace {
Complex SpecialOrAccurate(double x, double y) noexcept {
    if (std::isinf(x)) {
        const double one = std::copysign(1.0, x);
        if (!std::isfinite(y)) return {one, std::copysign(0.0, y)};
        const dd::SinCosPair sc = dd::SinCos(y);
        return {one, std::copysign(0.0, sc.sin.hi * sc.cos.hi)};
    }
    if (std::isnan(x)) return {x, y == 0 ? y : kNaN};
    if (!std::isfinite(y)) return {x == 0 ? x : kNaN, kNaN};
    return Accurate(x, y);
}
}  // namespace

Complex Tanh(ComplexIn z) noexcept {
    Complex r;
    if (Fast(z.Re, z.Im, 1.0, r)) [[likely]]
        return r;
    CM_COUNT_ROUTE("Tanh accurate or special");
    return SpecialOrAccurate(z.Re, z.Im);
}

// tan z = -i tanh(iz), special values included (C99 G.6.1.4 defines them so):
// for example tan(1 + 400i) = +0 + i, tan(+inf + iy) = NaN + i NaN.
Complex Tan(ComplexIn z) noexcept {
    Complex t;
    if (!Fast(-z.Im, z.Re, 1.0, t)) [[unlikely]] {
        CM_COUNT_ROUTE("Tan accurate or special");
        t = SpecialOrAccurate(-z.Im, z.Re);
    }
    return {t.Im, -t.Re};
}

}  // namespace cm::CM_VARIANT
