// Hyperbolic and circular tangents, z = x + iy.
//
//   tanh z = (sinh 2x + i sin 2y) / (cosh 2x + cos 2y)
//          = (E(E + 2) + i 4(E + 1) s c) / (E^2 + 4(E + 1) c^2),
//            E = e^(2|x|) - 1, s = sin y, c = cos y, Re taking the sign of x;
//   tan z  = -i tanh(iz).
// The denominator is a sum of two non-negative terms, so nothing cancels near
// the poles (x = 0, c = 0); E, s, c, their squares and the products are
// carried as double-double pairs (DoubleDouble.h) and each part is rounded once. From |x| = 22 on,
// e^-2|x| < 2^-63: Re is +-1 and Im = 4 s c e^-2|x|.
//
// No platform function is called: the sine and cosine are DoubleDouble.h's.
// Measured against GNU MPC (tests/native/FunctionsAccuracyTest.cpp, 3*10^4
// arguments per region): at most 0.5 ulp per part, 0.75 where Im is subnormal.
#include <cmath>

#include "Complex.h"
#include "Variants.h"
// After Variants.h, which renames their inline helpers in the fused build.
#include "DoubleDouble.h"

namespace cm::CM_VARIANT {

namespace {

constexpr double kInf = __builtin_inf();
constexpr double kNaN = __builtin_nan("");
constexpr double kLarge = 22;       // e^-2|x| no longer changes Re
constexpr double kUnderflow = 400;  // 4 e^-2|x| below half the smallest subnormal

}  // namespace

// Special values (C99 G.6.2.6; tanh is odd and tanh(conj z) = conj(tanh z)):
//   tanh(+-inf + iy) = +-1 + i0 sin 2y for finite y (the zero takes the sign of sin 2y);
//   tanh(+-inf + i inf) and tanh(+-inf + i NaN) = +-1 + i0, the zero with the sign of y;
//   tanh(+-0 + i inf) and tanh(+-0 + i NaN) = +-0 + i NaN;
//   tanh(x + i inf) and tanh(x + i NaN) = NaN + i NaN for finite nonzero x;
//   tanh(NaN + i0) = NaN + i0 (the zero's sign kept); tanh(NaN + iy) = NaN + i NaN for y != 0;
//   tanh(+-0 + i0) = +-0 + i0 with the zeros' signs.
Complex Tanh(ComplexIn z) noexcept {
    const double x = z.Re, y = z.Im;
    if (std::isinf(x)) {
        const double one = std::copysign(1.0, x);
        if (!std::isfinite(y)) return {one, std::copysign(0.0, y)};
        const dd::SinCosPair sc = dd::SinCos(y);
        return {one, std::copysign(0.0, sc.sin.hi * sc.cos.hi)};
    }
    if (std::isnan(x)) return {x, y == 0 ? y : kNaN};
    if (!std::isfinite(y)) return {x == 0 ? x : kNaN, kNaN};

    const double ax = std::fabs(x);
    const dd::SinCosPair sc = dd::SinCos(y);
    const exact::Pair s = sc.sin, c = sc.cos;
    // A zero y gives Im = y itself, the zero's sign kept; an Im below the
    // range is a zero with the sign of s c.
    const double zeroIm = y == 0 ? y : s.hi * c.hi * 0.0;
    if (ax >= kLarge) {
        const double re = std::copysign(1.0, x);
        if (ax >= kUnderflow || y == 0) return {re, zeroIm};
        const dd::ScaledPair e = dd::Exp({-2 * ax, 0.0});
        const double v = dd::Round(exact::Multiply(e.v, exact::Multiply(s, c)));
        return {re, fp::ScaleAny(v, e.n + 2)};
    }
    const exact::Pair E = dd::ExpM1(2 * ax);
    const exact::Pair ePlus1 = dd::AddDouble(E, 1.0), ePlus2 = dd::AddDouble(E, 2.0);
    const exact::Pair denominator =
        exact::Add(dd::Square(E), dd::TimesPowerOfTwo(exact::Multiply(ePlus1, dd::Square(c)), 4.0));
    const exact::Pair inverse = dd::Reciprocal(denominator);
    // Below 2^-500, Re = x/c^2 to 2^-1000, formed 2^600 higher so that a
    // subnormal Re is rounded once.
    const double re = ax < 0x1p-500 ? fp::ScaleAny(dd::Round(dd::Quotient({ax * 0x1p600, 0.0}, dd::Square(c))), -600)
                                    : dd::Round(exact::Multiply(exact::Multiply(E, ePlus2), inverse));
    const double im =
        dd::Round(exact::Multiply(exact::Multiply(dd::TimesPowerOfTwo(ePlus1, 4.0), exact::Multiply(s, c)), inverse));
    return {std::copysign(re, x), im == 0 ? zeroIm : im};
}

// tan z = -i tanh(iz), special values included (C99 G.6.1.4 defines them so):
// for example tan(1 + 400i) = +0 + i, tan(+inf + iy) = NaN + i NaN.
Complex Tan(ComplexIn z) noexcept {
    const Complex t = Tanh({-z.Im, z.Re});
    return {t.Im, -t.Re};
}

}  // namespace cm::CM_VARIANT
