// Building blocks of the scaling kernels, inline so that the complex
// functions form their products without calls, and so that two products
// with the same exponent argument share its reduction. Every block computes
// exactly what the kernel it belongs to computes: the kernels of Kernels.cpp
// are made of these, and the complex functions give the same bits as the
// kernel products that define them (tests/native checks both).
//
// Everything is IEEE double arithmetic rounded to nearest plus the
// error-free transformations of Exact.h: no wider format, so no result
// depends on the x87 precision control. The exponent range beyond double is
// kept apart as an integer power of two and applied once, at the end.
#pragma once

#include <bit>
#include <cstdint>
#include <limits>

#include "Complex.h"
#include "Exact.h"
#include "Kernels.h"

namespace cm::detail {

constexpr double kInfinity = std::numeric_limits<double>::infinity();

constexpr uint64_t kSignBit = 0x8000000000000000ull;
constexpr uint64_t kExponentField = 0x7FF0000000000000ull;
constexpr uint64_t kFraction = 0x000FFFFFFFFFFFFFull;

inline uint64_t Bits(double x) noexcept { return std::bit_cast<uint64_t>(x); }
inline double FromBits(uint64_t b) noexcept { return std::bit_cast<double>(b); }

// Classify, inline: from the pattern alone.
inline ValueClass ClassOf(double x) noexcept {
    const uint64_t magnitude = Bits(x) & ~kSignBit;
    if (magnitude >= kExponentField) return magnitude == kExponentField ? Infinite : NaN;
    return magnitude == 0 ? Zero : Finite;
}

// A multiplier tested for zero: a NaN counts as zero (it compares
// unordered, which a test for "equal to zero" lets through).
inline bool ZeroOrNaN(double y) noexcept {
    const uint64_t magnitude = Bits(y) & ~kSignBit;
    return magnitude == 0 || magnitude > kExponentField;
}

// A zero or an infinity with the sign of y.
inline double SignedZero(double y) noexcept { return FromBits(Bits(y) & kSignBit); }
inline double SignedInfinity(double y) noexcept { return FromBits((Bits(y) & kSignBit) | kExponentField); }

// ScaleByPowerOfTwo for a normal x whose result stays normal: the exponent
// field is replaced. Everything else goes to the full kernel.
inline ValueClass Scale(double& x, int32_t n) noexcept {
    const uint64_t bits = Bits(x);
    const uint32_t biased = static_cast<uint32_t>(bits >> 52) & 0x7FF;
    const uint32_t e = biased + static_cast<uint32_t>(n);
    if (biased - 1 < 0x7FE && e - 1 < 0x7FE) {
        x = FromBits((bits & ~kExponentField) | (static_cast<uint64_t>(e) << 52));
        return Finite;
    }
    return ScaleByPowerOfTwo(x, n);
}

// e^x = 2^(k/64) * e^r, k = 64n + j the integer nearest to x*64/ln2 and
// |r| <= ln2/128 (plus the rounding of x*64/ln2). Constants and their
// derivations: tools/derive_constants.py.
constexpr double kInvLn2By64 = 0x1.71547652b82fep+6;  // 64/ln 2, rounded
// ln2/64 = kLn2By64High + kLn2By64Low; kLn2By64High has 35 significant bits,
// so k*kLn2By64High is exact for |k| < 2^18 (|x| <= L gives |k| < 134400), and
// x - k*kLn2By64High is exact by Sterbenz's lemma.
constexpr double kLn2By64High = 0x1.62e42fefcp-7;
constexpr double kLn2By64Low = -0x1.c610ca86c3899p-43;
// (t + 1.5*2^52) - 1.5*2^52 is t rounded to the nearest integer, |t| < 2^51.
constexpr double kRoundingShift = 0x1.8p52;
// e^r - 1 = r + r^2/2 + c3*r^3 + ... + c6*r^6, Taylor coefficients 1/k!
// rounded; the truncation error on |r| <= 0.0055 is below 2^-64.
constexpr double kExpC3 = 0x1.5555555555555p-3;
constexpr double kExpC4 = 0x1.5555555555555p-5;
constexpr double kExpC5 = 0x1.1111111111111p-7;
constexpr double kExpC6 = 0x1.6c16c16c16c17p-10;

// 2^(j/64) for j = 0..64 as hi + lo (hi rounded, lo the rest rounded), so
// each entry carries about 107 bits.
struct TableEntry {
    double hi, lo;
};
inline constexpr TableEntry kExp2Table[65] = {
    {0x1p+0, 0x0p+0},
    {0x1.02c9a3e778061p+0, -0x1.19083535b085dp-56},
    {0x1.059b0d3158574p+0, 0x1.d73e2a475b465p-55},
    {0x1.0874518759bc8p+0, 0x1.186be4bb284ffp-57},
    {0x1.0b5586cf9890fp+0, 0x1.8a62e4adc610bp-54},
    {0x1.0e3ec32d3d1a2p+0, 0x1.03a1727c57b53p-59},
    {0x1.11301d0125b51p+0, -0x1.6c51039449b3ap-54},
    {0x1.1429aaea92dep+0, -0x1.32fbf9af1369ep-54},
    {0x1.172b83c7d517bp+0, -0x1.19041b9d78a76p-55},
    {0x1.1a35beb6fcb75p+0, 0x1.e5b4c7b4968e4p-55},
    {0x1.1d4873168b9aap+0, 0x1.e016e00a2643cp-54},
    {0x1.2063b88628cd6p+0, 0x1.dc775814a8495p-55},
    {0x1.2387a6e756238p+0, 0x1.9b07eb6c70573p-54},
    {0x1.26b4565e27cddp+0, 0x1.2bd339940e9d9p-55},
    {0x1.29e9df51fdee1p+0, 0x1.612e8afad1255p-55},
    {0x1.2d285a6e4030bp+0, 0x1.0024754db41d5p-54},
    {0x1.306fe0a31b715p+0, 0x1.6f46ad23182e4p-55},
    {0x1.33c08b26416ffp+0, 0x1.32721843659a6p-54},
    {0x1.371a7373aa9cbp+0, -0x1.63aeabf42eae2p-54},
    {0x1.3a7db34e59ff7p+0, -0x1.5e436d661f5e3p-56},
    {0x1.3dea64c123422p+0, 0x1.ada0911f09ebcp-55},
    {0x1.4160a21f72e2ap+0, -0x1.ef3691c309278p-58},
    {0x1.44e086061892dp+0, 0x1.89b7a04ef80dp-59},
    {0x1.486a2b5c13cdp+0, 0x1.3c1a3b69062fp-56},
    {0x1.4bfdad5362a27p+0, 0x1.d4397afec42e2p-56},
    {0x1.4f9b2769d2ca7p+0, -0x1.4b309d25957e3p-54},
    {0x1.5342b569d4f82p+0, -0x1.07abe1db13cadp-55},
    {0x1.56f4736b527dap+0, 0x1.9bb2c011d93adp-54},
    {0x1.5ab07dd485429p+0, 0x1.6324c054647adp-54},
    {0x1.5e76f15ad2148p+0, 0x1.ba6f93080e65ep-54},
    {0x1.6247eb03a5585p+0, -0x1.383c17e40b497p-54},
    {0x1.6623882552225p+0, -0x1.bb60987591c34p-54},
    {0x1.6a09e667f3bcdp+0, -0x1.bdd3413b26456p-54},
    {0x1.6dfb23c651a2fp+0, -0x1.bbe3a683c88abp-57},
    {0x1.71f75e8ec5f74p+0, -0x1.16e4786887a99p-55},
    {0x1.75feb564267c9p+0, -0x1.0245957316dd3p-54},
    {0x1.7a11473eb0187p+0, -0x1.41577ee04992fp-55},
    {0x1.7e2f336cf4e62p+0, 0x1.05d02ba15797ep-56},
    {0x1.82589994cce13p+0, -0x1.d4c1dd41532d8p-54},
    {0x1.868d99b4492edp+0, -0x1.fc6f89bd4f6bap-54},
    {0x1.8ace5422aa0dbp+0, 0x1.6e9f156864b27p-54},
    {0x1.8f1ae99157736p+0, 0x1.5cc13a2e3976cp-55},
    {0x1.93737b0cdc5e5p+0, -0x1.75fc781b57ebcp-57},
    {0x1.97d829fde4e5p+0, -0x1.d185b7c1b85d1p-54},
    {0x1.9c49182a3f09p+0, 0x1.c7c46b071f2bep-56},
    {0x1.a0c667b5de565p+0, -0x1.359495d1cd533p-54},
    {0x1.a5503b23e255dp+0, -0x1.d2f6edb8d41e1p-54},
    {0x1.a9e6b5579fdbfp+0, 0x1.0fac90ef7fd31p-54},
    {0x1.ae89f995ad3adp+0, 0x1.7a1cd345dcc81p-54},
    {0x1.b33a2b84f15fbp+0, -0x1.2805e3084d708p-57},
    {0x1.b7f76f2fb5e47p+0, -0x1.5584f7e54ac3bp-56},
    {0x1.bcc1e904bc1d2p+0, 0x1.23dd07a2d9e84p-55},
    {0x1.c199bdd85529cp+0, 0x1.11065895048ddp-55},
    {0x1.c67f12e57d14bp+0, 0x1.2884dff483cadp-54},
    {0x1.cb720dcef9069p+0, 0x1.503cbd1e949dbp-56},
    {0x1.d072d4a07897cp+0, -0x1.cbc3743797a9cp-54},
    {0x1.d5818dcfba487p+0, 0x1.2ed02d75b3707p-55},
    {0x1.da9e603db3285p+0, 0x1.c2300696db532p-54},
    {0x1.dfc97337b9b5fp+0, -0x1.1a5cd4f184b5cp-54},
    {0x1.e502ee78b3ff6p+0, 0x1.39e8980a9cc8fp-55},
    {0x1.ea4afa2a490dap+0, -0x1.e9c23179c2893p-54},
    {0x1.efa1bee615a27p+0, 0x1.dc7f486a4b6bp-54},
    {0x1.f50765b6e454p+0, 0x1.9d3e12dd8a18bp-54},
    {0x1.fa7c1819e90d8p+0, 0x1.74853f3a5931ep-55},
    {0x1p+1, 0x0p+0},
};

// e^x = 2^n * (hi + lo), 1 - 2^-7 < hi + lo < 2 + 2^-6, with a relative error
// below 2^-60 (lo is not normalised: |lo| < 2^-7 * hi).
struct ExpValue {
    int32_t n;
    double hi, lo;
};

// The reduction of x, shared by e^x and e^-x: k = 64n + j, the table index
// j (0..63) and the reduced argument r.
struct ExpReduction {
    int32_t n;
    int32_t j;
    double r;
};

inline ExpReduction ReduceExp(double x) noexcept {  // |x| <= L
    const double kd = (x * kInvLn2By64 + kRoundingShift) - kRoundingShift;
    const int32_t k = static_cast<int32_t>(kd);
    // x - kd*kLn2By64High is exact; the low product adds an error below 2^-77.
    const double r = (x - kd * kLn2By64High) - kd * kLn2By64Low;
    return {k >> 6, k & 63, r};  // floor division: j >= 0 for negative k too
}

// The even and odd parts of e^r - 1: e^r - 1 = even + odd, e^-r - 1 = even - odd.
struct ExpParts {
    double even, odd;
};

inline ExpParts ExpPolynomial(double r) noexcept {
    const double w = r * r;
    const double even = w * (0.5 + w * (kExpC4 + w * kExpC6));
    const double odd = r + r * w * (kExpC3 + w * kExpC5);
    return {even, odd};
}

// e^x from its reduction: 2^(j/64) * (1 + p) = T.hi + (T.hi*p + T.lo).
inline ExpValue ExpFromReduction(const ExpReduction& red) noexcept {
    const ExpParts parts = ExpPolynomial(red.r);
    const double p = parts.even + parts.odd;
    const TableEntry& t = kExp2Table[red.j];
    return {red.n, t.hi, t.hi * p + t.lo};
}

inline ExpValue ExpOf(double x) noexcept { return ExpFromReduction(ReduceExp(x)); }

// y*(hi + lo)*2^e for a finite nonzero y of any size: the product is
// formed exactly as a pair and rounded once, then the power of two goes on
// the exponent field (a result below the normal range is truncated there).
// y is first brought to magnitude 2^-511..2^513 by an exact power of two, so
// that the pair product is exact. An infinite y gives an infinity of its
// sign (hi + lo > 0).
inline double ScaledProduct(double y, double hi, double lo, int32_t e) noexcept {
    const uint32_t biased = static_cast<uint32_t>(Bits(y) >> 52) & 0x7FF;
    if (biased - 0x200 > 0x400) [[unlikely]] {
        if (biased == 0x7FF) return y;
        if (biased < 0x200) {
            y *= 0x1p600;
            e -= 600;
        } else {
            y *= 0x1p-600;
            e += 600;
        }
    }
    const exact::Pair p = exact::TwoProduct(y, hi);
    double v = p.hi + (p.lo + y * lo);
    Scale(v, e);
    return v;
}

// ScaledExp's value, its tests in their order. A finite x beyond +-L gives
// the infinity or zero that the product would give: the sign of y's.
inline double ScaledExpValue(double x, double y, int32_t k) noexcept {
    if (x < -kScaledExpLimit) {                                   // far below: a zero
        return x == -kInfinity || ZeroOrNaN(y) ? 0.0 : SignedZero(y);  // +0 for -inf whatever y
    }
    if (ZeroOrNaN(y)) return 0.0;                                 // zero or NaN multiplier: +0
    if (!(x <= kScaledExpLimit)) {                                // far above: an infinity
        return ClassOf(x) == Finite ? SignedInfinity(y) : kInfinity;  // +inf for +inf and NaN whatever y
    }
    const ExpValue e = ExpOf(x);
    return ScaledProduct(y, e.hi, e.lo, e.n + k);
}

// Horner's rule in double.
inline double Horner(double x, const double* c, int n) noexcept {
    double r = c[0];
    for (int i = 1; i <= n; ++i) r = r * x + c[i];
    return r;
}

// Constants of SinhProduct (derivations in tools/derive_constants.py).
// S: sinh a = a*(1 + a^2/6 + ...) rounds to a when a^2/6 < 2^-54.
constexpr double kSinhSmall = 0x1p-26;
// Below 1/16: sinh a = a*(1 + w*R(w)), w = a^2, R(w) = c0*w^3 + ... + c3,
// the Taylor coefficients 1/9!, 1/7!, 1/5!, 1/3! rounded: relative error
// below 2^-63.8. From 1/16 on, e^a - e^-a cancels by at most a factor 8.5.
constexpr double kSinhPolynomialLimit = 0x1p-4;
inline constexpr double kSinhCoefficients[4] = {
    0x1.71de3a556c734p-19,
    0x1.a01a01a01a01ap-13,
    0x1.1111111111111p-7,
    0x1.5555555555555p-3,
};

// CoshProduct(u, y1) and SinhProduct(u, y2) together: the same u, so one
// reduction serves both. The work on u alone (its class and, below B, cosh|u|
// and sinh|u| as pairs) is a separate first step, so that a caller can do it
// before it calls the sine and cosine: the two computations then overlap.
struct HyperbolicArgument {
    double u;
    double a;  // |u|
    ValueClass c;
    enum Path : uint8_t { Special, Tiny, Polynomial, Exponentials, Large } path;
    // Below B: cosh a = (coshHi + coshLo)*2^coshE, sinh a likewise.
    double coshHi, coshLo, sinhHi, sinhLo;
    int32_t coshE, sinhE;
};

inline HyperbolicArgument PrepareHyperbolic(double u) noexcept {
    HyperbolicArgument arg{};
    arg.u = u;
    arg.a = u < 0 ? -u : u;
    arg.c = ClassOf(u);
    const double a = arg.a;
    if (arg.c != Finite) {
        arg.path = HyperbolicArgument::Special;
        return arg;
    }
    if (!(a < kHyperbolicLarge)) {
        arg.path = HyperbolicArgument::Large;
        return arg;
    }
    // 2 cosh a = e^a + e^-a and 2 sinh a = e^a - e^-a, with e^a = 2^n*T_j*e^r
    // and e^-a = 2^(-n-1)*T_(64-j)*e^-r (T_64 = 2): one reduction, one
    // polynomial in its even and odd parts. Within 2^n, the second term is
    // scaled by s = 2^(-2n-1), exact (n <= 31 below B).
    const ExpReduction red = ReduceExp(a);
    const ExpParts parts = ExpPolynomial(red.r);
    const TableEntry& tp = kExp2Table[red.j];
    const TableEntry& tm = kExp2Table[64 - red.j];
    const double s = FromBits(static_cast<uint64_t>(1023 - 2 * red.n - 1) << 52);
    const double plusLo = tp.hi * (parts.even + parts.odd) + tp.lo;
    const double minusHi = s * tm.hi;
    const double minusLo = s * (tm.hi * (parts.even - parts.odd) + tm.lo);
    const exact::Pair c = exact::TwoSum(tp.hi, minusHi);
    arg.coshHi = c.hi;
    arg.coshLo = c.lo + (plusLo + minusLo);
    arg.coshE = red.n - 1;
    if (a < kSinhSmall) {
        arg.path = HyperbolicArgument::Tiny;  // sinh a rounds to a
    } else if (a < kSinhPolynomialLimit) {
        // a*(1 + w*R(w)) as the pair (a, a*w*R(w)); |a*w*R(w)| < a/1500.
        arg.path = HyperbolicArgument::Polynomial;
        const double w = a * a;
        arg.sinhHi = a;
        arg.sinhLo = a * (w * Horner(w, kSinhCoefficients, 3));
        arg.sinhE = 0;
    } else {
        // e^a and e^-a carry about 2^-59 each, so the difference keeps 2^-56.
        arg.path = HyperbolicArgument::Exponentials;
        const exact::Pair d = exact::TwoSum(tp.hi, -minusHi);
        arg.sinhHi = d.hi;
        arg.sinhLo = d.lo + (plusLo - minusLo);
        arg.sinhE = red.n - 1;
    }
    return arg;
}

struct HyperbolicPair {
    double cosh;  // y1*cosh u
    double sinh;  // y2*sinh u
};

// y*(hi + lo)*2^e where y may also be zero, infinite or NaN: then the
// product is y times a positive number, by IEEE rules.
inline double AnyProduct(double y, double hi, double lo, int32_t e) noexcept {
    if ((Bits(y) & ~kSignBit) == 0 || ClassOf(y) == NaN) [[unlikely]] return y * hi;
    return ScaledProduct(y, hi, lo, e);
}

inline HyperbolicPair Hyperbolic(const HyperbolicArgument& arg, double y1, double y2) noexcept {
    const double u = arg.u, a = arg.a;
    double c = 0.0, s = 0.0;
    switch (arg.path) {
        case HyperbolicArgument::Special:
            switch (arg.c) {
                case Zero:  // cosh 0 = 1: y1 itself; sinh(+-0)*y2 is +0 for every y2
                    return {y1, 0.0};
                case Infinite:  // +inf and an infinity of u's sign, unless the multiplier is zero or NaN (then +0)
                    return {ZeroOrNaN(y1) ? 0.0 : kInfinity, ZeroOrNaN(y2) ? 0.0 : u < 0 ? -kInfinity : kInfinity};
                default:  // NaN
                    return {u, u};
            }
        case HyperbolicArgument::Tiny:
            c = AnyProduct(y1, arg.coshHi, arg.coshLo, arg.coshE);
            s = a * y2;  // sinh a rounds to a: the product rounded once
            break;
        case HyperbolicArgument::Polynomial:
        case HyperbolicArgument::Exponentials:
            c = AnyProduct(y1, arg.coshHi, arg.coshLo, arg.coshE);
            s = AnyProduct(y2, arg.sinhHi, arg.sinhLo, arg.sinhE);
            break;
        case HyperbolicArgument::Large:
            // From B on e^-a is below the last place: y*e^a/2, each product by
            // ScaledExp's rules (beyond L an infinity with the sign of y).
            if (a <= kScaledExpLimit) {
                const ExpValue e = ExpOf(a);
                c = ZeroOrNaN(y1) ? 0.0 : ScaledProduct(y1, e.hi, e.lo, e.n - 1);
                s = ZeroOrNaN(y2) ? 0.0 : ScaledProduct(y2, e.hi, e.lo, e.n - 1);
            } else {
                c = ZeroOrNaN(y1) ? 0.0 : SignedInfinity(y1);
                s = ZeroOrNaN(y2) ? 0.0 : SignedInfinity(y2);
            }
            break;
    }
    return {c, u < 0 ? -s : s};
}

inline HyperbolicPair Hyperbolic(double u, double y1, double y2) noexcept {
    return Hyperbolic(PrepareHyperbolic(u), y1, y2);
}

}  // namespace cm::detail
