// Real scaling kernels: y*e^x*2^k, y*cosh x and y*sinh x without forming
// e^x, cosh x or sinh x alone, so that a product leaves the double range only
// when it is itself out of range. The power of two is applied last, on the
// exponent field of the result's bit pattern.
//
// Special-value contract shared by the kernels: where a multiplier y is
// tested for zero, a NaN y counts as zero.
//
// Below the declarations, their building blocks: inline so that the complex
// functions form their products without calls, and so that two products
// with the same exponent argument share its reduction. Every block computes
// exactly what the kernel it belongs to computes: the kernels of ScaledExponential.cpp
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

namespace cm {

// L: above 2099*ln2 = 1454.916, so that 2^-1074*e^L/2 overflows (and
// e^-L/2 is far below 2^-1074): beyond L every product with a multiplier of
// magnitude up to 1 is decided without computing it. L*log2(e) = 2099.1
// keeps n well inside 16 bits.
inline constexpr double kScaledExpLimit = 0x1.6bcp+10;  // 1455
// B: from here on e^-|x| is dropped beside e^|x| in cosh and sinh:
// e^-2B = 2^-63.5 no longer changes e^B/2 as a double, and e^B/2 is finite.
inline constexpr double kHyperbolicLarge = 0x1.6p+4;  // 22

// x becomes x*2^n (n + exponent in 32-bit wrapping arithmetic); infinities
// and NaNs are unchanged, results below the normal range are truncated
// toward zero (no rounding). Returns the class of the new x.
ValueClass ScaleByPowerOfTwo(double& x, int32_t n) noexcept;

// For x with a zero exponent field: x takes the normalised fraction of its
// pattern (leading bit made implicit, exponent field 0, sign kept) and the
// result is the biased exponent that belongs to it, -51 to 0; a zero is left
// as it is and gives 1.
int16_t NormalizeSubnormal(double& x) noexcept;

// x becomes y*e^x*2^k. -inf gives +0 whatever y; then y = 0 or NaN gives
// +0; then +inf or NaN gives +inf whatever the sign of y. A finite x beyond
// +-L gives a zero or an infinity with the sign of y, as an out-of-range
// product within L does. Otherwise y*e^x is formed as an exact pair product
// with e^x to about 2^-60, rounded once, and the power of two goes on last
// (a result below the normal range is truncated there). Returns the class of
// the result.
ValueClass ScaledExp(double& x, double y, int16_t k) noexcept;

// y*cosh x and y*sinh x, each rounded once from a product formed with an
// error near 2^-60.
double CoshProduct(double x, double y) noexcept;
double SinhProduct(double x, double y) noexcept;

// sin t and cos t, each the double nearest the kernel's pair (DoubleDouble.h),
// the multipliers of the exponential family; NaN for an infinite or NaN t.
struct SineCosine {
    double s, c;
};
SineCosine SinCosRounded(double t) noexcept;

// Horner's rule: c[0]*x^n + ... + c[n], in double. With n <= 0 the result
// is c[0], and nothing else is read.
double EvaluatePolynomial(double x, const double* c, int n) noexcept;

}  // namespace cm

namespace cm::detail {

constexpr double kInfinity = std::numeric_limits<double>::infinity();

using fp::Bits;
using fp::FromBits;
using fp::kExponentField;
using fp::kFraction;
using fp::kSignBit;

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
inline double SignedZero(double y) noexcept {
    return FromBits(Bits(y) & kSignBit);
}
inline double SignedInfinity(double y) noexcept {
    return FromBits((Bits(y) & kSignBit) | kExponentField);
}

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

// e^x = 2^(k/128) * e^r, k = 128n + j the integer nearest to x*128/ln2
// and |r| <= ln2/256 (plus the rounding of x*128/ln2). Constants and their
// derivations: tools/derive_constants.py.
constexpr double kInvLn2By128 = 0x1.71547652b82fep+7;  // 128/ln 2, rounded
// ln2/128 = kLn2By128High + kLn2By128Low; kLn2By128High has 34 significant
// bits, so k*kLn2By128High is exact for |k| < 2^19 (|x| <= L gives |k| <
// 268700), and x - k*kLn2By128High is exact by Sterbenz's lemma.
constexpr double kLn2By128High = 0x1.62e42fef8p-8;
constexpr double kLn2By128Low = 0x1.1cf79abc9e3b4p-43;
// (t + 1.5*2^52) - 1.5*2^52 is t rounded to the nearest integer, |t| < 2^51.
constexpr double kRoundingShift = 0x1.8p52;
// e^r - 1 = r + r^2/2 + c3*r^3 + c4*r^4 + c5*r^5, Taylor coefficients 1/k!
// rounded; the truncation error on |r| <= 0.0028 is below 2^-60.6.
constexpr double kExpC3 = 0x1.5555555555555p-3;
constexpr double kExpC4 = 0x1.5555555555555p-5;
constexpr double kExpC5 = 0x1.1111111111111p-7;

// 2^(j/128) for j = 0..128 as hi + rest: hi rounded to 26 significant bits,
// so that its products with the halves of a split multiplier are exact, and
// rest the remainder rounded (the pair carries about 79 bits).
struct TableEntry {
    double hi, rest;
};
inline constexpr TableEntry kExp2Table[129] = {
    {0x1p+0, 0x0p+0},
    {0x1.0163da8p+0, 0x1.fb33356d84a67p-28},
    {0x1.02c9a4p+0, -0x1.887f9f1190835p-28},
    {0x1.04315e8p+0, 0x1.b9fe12f5ce3e7p-30},
    {0x1.059b0dp+0, 0x1.8ac2ba1d73e2ap-27},
    {0x1.0706b28p+0, 0x1.ddf6ddc6dc404p-28},
    {0x1.0874518p+0, 0x1.d66f20230d7c9p-30},
    {0x1.09e3ec8p+0, 0x1.6379c1a290f03p-27},
    {0x1.0b5587p+0, -0x1.833b784eb3a37p-27},
    {0x1.0cc9228p+0, 0x1.b923fba03db83p-27},
    {0x1.0e3ec3p+0, 0x1.69e8d10103a17p-27},
    {0x1.0fb66bp+0, -0x1.2ce50dcdf6e22p-36},
    {0x1.11301dp+0, 0x1.25b50a4ebbf1bp-32},
    {0x1.12abdcp+0, 0x1.b0c72fee4aeb5p-30},
    {0x1.1429abp+0, -0x1.56d2204cbefe7p-28},
    {0x1.15a98c8p+0, 0x1.4b1ca24901aaep-29},
    {0x1.172b84p+0, -0x1.c15742919041cp-27},
    {0x1.18af938p+0, 0x1.191bd3777ee17p-29},
    {0x1.1a35be8p+0, 0x1.b7e5ba9e5b4c8p-27},
    {0x1.1bbe088p+0, -0x1.fdd19632a70c7p-27},
    {0x1.1d4873p+0, 0x1.68b9aa7805b8p-28},
    {0x1.1ed502p+0, 0x1.7e6c8e5c40dp-27},
    {0x1.2063b88p+0, 0x1.8a3358ee3bac1p-30},
    {0x1.21f499p+0, 0x1.7ddc962552fd3p-28},
    {0x1.2387a7p+0, -0x1.8a9dc7993e052p-28},
    {0x1.251ce5p+0, -0x1.35670329f5521p-30},
    {0x1.26b4568p+0, -0x1.0ec1916d42cc6p-27},
    {0x1.284dfep+0, 0x1.f5638096cf15dp-28},
    {0x1.29e9df8p+0, -0x1.70108f69ed175p-27},
    {0x1.2b87fdp+0, 0x1.b5b31ffbbd48dp-29},
    {0x1.2d285a8p+0, -0x1.1bfcf4bff6e2bp-28},
    {0x1.2ecafa8p+0, 0x1.3e2f5611ca0f4p-28},
    {0x1.306fe08p+0, 0x1.18db8a96f46adp-27},
    {0x1.32171p+0, -0x1.d993e76563187p-27},
    {0x1.33c08bp+0, 0x1.320b7fa64e431p-27},
    {0x1.356c56p+0, -0x1.b5803cdae772ep-30},
    {0x1.371a738p+0, -0x1.8aac6ab1d756p-29},
    {0x1.38cae7p+0, -0x1.7d13cd3d2b1a8p-27},
    {0x1.3a7db38p+0, -0x1.8d30048af21b7p-27},
    {0x1.3c32dcp+0, 0x1.89d47242000f9p-27},
    {0x1.3dea65p+0, -0x1.f6e5eee525f6fp-27},
    {0x1.3fa4508p+0, -0x1.a9bff22fa047fp-27},
    {0x1.4160a2p+0, 0x1.f72e29f84325cp-28},
    {0x1.431f5d8p+0, 0x1.50a896dc70444p-28},
    {0x1.44e086p+0, 0x1.8624b40c4dbdp-30},
    {0x1.46a41fp+0, -0x1.717fd446d7686p-27},
    {0x1.486a2b8p+0, -0x1.1f6197f61f2e2p-27},
    {0x1.4a32afp+0, 0x1.afa7bcce5b17ap-29},
    {0x1.4bfdad8p+0, -0x1.64eaec715e343p-27},
    {0x1.4dcb298p+0, 0x1.fddd0d63b36efp-28},
    {0x1.4f9b278p+0, -0x1.62d35952cc275p-28},
    {0x1.516daap+0, 0x1.67b320e0897a9p-27},
    {0x1.5342b58p+0, -0x1.62b07e20f57c4p-28},
    {0x1.551a4c8p+0, 0x1.2ec9076297631p-27},
    {0x1.56f4738p+0, -0x1.4ad82599135p-28},
    {0x1.58d12d8p+0, -0x1.b41c016d6a1eap-27},
    {0x1.5ab07ep+0, -0x1.5bd5eb539b67fp-27},
    {0x1.5c92688p+0, 0x1.2ca35b80e258ep-27},
    {0x1.5e76f18p+0, -0x1.296f5bc8b20dap-27},
    {0x1.605e1b8p+0, 0x1.76dc08b076f59p-28},
    {0x1.6247ebp+0, 0x1.d2ac258f87d03p-31},
    {0x1.6434638p+0, -0x1.999e701c483c7p-27},
    {0x1.662388p+0, 0x1.2a91124893ecfp-27},
    {0x1.68155d8p+0, -0x1.d9ab467bf1d47p-27},
    {0x1.6a09e68p+0, -0x1.80c4336f74d05p-28},
    {0x1.6c01278p+0, -0x1.7a12a08944ab3p-27},
    {0x1.6dfb24p+0, -0x1.cd72e886ef8eap-27},
    {0x1.6ff7df8p+0, 0x1.519483cf87e1bp-28},
    {0x1.71f75e8p+0, 0x1.d8bee7ba46e1ep-29},
    {0x1.73f9a48p+0, 0x1.4b02e77ab934ap-29},
    {0x1.75feb58p+0, -0x1.bd98374091656p-28},
    {0x1.780695p+0, -0x1.0d1604f328fecp-31},
    {0x1.7a1147p+0, 0x1.f580c36bea881p-27},
    {0x1.7c1edp+0, 0x1.30c1327c49334p-28},
    {0x1.7e2f338p+0, -0x1.30b19defa2fd4p-28},
    {0x1.8042758p+0, -0x1.e0f2f724f90ccp-27},
    {0x1.8258998p+0, 0x1.4cce128acf88bp-28},
    {0x1.8471a48p+0, -0x1.dc385331ad094p-28},
    {0x1.868d998p+0, 0x1.a2497640720edp-27},
    {0x1.88ac7d8p+0, 0x1.8a669966530bdp-28},
    {0x1.8ace54p+0, 0x1.15506dadd3e2bp-27},
    {0x1.8cf3218p+0, -0x1.4abb7410d55e3p-28},
    {0x1.8f1ae98p+0, 0x1.1577362b98274p-28},
    {0x1.9145b08p+0, 0x1.c8ffe2c4530dap-27},
    {0x1.93737bp+0, 0x1.9b8bc9e8a0388p-29},
    {0x1.95a44c8p+0, 0x1.e4290774da41bp-27},
    {0x1.97d82ap+0, -0x1.0d8d83a30b6f8p-31},
    {0x1.9a0f17p+0, 0x1.940f737462137p-29},
    {0x1.9c4918p+0, 0x1.51f8480e3e236p-27},
    {0x1.9e86318p+0, 0x1.e323231824ca8p-28},
    {0x1.a0c6678p+0, 0x1.aef2b2594d6d4p-27},
    {0x1.a309bfp+0, -0x1.dae966539f47p-27},
    {0x1.a5503bp+0, 0x1.1f12ae45a1225p-27},
    {0x1.a799e1p+0, 0x1.9859ac3796fd9p-27},
    {0x1.a9e6b58p+0, -0x1.4301205e0a6dep-27},
    {0x1.ac36bcp+0, -0x1.606431f9234cbp-31},
    {0x1.ae89f98p+0, 0x1.5ad3ad5e8734dp-28},
    {0x1.b0e0728p+0, 0x1.8db66590842adp-28},
    {0x1.b33a2b8p+0, 0x1.3c57ebdaff43ap-30},
    {0x1.b59729p+0, -0x1.0d536338e3bf7p-27},
    {0x1.b7f76fp+0, 0x1.7daf237553d84p-27},
    {0x1.ba5b03p+0, 0x1.420c930819679p-29},
    {0x1.bcc1e9p+0, 0x1.2f074891ee83dp-30},
    {0x1.bf2c258p+0, 0x1.eb8f0442046b8p-27},
    {0x1.c199bep+0, -0x1.3d56b1eeef9a7p-27},
    {0x1.c40ab6p+0, -0x1.7c2c975903ef8p-39},
    {0x1.c67f13p+0, -0x1.a82eb4b5dec8p-28},
    {0x1.c8f6d98p+0, -0x1.fc8c257729a1ep-27},
    {0x1.cb720ep+0, -0x1.8837cb757e1a1p-27},
    {0x1.cdf0b58p+0, -0x1.511e031dd83b5p-27},
    {0x1.d072d48p+0, 0x1.03c4bdc687918p-27},
    {0x1.d2f8708p+0, 0x1.b13e315bc2473p-33},
    {0x1.d5818ep+0, -0x1.822dbc6d12fd3p-27},
    {0x1.d80e318p+0, -0x1.367c68447b063p-28},
    {0x1.da9e6p+0, 0x1.ed9942b84600dp-27},
    {0x1.dd321fp+0, 0x1.80da3025b4aefp-27},
    {0x1.dfc973p+0, 0x1.bdcdaf5cb4656p-27},
    {0x1.e264618p+0, -0x1.852f6baf6c4fp-27},
    {0x1.e502ee8p+0, -0x1.d30027630bb4p-30},
    {0x1.e7a51f8p+0, 0x1.e3a641a5aa459p-27},
    {0x1.ea4afap+0, 0x1.52486cc2c7b9dp-27},
    {0x1.ecf483p+0, -0x1.38cc07b927e77p-27},
    {0x1.efa1bfp+0, -0x1.9ea5d888e02dep-28},
    {0x1.f252b38p+0, -0x1.288ad162f2d2p-29},
    {0x1.f507658p+0, 0x1.b722a033a7c26p-27},
    {0x1.f7bfdbp+0, -0x1.31a0f63b7625ap-27},
    {0x1.fa7c18p+0, 0x1.9e90d82e90a7ep-28},
    {0x1.fd3c228p+0, 0x1.c7b8f884badd2p-27},
    {0x1p+1, 0x0p+0},
};

// e^x = 2^n * (hi + lo), hi with at most 26 significant bits, 1 <= hi <= 2,
// |lo| < 2^-7, with a relative error below 2^-59.
struct ExpValue {
    int32_t n;
    double hi, lo;
};

// The reduction of x, shared by e^x and e^-x: k = 128n + j, the table index
// j (0..127) and the reduced argument r.
struct ExpReduction {
    int32_t n;
    int32_t j;
    double r;
};

inline ExpReduction ReduceExp(double x) noexcept {  // |x| <= L
    const double kd = (x * kInvLn2By128 + kRoundingShift) - kRoundingShift;
    const int32_t k = static_cast<int32_t>(kd);
    // x - kd*kLn2By128High is exact; the low product adds an error below 2^-77.
    const double r = (x - kd * kLn2By128High) - kd * kLn2By128Low;
    return {k >> 7, k & 127, r};  // floor division: j >= 0 for negative k too
}

// The even and odd parts of e^r - 1: e^r - 1 = even + odd, e^-r - 1 = even - odd.
struct ExpParts {
    double even, odd;
};

inline ExpParts ExpPolynomial(double r) noexcept {
    const double w = r * r;
    const double even = w * (0.5 + w * kExpC4);
    const double odd = r + r * w * (kExpC3 + w * kExpC5);
    return {even, odd};
}

// e^r - 1 by Horner's rule, for e^x alone.
inline double ExpMinusOne(double r) noexcept {
    return r + r * r * (0.5 + r * (kExpC3 + r * (kExpC4 + r * kExpC5)));
}

// 2^(j/128) * (1 + p) = T.hi + (T.rest + T*p): the product with p needs
// only T to double precision.
inline double TablePart(const TableEntry& t, double p) noexcept {
    return t.rest + (t.hi + t.rest) * p;
}

inline ExpValue ExpOf(double x) noexcept {
    const ExpReduction red = ReduceExp(x);
    const TableEntry& t = kExp2Table[red.j];
    return {red.n, t.hi, TablePart(t, ExpMinusOne(red.r))};
}

// y*(hi + lo) rounded once, hi with at most 26 significant bits: both
// partial products of y's 26-bit halves (exact::Split, in floating point
// only: no trip through the integer registers, which a 32-bit build makes in
// two halves) with hi are exact. Needs 2^-511 <= |y| <=
// 2^513 and |lo| < 2^-6*|hi|.
inline double PairProduct(double y, double hi, double lo) noexcept {
    const exact::Pair ys = exact::Split(y);
    return ys.hi * hi + (ys.lo * hi + y * lo);
}

// The multipliers whose product goes the short way: biased exponent
// 0x200..0x3FF (ShortWay at most kShortWayLimit), that is 2^-511 <= |y| < 2:
// every sine and cosine but the smallest. Zeros, subnormals, infinities and
// NaNs all fall outside.
inline uint32_t ShortWay(double y) noexcept {
    return (static_cast<uint32_t>(Bits(y) >> 52) & 0x7FF) - 0x200;
}
constexpr uint32_t kShortWayLimit = 0x1FF;

// y*(hi + lo)*2^e for a finite nonzero y of any size, the long way: y is
// first brought to magnitude 2^-511..2^513 by an exact power of two, the
// product rounded once, then the power of two goes on the exponent field (a
// result below the normal range is truncated there). An infinite y gives an
// infinity of its sign (hi + lo > 0).
inline double ScaledProduct(double y, double hi, double lo, int32_t e) noexcept {
    const uint32_t biased = static_cast<uint32_t>(Bits(y) >> 52) & 0x7FF;
    if (biased == 0x7FF) return y;
    if (biased < 0x200) {
        y *= 0x1p600;
        e -= 600;
    } else if (biased > 0x600) {
        y *= 0x1p-600;
        e += 600;
    }
    double v = PairProduct(y, hi, lo);
    Scale(v, e);
    return v;
}

// ScaledExp's value, its tests in their order. A finite x beyond +-L gives
// the infinity or zero that the product would give: the sign of y's.
inline double ScaledExpValue(double x, double y, int32_t k) noexcept {
    if (x < -kScaledExpLimit) {                                        // far below: a zero
        return x == -kInfinity || ZeroOrNaN(y) ? 0.0 : SignedZero(y);  // +0 for -inf whatever y
    }
    if (ZeroOrNaN(y)) return 0.0;                                     // zero or NaN multiplier: +0
    if (!(x <= kScaledExpLimit)) {                                    // far above: an infinity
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
    // Below B: cosh a = (coshHi + coshLo)*2^e, sinh a = (sinhHi + sinhLo)*2^e,
    // the high parts with at most 26 significant bits.
    double coshHi, coshLo, sinhHi, sinhLo;
    int32_t e;
};

// A pair whose high part has at most 26 bits: the bits beyond go to the low part.
inline void NarrowHigh(double& hi, double& lo) noexcept {
    const exact::Pair h = exact::Split(hi);
    hi = h.hi;
    lo = h.lo + lo;
}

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
    // and e^-a = 2^(-n-1)*T_(128-j)*e^-r (T_128 = 2): one reduction, one
    // polynomial in its even and odd parts. Within 2^n, the second term is
    // scaled by s = 2^(-2n-1), exact (n <= 31 below B).
    const ExpReduction red = ReduceExp(a);
    const ExpParts parts = ExpPolynomial(red.r);
    const TableEntry& tp = kExp2Table[red.j];
    const TableEntry& tm = kExp2Table[128 - red.j];
    const double s = fp::PowerOfTwoNormal(-2 * red.n - 1);
    const double plusLo = TablePart(tp, parts.even + parts.odd);
    const double minusHi = s * tm.hi;
    const double minusLo = s * TablePart(tm, parts.even - parts.odd);
    const exact::Pair c = exact::TwoSum(tp.hi, minusHi);
    arg.coshHi = c.hi;
    arg.coshLo = c.lo + (plusLo + minusLo);
    NarrowHigh(arg.coshHi, arg.coshLo);
    arg.e = red.n - 1;
    if (a < kSinhSmall) {
        arg.path = HyperbolicArgument::Tiny;  // sinh a rounds to a
    } else if (a < kSinhPolynomialLimit) {
        // a*(1 + w*R(w)) as the pair (a, a*w*R(w)), |a*w*R(w)| < a/1500, in
        // units of 2^e.
        arg.path = HyperbolicArgument::Polynomial;
        const double w = a * a;
        const double scale = fp::PowerOfTwoNormal(-arg.e);
        arg.sinhHi = a * scale;
        arg.sinhLo = a * (w * Horner(w, kSinhCoefficients, 3)) * scale;
        NarrowHigh(arg.sinhHi, arg.sinhLo);
    } else {
        // e^a and e^-a carry about 2^-59 each, so the difference keeps 2^-56.
        arg.path = HyperbolicArgument::Exponentials;
        const exact::Pair d = exact::TwoSum(tp.hi, -minusHi);
        arg.sinhHi = d.hi;
        arg.sinhLo = d.lo + (plusLo - minusLo);
        NarrowHigh(arg.sinhHi, arg.sinhLo);
    }
    return arg;
}

struct HyperbolicPair {
    double cosh;  // y1*cosh u
    double sinh;  // y2*sinh u
};

// y*(hi + lo)*2^e, -1 <= e <= 30, where y may also be zero, infinite or NaN:
// then the product is y times a positive number, by IEEE rules.
inline double AnyProduct(double y, double hi, double lo, int32_t e) noexcept {
    if (ShortWay(y) <= kShortWayLimit) [[likely]]
        return PairProduct(y, hi, lo) * fp::PowerOfTwoNormal(e);
    if ((Bits(y) & ~kSignBit) == 0 || ClassOf(y) == NaN) return y * hi;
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
            c = AnyProduct(y1, arg.coshHi, arg.coshLo, arg.e);
            s = a * y2;  // sinh a rounds to a: the product rounded once
            break;
        case HyperbolicArgument::Polynomial:
        case HyperbolicArgument::Exponentials:
            c = AnyProduct(y1, arg.coshHi, arg.coshLo, arg.e);
            s = AnyProduct(y2, arg.sinhHi, arg.sinhLo, arg.e);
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
