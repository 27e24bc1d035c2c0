// The fast routes' fine kernels, in plain double (FMA in the fused build):
// the sine and cosine from y = k pi/128 + r and a table of the whole turn,
// each within 2^-63 relative of its value and of SinCos's pair; e^x and e^-x
// from x = k ln2/128 + r and 2^(i/128), within 2^-67 of e^x and of Exp's
// pair (tables in DoubleDoubleTables.cpp). The exponential family assembles
// them in the lanes of a vector (ExponentialFamilyFast.cpp), SinCosFast and
// ExpFast in scalars: the same operations, so the same bounds.
//
// Included after Variants.h, like DoubleDouble.h: the fused build renames
// these helpers with the namespace.
#pragma once

#include <cmath>

#include "DoubleDouble.h"
#include "ExponentialFamilyRoutes.h"

namespace cm::dd {

inline constexpr double kFineShift = 0x1.8p52;  // adding and removing it rounds to an integer

// y = k pi/128 + r, |r| <= pi/256: pi/128 in three parts, k*kFineP1 exact
// for |k| < 2^16 (|y| <= 1024).
// With FMA pi/128 rounded, y - k P1 exact (a multiple of 2^-59 below
// 2^-6.3), and the rest within 2^-43.9.
inline constexpr double kFineInvPi = 0x1.45f306dc9c883p+5;
#if defined(__FMA__)
inline constexpr double kFineP1Fused = 0x1.921fb54442d18p-6;
inline constexpr double kFineP2Fused = 0x1.1a62633145c07p-60;
inline constexpr double kFineP3Fused = -0x1.f1976b7ed8fb8p-116;
#else
inline constexpr double kFineP1 = 0x1.921fb5444p-6;
inline constexpr double kFineP2 = 0x1.68c234c4c6629p-45;
inline constexpr double kFineP3 = -0x1.1fc8f8cbb5bf7p-99;
#endif
inline constexpr double kFineSinCosLimit = 1024;

// sin y and cos y for 2^-400 <= |y| <= 1024 (beyond, SinCosFast's wider reduction):
// r = rh + rl within 2^-105 |r| + 2^-131 of y - k pi/128 (below), s
// and c the sine and cosine of k pi/128 (pairs to 2^-107, their zeros exact).
//   sigma = sin r - rh = rl + rh w P(w), w = rh^2, to r^9: truncation
//           2^-88 |r|; the roundings of w, P, the products and the sum
//           2^-50.5 of |r^3/6| <= 2^-15.3 |r|, 2^-65.8 |r|; rl's part in
//           the cosine dropped, 2^-66.7 |r|;
//   m = cos r - 1 = -w/2 + w^2 Q(w) - (w's rest/2 + rh rl), to w^4:
//           truncation 2^-85, one rounding 2^-66.7;
//   sin y = s + c rh + (c sigma + s m + tails), cos y = c - s rh + (c m -
//           s sigma - tails), the first sum exact (|s| >= 2|c rh| or s = 0,
//           and the same for c), the products of the tails each rounded
//           (twice in the split build): 2^-65.1 |s| + 2^-67.2 |r| from
//           the parts with s and m, the rest 2^-66.8 |r|.
// Since |s| <= 2 |sin y| and |r| <= |sin y| (with c for cos y), both are
// within 2^-63.3 of their value; the accurate pairs are within 2^-67
// relative (2^-74 absolute, 2^-67.3 relative near the zeros), and the
// closest double to a multiple of pi below 1024 is more than 2^-61 from it:
// 2^-63 relative in all.
inline constexpr double kFineSinCosError = 0x1p-63;
// The pairs are left unnormalised, their tails at most 2^-12.4 of their
// heads (|s m| + |c sigma| <= 2^-13.7 |s| + 2^-15.3 |r|): in a product the
// sum with the tail's product rounded (and the product itself in the split
// build) and the roundings of lo -+ bound in the test, 3 times 2^-65.4, the
// smaller terms' roundings below 2^-70.
inline constexpr double kSinCosUnnormalisedError = 0x1.4p-64;

// The reduced argument and the two series, for the assembly in the lanes
// below.
struct FineReduced {
    const double* e;  // the table's point: cos, sin, their rests
    double rh, sigma, m;
};

[[gnu::always_inline]] inline bool ReduceFine(double y, FineReduced& out) noexcept {
    const double kd = (y * kFineInvPi + kFineShift) - kFineShift;
    const int k = static_cast<int>(kd);
#if defined(__FMA__)
    // rh + rl = r1 - k P2 - k P3: r1 - rh is exact where |r1| >= 2^-42
    // (rh within a factor 2 of r1), so rl is the rounding error of rh, itself
    // rounded; closer to a nonzero multiple of pi/128, the accurate route
    // (for k = 0 all is exact: rh = y, rl = 0).
    const double r1 = __builtin_fma(-kd, kFineP1Fused, y);
    if (!(std::fabs(r1) >= 0x1p-42) && kd != 0) [[unlikely]]
        return false;
    const double rh = __builtin_fma(-kd, kFineP2Fused, r1);
    const double rl = __builtin_fma(-kd, kFineP3Fused, __builtin_fma(-kd, kFineP2Fused, r1 - rh));
#else
    const double r1 = y - kd * kFineP1;  // exact: so is the product
    const exact::Pair p = exact::TwoProduct(kd, kFineP2);
    const exact::Pair rs = exact::TwoSum(r1, -p.hi);
    const double rh = rs.hi, rl = rs.lo - (p.lo + kd * kFineP3);
#endif
    // The sums grouped so that the terms known early are added first: the
    // polynomials' results come last.
    const exact::Pair w2 = exact::TwoSquare(rh);
    const double w = w2.hi, ww = w * w;
    const double ps = Fma(ww, Fma(w, 1.0 / 362880, -1.0 / 5040), Fma(w, 1.0 / 120, -1.0 / 6));
    const double pc = Fma(Fma(w, 1.0 / 40320, -1.0 / 720), w, 1.0 / 24);
    out.e = &dd::tables::kSinCosFine[4 * (k & 255)];
    out.rh = rh;
    out.sigma = Fma(rh * w, ps, rl);
    out.m = -0.5 * w + Fma(ww, pc, -Fma(0.5, w2.lo, rh * rl));
    return true;
}

inline bool InFineRange(double y) noexcept {
    const double ay = std::fabs(y);
    return ay >= 0x1p-400 && ay <= kFineSinCosLimit;
}

// x = k ln2/128 + r, |r| <= ln2/256, |k| < 2^15 (|x| <= kExpShortWay): ln2/128 in
// two parts, x - k L1 exact: with FMA for L1 rounded (x - k L1 is a
// multiple of 2^-61 below 2^-8), without for L1 to 38 bits (k L1 exact).
inline constexpr double kFineInvLn2 = 0x1.71547652b82fep+7;
#if defined(__FMA__)
inline constexpr double kFineL1Fused = 0x1.62e42fefa39efp-8;
inline constexpr double kFineL2Fused = 0x1.abc9e3b39803fp-63;
inline constexpr double kExpL1 = kFineL1Fused, kExpL2 = kFineL2Fused;
#else
inline constexpr double kFineL1 = 0x1.62e42fefap-8;
inline constexpr double kFineL2 = 0x1.cf79abc9e3b3ap-47;
inline constexpr double kExpL1 = kFineL1, kExpL2 = kFineL2;
#endif

// e^x = 2^n (hi + lo) for |x| <= 176, and e^-x from the same reduction:
// r = h + l within 2^-80, 2^(i/128) as a pair to 2^-106, e^r = 1 + h +
// (l + w Q(h)), w = h^2, Q to h^4/720:
// truncation 2^-72; the roundings of w, Q and the products and sums of the
// tail (twice in the split build) 2^-67.6; the table's tail times the
// series' tail dropped, 2^-71: within 2^-67 of e^x relative, the accurate
// pair within 2^-100.
inline constexpr double kFineExpError = 0x1p-67;

struct ExpReduced {
    int k;
    double h, l, w, even, odd;  // Q(+-h) = even +- h odd
};

[[gnu::always_inline]] inline ExpReduced ReduceExp(double x) noexcept {
    const double kd = (x * kFineInvLn2 + kFineShift) - kFineShift;
    const double r1 = Fma(-kd, kExpL1, x);  // exact
    // h + l: r1 - k L2 to 2^-80 (|k L2| <= 2^-31; r1 - h is exact unless
    // |r1| < 2^-30, and then its rounding is below 2^-82).
    const double h = Fma(-kd, kExpL2, r1);
    const double l = Fma(-kd, kExpL2, r1 - h);
    const double w = h * h;
    const double even = Fma(Fma(w, 1.0 / 720, 1.0 / 24), w, 0.5);
    const double odd = Fma(w, 1.0 / 120, 1.0 / 6);
    return {static_cast<int>(kd), h, l, w, even, odd};
}

// 2^(i/128) e^(sign r) for i = k mod 128, unnormalised (the tail up to 2^-18).
[[gnu::always_inline]] inline exact::Pair ExpPart(int k, double sign, const ExpReduced& e) noexcept {
    const double h = sign * e.h, l = sign * e.l;
    const double tail = Fma(e.w, Fma(h, e.odd, e.even), l);  // e^r - 1 - h
    const exact::Pair t = dd::tables::kExp2Fine[k & 127];
    const exact::Pair p = exact::TwoProduct(t.hi, h);
    const exact::Pair s = exact::FastTwoSum(t.hi, p.hi);
    double lo = (s.lo + p.lo) + t.lo;
    lo = Fma(t.lo, h, lo);
    lo = Fma(t.hi, tail, lo);
    return {s.hi, lo};
}

}  // namespace cm::dd
