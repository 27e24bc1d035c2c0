// Real scaling kernels.
//
//   ScaledExp:   y*e^x*2^k = y * 2^(j/128) * e^r * 2^(n+k),
//                x = (128n + j)*ln2/128 + r, |r| <= ln2/256, e^r - 1 a degree-5
//                Taylor polynomial, 2^(j/128) from a table as a pair of doubles;
//   CoshProduct: y*cosh x = y*(e^a + e^-a)/2, a = |x|, both exponentials from
//                one reduction, or y*e^a/2 from B on;
//   SinhProduct: y*sinh x = y*(e^a - e^-a)/2 from 1/16 on, a*(1 + w*R(w))
//                below (w = a^2, R the Taylor cubic), a below S, y*e^a/2 from
//                B on.
//
// Each product is formed exactly (the multiplier split in halves against a
// 26-bit high part, its tail beside them) with the exponential carried as a
// pair from the one exponential kernel (DoubleDouble.h), and rounded once
// with its power of two, so a product overflows or underflows only when the
// product itself is out of range, and a subnormal result is rounded onto its
// grid. Plain double arithmetic throughout: the results do not depend on the
// x87 precision control.
//
// Measured against GNU MPC through the complex functions (accuracy_report
// 20000, see the accuracy table of the tests): every part within 0.5 ulp in
// the moderate, overflow-edge and tiny regions, with the kernel's own sine
// and cosine pairs as multipliers.
#include "ScaledExponential.h"

#include <bit>

#include "DoubleDouble.h"

namespace cm {

using fp::Bits;
using fp::FromBits;
using fp::kExponentField;
using fp::kFraction;
using fp::kSignBit;

// The pattern is handled as one 64-bit word; shifting it is the same as
// moving its four 16-bit words.
int16_t NormalizeSubnormal(double& x) noexcept {
    const uint64_t bits = Bits(x);
    const uint64_t sign = bits & kSignBit;
    const uint64_t fraction = bits & kFraction;
    // A zero keeps its sign and reports 1, above every normalised exponent.
    if (fraction == 0) {
        x = FromBits(sign);
        return 1;
    }
    // Leading one at bit p (0..51): shift it to bit 52, where it becomes implicit.
    const int p = 63 - std::countl_zero(fraction);
    x = FromBits(sign | ((fraction << (52 - p)) & kFraction));
    return static_cast<int16_t>(p - 51);
}

ValueClass ScaleByPowerOfTwo(double& x, int32_t n) noexcept {
    uint64_t bits = Bits(x);
    int32_t biased = static_cast<int32_t>((bits & kExponentField) >> 52);
    // Infinities and NaNs are left as they are.
    if (biased == 0x7FF) return (bits & kFraction) != 0 ? NaN : Infinite;
    if (biased == 0) {
        const int16_t normalised = NormalizeSubnormal(x);
        // A zero is left as it is, its sign too.
        if (normalised > 0) return Zero;
        bits = Bits(x);
        biased = normalised;
    }
    // 32-bit wrapping sum, formed without signed overflow.
    const int32_t e = static_cast<int32_t>(static_cast<uint32_t>(n) + static_cast<uint32_t>(biased));
    const uint64_t sign = bits & kSignBit;
    // Beyond the range: an infinity of x's sign.
    if (e >= 0x7FF) {
        x = FromBits(sign | kExponentField);
        return Infinite;
    }
    if (e >= 1) {
        x = FromBits((bits & ~kExponentField) | (static_cast<uint64_t>(e) << 52));
        return Finite;
    }
    // Below 2^-1074 even the leading bit is shifted out: a zero of x's sign.
    if (e < -51) {
        x = FromBits(sign);
        return Zero;
    }
    // Subnormal: the 53-bit significand shifted right by 1 - e (1..52), the
    // bits shifted out dropped (truncation toward zero); the leading bit stays.
    const uint64_t significand = (bits & kFraction) | (uint64_t{1} << 52);
    x = FromBits(sign | (significand >> (1 - e)));
    return Finite;
}

ValueClass ScaledExp(double& x, double y, int16_t k, double yTail) noexcept {
    x = detail::ScaledExpValue(x, y, k, yTail);
    return detail::ClassOf(x);
}

SineCosine SinCosRounded(double t) noexcept {
    const dd::SinCosPair p = dd::SinCos(t);
    const double s = dd::Round(p.sin), c = dd::Round(p.cos);
    if (s != s) return {s, c, 0.0, 0.0};  // infinite or NaN t
    // The rests: the heads are within a place of the rounded values, so the
    // differences are exact.
    return {s, c, (p.sin.hi - s) + p.sin.lo, (p.cos.hi - c) + p.cos.lo};
}

double EvaluatePolynomial(double x, const double* c, int n) noexcept {
    return detail::Horner(x, c, n);
}

double CoshProduct(double x, double y, double yTail) noexcept {
    return detail::Hyperbolic(x, y, 0.0, yTail, 0.0).cosh;
}

double SinhProduct(double x, double y, double yTail) noexcept {
    return detail::Hyperbolic(x, 0.0, y, 0.0, yTail).sinh;
}

}  // namespace cm
