// Powers and the base-2 logarithm.
//
//   z^w = e^(w ln z), ln z = ln|z| + i arg z: both logarithms, the product
//         w ln z and the exponential's reduction carried as double-double
//         pairs (DoubleDouble.h), so that a large exponent does not magnify the
//         rounding of ln z; then e^Re (cos Im + i sin Im), the sine and
//         cosine as pairs, the angle's tail applied to first order. Real integer exponents up to 64 in
//         magnitude by repeated squaring and multiplication in pairs, exact
//         wherever the parts of the result are representable.
//   log2 z = ln z / ln 2, ln|z| and arg z as pairs.
//
// Both first take a fast route (PowerRoutes.h): the same steps from the fast
// kernels in plain double, each part with an error bound that covers its
// distance to the exact value and to the accurate route's pairs, and the
// rounding test; the pairs above only where the test fails (about 1% of
// Pow's calls for moderate arguments, 3.5% where |w ln z| nears 700, 0.2%
// of Log2's near the unit circle, tests/native/FastPathPowerTest.cpp).
//
// Measured against GNU MPC (tests/native/FunctionsAccuracyTest.cpp, 3*10^4
// arguments per region): Pow at most 0.75 ulp per part while |w ln z| stays
// below about 2^20; beyond, the pairs' 2^-104 of the angle is what bounds it.
// Log2 at most 0.7 ulp.
#include <cmath>
#include <cstdint>

#include "Complex.h"
#include "Variants.h"
// After Variants.h, which renames their inline helpers in the fused build.
#include "DoubleDouble.h"
#include "PowerRoutes.h"
#include "RouteCounts.h"

namespace cm::CM_VARIANT {

namespace {

using dd::Round;
using exact::Pair;

constexpr double kInf = __builtin_inf();
constexpr double kNaN = __builtin_nan("");
constexpr double kInvLn2 = dd::kInvLn2.hi;
constexpr int kLargestIntegerExponent = 64;

// The zero of Im z^a for z = x +- i0 and a real a (any for x > 0, a whole
// one for x < 0): the sign of a arg z, the direction of the exact value, as
// GNU MPC gives it.
double RealAxisZero(double im, double a) noexcept {
    return __builtin_signbit(im) != (a < 0) ? -0.0 : 0.0;
}

struct PairComplex {
    Pair re, im;
};

// The signs of zero parts on the way do not matter: IntegerPower decides
// those of the result's exactly zero parts at the end.
[[gnu::always_inline]] inline PairComplex Multiply(PairComplex a, PairComplex b) noexcept {
    return {exact::Add(exact::Multiply(a.re, b.re), dd::Negate(exact::Multiply(a.im, b.im))),
            exact::Add(exact::Multiply(a.re, b.im), exact::Multiply(a.im, b.re))};
}

// z^n for finite nonzero z and 1 <= |n| <= 64: z = 2^e z' with the larger
// part of z' in [1, 2), so that no power of z' leaves the range
// (|z'|^64 <= 2^96) and the power of two goes on once, at the end.
Complex IntegerPower(Complex z, int n) noexcept {
    const int e = fp::ExponentOfAny(dd::Larger(std::fabs(z.Re), std::fabs(z.Im)));
    const double x = fp::ScaleAny(z.Re, -e), y = fp::ScaleAny(z.Im, -e);
    PairComplex base{{x, 0.0}, {y, 0.0}};
    unsigned m = static_cast<unsigned>(n < 0 ? -n : n);
    PairComplex result = base;
    bool started = (m & 1) != 0;
    m >>= 1;
    if (m != 0) {
        // The first square from the exact products of the doubles: the
        // product of pairs whose tails are zero gives the same values.
        const Pair xy = exact::TwoProduct(x, y);
        base = {exact::Add(exact::TwoSquare(x), dd::Negate(exact::TwoSquare(y))), exact::Add(xy, xy)};
    }
    while (m != 0) {
        if ((m & 1) != 0) {
            result = started ? Multiply(result, base) : base;
            started = true;
        }
        m >>= 1;
        if (m == 0) break;
        base = Multiply(base, base);
    }
    if (n < 0) {
        // 1/w = conj(w)/|w|^2; a zero imaginary part is +0, as 1/w by division gives it.
        const Pair norm = exact::Add(dd::Square(result.re), dd::Square(result.im));
        const Pair inverse = dd::Reciprocal(norm);
        const Pair im = exact::Multiply(dd::Negate(result.im), inverse);
        result = {exact::Multiply(result.re, inverse), im.hi == 0 ? Pair{0.0, 0.0} : im};
    }
    const int scale = e * n;
    const double re = Round(result.re), im = Round(result.im);
    // A part that is exactly zero takes the sign of the exact value's
    // direction, as GNU MPC gives it: beside the real axis, z = x +- i0, the
    // sign of n arg z (Im z's, turned for n < 0); beside the imaginary axis,
    // z = +-0 + iy, that of the first-order term of (eps + iy)^|n|, eps the
    // zero with its sign: Re for odd |n|, (-1)^((|n|-1)/2) eps, Im for even
    // |n|, (-1)^((|n|-2)/2) eps y; elsewhere a sum that cancels, +0. A part
    // that underflows keeps the sign of its value.
    if (z.Im == 0) {
        return {fp::ScaleAny(re, scale), RealAxisZero(z.Im, n)};
    }
    if (z.Re == 0) {
        const unsigned k = static_cast<unsigned>(n < 0 ? -n : n);
        const bool turned = ((k - 1) / 2) % 2 != 0;  // (-1)^((k-1)/2), and (-1)^((k-2)/2) for even k
        if ((k & 1) != 0) return {turned != __builtin_signbit(z.Re) ? -0.0 : 0.0, fp::ScaleAny(im, scale)};
        const bool negative = turned != (__builtin_signbit(z.Re) != __builtin_signbit(z.Im));
        return {fp::ScaleAny(re, scale), negative ? -0.0 : 0.0};
    }
    return {re == 0 ? 0.0 : fp::ScaleAny(re, scale), im == 0 ? 0.0 : fp::ScaleAny(im, scale)};
}

// z^n for a part far below the other, |s| < 2^-900 |d|: the scaling of
// IntegerPower would drop s, so z^n = d'^n (1 + n s/d' + ...), d' = d or
// id, is d'^n from the axis with n s d'^(n-1) joined to the part it leaves
// zero; the terms beyond are 2^-1800 below these. The product with
// exponents of its own, rounded once (onto the subnormals too).
Complex IntegerPowerNearAxis(Complex z, int n) noexcept {
    const bool real = std::fabs(z.Re) > std::fabs(z.Im);
    const double d = real ? z.Re : z.Im, s = real ? z.Im : z.Re;
    Complex r = IntegerPower(real ? Complex{d, 0.0} : Complex{0.0, d}, n);
    const int k = n - 1;
    exact::Wide power = exact::WideOf(1.0);
    const exact::Wide base = exact::WideOf(d);
    for (int i = 0; i < (k < 0 ? -k : k); ++i) power = exact::Multiply(power, base);
    if (k < 0) power = exact::Divide(exact::WideOf(1.0), power);
    const double t = exact::Round(exact::Multiply(exact::Multiply(power, exact::WideOf(s)), exact::WideOf(n)));
    if (real) return {r.Re, t};
    // n s (id)^k = n s d^k i^k.
    switch (((k % 4) + 4) % 4) {
        case 0:
            return {t, r.Im};
        case 1:
            return {r.Re, t};
        case 2:
            return {-t, r.Im};
        default:
            return {r.Re, -t};
    }
}

// ln z as a pair of pairs, for finite nonzero z.
PairComplex LogPairs(Complex z) noexcept {
    return {dd::LogModulus(z.Re, z.Im), dd::Atan2(z.Im, z.Re)};
}

// arg z with an exponent of its own: below 2^-900 (Re > 0 and |Im| far below
// it) the angle is Im/Re to 2^-1800, formed as a quotient of scaled parts,
// so that a subnormal angle keeps every bit.
exact::Wide WideAngle(Complex z, Pair theta) noexcept {
    if (z.Re > 0 && std::fabs(z.Im) < 0x1p-900 * z.Re) {
        if (z.Im == 0) return {{z.Im, 0.0}, 0};
        const int e = fp::ExponentOfAny(z.Re), f = fp::ExponentOfAny(z.Im);
        const Pair q = dd::Quotient({fp::ScaleAny(z.Im, -f), 0.0}, {fp::ScaleAny(z.Re, -e), 0.0});
        return exact::Normalize(q, f - e);
    }
    return exact::Normalize(theta, 0);
}

exact::Wide Negated(exact::Wide x) noexcept {
    return {dd::Negate(x.m), x.e};
}

// The pair of a Wide whose exponent is moderate: exact.
Pair PairOf(exact::Wide x) noexcept {
    const double s = fp::PowerOfTwoNormal(x.e);
    return {x.m.hi * s, x.m.lo * s};
}

// An infinity (grow) or a zero in the direction theta: each part takes the
// sign of the cosine or sine; an exactly zero cosine or sine gives a zero.
Complex InDirection(double theta, bool grow) noexcept {
    const dd::SinCosPair sc = dd::SinCos(theta);
    const double c = sc.cos.hi, s = sc.sin.hi;
    const double size = grow ? kInf : 0.0;
    return {c == 0 ? c : std::copysign(size, c), s == 0 ? s : std::copysign(size, s)};
}

}  // namespace

// The fast route's errors below, each against the exact value and against
// the accurate route's pairs at once, so that a result that passes the
// rounding test is the accurate route's.
//
// ln z from the fast kernels, lr and la within er and ea of LogModulus's and
// Atan2's pairs and of the exact values. x + iy = w ln z as pairs, w = a + ib:
// the products' and sums' roundings below 2^-101 T (T the sum of the terms'
// magnitudes), the accurate route's Wide steps below 2^-101 T as well, so
//   dx = |a| er + |b| ea + 2^-98 T bounds x's distance to both,
// and likewise dy. e^x from ExpFast of x's head, times 1 + x's tail (|tail|
// <= 2^-44 below 700, whose square is below 2^-88): within 2^-64 + 2^-86
// relative of e^x, Exp's pair within 2^-100 of it. sin y and cos y from
// SinCosFast of y's head, turned by y's tail t to first order: the neglected
// t^2/2 and the roundings of t times the pairs below |t| (|t| + 2^-51)
// absolute; SinCos's pairs for the accurate route's y are within the same
// bounds as its pairs for y's head, plus 2^-66 of the difference of their
// reduced arguments (|t| + dy). A part e^x c then moves by at most
//   |e^x| ((|c| + ec)(dx + eE) + dy + 2 ec + t-terms)
// with c the cosine or sine and ec its error, to first order (dx, dy below
// 2^-30, the next order inside the factor 1 + 2^-20), and the pair products'
// roundings (both routes', 2^-103 each) inside 2^-74 relative.
bool PowFast(Complex z, Complex w, double widen, Complex& out) noexcept {
    const double a = w.Re, b = w.Im;
    const double aa = std::fabs(a), ab = std::fabs(b);
    if (!(aa < 0x1p100 && ab < 0x1p100)) return false;
    dd::PairBound lm, an;
    if (!dd::LogComplexFast(z.Re, z.Im, lm, an)) return false;
    const Pair lr = lm.v, la = an.v;
    const double alr = std::fabs(lr.hi), ala = std::fabs(la.hi);
    const Pair p = exact::TwoProduct(a, lr.hi), q = exact::TwoProduct(b, la.hi);
    const Pair r = exact::TwoProduct(a, la.hi), u = exact::TwoProduct(b, lr.hi);
    const Pair sx = exact::TwoSum(p.hi, -q.hi), sy = exact::TwoSum(r.hi, u.hi);
    const Pair x = exact::FastTwoSum(sx.hi, sx.lo + ((p.lo + a * lr.lo) - (q.lo + b * la.lo)));
    const Pair y = exact::FastTwoSum(sy.hi, sy.lo + ((r.lo + a * la.lo) + (u.lo + b * lr.lo)));
    const double dx = aa * lm.err + ab * an.err + (aa * alr + ab * ala) * 0x1p-98;
    const double dy = aa * an.err + ab * lm.err + (aa * ala + ab * alr) * 0x1p-98;
    if (!(std::fabs(x.hi) <= 700 && dx < 0x1p-30 && dy < 0x1p-30)) return false;
    const dd::ScaledPairFast e0 = dd::ExpFast(x.hi);
    const Pair e = exact::FastTwoSum(e0.v.hi, e0.v.lo + e0.v.hi * x.lo);
    const double eE = 1.5 * dd::kExpFastError + 0x1p-86;
    const double ae = std::fabs(e.hi);
    if (z.Im == 0 && z.Re > 0 && b == 0) {
        // A real result: e^x, and Im the zero of the accurate route.
        if (!dd::RoundsSame(e, (ae * (dx + eE) * (1 + 0x1p-20) + ae * 0x1p-74) * widen)) return false;
        const double re = e.hi * fp::PowerOfTwoNormal(e0.n);
        if (!(re >= 0x1p-1022)) return false;
        out = {re, RealAxisZero(z.Im, a)};
        return true;
    }
    dd::SinCosBound t;
    if (!dd::SinCosFast(y.hi, t)) return false;
    // cos(h + t) = cos h - t sin h, sin(h + t) = sin h + t cos h.
    const double tl = y.lo, at = std::fabs(tl);
    const Pair cs = exact::TwoSum(t.cos.hi, -tl * t.sin.hi), sn = exact::TwoSum(t.sin.hi, tl * t.cos.hi);
    const Pair c = exact::FastTwoSum(cs.hi, cs.lo + t.cos.lo), s = exact::FastTwoSum(sn.hi, sn.lo + t.sin.lo);
    const double turn = at * (at + 0x1p-51) + (at + dy) * 0x1p-66;
    const double ec = 2 * t.cosErr + turn, es = 2 * t.sinErr + turn;
    const Pair pc = exact::TwoProduct(e.hi, c.hi), ps = exact::TwoProduct(e.hi, s.hi);
    const Pair vc = exact::FastTwoSum(pc.hi, pc.lo + (e.hi * c.lo + e.lo * c.hi));
    const Pair vs = exact::FastTwoSum(ps.hi, ps.lo + (e.hi * s.lo + e.lo * s.hi));
    const double bc = ae * ((std::fabs(c.hi) + ec) * (dx + eE) + dy + ec) * (1 + 0x1p-20) + std::fabs(vc.hi) * 0x1p-74;
    const double bs = ae * ((std::fabs(s.hi) + es) * (dx + eE) + dy + es) * (1 + 0x1p-20) + std::fabs(vs.hi) * 0x1p-74;
    if (!dd::RoundsSame(vc, bc * widen) || !dd::RoundsSame(vs, bs * widen)) return false;
    // Parts below the normal range round onto the subnormal grid: the accurate route's.
    const double scale = fp::PowerOfTwoNormal(e0.n);
    const double re = vc.hi * scale, im = vs.hi * scale;
    if (!(std::fabs(re) >= 0x1p-1022 && std::fabs(im) >= 0x1p-1022)) return false;
    out = {re, im};
    return true;
}

namespace {

// z on the negative real or the imaginary axis, arg z = k pi/2 (k = +-2,
// +-1, the sign Im z's), and a real exponent a with q = k a a whole number:
// z^a = |z|^a i^q exactly, so that a part that is exactly zero is one, where
// the angle's pair would leave a trace of its rounding (Pow(-4, 0.5) is
// +0 + 2i, not -1e-32 + 2i). The zero is +0 for a fractional a; for a whole
// one it follows IntegerPower's rule, beyond its 64 too.
bool QuarterTurns(Complex z, double a, Complex& out) noexcept {
    const bool imaginary = z.Re == 0;
    const double q = a * (imaginary ? (z.Im > 0 ? 1.0 : -1.0) : (__builtin_signbit(z.Im) ? -2.0 : 2.0));  // exact
    if (q != std::trunc(q)) return false;
    // Whole numbers from 2^55 on are multiples of 8.
    auto modFour = [](double v) {
        return std::fabs(v) >= 0x1p55 ? 0u : static_cast<unsigned>(static_cast<int64_t>(v) & 3);
    };
    const double m = cm::CM_VARIANT::Pow(Complex{std::fabs(imaginary ? z.Im : z.Re), 0.0}, Complex{a, 0.0}).Re;
    bool negative = false;
    if (a == std::trunc(a)) {
        if (!imaginary) {
            negative = __builtin_signbit(RealAxisZero(z.Im, a));
        } else {
            const unsigned k = modFour(std::fabs(a));
            const bool turned = k == 3 || k == 0;  // (-1)^((|a|-1)/2), (-1)^((|a|-2)/2) for even |a|
            negative = (k & 1) != 0 ? turned != __builtin_signbit(z.Re)
                                    : turned != (__builtin_signbit(z.Re) != __builtin_signbit(z.Im));
        }
    }
    const double zero = negative ? -0.0 : 0.0;
    switch (modFour(q)) {
        case 0:
            out = {m, zero};
            break;
        case 1:
            out = {zero, m};
            break;
        case 2:
            out = {-m, zero};
            break;
        default:
            out = {zero, -m};
    }
    return true;
}

}  // namespace

// Special values, in this order:
//   z^w = 1 + i0 for w = 0 (zeros of either sign), whatever z is, NaN included;
//   NaN + i NaN when a part of z or w is NaN, or a part of w is infinite;
//   0^w = +0 + i0 for Re w > 0; +inf + i0 for Re w < 0 with Im w = 0; NaN + i NaN otherwise;
//   z^n for a real integer n, 1 <= |n| <= 64, and finite z: repeated multiplication,
//     (3 + 4i)^2 = -7 + 24i and i^2 = -1 + i0 exactly, an exactly zero part
//     with the sign of the exact value's direction (IntegerPower);
//   z infinite (a part infinite), w finite: with Im w = 0 an infinity (Re w > 0) or a zero
//     (Re w < 0) in the direction Re w * arg z; with Im w != 0, +inf + i NaN (Re w > 0),
//     +0 + i0 (Re w < 0) and NaN + i NaN (Re w = 0);
//   z on the negative real or the imaginary axis and a real w that turns it by
//     whole quarter turns: |z|^w on the axis it lands on (QuarterTurns);
//   otherwise e^(w ln z): infinities and zeros where the result leaves the range;
//     beside the positive real axis with a real w, Im's zero the sign of w arg z.
Complex Pow(ComplexIn z, ComplexIn w) noexcept {
    if (w.Re == 0 && w.Im == 0) return {1.0, 0.0};
    if (std::isnan(z.Re) || std::isnan(z.Im) || !std::isfinite(w.Re) || !std::isfinite(w.Im)) return {kNaN, kNaN};
    if (z.Re == 0 && z.Im == 0) {
        if (w.Re > 0) return {0.0, 0.0};
        if (w.Re < 0 && w.Im == 0) return {kInf, 0.0};
        return {kNaN, kNaN};
    }
    const bool infinite = std::isinf(z.Re) || std::isinf(z.Im);
    if (!infinite && w.Im == 0 && std::fabs(w.Re) <= kLargestIntegerExponent && w.Re == std::trunc(w.Re)) {
        const double ar = std::fabs(z.Re), ai = std::fabs(z.Im);
        const bool nearAxis = (ar != 0 && ar < 0x1p-900 * ai) || (ai != 0 && ai < 0x1p-900 * ar);
        return nearAxis ? IntegerPowerNearAxis(z, static_cast<int>(w.Re)) : IntegerPower(z, static_cast<int>(w.Re));
    }
    if (infinite) {
        if (w.Im == 0) return InDirection(w.Re * dd::Arg(z.Im, z.Re), w.Re > 0);
        if (w.Re > 0) return {kInf, kNaN};
        if (w.Re < 0) return {0.0, 0.0};
        return {kNaN, kNaN};
    }

    Complex out;
    if (w.Im == 0 && (z.Re == 0 || (z.Im == 0 && z.Re < 0)) && QuarterTurns(z, w.Re, out)) return out;
    if (PowFast(z, w, 1, out)) [[likely]]
        return out;
    CM_COUNT_ROUTE("Pow accurate");
    return PowAccurate(z, w);
}

Complex PowAccurate(Complex z, Complex w) noexcept {
    // w ln z = x + iy = (Re w ln|z| - Im w arg z) + i (Re w arg z + Im w ln|z|),
    // in pairs with exponents of their own: no product overflows or loses
    // bits below the normal range on the way.
    const PairComplex l = LogPairs(z);
    const exact::Wide lnAbs = exact::Normalize(l.re, 0), angle = WideAngle(z, l.im);
    const exact::Wide wRe = exact::WideOf(w.Re), wIm = exact::WideOf(w.Im);
    const exact::Wide xw = exact::Add(exact::Multiply(wRe, lnAbs), Negated(exact::Multiply(wIm, angle)));
    exact::Wide yw = exact::Add(exact::Multiply(wRe, angle), exact::Multiply(wIm, lnAbs));
    if (z.Im == 0 && z.Re > 0 && w.Im == 0) yw = {{RealAxisZero(z.Im, w.Re), 0.0}, 0};
    // From |x| = 2^11 on, e^x is beyond every product with a multiplier
    // between 2^-1100 and 1: the result is an infinity or a zero in the
    // direction y. Its signs come from y as far as the pair knows it (beyond
    // 2^1000 the angle is a stand-in: the pair keeps no digit of it there).
    if (xw.e >= 11 && xw.m.hi != 0) {
        const double y = yw.m.hi == 0 ? yw.m.hi
                                      : yw.m.hi * fp::PowerOfTwoNormal(yw.e > 1000    ? 1000
                                                                       : yw.e < -1000 ? -1000
                                                                                      : yw.e);
        return InDirection(y, xw.m.hi > 0);
    }
    const Pair x = xw.m.hi == 0 ? Pair{0.0, 0.0} : PairOf(xw.e < -1000 ? exact::Wide{xw.m, -1000} : xw);
    const dd::ScaledPair e = dd::Exp(x);
    // e^x (cos y + i sin y); below 2^-900, cos y = 1 and sin y = y to 2^-1800.
    if (yw.m.hi == 0 || yw.e < -900) {
        const exact::Wide ew = exact::Normalize(e.v, e.n);
        const double im = yw.m.hi == 0 ? yw.m.hi : exact::Round(exact::Multiply(ew, yw));
        return {exact::Round(ew), im};
    }
    const Pair y = PairOf(yw.e > 1000 ? exact::Wide{yw.m, 1000} : yw);
    const dd::SinCosPair sc = dd::SinCos(y);
    return {exact::RoundScaled(exact::Multiply(e.v, sc.cos), e.n),
            exact::RoundScaled(exact::Multiply(e.v, sc.sin), e.n)};
}

// Special values are Log's, divided by ln 2: a NaN part gives NaN + i NaN, a
// zero -inf + i arg z/ln 2, an infinite part +inf + i arg z/ln 2. The cut
// is Log's: Im has the sign of z's Im, zeros included, so that Log2(x - i0)
// = log2 x - i0 and an angle that underflows keeps the side it lies on.
Complex Log2(ComplexIn z) noexcept {
    if (!std::isfinite(z.Re) || !std::isfinite(z.Im) || (z.Re == 0 && z.Im == 0)) {
        const Complex l = cm::Log(z);
        return {l.Re * kInvLn2, l.Im * kInvLn2};
    }
    Complex out;
    if (Log2Fast(z, 1, out)) [[likely]]
        return out;
    CM_COUNT_ROUTE("Log2 accurate");
    return Log2Accurate(z);
}

// Each part the fast kernel's pair times 1/ln 2: within 1.4427 times the
// kernel's bound of the accurate product, whose roundings and the fast
// product's are below 2^-102 relative.
bool Log2Fast(Complex z, double widen, Complex& out) noexcept {
    dd::PairBound lm, an;
    if (!dd::LogComplexFast(z.Re, z.Im, lm, an)) return false;
    const Pair re = exact::Multiply(lm.v, dd::kInvLn2);
    if (!dd::RoundsSame(re, (1.5 * lm.err + std::fabs(re.hi) * 0x1p-101) * widen)) return false;
    if (z.Im == 0 && z.Re > 0) {  // the angle's zero, with Im z's sign
        out = {re.hi, z.Im};
        return true;
    }
    const Pair im = exact::Multiply(an.v, dd::kInvLn2);
    if (!dd::RoundsSame(im, (1.5 * an.err + std::fabs(im.hi) * 0x1p-101) * widen)) return false;
    out = {re.hi, std::copysign(im.hi, z.Im)};
    return true;
}

Complex Log2Accurate(Complex z) noexcept {
    const PairComplex l = LogPairs(z);
    const double re = Round(exact::Multiply(l.re, dd::kInvLn2));
    // A tiny angle, arg z = Im/Re: its quotient by ln 2 formed 2^600 higher
    // and rounded once onto the grid of the result, subnormals included.
    if (z.Re > 0 && std::fabs(z.Im) < 0x1p-900 * z.Re) {
        const int e = fp::ExponentOfAny(z.Re);
        const Pair q = dd::Quotient({fp::ScaleAny(z.Im, 600 - e), 0.0}, {fp::ScaleAny(z.Re, -e), 0.0});
        return {re, std::copysign(exact::RoundScaled(exact::Multiply(q, dd::kInvLn2), -600), z.Im)};
    }
    return {re, std::copysign(Round(exact::Multiply(l.im, dd::kInvLn2)), z.Im)};
}

}  // namespace cm::CM_VARIANT
