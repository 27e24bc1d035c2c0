// The precise real kernels (DoubleDouble.h). Each series is written out term by
// term: the leading terms as pairs, the tail as a double polynomial by Horner.
#include "Variants.h"
// After Variants.h, which renames their inline helpers in the fused build.
#include "DoubleDouble.h"
#include "FineKernels.h"
#include "RouteCounts.h"

namespace cm::dd {

using exact::FastTwoSum;
using exact::TwoProduct;
using exact::TwoSquare;
using exact::TwoSum;

namespace {

constexpr Pair kOneThird{0x1.5555555555555p-2, 0x1.5555555555555p-56};
constexpr Pair kOneFifth{0x1.999999999999ap-3, -0x1.999999999999ap-57};

// e^x, x = (64k + i) ln2/64 + r: ln2/64 in three parts, the first with 35
// significant bits so that k*kL1 is exact for |k| < 2^18 (|x| < 1500).
constexpr double kInvLn2x64 = 0x1.71547652b82fep+6;  // 64/ln 2, rounded
constexpr double kL1 = 0x1.62e42fefcp-7;
constexpr double kL2 = -0x1.c610ca86c3899p-43;
constexpr double kL3 = 0x1.803f2f6af40f3p-98;
constexpr double kRoundingShift = 0x1.8p52;  // adding and removing it rounds to an integer

struct Reduced {
    int k;   // e^x = 2^(k/64) (1 + q)
    Pair q;  // e^r - 1
};

Reduced ReduceExp(Pair x) noexcept {
    const double t = x.hi * kInvLn2x64;
    const double kd = (t + kRoundingShift) - kRoundingShift;
    const double r1 = x.hi - kd * kL1;  // exact: kd*kL1 is, and it lies within a factor 2 of x.hi
    const Pair p2 = TwoProduct(kd, kL2);
    const Pair r = TwoSum(r1, -p2.hi);
    const Pair rr = FastTwoSum(r.hi, r.lo + ((x.lo - p2.lo) - kd * kL3));
    // e^r - 1 = r + r^2/2 + r^3 (1/3! + r/4! + ... + r^5/8!), |r| <= ln2/128.
    const double h = rr.hi;
    double tail = 1.0 / 40320;
    tail = tail * h + 1.0 / 5040;
    tail = tail * h + 1.0 / 720;
    tail = tail * h + 1.0 / 120;
    tail = tail * h + 1.0 / 24;
    tail = tail * h + 1.0 / 6;
    tail *= h * h * h;
    const Pair sq = TwoSquare(h);
    const Pair half = FastTwoSum(0.5 * sq.hi, 0.5 * sq.lo + h * rr.lo);
    const Pair q = AddDouble(exact::Add(rr, half), tail);
    return {static_cast<int>(kd), q};
}

// 2^(i/64) (1 + q) for i = k mod 64.
Pair TableTimesOnePlus(int k, Pair q) noexcept {
    const Pair t = tables::kExp2[k & 63];
    const Pair m = TwoProduct(t.hi, q.hi);
    const Pair s = TwoSum(t.hi, m.hi);
    return FastTwoSum(s.hi, s.lo + (m.lo + t.lo + t.hi * q.lo + t.lo * q.hi));
}

// c - a*b: one rounding with the FMA; without it from the exact product,
// the same value where c and the product's head lie within a factor 2 of
// each other (c - head then exact) and the difference is a double.
inline double Residual(double a, double b, double c) noexcept {
#if defined(__FMA__)
    return __builtin_fma(-a, b, c);
#else
    const Pair p = TwoProduct(a, b);
    return (c - p.hi) - p.lo;
#endif
}

// Both part magnitudes in [2^-400, 2^400): one unsigned comparison each.
constexpr uint64_t kAngleLow = 0x26F0000000000000ull;               // 2^-400
constexpr uint64_t kAngleSpan = 0x58F0000000000000ull - kAngleLow;  // to 2^400

}  // namespace

// ln(1 + u) = 2 atanh f, f = u/(2 + u), |f| <= 2^-7.5: 2f + 2f^3/3 + 2f^5/5
// as pairs, then 2f^7 (1/7 + f^2/9 + ... + f^8/15) in double. The double
// tail carries 2^-98 of the result, the truncation 2^-120.
Pair Log1pSmall(Pair u) noexcept {
    // Below 2^-200, u^2/2 is the only term that reaches the pair.
    if (u.hi < 0x1p-200 && u.hi > -0x1p-200) return AddDouble(u, -0.5 * u.hi * u.hi);
    const Pair f = Quotient(u, AddDouble(u, 2.0));
    const double h = f.hi, w = h * h;
    const Pair sq = FastTwoSum(w, exact::TwoSquare(h).lo + 2 * h * f.lo);  // f^2
    const Pair cube = exact::Multiply(sq, f);
    const Pair fifth = exact::Multiply(cube, sq);
    double tail = 1.0 / 15;
    tail = tail * w + 1.0 / 13;
    tail = tail * w + 1.0 / 11;
    tail = tail * w + 1.0 / 9;
    tail = tail * w + 1.0 / 7;
    tail *= fifth.hi * w;
    const Pair sum =
        AddDouble(exact::Add(exact::Add(f, exact::Multiply(cube, kOneThird)), exact::Multiply(fifth, kOneFifth)), tail);
    return {2 * sum.hi, 2 * sum.lo};
}

Pair Log(Pair x) noexcept {
    const uint64_t bits = fp::Bits(x.hi);
    int k = static_cast<int>(bits >> 52) - 1023;
    double m = fp::FromBits((bits & 0x000FFFFFFFFFFFFFull) | 0x3FF0000000000000ull);  // [1, 2)
    if (m >= 1.5) {
        m *= 0.5;
        ++k;
    }
    const double lo = fp::ScaleAny(x.lo, -k);
    const int j = static_cast<int>(m * 64 + 0.5);  // 48..96
    const double c = j * (1.0 / 64);
    // m - c is exact (within 1/128 of each other); it is zero or at least twice lo.
    const Pair d = FastTwoSum(m - c, lo);
    const Pair u = j == 64 ? d : Quotient(d, {c, 0.0});
    const Pair kLn2Part = FastTwoSum(k * kLn2Head, k * kLn2Tail);
    return exact::Add(exact::Add(kLn2Part, tables::kLogC[j - 48]), Log1pSmall(u));
}

Pair Log1p(Pair u) noexcept {
    if (u.hi <= 0x1p-7 && u.hi >= -0x1p-7) return Log1pSmall(u);
    const Pair s = TwoSum(1.0, u.hi);
    return Log(FastTwoSum(s.hi, s.lo + u.lo));
}

Pair LogModulus(double x, double y) noexcept {
    const double ax = x < 0 ? -x : x, ay = y < 0 ? -y : y;
    const double big = ax > ay ? ax : ay, small = ax > ay ? ay : ax;
    // |z|^2 = (a^2 + b^2) 4^e, 1 <= a < 2; a part more than 2^1020 below the
    // other may lose bits here, far below the last place of a^2.
    const int e = fp::ExponentOfAny(big);
    const double a = fp::ScaleAny(big, -e), b = fp::ScaleAny(small, -e);
    const Pair qa = TwoSquare(a), qb = b < 0x1p-480 ? Pair{b * b, 0.0} : TwoSquare(b);
    // = s 2^n with s in [sqrt(1/2), sqrt 2); s - 1 from the four halves by
    // sums that stay exact until one final rounding.
    constexpr double kSqrt2 = 0x1.6a09e667f3bcdp+0;
    const double approx = qa.hi + qb.hi;
    const int j = approx < kSqrt2 ? 0 : approx < 2 * kSqrt2 ? 1 : approx < 4 * kSqrt2 ? 2 : 3;
    const double down = fp::PowerOfTwoNormal(-j);
    const int n = 2 * e + j;
    const Pair lead = TwoSum(qa.hi * down, -1.0);
    const Pair sum = TwoSum(lead.hi, qb.hi * down);
    const Pair halves = TwoSum(qa.lo * down, qb.lo * down);
    const Pair top = TwoSum(sum.hi, halves.hi);
    const Pair d = FastTwoSum(top.hi, top.lo + ((sum.lo + halves.lo) + lead.lo));
    // ln|z| = (ln s + n ln 2)/2, n ln 2 from the pair of ln 2 (to 2^-107).
    const Pair l = exact::Add(exact::Multiply(kLn2, static_cast<double>(n)), Log1p(d));
    return {0.5 * l.hi, 0.5 * l.lo};
}

// ln|z| = ln(S)/2, S = big^2 + small^2 as a pair (exact squares, to
// 2^-104 relative), big in [2^-400, 2^400) and small = 0 or in [2^-400,
// big]: S = 2^k (z + zl), the cell i of z (DoubleDoubleTables.cpp), c its
// middle, r = z/c - 1 = (z rc - 1) + zl rc, rc = 1/c rounded:
//   z rc as an exact product, its head within 2^-8 of 1, so z rc - 1 = r0
//     is exact; r1, the tails' sum, rounded twice (2^-105);
//   ln S = k ln2 + ln(1/rc) + r - r^2/2 + r^3 Q(r), |r| <= 2^-8, Q to r^5:
//     truncation 2^-67 |r|; r^3 Q's roundings (and r's tail in it) 2^-51.5
//     |r|^3; r^2/2 from the exact square and r's tail;
//   the head sums by FastTwoSum (k ln2 exact, |ln c| > |r| unless c = 1);
//     the tails' sum 2^-82 (k ln2's pair and its roundings) and 2^-53 of
//     r^3 Q, added last, and for k = 0, c = 1 only 2^-104 |ln S|, S's pair,
//     r1's roundings and r1^2/2 2^-103.
// Within 2^-50 |r|^3 + 2^-67 |r| + 2^-81 (2^-103 for k = 0, c = 1) + 2^-99
// |ln S| of ln S; LogModulus within 2^-100 relative.
__attribute__((always_inline)) inline void LogSquareFast(double big, double small, int scale, PairBound& out) noexcept {
    const Pair qa = TwoSquare(big), qb = TwoSquare(small);
    const Pair top = FastTwoSum(qa.hi, qb.hi);  // big >= small
    const Pair sum = FastTwoSum(top.hi, top.lo + (qa.lo + qb.lo));
    constexpr uint64_t kOffset = 0x3FE5F00000000000ull;
    const uint64_t bits = fp::Bits(sum.hi);
    const uint64_t offset = bits - kOffset;
    const uint64_t exponent = offset & 0xFFF0000000000000ull;
    const int k = static_cast<int>(static_cast<int64_t>(offset) >> 52) + scale;
    const int i = static_cast<int>((offset >> 45) & 127);
    const double z = fp::FromBits(bits - exponent);
    const double zl = sum.lo * fp::FromBits(0x3FF0000000000000ull - exponent);
    const double rc = tables::kLogInvC[i];
    const Pair p = TwoProduct(z, rc);
    const double r0 = p.hi - 1, r1 = p.lo + zl * rc;  // r = r0 + r1, |r1| <= 2^-52
    const double h = r0 + r1, h2 = h * h;
    const double q01 = Fma(h, -1.0 / 4, 1.0 / 3), q23 = Fma(h, -1.0 / 6, 1.0 / 5);
    const double q45 = Fma(h, -1.0 / 8, 1.0 / 7);
    const double cube = h * h2 * Fma(h2, Fma(h2, q45, q23), q01);
    // r^2/2 = r0^2/2 + r0 r1 + r1^2/2, the last below 2^-105.
    const Pair sq = TwoSquare(r0);
    const Pair v = FastTwoSum(r0, -0.5 * sq.hi);  // |r0| > r0^2/2
    const Pair cell = tables::kLogCells[i];
    const Pair s1 = FastTwoSum(k * kLn2Head, cell.hi);  // |k ln2| > |ln c|, or k = 0
    const Pair s2 = FastTwoSum(s1.hi, v.hi);
    const double rest = ((s1.lo + s2.lo) + (cell.lo + k * kLn2Tail)) + ((v.lo + r1) - (0.5 * sq.lo + r0 * r1));
    const Pair l = FastTwoSum(s2.hi, rest + cube);
    out.v = {0.5 * l.hi, 0.5 * l.lo};
    const double ah = __builtin_fabs(h);
    const double absolute = k == 0 && i == 80 ? 0x1p-103 : 0x1p-81;
    out.err = 0.5 * (ah * (h2 * 0x1p-50 + 0x1p-67) + absolute + __builtin_fabs(l.hi) * 0x1p-97);
}

bool LogModulusFast(double x, double y, PairBound& out) noexcept {
    const uint64_t xb = fp::Bits(x) & ~fp::kSignBit, yb = fp::Bits(y) & ~fp::kSignBit;
    double big = fp::FromBits(xb > yb ? xb : yb), small = fp::FromBits(xb > yb ? yb : xb);
    int scale = 0;
    if (!(xb - kAngleLow < kAngleSpan && yb - kAngleLow < kAngleSpan)) [[unlikely]] {
        // Scaled so that big lies in [1, 2); small then exactly unless it
        // falls below 2^-400 (not taken, but for a zero).
        if (!(big <= 0x1.fffffffffffffp1023) || big == 0) return false;
        const int e = fp::ExponentOfAny(big);
        big = fp::ScaleAny(big, -e);
        small = fp::ScaleAny(small, -e);
        if (!(small >= 0x1p-400 || small == 0)) return false;
        scale = 2 * e;
    }
    LogSquareFast(big, small, scale, out);
    return true;
}

ScaledPair Exp(Pair x) noexcept {
    const Reduced red = ReduceExp(x);
    return {TableTimesOnePlus(red.k, red.q), red.k >> 6};
}

Pair ExpM1(double x) noexcept {
    const Reduced red = ReduceExp({x, 0.0});
    if (red.k == 0) return red.q;
    const Pair v = TableTimesOnePlus(red.k, red.q);
    const double scale = fp::PowerOfTwoNormal(red.k >> 6);
    const Pair s = TwoSum(v.hi * scale, -1.0);
    return FastTwoSum(s.hi, s.lo + v.lo * scale);
}

// pi/2 = kP1 + kP2 + kP3 to 2^-141; kP1 has 31 significant bits, so n*kP1
// is exact and y - n*kP1 exact by Sterbenz's lemma for |n| < 2^20.
constexpr double kTwoOverPi = 0x1.45f306dc9c883p-1;
constexpr double kP1 = 0x1.921fb544p+0;
constexpr double kP2 = 0x1.0b4611a626331p-34;
constexpr double kP3 = 0x1.1701b839a252p-88;
constexpr double kSinCosLimit = 0x1p20;

// y = n pi/2 + r for |y| >= 2^20 (Payne and Hanek): y = M 2^E with M the
// 53-bit significand, so y 2/pi mod 4 takes only the bits of 2/pi from
// 2^-(E-1) to 2^-(E+222): M times that 224-bit window, modulo 2^224, is
// (y 2/pi mod 4) 2^222; the bits beyond the window add below 2^-169.
Pair ReduceLarge(double y, int& n) noexcept {
    const uint64_t bits = fp::Bits(y) & 0x7FFFFFFFFFFFFFFFull;
    const uint64_t m = (bits & 0x000FFFFFFFFFFFFFull) | 0x0010000000000000ull;
    const int e = static_cast<int>(bits >> 52) - 1075;  // y = m 2^e, e >= -32 here
    const int first = e - 1 + 63;                       // index of bit 2^-(e-1), counted from the table's start
    const int word = first / 32, shift = first % 32;
    uint32_t x[7];  // the window, least significant word first
    for (int i = 0; i < 7; ++i) {
        const uint32_t hi = tables::kTwoOverPiBits[word + i];
        const uint32_t lo = tables::kTwoOverPiBits[word + i + 1];
        x[6 - i] = shift == 0 ? hi : (hi << shift) | (lo >> (32 - shift));
    }
    const uint32_t m0 = static_cast<uint32_t>(m), m1 = static_cast<uint32_t>(m >> 32);
    uint32_t r[7];
    uint64_t carry = 0;
    for (int i = 0; i < 7; ++i) {
        const uint64_t p0 = static_cast<uint64_t>(m0) * x[i];
        const uint64_t p1 = i > 0 ? static_cast<uint64_t>(m1) * x[i - 1] : 0;
        const uint64_t low = (p0 & 0xFFFFFFFFu) + (p1 & 0xFFFFFFFFu) + (carry & 0xFFFFFFFFu);
        r[i] = static_cast<uint32_t>(low);
        carry = (p0 >> 32) + (p1 >> 32) + (carry >> 32) + (low >> 32);
    }
    // The top two bits are n mod 4, the rest the fraction f; f >= 1/2 rounds
    // n up and leaves f - 1, negated here in integers so that no bit is lost.
    n = static_cast<int>(r[6] >> 30);
    const bool up = (r[6] & 0x20000000u) != 0;
    if (up) {
        ++n;
        uint64_t borrow = 1;
        for (int i = 0; i < 7; ++i) {
            const uint64_t v = static_cast<uint64_t>(static_cast<uint32_t>(~r[i])) + borrow;
            r[i] = static_cast<uint32_t>(v);
            borrow = v >> 32;
        }
    }
    r[6] &= 0x3FFFFFFFu;
    Pair f{0.0, 0.0};
    double scale = 0x1p-30;
    for (int i = 6; i >= 0; --i, scale *= 0x1p-32) f = AddDouble(f, r[i] * scale);
    const Pair angle = exact::Multiply(f, kPiOver2);
    return up ? Negate(angle) : angle;
}

// y = quadrant pi/2 + r, |r| <= pi/4 (a little more from the rounding of
// the quotient), for a finite y: Cody and Waite's three parts, then Payne
// and Hanek.
Pair Reduce(double y, int& quadrant) noexcept {
    if (y < kSinCosLimit && y > -kSinCosLimit) {
        const double nd = (y * kTwoOverPi + kRoundingShift) - kRoundingShift;
        const double r1 = y - nd * kP1;
        const Pair p2 = TwoProduct(nd, kP2);
        const Pair r0 = TwoSum(r1, -p2.hi);
        quadrant = static_cast<int>(nd);
        return FastTwoSum(r0.hi, r0.lo - (p2.lo + nd * kP3));
    }
    Pair r = ReduceLarge(y, quadrant);
    if (y < 0) {
        r = Negate(r);
        quadrant = -quadrant;
    }
    return r;
}

// sin and cos of quadrant pi/2 + r.
SinCosPair SinCosReduced(Pair r, int quadrant) noexcept {
    const bool negative = r.hi < 0;
    if (negative) r = Negate(r);
    // r = j/64 + t; j/64 and r.hi lie within 1/128, so r.hi - j/64 is exact.
    const int j = static_cast<int>(r.hi * 64 + 0.5);
    const Pair t = FastTwoSum(r.hi - j * (1.0 / 64), r.lo);
    const double h = t.hi, w = h * h;
    // sin t = t - t^3/6 + t^5/120 - t^7/5040 + t^9/362880.
    double st = 1.0 / 362880;
    st = st * w - 1.0 / 5040;
    st = st * w + 1.0 / 120;
    st = st * w - 1.0 / 6;
    st *= h * w;
    const Pair sinT = AddDouble(t, st);
    // cos t = 1 - t^2/2 + t^4/24 - t^6/720 + t^8/40320, t^2/2 as a pair.
    double ct = 1.0 / 40320;
    ct = ct * w - 1.0 / 720;
    ct = ct * w + 1.0 / 24;
    ct *= w * w;
    const Pair sq = TwoSquare(h);
    const Pair c0 = TwoSum(1.0, -0.5 * sq.hi);
    const Pair cosT = FastTwoSum(c0.hi, c0.lo + (ct - (0.5 * sq.lo + h * t.lo)));
    Pair s = sinT, c = cosT;
    if (j != 0) {
        const Pair sa = tables::kSinC[j], ca = tables::kCosC[j];
        s = exact::Add(exact::Multiply(sa, cosT), exact::Multiply(ca, sinT));
        c = exact::Add(exact::Multiply(ca, cosT), Negate(exact::Multiply(sa, sinT)));
    }
    if (negative) s = Negate(s);
    switch (quadrant & 3) {
        case 0:
            return {s, c};
        case 1:
            return {c, Negate(s)};
        case 2:
            return {Negate(s), Negate(c)};
        default:
            return {Negate(c), s};
    }
}

SinCosPair SinCos(double y) noexcept {
    if (y == 0) return {{y, 0.0}, {1.0, 0.0}};
    if (!(y - y == 0)) return {{y - y, 0.0}, {y - y, 0.0}};  // infinite or NaN: NaN
    int quadrant;
    const Pair r = Reduce(y, quadrant);
    return SinCosReduced(r, quadrant);
}

SinCosPair SinCos(Pair y) noexcept {
    if (y.lo == 0) return SinCos(y.hi);
    int quadrant;
    Pair r = Reduce(y.hi, quadrant);
    // The tail joins the reduced argument; beyond 2^52 it may be a whole
    // number of quarter turns, and the pair carries nothing of the angle
    // there anyway.
    const double alo = y.lo < 0 ? -y.lo : y.lo;
    if (alo < 1) {
        r = AddDouble(r, y.lo);
        if (r.hi > 0x1.921fb54442d18p-1) {
            r = exact::Add(r, Negate(kPiOver2));
            ++quadrant;
        } else if (r.hi < -0x1.921fb54442d18p-1) {
            r = exact::Add(r, kPiOver2);
            --quadrant;
        }
    }
    return SinCosReduced(r, quadrant);
}

// The fast sine and cosine of quadrant pi/2 + r, r as Reduce leaves it.
// r = +-(j/64 + t), |t| <= 1/128 (a little more from the rounding of r):
//   sin t = t + t w S(w), w = t^2 rounded, S to w^3: truncation below
//           2^-74 |t|; the roundings of w, S and the products at most 5
//           units of 2^-53 of |t^3/6| <= 2^-16.5 |t|; with the sum into
//           t's tail, within 2^-66.5 |t|;
//   cos t = 1 + m, m = -w/2 + w^2 C(w): w's rounding costs 2^-68, the rest
//           below 2^-70, so within 2^-67.5;
//   j = 0:  sin r = sin t and cos r = cos t;
//   j > 0:  sin r = sa + ca sin t + sa m, cos r = ca - sa sin t + ca m, the
//           first product exact, the terms of the tail at most 2^-14 and
//           each rounded (and sin t's and m's errors): within 2^-65.
// SinCos's own pairs are within 2^-74 absolute, and 2^-67.3 |t| for j = 0
// (its double tail of the sine).
//
// Up to 1024 the fine reduction first (FineKernels.h): each part a + b rh +
// (b sigma + a m + b's rest rh + the head sum's error + a's rest), (a, b) =
// (c, -s) for the cosine and (s, c) for the sine, then normalised (exact:
// the tail is below 2^-12.4 of the head); within 2^-63 relative of the value
// and of SinCos's pair, so within 2^-63 (1 + 2^-12) |hi| absolute.
bool SinCosFast(double y, SinCosBound& out) noexcept {
    FineReduced f;
    if (InFineRange(y) && ReduceFine(y, f)) [[likely]] {
        const double c = f.e[0], s = f.e[1], cl = f.e[2], sl = f.e[3];
        const Pair pc = TwoProduct(-s, f.rh), ps = TwoProduct(c, f.rh);
        const double hc = c + pc.hi, hs = s + ps.hi;
        const double lc = Fma(-s, f.sigma, Fma(c, f.m, Fma(-sl, f.rh, ((pc.hi - (hc - c)) + pc.lo) + cl)));
        const double ls = Fma(c, f.sigma, Fma(s, f.m, Fma(cl, f.rh, ((ps.hi - (hs - s)) + ps.lo) + sl)));
        out.cos = FastTwoSum(hc, lc);
        out.sin = FastTwoSum(hs, ls);
        out.cosErr = (out.cos.hi < 0 ? -out.cos.hi : out.cos.hi) * (kFineSinCosError * (1 + 0x1p-12));
        out.sinErr = (out.sin.hi < 0 ? -out.sin.hi : out.sin.hi) * (kFineSinCosError * (1 + 0x1p-12));
        return true;
    }
    const double ay = y < 0 ? -y : y;
    if (!(ay >= 0x1p-400 && ay < kSinCosLimit)) return false;
    int quadrant;
    const Pair r = Reduce(y, quadrant);
    // No branch on the signs or the quadrant, which are random from call to
    // call: the sign of r as a factor, the quadrant as indices.
    const double sign = fp::FromBits((fp::Bits(r.hi) & 0x8000000000000000ull) | 0x3FF0000000000000ull);
    const double rh = r.hi * sign, rl = r.lo * sign;
    const int j = static_cast<int>(rh * 64 + 0.5);
    const double th = rh - j * (1.0 / 64), tl = rl;  // exact
    const double w = th * th;
    double sp = 1.0 / 362880;
    sp = sp * w - 1.0 / 5040;
    sp = sp * w + 1.0 / 120;
    sp = sp * w - 1.0 / 6;
    const double sinLo = tl + th * w * sp;
    double cp = -1.0 / 720;
    cp = cp * w + 1.0 / 24;
    const double m = -0.5 * w + (w * w * cp - th * tl);
    // j = 0 takes the same formulas with sa = 0 and ca = 1 (exact sums).
    const Pair sa = tables::kSinC[j], ca = tables::kCosC[j];
    const Pair ps = TwoProduct(ca.hi, th);
    const Pair s0 = FastTwoSum(sa.hi, ps.hi);  // sa >= 1/64 > |ps|, or sa = 0
    const Pair s = FastTwoSum(s0.hi, s0.lo + (ps.lo + sa.lo + sa.hi * m + ca.hi * sinLo + ca.lo * th));
    const Pair pc = TwoProduct(sa.hi, th);
    const Pair c0 = FastTwoSum(ca.hi, -pc.hi);  // ca > 0.7 > |pc|
    const Pair c = FastTwoSum(c0.hi, c0.lo + (ca.lo - pc.lo + ca.hi * m - sa.hi * sinLo - sa.lo * th));
    // j = 0: 2^-66.5 |t| and SinCos's 2^-67.3 |t| for the sine, 2^-67 and
    // 2^-74 for the cosine; j > 0: 2^-65.4 and SinCos's 2^-74 for both.
    const double es = j == 0 ? (th < 0 ? -th : th) * 0x1p-65 : 0x1.2p-65;
    const double ec = j == 0 ? 0x1p-66 : 0x1.2p-65;
    // Quadrant q, S = sin r, C = cos r: sin = (S, C, -S, -C)[q], cos =
    // (C, -S, -C, S)[q].
    const int q = quadrant & 3, odd = q & 1;
    const Pair values[2] = {{s.hi * sign, s.lo * sign}, c};
    const double errors[2] = {es, ec};
    const double sinSign = fp::FromBits(static_cast<uint64_t>(q & 2) << 62 | 0x3FF0000000000000ull);
    const double cosSign = fp::FromBits(static_cast<uint64_t>((q + 1) & 2) << 62 | 0x3FF0000000000000ull);
    out.sin = {values[odd].hi * sinSign, values[odd].lo * sinSign};
    out.cos = {values[1 - odd].hi * cosSign, values[1 - odd].lo * cosSign};
    out.sinErr = errors[odd];
    out.cosErr = errors[1 - odd];
    return true;
}

// Up to 176 the fine exponential (FineKernels.h), normalised (exact: its
// tail is below 2^-18 of its head): within 2^-67. Beyond, e^x as Exp reduces
// it, the series to r^7 in double: truncation below 2^-75; r^2 P(r) <=
// 2^-15 with 4 roundings of 2^-53, 2^-66; the tails' sums and the table's
// product with the tail of 1 + q, 2^-66.5; within 2^-64.5 in all.
ScaledPairFast ExpFast(double x) noexcept {
    if (x <= kExpShortWay && x >= -kExpShortWay) [[likely]] {
        const ExpReduced e = ReduceExp(x);
        const Pair v = ExpPart(e.k, 1.0, e);
        return {FastTwoSum(v.hi, v.lo), e.k >> 7};
    }
    const double t = x * kInvLn2x64;
    const double kd = (t + kRoundingShift) - kRoundingShift;
    const double r1 = x - kd * kL1;  // exact
    const Pair r = TwoSum(r1, -(kd * kL2));
    const double h = r.hi;
    double p = 1.0 / 5040;
    p = p * h + 1.0 / 720;
    p = p * h + 1.0 / 120;
    p = p * h + 1.0 / 24;
    p = p * h + 1.0 / 6;
    p = p * h + 0.5;
    const double ql = r.lo + h * h * p;  // 1 + q = 1 + h + ql
    const int k = static_cast<int>(kd);
    const Pair tab = tables::kExp2[k & 63];
    const Pair ph = TwoProduct(tab.hi, h);
    const Pair s = FastTwoSum(tab.hi, ph.hi);
    return {FastTwoSum(s.hi, s.lo + (ph.lo + tab.lo + tab.hi * ql + tab.lo * h)), k >> 6};
}

// atan2(y, x) from a = atan(small/large) of the magnitudes.
Pair Signed(double y, double x, bool swap, Pair a) noexcept {
    if (swap) a = exact::Add(kPiOver2, Negate(a));
    if (__builtin_signbit(x)) a = exact::Add(kPi, Negate(a));
    return __builtin_signbit(y) ? Negate(a) : a;
}

Pair Atan2(double y, double x) noexcept {
    const double ax = x < 0 ? -x : x, ay = y < 0 ? -y : y;
    const bool swap = ay > ax;
    // t = small/large in [0, 1], both scaled so that the larger lies in [1, 2).
    const int e = fp::ExponentOfAny(swap ? ay : ax);
    const double num = fp::ScaleAny(swap ? ax : ay, -e), den = fp::ScaleAny(swap ? ay : ax, -e);
    // A ratio far below the range where pairs are exact is formed 2^600
    // higher; then atan t = t to 2^-1800.
    const bool tiny = num < 0x1p-900;
    const Pair t = Quotient({tiny ? fp::ScaleAny(swap ? ax : ay, 600 - e) : num, 0.0}, {den, 0.0});
    if (tiny) {
        // Scaled down once: exactly while the head stays far above the
        // subnormals; below, the whole pair rounded once onto the subnormal
        // grid (the head alone, rounded to 53 bits first, could round twice).
        const double hi = fp::ScaleAny(t.hi, -600);
        if ((hi < 0 ? -hi : hi) >= 0x1p-969) return Signed(y, x, swap, Pair{hi, fp::ScaleAny(t.lo, -600)});
        return Signed(y, x, swap, Pair{exact::RoundScaled(t, -600), 0.0});
    }
    // atan t = atan c + atan u, u = (t - c)/(1 + tc), c = j/32 nearest t.
    const int j = static_cast<int>(t.hi * 32 + 0.5);
    const double c = j * (1.0 / 32);
    const Pair n = FastTwoSum(t.hi - c, t.lo);  // t.hi - c exact
    const Pair p = TwoProduct(c, t.hi);
    const Pair s = TwoSum(1.0, p.hi);
    const Pair d = FastTwoSum(s.hi, s.lo + (p.lo + c * t.lo));
    const Pair u = Quotient(n, d);
    // atan u = u - u^3/3 + u^5/5 - u^7 (1/7 - w/9 + ... - w^4/15), w = u^2,
    // |u| <= 2^-6: the first three terms as pairs (with the first-order
    // terms of u's tail), the rest in double, so that the result is good to
    // 2^-98 absolute: Pow multiplies it by large exponents.
    const double h = u.hi, w = h * h;
    const Pair sq = FastTwoSum(w, TwoSquare(h).lo + 2 * h * u.lo);
    const Pair cube = exact::Multiply(sq, u);
    const Pair fifth = exact::Multiply(cube, sq);
    double tail = 1.0 / 15;
    tail = tail * w - 1.0 / 13;
    tail = tail * w + 1.0 / 11;
    tail = tail * w - 1.0 / 9;
    tail = tail * w + 1.0 / 7;
    tail *= -fifth.hi * w;
    const Pair series =
        exact::Add(exact::Add(u, Negate(exact::Multiply(cube, kOneThird))), exact::Multiply(fifth, kOneFifth));
    return Signed(y, x, swap, AddDouble(exact::Add(tables::kAtanC[j], series), tail));
}

// The turns of atan2 from a = atan(small/large): K + s a by the quadrant
// index (x < 0) * 2 + (|y| > |x|), K as a pair.
constexpr Pair kTurn[4] = {{0.0, 0.0}, kPiOver2, kPi, kPiOver2};
constexpr double kTurnSign[4] = {1.0, -1.0, -1.0, 1.0};

// The fast angle from num = small and den = large, both in [2^-400,
// 2^400) or den in [1, 2) and num >= 2^-800 (all the exact products' lower
// halves normal; a tail that underflows is below 2^-1074, far under the
// bound):
//   t = num/den = q + ql, q rounded, ql = (num - q den)/den: the remainder
//     exact, so ql within 2^-105 q;
//   c = j/64 nearest q (ties to even), d = t - c = dh + ql, dh = q - c
//     exact, |d| <= 2^-7 (1 + 2^-45);
//   atan t = atan c + P(d), P(d) = a1 d + ... + a9 d^9, the Taylor
//     polynomial at c (DoubleDoubleTables.cpp): truncation 2^-73.3, and
//     2^-73.4 |d| for c = 0, whose P is odd;
//   P(d) = P(dh) + P'(dh) ql: the rest below 2^-105 q; P'(dh) = a1 + 2 a2
//     dh + 3 a3 dh^2 to 2^-21, so that term within 2^-74;
//   a1 dh + a2 dh^2 = m dh, m = a1 + a2 dh as a pair (the product exact,
//     a1 >= 1/2 > |a2 dh|, the tails 2^-106), m dh's head exact, its tail
//     2^-106; a3 dh^3 + ... + a9 dh^9 in double by Estrin's scheme, <=
//     2^-22.5, within 2^-51 of itself: 2^-73.5 (2^-52 dh^2 |d| for c = 0);
//   the turns K + s (atan c + P), K = 0, pi/2, pi: the head sums by
//     FastTwoSum (atan c >= 2^-6 > |m dh| unless c = 0, K - atan c >=
//     pi/4), the tails' sum (at most 2^-22.4) 2^-73, K's and the table's
//     pairs 2^-106.
// Within 2^-71 (2^-64.5 |dh| for c = 0) + 2^-99 |v| of atan2, so within
// 2^-70 (2^-64 |dh|) + 2^-97 |v| of Atan2's pair.
// The angle's magnitude: the caller gives it y's sign.
__attribute__((always_inline)) inline void AngleFast(double num, double den, int quadrant, PairBound& out) noexcept {
    // Adding 1.5 2^46 rounds to a multiple of 1/64; j from the sum's last bits.
    constexpr double kShift = 0x1.8p46;
    const double q = num / den, inverse = 1 / den;
    const double shifted = q + kShift;
    const double c = shifted - kShift;
    const int j = static_cast<int>(fp::Bits(shifted) & 127);
    const double ql = Residual(q, den, num) * inverse;
    const double dh = q - c;  // exact
    const double* a = tables::kAtanCells[j];
    const Pair x = TwoProduct(a[4], dh);
    const Pair m0 = FastTwoSum(a[2], x.hi);
    const double ml = (m0.lo + x.lo) + (a[3] + a[5] * dh);
    const Pair p = TwoProduct(m0.hi, dh);
    const double d2 = dh * dh, d4 = d2 * d2;
    const double t0 = Fma(a[7], dh, a[6]), t1 = Fma(a[9], dh, a[8]), t2 = Fma(a[11], dh, a[10]);
    const double tail = dh * d2 * Fma(d4, Fma(d2, a[12], t2), Fma(d2, t1, t0));
    const double slope = Fma(dh, Fma(3 * a[6], dh, 2 * a[4]), a[2]);
    const double small = (p.lo + ml * dh) + Fma(slope, ql, tail);
    const Pair turn = kTurn[quadrant];
    const double s = kTurnSign[quadrant];
    const Pair h1 = FastTwoSum(turn.hi, s * a[0]);
    const Pair h2 = FastTwoSum(h1.hi, s * p.hi);
    const double lo = (h1.lo + h2.lo) + (turn.lo + s * (a[1] + small));
    // Not normalised (|lo| <= 2^-14 h2.hi): Arg tests it as it is, the
    // others normalise it.
    out.v = {h2.hi, lo};  // >= 0
    // |dh| + 2^-6 for c > 0 (no branch); the relative term from h2's head,
    // within 2^-14 of the angle's, with RoundsSame's widening in it.
    const double scale = __builtin_fabs(dh) + static_cast<double>(j != 0) * 0x1p-6;
    out.err = scale * 0x1p-64 + h2.hi * 0x1.3p-97;
}

// The quadrant index and the sign of y for AngleFast; xb and yb the
// magnitudes' patterns.
inline double Ordered(double y, double x, uint64_t yb, uint64_t xb, double& den, int& quadrant,
                      double& signY) noexcept {
    const bool swap = yb > xb;
    den = fp::FromBits(swap ? yb : xb);
    quadrant = static_cast<int>(fp::Bits(x) >> 63) * 2 + static_cast<int>(swap);
    signY = fp::FromBits((fp::Bits(y) & fp::kSignBit) | 0x3FF0000000000000ull);
    return fp::FromBits(swap ? xb : yb);
}

bool Atan2Fast(double y, double x, PairBound& out) noexcept {
    const uint64_t xb = fp::Bits(x) & ~fp::kSignBit, yb = fp::Bits(y) & ~fp::kSignBit;
    double den, signY;
    int quadrant;
    double num = Ordered(y, x, yb, xb, den, quadrant, signY);
    if (!(xb - kAngleLow < kAngleSpan && yb - kAngleLow < kAngleSpan)) [[unlikely]] {
        // Zeros, infinities and NaNs are not taken; other magnitudes are
        // scaled so that den lies in [1, 2) (num exactly while it stays
        // above 2^-800, and a smaller ratio is not taken).
        if (!(den <= 0x1.fffffffffffffp1023) || num == 0) return false;
        const int e = fp::ExponentOfAny(den);
        num = fp::ScaleAny(num, -e);
        den = fp::ScaleAny(den, -e);
        if (!(num >= 0x1p-800)) return false;
    }
    AngleFast(num, den, quadrant, out);
    const Pair v = FastTwoSum(out.v.hi, out.v.lo);
    out.v = {v.hi * signY, v.lo * signY};
    return true;
}

bool LogFast(double x, double y, PairBound& modulus, PairBound& angle) noexcept {
    const uint64_t xb = fp::Bits(x) & ~fp::kSignBit, yb = fp::Bits(y) & ~fp::kSignBit;
    if (!(xb - kAngleLow < kAngleSpan && yb - kAngleLow < kAngleSpan)) return false;
    double den, signY;
    int quadrant;
    const double num = Ordered(y, x, yb, xb, den, quadrant, signY);
    LogSquareFast(den, num, 0, modulus);
    AngleFast(num, den, quadrant, angle);
    const Pair v = FastTwoSum(angle.v.hi, angle.v.lo);
    angle.v = {v.hi * signY, v.lo * signY};
    return true;
}

double Arg(double y, double x) noexcept {
    const uint64_t xb = fp::Bits(x) & 0x7FFFFFFFFFFFFFFFull, yb = fp::Bits(y) & 0x7FFFFFFFFFFFFFFFull;
    if (xb - kAngleLow < kAngleSpan && yb - kAngleLow < kAngleSpan) [[likely]] {
        double den, signY;
        int quadrant;
        const double num = Ordered(y, x, yb, xb, den, quadrant, signY);
        PairBound fast;
        AngleFast(num, den, quadrant, fast);
        // The bounds on hi + lo without normalising: widened by 2^-51 of
        // |lo| + err, which covers the roundings of lo -+ e, so that the two
        // sums enclose every value within err (rounding is monotonic).
        const double e = fast.err + (fast.err + __builtin_fabs(fast.v.lo)) * 0x1p-51;
        const double below = fast.v.hi + (fast.v.lo - e);
        if (below == fast.v.hi + (fast.v.lo + e)) [[likely]]
            return below * signY;
        CM_COUNT_ROUTE("Arg accurate");
        return Round(Atan2(y, x));
    }
    constexpr uint64_t kInfinity = 0x7FF0000000000000ull;
    if (xb > kInfinity || yb > kInfinity) return x + y;
    const bool west = __builtin_signbit(x);
    const double sign = __builtin_signbit(y) ? -1.0 : 1.0;
    if (yb == 0) return west ? sign * kPi.hi : y;
    if (xb == 0) return sign * kPiOver2.hi;
    if (xb == kInfinity) {
        if (yb == kInfinity) return sign * (west ? 0x1.2d97c7f3321d2p+1 : 0x1.921fb54442d18p-1);
        return west ? sign * kPi.hi : sign * 0.0;
    }
    if (yb == kInfinity) return sign * kPiOver2.hi;
    PairBound fast;
    if (Atan2Fast(y, x, fast) && RoundsSame(fast.v, fast.err)) return fast.v.hi;
    CM_COUNT_ROUTE("Arg accurate, parts far apart");
    return Round(Atan2(y, x));
}

Pair Atan2(Pair y, Pair x) noexcept {
    const Pair theta = Atan2(y.hi, x.hi);
    if (y.lo == 0 && x.lo == 0) return theta;
    // d atan2 = (x dy - y dx)/(x^2 + y^2), divided through by the larger square.
    const double ax = x.hi < 0 ? -x.hi : x.hi, ay = y.hi < 0 ? -y.hi : y.hi;
    double correction;
    if (ax >= ay) {
        const double t = y.hi / x.hi;
        correction = (y.lo - t * x.lo) / (x.hi * (1 + t * t));
    } else {
        const double s = x.hi / y.hi;
        correction = (s * y.lo - x.lo) / (y.hi * (1 + s * s));
    }
    return AddDouble(theta, correction);
}

// --- inverse functions ---

namespace {

// x/y as a pair for a normal y, Quotient's correction with the reciprocal
// of y.hi, whose division can start before x is known: the head q =
// x.hi (1/y.hi) is within 2 ulp of x.hi/y.hi, so that x.hi - q y.hi is
// exact; the correction, 2^-51 of q, carries 2^-52 of itself: 2^-101 of
// x/y in all.
inline Pair QuotientByReciprocal(Pair x, Pair y) noexcept {
    const double inv = 1 / y.hi;
    const double q = x.hi * inv;
    const Pair p = TwoProduct(q, y.hi);
    const double r = (((x.hi - p.hi) - p.lo) + x.lo) - q * y.lo;
    return FastTwoSum(q, r * inv);
}

}  // namespace

// Log's reduction, x = 2^k m, c = j/64 nearest m, u = (m - c)/c as a pair
// (|u| <= 2^-6.58, 2^-7 where c = 1; to 2^-101 |u|), then LogModulusFast's
// series: ln x = k ln2 + ln c + u - u^2/2 + u^3 Q(u), Q to u^6 in double. Truncation
// |u|^10/10 <= 2^-69.1 absolute (2^-66.3 |u| where c = 1); Q's, w's and the
// products' roundings and u's tail in the cube 2^-64.9 |u|; the sum of the
// tails (terms below 2^-21) 2^-69.8 absolute, which the result's magnitude
// (2^-7 at least unless k = 0 and c = 1) makes relative; ln 2's tail as a
// double 2^-95 of k ln 2, both kernels' pair sums 2^-100. Log's own
// Log1pSmall is within 2^-72 |u|. In all: 2^-63 |u| + 2^-68 (none where k =
// 0 and c = 1) + 2^-94 |ln x|.
PairBound LogFast(Pair x) noexcept {
    const uint64_t bits = fp::Bits(x.hi);
    const double m1 = fp::FromBits((bits & 0x000FFFFFFFFFFFFFull) | 0x3FF0000000000000ull);  // [1, 2)
    const bool upper = m1 >= 1.5;  // selected, not branched on
    const int k = static_cast<int>(bits >> 52) - 1023 + upper;
    const double m = m1 * (upper ? 0.5 : 1.0);
    const double xl = fp::ScaleAny(x.lo, -k);
    const int j = static_cast<int>(m * 64 + 0.5);  // 48..96
    const double c = j * (1.0 / 64);
    const Pair d = FastTwoSum(m - c, xl);  // m - c exact, zero or at least twice xl
    const Pair u = QuotientByReciprocal(d, {c, 0.0});
    const double h = u.hi, w = h * h;
    const double q01 = 1.0 / 3 - h * (1.0 / 4), q23 = 1.0 / 5 - h * (1.0 / 6), q45 = 1.0 / 7 - h * (1.0 / 8);
    const double q = q01 + w * (q23 + w * (q45 + w * (1.0 / 9)));
    const Pair sq = TwoSquare(h);
    const Pair v = FastTwoSum(h, -0.5 * sq.hi);  // u - u^2/2, |u| > u^2/2
    const Pair table = tables::kLogC[j - 48];
    const Pair s1 = TwoSum(k * kLn2Head, table.hi);
    const Pair s2 = TwoSum(s1.hi, v.hi);
    const double lo = s1.lo + s2.lo + (table.lo + k * kLn2Tail + v.lo + u.lo + (-0.5 * sq.lo - h * u.lo) + h * w * q);
    const Pair l = FastTwoSum(s2.hi, lo);
    const double au = h < 0 ? -h : h, al = l.hi < 0 ? -l.hi : l.hi;
    return {l, au * 0x1p-63 + (k == 0 && j == 64 ? 0.0 : 0x1p-68) + al * 0x1p-94};
}

// Log1p's split: below 2^-7 Log1pSmall's f = u/(2 + u) (|f| <= 2^-7.5),
// ln(1 + u) = 2f + 2f^3 P(f^2), P to f^6 in double: truncation 2^-78.4 |f|,
// P's and the products' roundings 2^-66.6 |f|, f's tail left out of the
// cube 2^-68 |f|, the last sum 2^-69.6 |f|: 2^-65.8 of the result, which is
// at least 2|f|; Log1pSmall within 2^-72 of it: 2^-65 in all. Above, ln of the same pair 1
// + u.
PairBound Log1pFast(Pair u) noexcept {
    if (!(u.hi <= 0x1p-7 && u.hi >= -0x1p-7)) {
        const Pair s = TwoSum(1.0, u.hi);
        return LogFast(FastTwoSum(s.hi, s.lo + u.lo));
    }
    if (u.hi < 0x1p-200 && u.hi > -0x1p-200) return {AddDouble(u, -0.5 * u.hi * u.hi), 0.0};  // as Log1pSmall
    const Pair f = Quotient(u, AddDouble(u, 2.0));
    const double h = f.hi, w = h * h;
    double p = 1.0 / 9;
    p = p * w + 1.0 / 7;
    p = p * w + 1.0 / 5;
    p = p * w + 1.0 / 3;
    const Pair s = FastTwoSum(h, f.lo + h * w * p);
    return {{2 * s.hi, 2 * s.lo}, (s.hi < 0 ? -s.hi : s.hi) * 0x1p-64};
}

// atan2(y, x) of pairs, |x| and |y| in [2^-400, 2^400]: n = the smaller
// magnitude, m = the larger, c = j/32 nearest n/m (the head's quotient),
// atan(n/m) = atan c + atan u, u = (n - cm)/(m + cn) as a pair, |u| <= 2^-6:
// n - cm and m + cn within 2^-104 m, the quotient 2^-101 |u| + 2^-103;
// atan u = u + u^3 P(u^2), P to u^8: truncation 2^-75.7 |u|, P's and the
// products' roundings and u's tail in the cube 2^-51 |u|^3; the sum of the
// tails 2^-70 absolute (terms below 2^-5 where j > 0, below 2^-13.6 |u|
// where j = 0); the table and the turns by pi/2 and pi 2^-100 of the angle.
// Atan2(Pair, Pair), the heads' angle and its first-order correction, is
// within 2^-91 of it. The turns are selected rather than branched on: which
// one an argument takes is no more predictable than its sign.
bool AtanFast(Pair y, Pair x, PairBound& out) noexcept {
    const double ax = x.hi < 0 ? -x.hi : x.hi, ay = y.hi < 0 ? -y.hi : y.hi;
    const bool swap = ay > ax;
    const double big = swap ? ay : ax, small = swap ? ax : ay;
    if (!(small >= 0x1p-400 && big <= 0x1p400)) return false;
    // n and m as positive pairs.
    const double sx = x.hi < 0 ? -1.0 : 1.0, sy = y.hi < 0 ? -1.0 : 1.0;
    const Pair xs{x.hi * sx, x.lo * sx}, ys{y.hi * sy, y.lo * sy};
    const Pair n = swap ? xs : ys, m = swap ? ys : xs;
    const int j = static_cast<int>(n.hi / m.hi * 32 + 0.5);
    const double c = j * (1.0 / 32);
    const Pair p = TwoProduct(c, m.hi), q = TwoProduct(c, n.hi);
    const Pair nt = TwoSum(n.hi, -p.hi);
    const Pair num = FastTwoSum(nt.hi, nt.lo + ((n.lo - p.lo) - c * m.lo));
    const Pair dt = FastTwoSum(m.hi, q.hi);  // m >= cn
    const Pair den = FastTwoSum(dt.hi, dt.lo + ((m.lo + q.lo) + c * n.lo));
    const Pair u = QuotientByReciprocal(num, den);
    const double h = u.hi, w = h * h, w2 = w * w;
    const double p01 = -1.0 / 3 + w * (1.0 / 5), p23 = -1.0 / 7 + w * (1.0 / 9);
    const double poly = p01 + w2 * (p23 + w2 * (-1.0 / 11));
    const Pair table = tables::kAtanC[j];
    const Pair a0 = FastTwoSum(table.hi, h);  // atan(j/32) > 1/64 >= |u|, or j = 0
    const Pair a = FastTwoSum(a0.hi, a0.lo + (table.lo + u.lo + h * w * poly));
    // atan2 = base + sign * a: 0 + a, pi/2 - a (swapped), pi - a (x < 0),
    // pi/2 + a (both); then y's sign.
    const bool west = x.hi < 0;
    const Pair base = swap ? kPiOver2 : west ? kPi : Pair{0.0, 0.0};
    const double turn = swap != west ? -1.0 : 1.0;
    const Pair v = exact::Add(base, {turn * a.hi, turn * a.lo});
    out.v = {v.hi * sy, v.lo * sy};
    const double au = h < 0 ? -h : h, av = v.hi < 0 ? -v.hi : v.hi;
    out.err = au * au * au * 0x1p-51 + au * 0x1p-66 + (j == 0 ? 0.0 : 0x1p-70) + av * 0x1p-90;
    return true;
}

}  // namespace cm::dd

// --- powers ---
namespace cm::dd {

// The pairs' LogFast of x itself: its bound covers the exact value and
// Log's 2^-100 relative, so LogModulus(x, 0)'s pair too (also within 2^-100).
bool LogFast(double x, PairBound& out) noexcept {
    if (!(x >= 0x1p-1022 && x <= 0x1.fffffffffffffp1023)) return false;
    out = LogFast(Pair{x, 0.0});
    return true;
}

// The angles' pairs are within 2^-105 of pi and pi/2, and Atan2 gives
// exactly these pairs on the axes.
bool LogComplexFast(double x, double y, PairBound& modulus, PairBound& angle) noexcept {
    if (y == 0) {
        if (x > 0) {
            angle = {{y, 0.0}, 0.0};
        } else {
            const double sign = __builtin_signbit(y) ? -1.0 : 1.0;
            angle = {{sign * kPi.hi, sign * kPi.lo}, 0x1p-105};
        }
        return LogFast(x < 0 ? -x : x, modulus);
    }
    if (x == 0) {
        const double sign = y < 0 ? -1.0 : 1.0;
        angle = {{sign * kPiOver2.hi, sign * kPiOver2.lo}, 0x1p-105};
        return LogFast(y < 0 ? -y : y, modulus);
    }
    return LogFast(x, y, modulus, angle) || (LogModulusFast(x, y, modulus) && Atan2Fast(y, x, angle));
}

}  // namespace cm::dd
