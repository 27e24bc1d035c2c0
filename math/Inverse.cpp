// Inverse circular and hyperbolic functions, z = x + iy.
//
// asin and acos follow Hull, Fairgrieve and Tang (ACM TOMS 23(3), 1997), on
// x, y >= 0 (the other quadrants by symmetry):
//   R = |z + 1|, S = |z - 1|, A = (R + S)/2 >= 1, B = x/A <= 1;
//   Re asin z = asin B, Re acos z = acos B       while B <= 0.6417, else
//     x <= 1: Re asin = atan(x/D), Re acos = atan(D/x),
//             D = sqrt(A^2 - x^2) = sqrt((A + x)/2 (y^2/(R + x + 1) + S + 1 - x));
//     x > 1:  Re asin = atan(x/(y F)), Re acos = atan(y F/x),
//             F = sqrt((A + x)/2 (1/(R + x + 1) + 1/(S + x - 1)));
//   Im asin z = -Im acos z = ln(A + sqrt(A^2 - 1))  for A > 1.5, else
//     ln(1 + (A - 1) + sqrt((A - 1)(A + 1))) with A - 1 formed without
//     cancellation: y^2 K, K = (1/(R + x + 1) + 1/(S + 1 - x))/2 for x < 1,
//     (y^2/(R + x + 1) + S + x - 1)/2 for x >= 1.
// Everything inside is carried as double-double pairs (DoubleDouble.h), asin,
// acos and atan of the pairs included, and each part is rounded once; no
// platform function is called. Beyond |z| = 2^28, A = |z| to 2^-56 and
// acosh z = ln 2z - 1/(4z^2) to 2^-110 of each part; below 2^-30, asin z = z
// to 2^-62.
//
//   asinh z = -i asin(iz) read off the same parts; acosh z = +-i acos z;
//   atanh z = ln(1 + 4x/((1 - x)^2 + y^2))/4 + i atan2(2y, (1 - x)(1 + x) - y^2)/2,
//     beyond |z| = 2^30: atanh z = 1/z + 1/(3z^3) +- i pi/2 to 2^-90;
//   atan z = -i atanh(iz).
//
// Each part's last kernel (ln, ln(1 + u) or atan2 of the pairs) takes its
// fast twin first (DoubleDouble.h, "inverse functions"), whose bound covers
// both the exact value of its argument and the accurate kernel's pair: where
// the rounding test passes, that double is the accurate route's too, so the
// route never changes a bit; elsewhere the accurate kernel (CM_COUNT_ROUTE
// marks it).
//
// Measured against GNU MPC (tests/native/FunctionsAccuracyTest.cpp, 2*10^4
// arguments per region): at most 0.5 ulp (to three digits) per part in
// every region.
#include <cmath>

#include "Complex.h"
#include "Variants.h"
// After Variants.h, which renames their inline helpers in the fused build.
#include "DoubleDouble.h"
#include "InverseRoutes.h"
#include "RouteCounts.h"

namespace cm::CM_VARIANT {

namespace {

using dd::AddDouble;
using dd::Negate;
using dd::Round;
using exact::Pair;

constexpr double kInf = __builtin_inf();
constexpr double kNaN = __builtin_nan("");
constexpr double kPi = dd::kPi.hi;
constexpr double kPiOver2 = dd::kPiOver2.hi;
constexpr double kPiOver4 = 0.5 * dd::kPiOver2.hi;
constexpr double kThreePiOver4 = 0x1.2d97c7f3321d2p+1;
constexpr double kLargeArc = 0x1p28;
constexpr double kTinyArc = 0x1p-30;
constexpr double kLargeAtanh = 0x1p30;
constexpr double kBCross = 0.6417;  // Hull, Fairgrieve and Tang's crossovers
constexpr double kACross = 1.5;

Pair Sum(Pair a, Pair b) noexcept {
    return exact::Add(a, b);
}
Pair Mul(Pair a, Pair b) noexcept {
    return exact::Multiply(a, b);
}
Pair Div(Pair a, Pair b) noexcept {
    return dd::Quotient(a, b);
}
Pair Half(Pair a) noexcept {
    return {0.5 * a.hi, 0.5 * a.lo};
}
Pair Of(double a) noexcept {
    return {a, 0.0};
}

// p*y rounded once for a y so small that the product may be subnormal:
// formed 2^600 higher and rounded once onto the grid of the result (a
// double rounded first to 53 bits and then onto the subnormal grid could be
// 0.64 ulp off).
constexpr double kTinyPart = 0x1p-600;
double TinyTimes(Pair p, double y) noexcept {
    return exact::RoundScaled(exact::Multiply(p, y * 0x1p600), -600);
}

// sqrt(a^2 + b^2) for a pair a and a double b >= 0, scaled so that neither
// square leaves the range.
Pair Hypot(Pair a, double b) noexcept {
    const double m = dd::Larger(std::fabs(a.hi), b);
    // Where no square, product or tail leaves the normal range the scaling
    // changes no bit: it is left out.
    if (m <= 0x1p100 && std::fabs(a.hi) >= 0x1p-400 && b >= 0x1p-400 && (a.lo == 0 || std::fabs(a.lo) >= 0x1p-900))
        return dd::Sqrt(Sum(dd::Square(a), exact::TwoSquare(b)));
    if (m == 0) return {0.0, 0.0};
    const int e = fp::ExponentOfAny(m);
    const Pair as{fp::ScaleAny(a.hi, -e), fp::ScaleAny(a.lo, -e)};
    const double bs = fp::ScaleAny(b, -e);
    const Pair r = dd::Sqrt(Sum(dd::Square(as), exact::TwoSquare(bs)));
    return {fp::ScaleAny(r.hi, e), fp::ScaleAny(r.lo, e)};
}

// Which function a call serves and how its parts are rounded (InverseRoutes.h).
struct Way {
    detail::Inverse f;
    double widen = 1;
    bool accurate = false;
    unsigned slow = 0;
};

// The accurate route's marks: angle is the part from atan2, else the one from ln.
void CountAccurate(detail::Inverse f, bool angle) noexcept {
    switch (f) {
        case detail::Inverse::Asin:
            if (angle)
                CM_COUNT_ROUTE("Asin.re accurate");
            else
                CM_COUNT_ROUTE("Asin.im accurate");
            break;
        case detail::Inverse::Acos:
            if (angle)
                CM_COUNT_ROUTE("Acos.re accurate");
            else
                CM_COUNT_ROUTE("Acos.im accurate");
            break;
        case detail::Inverse::Atan:
            if (angle)
                CM_COUNT_ROUTE("Atan.re accurate");
            else
                CM_COUNT_ROUTE("Atan.im accurate");
            break;
        case detail::Inverse::Asinh:
            if (angle)
                CM_COUNT_ROUTE("Asinh.im accurate");
            else
                CM_COUNT_ROUTE("Asinh.re accurate");
            break;
        case detail::Inverse::Acosh:
            if (angle)
                CM_COUNT_ROUTE("Acosh.im accurate");
            else
                CM_COUNT_ROUTE("Acosh.re accurate");
            break;
        case detail::Inverse::Atanh:
            if (angle)
                CM_COUNT_ROUTE("Atanh.im accurate");
            else
                CM_COUNT_ROUTE("Atanh.re accurate");
            break;
    }
}

// The fast pair rounded, where every value within its bound rounds alike:
// the accurate pair, within the bound too, then rounds to the same double.
bool Fast(const dd::PairBound& p, Way& w, double& out) noexcept {
    if (w.accurate || !dd::RoundsSame(p.v, p.err * w.widen)) return false;
    out = p.v.hi;
    return true;
}
void Slow(Way& w, bool angle) noexcept {
    w.slow |= angle ? detail::kAnglePart : detail::kLogPart;
    CountAccurate(w.f, angle);
}

// pi - a where flip (Re acos for x < 0): the sum's rounding 2^-104 of pi.
Pair Flipped(Pair a, bool flip) noexcept {
    return flip ? exact::Add(dd::kPi, Negate(a)) : a;
}

// atan2(num, den) of pairs plus a small term, pi minus that where flip,
// times scale (1 or 1/2), rounded once.
double Angle(Pair num, Pair den, bool flip, double scale, Way& w, double term = 0) noexcept {
    dd::PairBound p;
    if (dd::AtanFast(num, den, p)) {
        if (term != 0) {
            p.v = AddDouble(p.v, term);
            p.err += std::fabs(p.v.hi) * 0x1p-101;
        }
        if (flip) {
            p.v = Flipped(p.v, true);
            p.err += 0x1p-101;
        }
        p.v = dd::TimesPowerOfTwo(p.v, scale);
        p.err *= scale;
        double out;
        if (Fast(p, w, out)) return out;
    }
    Slow(w, true);
    const Pair a = dd::Atan2(num, den);
    return Round(dd::TimesPowerOfTwo(Flipped(term != 0 ? AddDouble(a, term) : a, flip), scale));
}

// ln(1 + u) for u >= 0, times scale (1 or 1/4), rounded once; the fast pair
// only where its scaled tail stays exact.
double Log1pPart(Pair u, double scale, Way& w) noexcept {
    dd::PairBound p = dd::Log1pFast(u);
    if (p.v.hi >= 0x1p-960) {
        p.v = dd::TimesPowerOfTwo(p.v, scale);
        p.err *= scale;
        double out;
        if (Fast(p, w, out)) return out;
    }
    Slow(w, false);
    return Round(dd::TimesPowerOfTwo(dd::Log1p(u), scale));
}

// ln x for x > 1, rounded once.
double LogPart(Pair x, Way& w) noexcept {
    double out;
    if (Fast(dd::LogFast(x), w, out)) return out;
    Slow(w, false);
    return Round(dd::Log(x));
}

struct Arc {
    double re;  // Re asin or Re acos, as asked (pi minus it where flip)
    double im;  // Im asin = -Im acos, >= 0
};

// The intermediates of ArcParts: R = |z + 1|, S = |z - 1|, A = (R + S)/2,
// B = x/A, and the sums formed where they are used: rx1 = R + x + 1, s1x =
// S + 1 - x, sx1 = S + x - 1.
struct Parts {
    Pair xp1, xm1, R, S, A, B;
    Pair Rx1() const noexcept { return Sum(R, xp1); }
    Pair S1x() const noexcept { return Sum(S, Negate(xm1)); }
    Pair Sx1() const noexcept { return Sum(S, xm1); }
};

// The real part of ArcParts, from its intermediates.
double RealPart(double x, double y, bool cosine, bool flip, const Parts& p, Way& w) noexcept {
    const Pair A = p.A, B = p.B;
    // Re asin = atan(B/sqrt(1 - B^2)) = x/A to 2^-1200 where x is tiny,
    // rounded once: B itself, a quotient with a subnormal head, would have
    // a tail that the build without FMA cannot form exactly.
    if (!cosine && x < kTinyPart) return TinyTimes(dd::Reciprocal(A), x);
    if (B.hi <= kBCross) {
        const Pair root = dd::Sqrt(AddDouble(Negate(dd::Square(B)), 1.0));  // sqrt(1 - B^2)
        return cosine ? Angle(root, B, flip, 1, w) : Angle(B, root, false, 1, w);
    } else {
        const Pair apx = AddDouble(A, x);
        if (x <= 1) {
            const Pair d =
                dd::Sqrt(Mul(Half(apx), Sum(Div(exact::TwoSquare(y), p.Rx1()), p.S1x())));  // sqrt(A^2 - x^2)
            return cosine ? Angle(d, Of(x), flip, 1, w) : Angle(Of(x), d, false, 1, w);
        } else {
            const Pair f = dd::Sqrt(Half(Sum(Div(apx, p.Rx1()), Div(apx, p.Sx1()))));
            // Re acos = atan(y F/x) = y F/x where y is tiny.
            if (cosine && y < kTinyPart) return Round(Flipped(Of(TinyTimes(Div(f, Of(x)), y)), flip));
            const Pair yf = exact::Multiply(f, y);
            return cosine ? Angle(yf, Of(x), flip, 1, w) : Angle(Of(x), yf, false, 1, w);
        }
    }
}

// Hull, Fairgrieve and Tang's parts for finite x, y >= 0; flip asks for pi -
// Re acos (x < 0).
Arc ArcParts(double x, double y, bool cosine, bool flip, Way& w) noexcept {
    if (x >= kLargeArc || y >= kLargeArc) {
        // acosh z = ln 2z - 1/(4z^2) + O(z^-4): Re acos = atan2(y, x) +
        // xy/(2|z|^4), Im = ln|z| + ln 2 - (x^2 - y^2)/(4|z|^4), to 2^-110
        // of each (the terms alone are 2^-57 of a small angle); from 2^60
        // on they are below 2^-120 of the parts.
        double angleTerm = 0, logTerm = 0;
        if (x < 0x1p60 && y < 0x1p60) {
            const double r2 = x * x + y * y, q = 1 / (r2 * r2);
            angleTerm = 0.5 * x * y * q;
            logTerm = -0.25 * ((x - y) * (x + y)) * q;
        }
        // The sums' roundings 2^-103 of the part in either route.
        double im;
        dd::PairBound l;
        const bool fast = dd::LogModulusFast(x, y, l);
        if (fast) {
            l.v = AddDouble(Sum(l.v, dd::kLn2), logTerm);
            l.err += std::fabs(l.v.hi) * 0x1p-100;
        }
        if (!fast || !Fast(l, w, im)) {
            Slow(w, false);
            im = Round(AddDouble(Sum(dd::LogModulus(x, y), dd::kLn2), logTerm));
        }
        return {cosine ? Angle(Of(y), Of(x), flip, 1, w, angleTerm) : Angle(Of(x), Of(y), false, 1, w, -angleTerm), im};
    }
    if (x < kTinyArc && y < kTinyArc) return {cosine ? Round(Flipped(AddDouble(dd::kPiOver2, -x), flip)) : x, y};
    // The branch point x = 1 with a tiny y: A - 1 = y/2 + O(y^2), so that
    // Im = acosh A = sqrt(y) and Re acos = sqrt(A^2 - 1) = sqrt(y), both to
    // 2^-600 relative; sqrt(y) of the unrounded y keeps every bit of a
    // subnormal y (forming y/2 first would round it onto the subnormal grid).
    if (x == 1 && y < kTinyPart && y != 0) {
        const double root = __builtin_sqrt(y);
        return {cosine ? Round(Flipped(Of(root), flip)) : Round(AddDouble(dd::kPiOver2, -root)), root};
    }
    const Pair xp1 = exact::TwoSum(x, 1.0), xm1 = exact::TwoSum(x, -1.0);
    if (y == 0) {
        if (x <= 1) {
            const Pair root = dd::Sqrt(Mul(Negate(xm1), xp1));  // sqrt((1 - x)(1 + x))
            return {cosine ? Angle(root, Of(x), flip, 1, w) : Angle(Of(x), root, false, 1, w), 0.0};
        }
        const Pair arg = Sum(xm1, dd::Sqrt(Mul(xm1, xp1)));
        return {cosine ? Round(Flipped(Of(0.0), flip)) : kPiOver2, Log1pPart(arg, 1, w)};
    }
    const Pair y2 = exact::TwoSquare(y);
    const Pair R = dd::Sqrt(Sum(dd::Square(xp1), y2));  // |z + 1|
    const Pair S = Hypot(xm1, y);                       // |z - 1|
    const Pair A = Half(Sum(R, S));
    const Parts p{xp1, xm1, R, S, A, Div(Of(x), A)};

    double im;
    if (A.hi <= kACross) {
        Pair arg;
        if (x < 1) {
            const Pair K = Half(Sum(dd::Reciprocal(p.Rx1()), dd::Reciprocal(p.S1x())));
            // A - 1 + sqrt((A - 1)(A + 1)) = y (y K + sqrt(K (A + 1))): no y^2 to underflow.
            const Pair root = dd::Sqrt(Mul(K, AddDouble(A, 1.0)));
            if (y < kTinyPart) return {RealPart(x, y, cosine, flip, p, w), TinyTimes(root, y)};
            arg = exact::Multiply(Sum(exact::Multiply(K, y), root), y);
        } else {
            const Pair am1 = Half(Sum(Div(y2, p.Rx1()), p.Sx1()));
            arg = Sum(am1, dd::Sqrt(Mul(am1, AddDouble(A, 1.0))));
        }
        im = Log1pPart(arg, 1, w);
    } else {
        im = LogPart(Sum(A, dd::Sqrt(AddDouble(dd::Square(A), -1.0))), w);
    }

    return {RealPart(x, y, cosine, flip, p, w), im};
}

// atanh parts for finite x, y >= 0, not the pole x = 1, y = 0.
Complex AtanhParts(double x, double y, Way& w) noexcept {
    if (x >= kLargeAtanh || y >= kLargeAtanh) {
        // 1/z = (x - iy)/|z|^2, scaled; Im = pi/2 - y/|z|^2. Re takes the
        // next term too, Re 1/(3z^3) = Re(1/z) (x^2 - 3y^2)/(3|z|^4), up to
        // 2^-60 of it; the one after is below 2^-120.
        const int e = fp::ExponentOfAny(dd::Larger(x, y));
        const double a = fp::ScaleAny(x, -e), b = fp::ScaleAny(y, -e);
        const Pair n = exact::SumOfProducts(a, a, b, b);
        const Pair inv = dd::Reciprocal(n);
        const Pair r = exact::Multiply(inv, a);
        const double term = fp::ScaleAny((a * a - 3 * b * b) / (3 * n.hi * n.hi), -2 * e);
        // Rounded once where 1/x is subnormal.
        const double re = exact::RoundScaled(AddDouble(r, r.hi * term), -e);
        const double corr = fp::ScaleAny(Round(exact::Multiply(inv, b)), -e);
        return {re, Round(AddDouble(dd::kPiOver2, -corr))};
    }
    // (1 - x)^2 + y^2 = 2^2e N, scaled; V = 4x/((1 - x)^2 + y^2).
    const Pair omx = exact::TwoSum(1.0, -x);
    const double m = dd::Larger(std::fabs(omx.hi), y);
    int e = 0;
    Pair n;
    // Where no square, product or tail leaves the normal range the scaling
    // changes no bit: it is left out.
    if (m <= 0x1p30 && m >= 0x1p-30 && x >= 0x1p-800 && y >= 0x1p-400 && std::fabs(omx.hi) >= 0x1p-400 &&
        (omx.lo == 0 || std::fabs(omx.lo) >= 0x1p-900)) {
        n = Sum(dd::Square(omx), exact::TwoSquare(y));
    } else {
        e = fp::ExponentOfAny(m);
        const Pair omxs{fp::ScaleAny(omx.hi, -e), fp::ScaleAny(omx.lo, -e)};
        n = Sum(dd::Square(omxs), exact::TwoSquare(fp::ScaleAny(y, -e)));
    }
    double re;
    if (e < -30) {
        // V > 2^60: ln(1 + V) = ln V to 2^-60; ln V = ln 4x - ln N - 2e ln 2.
        Slow(w, false);
        const Pair lv = Sum(Sum(dd::Log(Of(4 * x)), Negate(dd::Log(n))),
                            exact::FastTwoSum(-2 * e * dd::kLn2Head, -2 * e * dd::kLn2Tail));
        re = Round({0.25 * lv.hi, 0.25 * lv.lo});
    } else if (fp::ScaleAny(4 * x, -2 * e) < 0x1p-200 * n.hi) {
        // V < 2^-200: ln(1 + V)/4 = V/4 to 2^-200, V formed with its
        // exponent apart and rounded once (it may be subnormal).
        const int up = x < 0x1p-500 ? 600 : 0;
        re = exact::RoundScaled(Div(Of(fp::ScaleAny(4 * x, up)), n), -2 * e - 2 - up);
    } else {
        re = Log1pPart(Div(Of(fp::ScaleAny(4 * x, -2 * e)), n), 0.25, w);
    }
    // (1 - x)(1 + x) - y^2 = 1 - x^2 - y^2, exactly formed.
    const Pair x2 = exact::TwoSquare(x), y2 = exact::TwoSquare(y);
    const Pair d = Sum(AddDouble(Negate(x2), 1.0), Negate(y2));
    // Where y is tiny and d > 0, Im = y/d to 2^-1000, formed 2^600 higher.
    if (y < kTinyPart && d.hi > 0) return {re, exact::RoundScaled(Div(Of(y * 0x1p600), d), -600)};
    return {re, Angle(Of(2 * y), d, false, 0.5, w)};
}

// Special values (C99 G.6.2.2; asinh is odd and asinh(conj z) = conj(asinh z)):
//   asinh(+-0 + i0) = +-0 + i0;
//   asinh(x + i inf) = +-inf + i pi/2 for finite x (Re with the sign of x);
//   asinh(x + i NaN) = NaN + i NaN for finite x;
//   asinh(+-inf + iy) = +-inf + i0 for finite y; asinh(+-inf + i inf) = +-inf + i pi/4;
//   asinh(+-inf + i NaN) = +-inf + i NaN;
//   asinh(NaN + i0) = NaN + i0; asinh(NaN + i inf) = +inf + i NaN;
//   asinh(NaN + iy) = NaN + i NaN otherwise.
Complex AsinhBy(ComplexIn z, Way& w) noexcept {
    const double x = z.Re, y = z.Im;
    if (std::isnan(x)) {
        if (y == 0) return {x, y};
        if (std::isinf(y)) return {kInf, kNaN};
        return {kNaN, kNaN};
    }
    if (std::isinf(x)) {
        if (std::isnan(y)) return {x, y};
        return {x, std::copysign(std::isinf(y) ? kPiOver4 : 0.0, y)};
    }
    if (std::isinf(y)) return {std::copysign(kInf, x), std::copysign(kPiOver2, y)};
    if (std::isnan(y)) return {kNaN, kNaN};
    // asinh z = -i asin(iz): Re asinh = Im asin(|y| + i|x|), Im asinh = Re asin.
    const Arc a = ArcParts(std::fabs(y), std::fabs(x), false, false, w);
    return {std::copysign(a.im, x), std::copysign(a.re, y)};
}

// asin z = -i asinh(iz), special values included (C99 G.6.1.2 defines them so).
Complex AsinBy(ComplexIn z, Way& w) noexcept {
    const Complex h = AsinhBy({-z.Im, z.Re}, w);
    return {h.Im, -h.Re};
}

// Special values (C99 G.6.1.1; acos(conj z) = conj(acos z)):
//   acos(+-0 + i0) = pi/2 - i0; acos(+-0 + i NaN) = pi/2 + i NaN;
//   acos(x + i inf) = pi/2 - i inf for finite x;
//   acos(x + i NaN) = NaN + i NaN for finite nonzero x;
//   acos(-inf + iy) = pi - i inf, acos(+inf + iy) = +0 - i inf for finite y >= +0;
//   acos(-inf + i inf) = 3pi/4 - i inf, acos(+inf + i inf) = pi/4 - i inf;
//   acos(+-inf + i NaN) = NaN - i inf (the sign of the infinity is free);
//   acos(NaN + i inf) = NaN - i inf; acos(NaN + iy) = NaN + i NaN otherwise.
// The cut: Im takes the side of the sign of y's zero, acos(2 + i0) = +0 - 1.3169578969248166i.
Complex AcosBy(ComplexIn z, Way& w) noexcept {
    const double x = z.Re, y = z.Im;
    const double minusInfinity = -std::copysign(kInf, y);  // Im on the side of y
    if (std::isnan(x)) return {kNaN, std::isinf(y) ? minusInfinity : kNaN};
    if (std::isinf(x)) {
        if (std::isnan(y)) return {kNaN, -kInf};
        if (std::isinf(y)) return {x > 0 ? kPiOver4 : kThreePiOver4, minusInfinity};
        return {x > 0 ? 0.0 : kPi, minusInfinity};
    }
    if (std::isinf(y)) return {kPiOver2, minusInfinity};
    if (std::isnan(y)) return {x == 0 ? kPiOver2 : kNaN, kNaN};
    const Arc a = ArcParts(std::fabs(x), std::fabs(y), true, x < 0, w);
    return {a.re, -std::copysign(a.im, y)};
}

// Special values (C99 G.6.2.1; acosh(conj z) = conj(acosh z)):
//   acosh(+-0 + i0) = +0 + i pi/2; acosh(x + i inf) = +inf + i pi/2 for finite x;
//   acosh(+-0 + i NaN) = NaN + i pi/2 (C17, after defect report 471);
//   acosh(x + i NaN) = NaN + i NaN for finite nonzero x;
//   acosh(-inf + iy) = +inf + i pi, acosh(+inf + iy) = +inf + i0 for finite y >= +0;
//   acosh(-inf + i inf) = +inf + i 3pi/4, acosh(+inf + i inf) = +inf + i pi/4;
//   acosh(+-inf + i NaN) = +inf + i NaN; acosh(NaN + i inf) = +inf + i NaN;
//   acosh(NaN + iy) = NaN + i NaN otherwise.
// Elsewhere acosh z = |Im acos z| + i Re acos z, Im with the sign of y.
Complex AcoshBy(ComplexIn z, Way& w) noexcept {
    const double x = z.Re, y = z.Im;
    if (std::isnan(x)) return {std::isinf(y) ? kInf : kNaN, kNaN};
    if (std::isinf(x)) {
        if (std::isnan(y)) return {kInf, y};
        if (std::isinf(y)) return {kInf, std::copysign(x > 0 ? kPiOver4 : kThreePiOver4, y)};
        return {kInf, std::copysign(x > 0 ? 0.0 : kPi, y)};
    }
    if (std::isinf(y)) return {kInf, std::copysign(kPiOver2, y)};
    if (std::isnan(y)) return {kNaN, x == 0 ? kPiOver2 : kNaN};
    const Arc a = ArcParts(std::fabs(x), std::fabs(y), true, x < 0, w);
    return {a.im, std::copysign(a.re, y)};
}

// Special values (C99 G.6.2.3; atanh is odd and atanh(conj z) = conj(atanh z)):
//   atanh(+-0 + i0) = +-0 + i0; atanh(+-0 + i NaN) = +-0 + i NaN;
//   atanh(+-1 + i0) = +-inf + i0 (the pole);
//   atanh(x + i inf) = +-0 + i pi/2 for finite x; atanh(x + i NaN) = NaN + i NaN for finite nonzero x;
//   atanh(+-inf + iy) = +-0 + i pi/2 for finite y; atanh(+-inf + i inf) = +-0 + i pi/2;
//   atanh(+-inf + i NaN) = +-0 + i NaN;
//   atanh(NaN + i inf) = +0 + i pi/2; atanh(NaN + iy) = NaN + i NaN otherwise.
// The cuts: atanh(2 + i0) has Im +pi/2 and atanh(2 - i0) Im -pi/2.
Complex AtanhBy(ComplexIn z, Way& w) noexcept {
    const double x = z.Re, y = z.Im;
    if (std::isnan(x)) return std::isinf(y) ? Complex{0.0, std::copysign(kPiOver2, y)} : Complex{kNaN, kNaN};
    if (std::isinf(x)) return {std::copysign(0.0, x), std::isnan(y) ? y : std::copysign(kPiOver2, y)};
    if (std::isinf(y)) return {std::copysign(0.0, x), std::copysign(kPiOver2, y)};
    if (std::isnan(y)) return {x == 0 ? x : kNaN, kNaN};
    const double ax = std::fabs(x), ay = std::fabs(y);
    if (ax == 1 && ay == 0) return {std::copysign(kInf, x), y};
    const Complex a = AtanhParts(ax, ay, w);
    return {std::copysign(a.Re, x), std::copysign(a.Im, y)};
}

// atan z = -i atanh(iz), special values included (C99 G.6.1.3 defines them so):
// atan(0 + i) = +0 + i inf.
Complex AtanBy(ComplexIn z, Way& w) noexcept {
    const Complex h = AtanhBy({-z.Im, z.Re}, w);
    return {h.Im, -h.Re};
}

}  // namespace

Complex Asin(ComplexIn z) noexcept {
    Way w{detail::Inverse::Asin};
    return AsinBy(z, w);
}
Complex Acos(ComplexIn z) noexcept {
    Way w{detail::Inverse::Acos};
    return AcosBy(z, w);
}
Complex Atan(ComplexIn z) noexcept {
    Way w{detail::Inverse::Atan};
    return AtanBy(z, w);
}
Complex Asinh(ComplexIn z) noexcept {
    Way w{detail::Inverse::Asinh};
    return AsinhBy(z, w);
}
Complex Acosh(ComplexIn z) noexcept {
    Way w{detail::Inverse::Acosh};
    return AcoshBy(z, w);
}
Complex Atanh(ComplexIn z) noexcept {
    Way w{detail::Inverse::Atanh};
    return AtanhBy(z, w);
}

Complex InverseBy(detail::Inverse f, Complex z, detail::InverseRoute& route) noexcept {
    Way w{f, route.widen, route.accurate};
    Complex r{};
    switch (f) {
        case detail::Inverse::Asin:
            r = AsinBy(z, w);
            break;
        case detail::Inverse::Acos:
            r = AcosBy(z, w);
            break;
        case detail::Inverse::Atan:
            r = AtanBy(z, w);
            break;
        case detail::Inverse::Asinh:
            r = AsinhBy(z, w);
            break;
        case detail::Inverse::Acosh:
            r = AcoshBy(z, w);
            break;
        case detail::Inverse::Atanh:
            r = AtanhBy(z, w);
            break;
    }
    route.slow = w.slow;
    return r;
}

}  // namespace cm::CM_VARIANT
