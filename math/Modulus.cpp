// Modulus, argument, square root and logarithms.
//
//   |z|      = m * 2^e, m = a + b/D, D = q + sqrt(q^2 + 1), q = a/b,
//              a >= b the part magnitudes scaled by 4^-+1 (e = +-2), since
//              sqrt(a^2 + b^2) - a = b/D; for a <= 2b, q = 1 + p and
//              D = t/(sqrt(t + 2) + sqrt2) + (1 + sqrt2) + p, t = (p + 2)*p;
//   arg z    = atan2(Im, Re);
//   sqrt z   = (r, Im/(2r)), r = sqrt((|z| + |Re|)/2), the parts exchanged
//              (and both negated for Im < 0) when Re < 0;
//   log z    = log(m) + e*ln 2 + i*arg z;   log10 z = log10(e) * log z.
//
// Measured against GNU MPC (10^5 random arguments per region, x87 64-bit
// precision control): Abs within 0.62 ulp (0.75 for subnormal results, which
// are rounded twice); Sqrt within 2.0 ulp per part; Log's Re within 1.2 ulp
// of max(|Re|, 1) and Im within 0.52 ulp; Log10 within 2.4 and 1.6 ulp. Near
// |z| = 1 Log's Re is only absolutely accurate: log(m) and 2*ln2 cancel.
// Sqrt and Log of subnormal arguments lose relative accuracy: m, rounded to
// double, keeps only the bits of a subnormal.
#include <cstdint>

#include "Complex.h"
#include "KernelDetail.h"
#include "LibM.h"

namespace cm {
namespace {

using detail::kInfinity;
constexpr double kSqrt2 = 0x1.6a09e667f3bcdp+0;  // sqrt 2, rounded
// 1 + sqrt 2 = kK1 + kK2 to 79 bits: kK1 is 1 + sqrt 2 rounded to 26 bits.
constexpr double kK1 = 0x1.3504f3p+1;
constexpr double kK2 = 0x1.9fcef32422cbfp-26;  // 1 + sqrt 2 - kK1, rounded
// ln 2 = kLn2A + kLn2B to 106 bits: ln 2 rounded, and the rest rounded.
constexpr double kLn2A = 0x1.62e42fefa39efp-1;
constexpr double kLn2B = 0x1.abc9e3b39803fp-56;
constexpr double kLog10E = 0x1.bcb7b1526e50ep-2;  // log10(e) = 1/ln 10, rounded

// The steps that need no computation (e stays 0): a NaN part, an infinite
// part, or two zeros.
long double Uncomputed(Complex z) noexcept {
    // A NaN part is the result, Re's before Im's, even beside an infinity.
    if (Classify(z.Re) == NaN) return z.Re;
    if (Classify(z.Im) == NaN) return z.Im;
    // Magnitudes; a -0 is not negated.
    double a = z.Re < 0 ? -z.Re : z.Re;
    const double b = z.Im < 0 ? -z.Im : z.Im;
    if (a < b) a = b;
    // Both parts zero: Re's zero, with its sign; otherwise an infinite part: +inf.
    return a;
}

}  // namespace

// On finite arguments the part magnitudes are ordered and the scale chosen
// without branches (random data would mispredict them).
long double ScaledModulus(Complex z, int32_t& e) noexcept {
    e = 0;
    const uint64_t reBits = detail::Bits(z.Re) & ~detail::kSignBit;
    const uint64_t imBits = detail::Bits(z.Im) & ~detail::kSignBit;
    if (reBits >= detail::kExponentField || imBits >= detail::kExponentField || (reBits | imBits) == 0)
        return Uncomputed(z);
    // a >= b: the part magnitudes, ordered as their patterns (a zero part is
    // +0 here; its sign cannot matter once the other part is nonzero).
    const uint64_t largerBits = reBits > imBits ? reBits : imBits;
    const uint64_t smallerBits = reBits > imBits ? imBits : reBits;
    // Scale by 4^-+1: from here on no step overflows or underflows.
    // (Arithmetic on the condition, so that no branch is formed.)
    const uint64_t below = largerBits < detail::Bits(1.0);
    e = static_cast<int32_t>(2 - 4 * below);
    const double scale =
        detail::FromBits(detail::Bits(0.25) ^ ((detail::Bits(0.25) ^ detail::Bits(4.0)) & (0 - below)));
    const double a = detail::FromBits(largerBits) * scale, b = detail::FromBits(smallerBits) * scale;
    // b below the last place of a (b = 0 too): |z| is a itself.
    if (a - b == a) return a;
    const double d = a - b;
    // a <= 2b, the near-equal case: q = 1 + p, p = d/b, and
    // D = t/(sqrt(t + 2) + sqrt2) + K1 + K2 + p with t = (p + 2)*p;
    // otherwise the ratio case: D = sqrt(q*q + 1) + q, q = a/b.
    const double p = d / b;
    const double q = a / b;
    const double t = static_cast<double>((p + 2.0L) * p);
    const double rootNear = libm::Sqrt(t + 2);
    const double rootRatio = libm::Sqrt(static_cast<double>(static_cast<long double>(q) * q + 1));
    const long double ratioD = rootRatio + static_cast<long double>(q);
    const long double nearD = t / (rootNear + static_cast<long double>(kSqrt2)) + kK1 + kK2 + p;
    const long double D = b >= d ? nearD : ratioD;
    return a + b / D;
}

double Abs(Complex z) noexcept {
    int32_t e;
    const long double m = ScaledModulus(z, e);
    // NaN, infinity or a zero: m is the result.
    if (e == 0) return static_cast<double>(m);
    // Rounded, then scaled back: a modulus beyond the range becomes +inf.
    // ldexp by +-2 is one correctly rounded product.
    return static_cast<double>(m) * (e > 0 ? 4.0 : 0.25);
}

// The library's special cases (signed zeros, infinities, NaNs) pass through.
double Arg(Complex z) noexcept { return libm::Atan2(z.Im, z.Re); }

Complex Sqrt(Complex z) noexcept {
    int32_t e;
    const double m = static_cast<double>(ScaledModulus(z, e));
    // A NaN part gives (NaN, NaN); an infinite part (+inf, +inf) whatever the
    // signs; two zeros (Re, Re), so (-0, 0) gives (-0, -0).
    if (e == 0) return {m, m};
    // r = sqrt((|z| + |Re|)/2) = sqrt(2*(m + |Re|*2^-e)) * 2^(e/2 - 1); the
    // argument of sqrt is rounded to double, and overflows to +inf when
    // (|z| + |Re|)/2 is beyond the range.
    // ldexp by -+2, 0 and -2 are exact or correctly rounded products by powers of two.
    const bool up = e > 0;
    const double u = detail::FromBits(detail::Bits(z.Re) & ~detail::kSignBit);
    const double r = libm::Sqrt(2 * (m + u * (up ? 0.25 : 4.0))) * (up ? 1.0 : 0.25);
    const double s = z.Im / (2 * r);
    // Re < 0 (not -0): the root lies on the side of Im, (s, r) for Im >= 0
    // (-0 included) and (-s, -r) below; otherwise (r, s). Selected on the bit
    // patterns, without branches.
    const uint64_t exchange = 0 - static_cast<uint64_t>(z.Re < 0);
    const uint64_t negate = (static_cast<uint64_t>(z.Im < 0) << 63) & exchange;
    const uint64_t rb = detail::Bits(r), sb = detail::Bits(s);
    return {detail::FromBits(((sb & exchange) | (rb & ~exchange)) ^ negate),
            detail::FromBits(((rb & exchange) | (sb & ~exchange)) ^ negate)};
}

Complex Log(Complex z) noexcept {
    int32_t e;
    const double m = static_cast<double>(ScaledModulus(z, e));
    // A NaN part: (NaN, NaN).
    if (Classify(m) == NaN) return {m, m};
    const double theta = libm::Atan2(z.Im, z.Re);
    double re;
    if (m == 0) {
        re = -kInfinity;  // both parts zero
    } else if (m == kInfinity) {
        re = m;  // an infinite part
    } else {
        // ln2 summed first, in the working format; e = +-2. Near |z| = 1 the
        // two terms cancel: the error is a few ulp of ln 4, absolutely.
        re = static_cast<double>(libm::Log(m) + (static_cast<long double>(kLn2A) + kLn2B) * e);
    }
    return {re, theta};
}

Complex Log10(Complex z) noexcept {
    const Complex l = Log(z);
    return {l.Re * kLog10E, l.Im * kLog10E};
}

}  // namespace cm
