// The exponential family's fast route (ExponentialFamilyRoutes.h), built
// twice (Variants.h): sine, cosine and exponential from fine tables in plain
// double (FMA in the fused build), each part with a relative error bound and
// the rounding test.
//
// Every bound below covers the distance of a fast value both to the exact
// value and to the accurate route's pair, and it holds for both builds (the
// split one rounds each product of an Fma once more, counted), so that a part
// is taken only where the accurate route rounds to the same double: the
// result does not depend on the route or the build.
#include <emmintrin.h>

#include <cmath>
#if defined(__FMA__)
#include <immintrin.h>
#endif

#include "Variants.h"
// After Variants.h, which renames their inline helpers in the fused build.
#include "DoubleDouble.h"
#include "ExponentialFamilyRoutes.h"
#include "FineKernels.h"
#include "RouteCounts.h"

namespace cm::CM_VARIANT {

using detail::Family;
using exact::FastTwoSum;
using exact::Pair;
using exact::TwoProduct;
using exact::TwoSum;

namespace {

using dd::ExpPart;
using dd::ExpReduced;
using dd::FineReduced;
using dd::Fma;
using dd::InFineRange;
using dd::kFineExpError;
using dd::kFineSinCosError;
using dd::kSinCosUnnormalisedError;
using dd::ReduceExp;
using dd::ReduceFine;

// A multiplier as a normalised pair and its error bound relative to the head,
// against the exact value and the accurate route's pair alike.
struct Factor {
    Pair v;
    double rel;
};
struct SinCosFactors {
    Factor sin, cos;
};

// Beyond the fine reduction (up to 2^20) the kernel's fast pairs, their
// absolute bounds made relative.
[[gnu::noinline]] bool SinCosWide(double y, SinCosFactors& out) noexcept {
    dd::SinCosBound t;
    if (!dd::SinCosFast(y, t)) return false;
    constexpr double kUp = 1 + 0x1p-40;  // the quotients' roundings
    out.sin = {t.sin, t.sinErr / std::fabs(t.sin.hi) * kUp};
    out.cos = {t.cos, t.cosErr / std::fabs(t.cos.hi) * kUp};
    return true;
}

// The fine sine and cosine in the two lanes of a vector, the cosine in the
// first: lane by lane the operations of the bound above.
using V2 = double __attribute__((vector_size(16)));
using V2i = long long __attribute__((vector_size(16)));

[[gnu::always_inline]] inline V2 Splat(double x) noexcept {
    return V2{x, x};
}
[[gnu::always_inline]] inline V2 FmaV(V2 a, V2 b, V2 c) noexcept {
#if defined(__FMA__)
    return _mm_fmadd_pd(a, b, c);
#else
    return a * b + c;
#endif
}
// a*b = hi + lo exactly, lane by lane (exact::TwoProduct).
[[gnu::always_inline]] inline void TwoProductV(V2 a, V2 b, V2& hi, V2& lo) noexcept {
    hi = a * b;
#if defined(__FMA__)
    lo = _mm_fmsub_pd(a, b, hi);
#else
    const V2 splitter = Splat(134217729.0);
    const V2 ta = splitter * a, tb = splitter * b;
    const V2 ah = ta - (ta - a), bh = tb - (tb - b);
    const V2 al = a - ah, bl = b - bh;
    lo = ((ah * bh - hi) + ah * bl + al * bh) + al * bl;
#endif
}
[[gnu::always_inline]] inline V2 AbsV(V2 x) noexcept {
    return reinterpret_cast<V2>(reinterpret_cast<V2i>(x) & V2i{0x7FFFFFFFFFFFFFFF, 0x7FFFFFFFFFFFFFFF});
}

struct SinCosV {
    V2 hi, lo;  // (cos, sin), the tails at most 2^-12.4 of the heads
};

[[gnu::always_inline]] inline bool SinCosFineV(double y, SinCosV& out) noexcept {
    FineReduced f;
    if (!ReduceFine(y, f)) return false;
    V2 a, al;
    __builtin_memcpy(&a, f.e, sizeof a);  // (c, s)
    __builtin_memcpy(&al, f.e + 2, sizeof al);
    constexpr V2i kFirstSign{static_cast<long long>(0x8000000000000000ull), 0};
    const V2 b = reinterpret_cast<V2>(reinterpret_cast<V2i>(__builtin_shuffle(a, V2i{1, 0})) ^ kFirstSign);  // (-s, c)
    const V2 bl = reinterpret_cast<V2>(reinterpret_cast<V2i>(__builtin_shuffle(al, V2i{1, 0})) ^ kFirstSign);
    const V2 rh = Splat(f.rh);
    V2 ph, pl;
    TwoProductV(b, rh, ph, pl);
    const V2 s0 = a + ph, s0lo = ph - (s0 - a);  // FastTwoSum: |c| >= 2|s rh| or c = 0, and the same for s
    out.hi = s0;
    out.lo = FmaV(b, Splat(f.sigma), FmaV(a, Splat(f.m), FmaV(bl, rh, (s0lo + pl) + al)));
    return true;
}

// Rounded in both lanes (Rounded): both parts, lane 0 the real one.
[[gnu::always_inline]] inline bool RoundedV(V2 p, V2 lo, V2 bound, Complex& out) noexcept {
    const V2 below = p + (lo - bound);
    const V2 above = p + (lo + bound);
    out = {below[0], below[1]};
    return _mm_movemask_pd(_mm_cmpeq_pd(below, above)) == 3;
}

// A part m*e rounded, taken when every value within the bound rounds alike:
// rel covers both factors' errors and 2^-74 for the roundings of both
// routes' products (the accurate one's below 2^-76, the fast one's 2^-104),
// extra any absolute error. The test is made on p + lo unnormalised: the
// roundings of lo -+ bound are 2^-53 of |lo|, which the factors' bounds
// count where their tails are left unnormalised, and 2^-100 |p| covers the
// rest, as in dd::RoundsSame; the result is either side's sum. Products
// stay normal (|m| >= 2^-402, |e| within 2^+-1 or |m| within 2^+-1 and |e|
// within 2^+-400).
[[gnu::always_inline]] inline bool Rounded(double p, double lo, double bound, double& out) noexcept {
    const double below = p + (lo - bound);
    out = below;
    return below == p + (lo + bound);
}
[[gnu::always_inline]] inline bool Part(Pair m, Pair e, double rel, double extra, double widen, double& out) noexcept {
    const Pair p = TwoProduct(m.hi, e.hi);
    const double lo = Fma(m.lo, e.hi, Fma(m.lo, e.lo, Fma(m.hi, e.lo, p.lo)));
    return Rounded(p.hi, lo, Fma(std::fabs(p.hi), rel + 0x1p-100, extra) * widen, out);
}
// The same for a double e.
[[gnu::always_inline]] inline bool Part(Pair m, double e, double rel, double widen, double& out) noexcept {
    const Pair p = TwoProduct(m.hi, e);
    return Rounded(p.hi, Fma(m.lo, e, p.lo), std::fabs(p.hi) * ((rel + 0x1p-100) * widen), out);
}
constexpr double kProductError = 0x1p-74;
// e with a tail up to 2^-18 of its head (w Q(h) <= 2^-18.05): the sums with
// its products rounded (and the products in the split build), and the
// roundings of lo -+ bound in the test, 4 times 2^-71.
constexpr double kUnnormalisedError = 0x1p-68;

// The ways beyond the fine reduction (|y| > 1024), in scalars: each called
// from a copy of its caller of its own, so that the fine path's values stay
// in registers.
[[gnu::noinline]] bool ExpWide(double x, double y, double widen, Complex& out) noexcept {
    SinCosFactors t;
    if (!SinCosWide(y, t)) return false;
    const ExpReduced r = ReduceExp(x);
    const Pair e = ExpPart(r.k, 1.0, r);
    constexpr double kRel = kFineExpError + kUnnormalisedError + kProductError;
    double re, im;
    if (!Part(t.cos.v, e, t.cos.rel + kRel, 0, widen, re) || !Part(t.sin.v, e, t.sin.rel + kRel, 0, widen, im))
        return false;
    const double scale = fp::PowerOfTwoNormal(r.k >> 7);
    out = {re * scale, im * scale};
    return true;
}

[[gnu::noinline]] bool PolarWide(double rho, double theta, double widen, Complex& out) noexcept {
    SinCosFactors t;
    if (!SinCosWide(theta, t)) return false;
    return Part(t.cos.v, rho, t.cos.rel + kProductError, widen, out.Re) &&
           Part(t.sin.v, rho, t.sin.rel + kProductError, widen, out.Im);
}

// y1 cosh u and y2 sinh u for 1/16 <= |u| <= 176, y1 and y2 the cosine and
// sine of v (swapped for the sines), as the accurate route forms them:
// (e^a + e^-a)/2 and (e^a - e^-a)/2 below B, e^a/2 from B on. Both
// exponentials are within 2^-67 of theirs, so both sums are within 2^-67
// of e^a + e^-a: relative for the cosh, the sinh's bound that times
// the cosh (sinh cancels by at most 16 from 1/16 on).
[[gnu::noinline]] bool HyperbolicWide(double u, double v, bool sines, double widen, double& c, double& s) noexcept {
    const double a = std::fabs(u);
    SinCosFactors t;
    if (!SinCosWide(v, t)) return false;
    const ExpReduced r = ReduceExp(a);
    const Pair plus = ExpPart(r.k, 1.0, r);
    Pair ch, sh;
    if (a < kHyperbolicLarge) {
        const Pair minus = ExpPart(-r.k, -1.0, r);
        const double down = fp::PowerOfTwoNormal((-r.k >> 7) - (r.k >> 7));
        const double mh = minus.hi * down, ml = minus.lo * down;
        const Pair c0 = FastTwoSum(plus.hi, mh);
        ch = {c0.hi, c0.lo + (plus.lo + ml)};
        const Pair s0 = FastTwoSum(plus.hi, -mh);
        sh = {s0.hi, s0.lo + (plus.lo - ml)};
    } else {
        ch = sh = plus;
    }
    const Factor& y1 = sines ? t.sin : t.cos;
    const Factor& y2 = sines ? t.cos : t.sin;
    double cv, sv;
    if (!Part(y1.v, ch, y1.rel + (kFineExpError + kUnnormalisedError + kProductError), 0, widen, cv) ||
        !Part(y2.v, sh, y2.rel + kProductError,
              std::fabs(y2.v.hi) * ch.hi * ((kFineExpError + kUnnormalisedError) * (1 + 0x1p-50)), widen, sv))
        return false;
    const double scale = fp::PowerOfTwoNormal((r.k >> 7) - 1);
    c = cv * scale;
    s = fp::FromBits(fp::Bits(sv * scale) ^ (fp::Bits(u) & fp::kSignBit));  // u's sign, without a branch
    return true;
}

// The fine path of Exp and Polar in vectors: the operations of Part lane by
// lane, so the same bounds.
[[gnu::always_inline]] inline bool ExpFine(double x, double y, double widen, Complex& out) noexcept {
    SinCosV t;
    if (!SinCosFineV(y, t)) return false;
    const ExpReduced r = ReduceExp(x);
    const Pair e = ExpPart(r.k, 1.0, r);
    constexpr double kRel =
        kFineSinCosError + kSinCosUnnormalisedError + kFineExpError + kUnnormalisedError + kProductError + 0x1p-100;
    V2 ph, pl;
    TwoProductV(t.hi, Splat(e.hi), ph, pl);
    const V2 el = Splat(e.lo);
    const V2 lo = FmaV(t.lo, Splat(e.hi), FmaV(t.lo, el, FmaV(t.hi, el, pl)));
    Complex v;
    if (!RoundedV(ph, lo, AbsV(ph) * Splat(kRel * widen), v)) return false;
    const double scale = fp::PowerOfTwoNormal(r.k >> 7);
    out = {v.Re * scale, v.Im * scale};
    return true;
}

[[gnu::always_inline]] inline bool PolarFine(double rho, double theta, double widen, Complex& out) noexcept {
    SinCosV t;
    if (!SinCosFineV(theta, t)) return false;
    constexpr double kRel = kFineSinCosError + kSinCosUnnormalisedError + kProductError + 0x1p-100;
    const V2 r = Splat(rho);
    V2 ph, pl;
    TwoProductV(t.hi, r, ph, pl);
    return RoundedV(ph, FmaV(t.lo, r, pl), AbsV(ph) * Splat(kRel * widen), out);
}

// cosh a and sinh a for 2^-300 <= a < 1/16 by their series, in the lanes:
//   cosh a = 1 + w/2 + w^2 Q(w), w = a^2 as a pair, Q to w^4/10!:
//            truncation 2^-76.8, the roundings of w^2 Q (at most 2^-20.6)
//            and the sums 2^-72;
//   sinh a = a + a^3/6 + a^3 w P(w), P to w^3/11!: truncation 2^-80.5 a;
//            a^3 and a^3/6 as pairs (to 2^-100 a^3), the rest at most
//            2^-22.9 a, its roundings 2^-73.5 a;
// tails at most 2^-20 of the heads. The accurate route's pairs are within
// 2^-100 (cosh) and 2^-75 (sinh, its series): 2^-71 relative for both.
constexpr double kSeriesError = 0x1p-71;

[[gnu::always_inline]] inline void SmallHyperbolic(double a, V2& hi, V2& lo) noexcept {
    const Pair w2 = exact::TwoSquare(a);
    const double w = w2.hi;
    const double qc = Fma(Fma(Fma(w, 1.0 / 3628800, 1.0 / 40320), w, 1.0 / 720), w, 1.0 / 24);
    const Pair c0 = FastTwoSum(1.0, 0.5 * w);
    const double clo = c0.lo + Fma(w * w, qc, 0.5 * w2.lo);
    const Pair cube = TwoProduct(a, w);
    const double cubeLo = Fma(a, w2.lo, cube.lo);
    const Pair sixth = TwoProduct(cube.hi, dd::kOneSixth.hi);
    const double sixthLo = Fma(cube.hi, dd::kOneSixth.lo, Fma(cubeLo, dd::kOneSixth.hi, sixth.lo));
    const double qs = Fma(Fma(Fma(w, 1.0 / 39916800, 1.0 / 362880), w, 1.0 / 5040), w, 1.0 / 120);
    const double rest = cube.hi * (w * qs);
    const Pair s0 = FastTwoSum(a, sixth.hi);
    hi = V2{c0.hi, s0.hi};
    lo = V2{clo, s0.lo + (sixthLo + rest)};
}

// HyperbolicWide's products on the fine path, in vectors: lane 0 y1 cosh u,
// lane 1 y2 sinh u, each lane Part's operations.
[[gnu::always_inline]] inline bool HyperbolicFine(double u, double v, bool sines, double widen, double& c,
                                                  double& s) noexcept {
    const double a = std::fabs(u);
    SinCosV t;
    if (!SinCosFineV(v, t)) return false;
    if (sines) {  // (sin, cos)
        t.hi = __builtin_shuffle(t.hi, V2i{1, 0});
        t.lo = __builtin_shuffle(t.lo, V2i{1, 0});
    }
    constexpr double kRel = kFineSinCosError + kSinCosUnnormalisedError + kProductError + 0x1p-100;
    constexpr double kExpRel = kFineExpError + kUnnormalisedError;
    if (a < 0x1p-4) [[unlikely]] {
        V2 eh, el;
        SmallHyperbolic(a, eh, el);
        V2 ph, pl;
        TwoProductV(t.hi, eh, ph, pl);
        const V2 lo = FmaV(t.lo, eh, FmaV(t.lo, el, FmaV(t.hi, el, pl)));
        Complex out;
        if (!RoundedV(ph, lo, AbsV(ph) * Splat((kRel + kSeriesError + kUnnormalisedError) * widen), out)) return false;
        c = out.Re;
        s = fp::FromBits(fp::Bits(out.Im) ^ (fp::Bits(u) & fp::kSignBit));
        return true;
    }
    const ExpReduced r = ReduceExp(a);
    const Pair plus = ExpPart(r.k, 1.0, r);
    V2 eh = Splat(plus.hi), el = Splat(plus.lo);
    if (a < kHyperbolicLarge) {
        const Pair minus = ExpPart(-r.k, -1.0, r);
        const double down = fp::PowerOfTwoNormal((-r.k >> 7) - (r.k >> 7));
        const double mh = minus.hi * down, ml = minus.lo * down;
        const V2 m = V2{mh, -mh};
        const V2 sum = eh + m;
        el = (m - (sum - eh)) + (el + V2{ml, -ml});
        eh = sum;
    }
    V2 ph, pl;
    TwoProductV(t.hi, eh, ph, pl);
    const V2 lo = FmaV(t.lo, eh, FmaV(t.lo, el, FmaV(t.hi, el, pl)));
    const V2 rel = V2{kRel + kExpRel, kRel};
    const V2 extra = V2{0.0, std::fabs(t.hi[1]) * eh[0] * (kExpRel * (1 + 0x1p-50))};
    Complex out;
    if (!RoundedV(ph, lo, FmaV(AbsV(ph), rel, extra) * Splat(widen), out)) return false;
    const double scale = fp::PowerOfTwoNormal((r.k >> 7) - 1);
    c = out.Re * scale;
    s = fp::FromBits(fp::Bits(out.Im * scale) ^ (fp::Bits(u) & fp::kSignBit));  // u's sign, without a branch
    return true;
}

[[gnu::always_inline]] inline bool ExpFastWay(double x, double y, double widen, Complex& out) noexcept {
    if (!(std::fabs(x) <= kExpShortWay)) return false;
    return InFineRange(y) ? ExpFine(x, y, widen, out) : ExpWide(x, y, widen, out);
}
[[gnu::always_inline]] inline bool PolarFastWay(double rho, double theta, double widen, Complex& out) noexcept {
    const double ar = std::fabs(rho);
    if (!(ar >= 0x1p-400 && ar <= 0x1p400)) return false;
    return InFineRange(theta) ? PolarFine(rho, theta, widen, out) : PolarWide(rho, theta, widen, out);
}
[[gnu::always_inline]] inline bool HyperbolicFastWay(double u, double v, bool sines, double widen, double& c,
                                                     double& s) noexcept {
    const double a = std::fabs(u);
    if (!(a >= 0x1p-300 && a <= kExpShortWay)) return false;
    if (InFineRange(v)) return HyperbolicFine(u, v, sines, widen, c, s);
    return a >= 0x1p-4 && HyperbolicWide(u, v, sines, widen, c, s);  // the series on the fine path only
}

[[gnu::always_inline]] inline bool Fast(Family f, Complex z, double widen, Complex& out) noexcept {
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

// Where the fast route declines: counted per function in the route-share
// report's build, nothing but the call elsewhere.
Complex Slower(Family f, Complex z) noexcept {
    switch (f) {
        case Family::Exp:
            CM_COUNT_ROUTE("Exp accurate or special");
            break;
        case Family::Cos:
            CM_COUNT_ROUTE("Cos accurate or special");
            break;
        case Family::Cosh:
            CM_COUNT_ROUTE("Cosh accurate or special");
            break;
        case Family::Sin:
            CM_COUNT_ROUTE("Sin accurate or special");
            break;
        case Family::Sinh:
            CM_COUNT_ROUTE("Sinh accurate or special");
            break;
        case Family::Polar:
            CM_COUNT_ROUTE("Polar accurate or special");
            break;
    }
    return detail::AccurateRoute(f, z);
}

[[gnu::always_inline]] inline Complex Routed(Family f, Complex z) noexcept {
    Complex r;
    if (Fast(f, z, 1.0, r)) [[likely]]
        return r;
    return Slower(f, z);
}

}  // namespace

bool FamilyFast(Family f, Complex z, double widen, Complex& out) noexcept {
    return Fast(f, z, widen, out);
}

Complex ExpRoute(Complex z) noexcept {
    return Routed(Family::Exp, z);
}
Complex CosRoute(Complex z) noexcept {
    return Routed(Family::Cos, z);
}
Complex CoshRoute(Complex z) noexcept {
    return Routed(Family::Cosh, z);
}
Complex SinRoute(Complex z) noexcept {
    return Routed(Family::Sin, z);
}
Complex SinhRoute(Complex z) noexcept {
    return Routed(Family::Sinh, z);
}
Complex PolarRoute(double rho, double theta) noexcept {
    return Routed(Family::Polar, {rho, theta});
}

}  // namespace cm::CM_VARIANT
