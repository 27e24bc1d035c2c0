// The complex functions' special values through the DLL, bit-exact (a NaN
// matches any NaN, +0 differs from -0), run under both x87 precision
// controls: no special value may depend on it. Finite values at the edges of
// the range are held to a few ULP of correctly rounded references (mpmath,
// written as hexadecimal literals). Symmetries run as loops.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <limits>

#include "Server.h"
#include "Ulp.h"

using cmtest::SameValue;

namespace {

constexpr double inf = std::numeric_limits<double>::infinity();
const double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double big = std::numeric_limits<double>::max();
constexpr double tiny = std::numeric_limits<double>::denorm_min();
constexpr double pi = 0x1.921fb54442d18p+1;  // the double nearest pi, as atan2 gives it
constexpr double halfPi = 0x1.921fb54442d18p+0, quarterPi = 0x1.921fb54442d18p-1;
constexpr double threeQuarterPi = 0x1.2d97c7f3321d2p+1;
// Beyond the large-argument threshold of cosh and sinh for any valid choice
// of it (e^B/2 must be finite), and below it for any (e^-B must vanish).
constexpr double aboveB = 711, belowB = 1;

using UnaryMethod = HRESULT (STDMETHODCALLTYPE IComplexMath::*)(::Complex*, ::Complex*);
using RealMethod = HRESULT (STDMETHODCALLTYPE IComplexMath::*)(::Complex*, double*);

struct Case {
    ::Complex Z;
    ::Complex Expected;
    unsigned Ulps = 0;  // 0: bit-exact; else the bound for finite nonzero parts
};

struct RealCase {
    ::Complex Z;
    double Expected;
    unsigned Ulps = 0;
};

bool Matches(double got, double expected, unsigned ulps) {
    if (ulps == 0 || !std::isfinite(expected) || expected == 0) return SameValue(got, expected);
    return ulptest::Distance(got, expected) <= ulps;
}

class Functions : public ::testing::Test {
protected:
    void SetUp() override {
        math_ = cmtest::Server::Instance().Create();
        ASSERT_TRUE(math_);
    }

    ::Complex Call(UnaryMethod method, ::Complex z) {
        ::Complex r{-1234.5, -1234.5};
        EXPECT_EQ(S_OK, (math_.Get()->*method)(&z, &r));
        return r;
    }
    double Call(RealMethod method, ::Complex z) {
        double r = -1234.5;
        EXPECT_EQ(S_OK, (math_.Get()->*method)(&z, &r));
        return r;
    }

    void Check(const char* name, UnaryMethod method, std::initializer_list<Case> cases) {
        for (const Case& c : cases) {
            const ::Complex r = Call(method, c.Z);
            EXPECT_TRUE(Matches(r.Re, c.Expected.Re, c.Ulps) && Matches(r.Im, c.Expected.Im, c.Ulps))
                << name << "(" << c.Z.Re << ", " << c.Z.Im << ") = (" << r.Re << ", " << r.Im << "), expected ("
                << c.Expected.Re << ", " << c.Expected.Im << ")" << std::hexfloat << " [" << r.Re << ", " << r.Im
                << "]";
        }
    }
    void Check(const char* name, RealMethod method, std::initializer_list<RealCase> cases) {
        for (const RealCase& c : cases) {
            const double r = Call(method, c.Z);
            EXPECT_TRUE(Matches(r, c.Expected, c.Ulps))
                << name << "(" << c.Z.Re << ", " << c.Z.Im << ") = " << r << ", expected " << c.Expected;
        }
    }

    cmtest::ComPtr<IComplexMath> math_;
};

// Operands for the symmetry loops: finite, nonzero, small to large, all
// below the magnitude where e^x overflows whatever the multiplier; and
// large ones for the circular argument only.
const double kParts[] = {0x1p-1074, 1e-300, 1e-20, 1e-8, 0.3, 0.75, 1, 1.5, 2, 3.25, 10, 22.5, 100, 709.5};
const double kCircular[] = {0x1p-1074, 1e-20, 0.3, 1, 2, 3.25, 22.5, 1e5, 1e22, 1e300, big};

TEST_F(Functions, Abs) {
    Check("Abs", &IComplexMath::Abs,
          {
              // A NaN part gives a NaN, also beside an infinity.
              {{nan, 1}, nan},
              {{nan, inf}, nan},
              {{1, nan}, nan},
              {{inf, nan}, nan},
              {{-inf, nan}, nan},
              // An infinite part and no NaN: +inf.
              {{inf, 1}, inf},
              {{-inf, 0}, inf},
              {{1, -inf}, inf},
              {{-inf, -inf}, inf},
              // Both parts zero: the zero of Re, sign and all.
              {{0.0, 0.0}, 0.0},
              {{-0.0, 0.0}, -0.0},
              {{-0.0, -0.0}, -0.0},
              {{0.0, -0.0}, 0.0},
              // Exact moduli.
              {{3, 4}, 5},
              {{1, 0}, 1},
              {{-2, 0}, 2},
              {{0, -7.5}, 7.5},
              {{tiny, 0}, tiny},
              {{0, -tiny}, tiny},
              {{3e-320, 5e-321}, 0x0.000000000180cp-1022},  // subnormal parts, rounded once
              {{1 + 1e-9, 3}, 0x1.94c583ae538e4p+1},
              {{big, 0}, big},
              {{-big, -0.0}, big},
              // At the top of the range: sqrt(2)*x is beyond the largest double only for x above max/sqrt(2).
              {{big, big}, inf},
              {{1.3e308, -1.3e308}, inf},
              {{1e308, 1e308}, 0x1.92c80954c51f5p+1023, 1},
              {{1e300, 1e300}, 0x1.0e4d50f99b211p+997, 1},
              {{big, 1}, big},
          });
}

TEST_F(Functions, AbsScalesExactly) {
    // 3-4-5 at every binary scale where all three are doubles, subnormals included.
    for (int k = -1074; k <= 1020; ++k) {
        const double r = Call(&IComplexMath::Abs, {std::ldexp(3.0, k), std::ldexp(-4.0, k)});
        ASSERT_TRUE(SameValue(r, std::ldexp(5.0, k))) << "k = " << k << " gives " << r;
    }
}

TEST_F(Functions, AbsSymmetries) {
    for (double x : kParts) {
        for (double y : kParts) {
            const double r = Call(&IComplexMath::Abs, {x, y});
            for (const ::Complex z : {::Complex{-x, y}, ::Complex{x, -y}, ::Complex{-y, -x}, ::Complex{y, x}}) {
                EXPECT_TRUE(SameValue(r, Call(&IComplexMath::Abs, z))) << x << ", " << y;
            }
        }
    }
}

TEST_F(Functions, Arg) {
    // The C runtime's atan2 (imaginary part first), special values passed through.
    Check("Arg", &IComplexMath::Arg,
          {
              {{1, 0.0}, 0.0},           {{1, -0.0}, -0.0},
              {{-1, 0.0}, pi},           {{-1, -0.0}, -pi},
              {{0.0, 0.0}, 0.0},         {{0.0, -0.0}, -0.0},
              {{-0.0, 0.0}, pi},         {{-0.0, -0.0}, -pi},
              {{0, 1}, halfPi},          {{0, -1}, -halfPi},
              {{inf, inf}, quarterPi},   {{-inf, inf}, threeQuarterPi},
              {{inf, -inf}, -quarterPi}, {{-inf, -inf}, -threeQuarterPi},
              {{inf, 1}, 0.0},           {{-inf, 1}, pi},
              {{-inf, -1}, -pi},         {{1, inf}, halfPi},
              {{nan, 1}, nan},           {{1, nan}, nan},
          });
}

TEST_F(Functions, Sqrt) {
    Check("Sqrt", &IComplexMath::Sqrt,
          {
              // A NaN part: (NaN, NaN), even beside an infinity.
              {{nan, 1}, {nan, nan}},
              {{1, nan}, {nan, nan}},
              {{nan, inf}, {nan, nan}},
              {{-inf, nan}, {nan, nan}},
              // An infinite part and no NaN: (+inf, +inf) whatever the signs.
              {{inf, 1}, {inf, inf}},
              {{-inf, 1}, {inf, inf}},
              {{-inf, -1}, {inf, inf}},
              {{1, -inf}, {inf, inf}},
              {{-0.0, inf}, {inf, inf}},
              {{inf, -inf}, {inf, inf}},
              // Both parts zero: (Re, Re).
              {{0.0, 0.0}, {0.0, 0.0}},
              {{-0.0, 0.0}, {-0.0, -0.0}},
              {{0.0, -0.0}, {0.0, 0.0}},
              {{-0.0, -0.0}, {-0.0, -0.0}},
              // The negative real axis: the sign of Im picks the side, a negative zero counting as >= 0.
              {{-4, 0.0}, {0.0, 2}},
              {{-4, -0.0}, {-0.0, 2}},
              {{-4, -1e-300}, {1e-300 / 4, -2}},
              {{-4, 1e-300}, {1e-300 / 4, 2}},
              {{4, 0.0}, {2, 0.0}},
              {{4, -0.0}, {2, -0.0}},
              {{0, 2}, {1, 1}},
              {{0, -2}, {1, -1}},
              {{-0.0, -2}, {1, -1}},
              // (|z| + |Re|)/2 beyond the largest double: the root is still finite (mpmath's values).
              {{big, big}, {0x1.19435caffa9f8p+512, 0x1.d203138f6c828p+510}},
              {{big, -big}, {0x1.19435caffa9f8p+512, -0x1.d203138f6c828p+510}},
              {{-0x1.f63c0d95e833p+1023, -0x1.20760a3885aefp+1022}, {0x1.205a55745f647p+509, -0x1.001898f7413d5p+512}},
              {{tiny, 0}, {0x1p-537, 0}},
              // A subnormal operand keeps every bit (mpmath's correctly rounded values).
              {{3e-320, 5e-321}, {0x1.38c3e18a3a5a4p-531, 0x1.9e29ed466325fp-535}, 1},
          });
}

TEST_F(Functions, SqrtScalesExactly) {
    // sqrt(4^k * z) = 2^k * sqrt(z) wherever the operand is a double.
    for (int k = -537; k <= 510; ++k) {
        const double scale = std::ldexp(1.0, k), square = std::ldexp(1.0, 2 * k);
        const ::Complex r1 = Call(&IComplexMath::Sqrt, {0, 2 * square});
        ASSERT_TRUE(SameValue(r1.Re, scale) && SameValue(r1.Im, scale)) << "k = " << k;
        const ::Complex r2 = Call(&IComplexMath::Sqrt, {4 * square, 0});
        ASSERT_TRUE(SameValue(r2.Re, 2 * scale) && SameValue(r2.Im, 0.0)) << "k = " << k;
        const ::Complex r3 = Call(&IComplexMath::Sqrt, {-4 * square, -0.0});
        ASSERT_TRUE(SameValue(r3.Re, -0.0) && SameValue(r3.Im, 2 * scale)) << "k = " << k;
    }
}

TEST_F(Functions, SqrtConjugateSymmetry) {
    for (double x : kParts) {
        for (double y : kParts) {
            for (double re : {x, -x}) {
                const ::Complex up = Call(&IComplexMath::Sqrt, {re, y}), down = Call(&IComplexMath::Sqrt, {re, -y});
                EXPECT_TRUE(SameValue(up.Re, down.Re) && SameValue(up.Im, -down.Im)) << re << ", " << y;
            }
        }
    }
}

TEST_F(Functions, Log) {
    Check("Log", &IComplexMath::Log,
          {
              // A zero modulus: -inf, with atan2's angle.
              {{0.0, 0.0}, {-inf, 0.0}},
              {{-0.0, 0.0}, {-inf, pi}},
              {{0.0, -0.0}, {-inf, -0.0}},
              {{-0.0, -0.0}, {-inf, -pi}},
              // An infinite part and no NaN: +inf.
              {{inf, 1}, {inf, 0.0}},
              {{inf, -0.0}, {inf, -0.0}},
              {{-inf, 1}, {inf, pi}},
              {{-inf, -1}, {inf, -pi}},
              {{1, inf}, {inf, halfPi}},
              {{-inf, -inf}, {inf, -threeQuarterPi}},
              // A NaN part: (NaN, NaN), also beside an infinity.
              {{nan, 1}, {nan, nan}},
              {{1, nan}, {nan, nan}},
              {{nan, inf}, {nan, nan}},
              {{inf, nan}, {nan, nan}},
              {{nan, 0.0}, {nan, nan}},
              // A subnormal operand, and |z| near 1 where |z|^2 - 1 cancels
              // (mpmath's correctly rounded values).
              {{3e-320, 5e-321}, {-0x1.6fdb82cc18657p+9, 0x1.52397843c9addp-3}, 1},
              {{1.0000000001, 1e-6}, {0x1.ba00f32fc565fp-34, 0x1.0c6f7a0aeb2bap-20}, 1},
              {{0.6, 0.8}, {0x1.999999999999ap-56, 0x1.dac670561bb50p-1}, 1},
          });
    // |z| = 1 exactly: ln|z| is exactly +0.
    for (const ::Complex z : {::Complex{1, 0.0}, ::Complex{-1, 0.0}, ::Complex{0, 1}, ::Complex{1, -0.0}}) {
        const ::Complex r = Call(&IComplexMath::Log, z);
        EXPECT_TRUE(SameValue(r.Re, 0.0)) << z.Re << ", " << z.Im;
        EXPECT_TRUE(SameValue(r.Im, std::atan2(z.Im, z.Re))) << z.Re << ", " << z.Im;
    }
}

TEST_F(Functions, LogConjugateSymmetry) {
    for (double x : kParts) {
        for (double y : kParts) {
            for (double re : {x, -x}) {
                const ::Complex up = Call(&IComplexMath::Log, {re, y}), down = Call(&IComplexMath::Log, {re, -y});
                EXPECT_TRUE(SameValue(up.Re, down.Re) && SameValue(up.Im, -down.Im)) << re << ", " << y;
            }
        }
    }
}

TEST_F(Functions, Log10) {
    constexpr double log10e = 0x1.bcb7b1526e50ep-2;
    Check("Log10", &IComplexMath::Log10,
          {
              {{0.0, 0.0}, {-inf, 0.0}},
              {{-0.0, -0.0}, {-inf, -pi * log10e}, 1},
              {{0.0, -0.0}, {-inf, -0.0}},
              {{inf, 1}, {inf, 0.0}},
              {{-inf, 1}, {inf, pi * log10e}, 1},
              {{nan, 1}, {nan, nan}},
              {{1, nan}, {nan, nan}},
              {{10, 0}, {1, 0.0}, 1},
              {{-10, 0}, {1, pi * log10e}, 1},
              {{0, 1e10}, {10, halfPi * log10e}, 1},
          });
    // The imaginary part is the argument times log10(e).
    for (double x : kParts) {
        for (double y : kParts) {
            const double arg = Call(&IComplexMath::Arg, {-x, y});
            EXPECT_LE(ulptest::Distance(Call(&IComplexMath::Log10, {-x, y}).Im, arg * log10e), 1u) << x << ", " << y;
        }
    }
}

TEST_F(Functions, Exp) {
    Check("Exp", &IComplexMath::Exp,
          {
              {{0.0, 0.0}, {1, 0.0}},
              {{0.0, -0.0}, {1, 0.0}},  // a sine of -0 counts as zero
              {{-0.0, 0.0}, {1, 0.0}},
              {{inf, 0.0}, {inf, 0.0}},
              {{inf, -0.0}, {inf, 0.0}},
              {{1, 0.0}, {0x1.5bf0a8b145769p+1, 0.0}, 1},
              // e^-inf is zero whatever the multiplier.
              {{-inf, 0.0}, {0.0, 0.0}},
              {{-inf, 1}, {0.0, 0.0}},
              {{-inf, -2}, {0.0, 0.0}},
              {{-inf, inf}, {0.0, 0.0}},
              {{-inf, nan}, {0.0, 0.0}},
              // A multiplier that is the sine or cosine of inf or NaN counts as zero.
              {{0.0, inf}, {0.0, 0.0}},
              {{1, -inf}, {0.0, 0.0}},
              {{1000, inf}, {0.0, 0.0}},
              {{inf, inf}, {0.0, 0.0}},
              {{nan, inf}, {0.0, 0.0}},
              {{1, nan}, {0.0, 0.0}},
              {{inf, nan}, {0.0, 0.0}},
              {{nan, nan}, {0.0, 0.0}},
              // e^inf and e^NaN overflow whatever the sign of a nonzero multiplier.
              {{inf, 2}, {inf, inf}},
              {{inf, -2}, {inf, inf}},
              {{nan, 0.0}, {inf, 0.0}},
              {{nan, 1}, {inf, inf}},
              // A finite x that overflows or underflows keeps the sign of the multiplier, also far beyond
              // the range.
              {{1000, pi}, {-inf, inf}},
              {{1000, -pi}, {-inf, -inf}},
              {{1000, 0.0}, {inf, 0.0}},
              {{2000, 2}, {-inf, inf}},
              {{-2000, 2}, {-0.0, 0.0}},
              {{big, -2}, {-inf, -inf}},
              {{-big, 4}, {-0.0, -0.0}},
              {{-2000, 0.0}, {0.0, 0.0}},
              // A subnormal multiplier keeps its bits.
              {{700, 1e-310}, {0x1.d945df4f8ec8ep+1009, 0x1.10417effc5926p-20}, 1},
              // y*e^x is finite although e^x alone is not.
              {{710, 1}, {0x1.57c636cf4f5f8p+1023, inf}, 2},
              {{710, -1}, {0x1.57c636cf4f5f8p+1023, -inf}, 2},
              // Subnormal results are rounded once: e^-744 is about 1.55 times
              // the smallest subnormal, e^-745 about 0.57 times it.
              {{-744, 0.0}, {2 * tiny, 0.0}},
              {{-745, 0.0}, {tiny, 0.0}},
              {{-746, 0.0}, {0.0, 0.0}},
              {{-1e6, 1}, {0.0, 0.0}},
          });
}

TEST_F(Functions, Cos) {
    Check("Cos", &IComplexMath::Cos,
          {
              // Cos(x, 0) is (cos x, -0) for every finite x: the sinh kernel gives +0 for a zero argument.
              {{0.0, 0.0}, {1, -0.0}},
              {{-0.0, 0.0}, {1, -0.0}},
              {{0.0, -0.0}, {1, -0.0}},
              {{pi, 0.0}, {-1, -0.0}},
              // inf as the hyperbolic argument.
              {{1, inf}, {inf, -inf}},
              {{-1, inf}, {inf, -inf}},
              {{4, inf}, {inf, -inf}},
              {{0.0, inf}, {inf, -0.0}},
              {{1, -inf}, {inf, inf}},
              {{-4, -inf}, {inf, inf}},
              // inf as the circular argument: its sine and cosine are NaN.
              {{inf, 0.0}, {nan, -0.0}},
              {{-inf, 0.0}, {nan, -0.0}},
              {{inf, belowB}, {nan, nan}},
              {{-inf, -belowB}, {nan, nan}},
              {{inf, aboveB}, {0.0, -0.0}},
              {{-inf, aboveB}, {0.0, -0.0}},
              {{inf, -aboveB}, {0.0, 0.0}},
              {{inf, inf}, {0.0, -0.0}},
              {{-inf, inf}, {0.0, -0.0}},
              {{inf, -inf}, {0.0, -0.0}},
              {{-inf, -inf}, {0.0, -0.0}},
              // A NaN hyperbolic argument.
              {{0.0, nan}, {nan, nan}},
              {{1, nan}, {nan, nan}},
              {{inf, nan}, {nan, nan}},
              {{nan, nan}, {nan, nan}},
              {{nan, 0.0}, {nan, -0.0}},
              // cosh 710 is finite although e^710 is not.
              {{0.0, 710}, {0x1.3e21a464507f9p+1023, -0.0}, 2},
              // Beyond the range: infinities with the signs of the multipliers (cos 40 < 0 < sin 40).
              {{40, 1.3e5}, {-inf, -inf}},
              {{40, -1.3e5}, {-inf, inf}},
          });
}

TEST_F(Functions, Cosh) {
    Check("Cosh", &IComplexMath::Cosh,
          {
              {{0.0, 0.0}, {1, 0.0}},
              {{-0.0, 0.0}, {1, 0.0}},
              {{0.0, -0.0}, {1, 0.0}},  // the sinh kernel gives +0 for a zero argument
              {{inf, 0.0}, {inf, 0.0}},
              {{-inf, 0.0}, {inf, 0.0}},
              {{-inf, 1}, {inf, -inf}},
              {{inf, 1}, {inf, inf}},
              {{inf, 2}, {inf, inf}},  // the cosine's sign does not reach an infinite product
              {{0.0, inf}, {nan, 0.0}},
              {{0.0, -inf}, {nan, 0.0}},
              {{belowB, inf}, {nan, nan}},
              {{-belowB, -inf}, {nan, nan}},
              {{aboveB, inf}, {0.0, 0.0}},
              {{-aboveB, inf}, {0.0, -0.0}},
              {{aboveB, nan}, {0.0, 0.0}},
              {{nan, 0.0}, {nan, nan}},
              {{nan, 1}, {nan, nan}},
              {{nan, inf}, {nan, nan}},
              {{nan, nan}, {nan, nan}},
              {{710, 0.0}, {0x1.3e21a464507f9p+1023, 0.0}, 2},
              {{-710, 0.0}, {0x1.3e21a464507f9p+1023, -0.0}, 2},
              {{711, 0.0}, {inf, 0.0}},
              {{-2000, 2}, {-inf, -inf}},
              {{2000, -1}, {inf, -inf}},
              {{700, 1e-310}, {0x1.d945df4f8ec8ep+1008, 0x1.10417effc5926p-21}, 1},
          });
}

TEST_F(Functions, Sin) {
    Check("Sin", &IComplexMath::Sin,
          {
              {{0.0, 0.0}, {0.0, 0.0}},
              {{-0.0, 0.0}, {-0.0, 0.0}},
              {{0.0, -0.0}, {0.0, 0.0}},
              {{1, inf}, {inf, inf}},
              {{4, inf}, {inf, inf}},  // sin 4 < 0, and still +inf
              {{-1, inf}, {inf, inf}},
              {{0.0, inf}, {0.0, inf}},
              {{0.0, -inf}, {0.0, -inf}},
              {{inf, 0.0}, {nan, 0.0}},
              {{inf, belowB}, {nan, nan}},
              {{inf, aboveB}, {0.0, 0.0}},
              {{inf, -aboveB}, {0.0, -0.0}},
              {{0.0, nan}, {nan, nan}},
              {{1, nan}, {nan, nan}},
              {{nan, nan}, {nan, nan}},
              {{nan, 0.0}, {nan, 0.0}},
              {{40, 1.3e5}, {inf, -inf}},
              {{-40, -1.3e5}, {-inf, inf}},
          });
}

TEST_F(Functions, Sinh) {
    Check("Sinh", &IComplexMath::Sinh,
          {
              {{0.0, 0.0}, {0.0, 0.0}},
              {{0.0, -0.0}, {0.0, -0.0}},
              {{-0.0, 0.0}, {0.0, 0.0}},  // the kernel's zero case gives +0 whatever the sign
              {{-inf, 1}, {-inf, inf}},
              {{inf, 1}, {inf, inf}},
              {{-inf, 2}, {-inf, inf}},
              {{-inf, 0.0}, {-inf, 0.0}},
              {{0.0, inf}, {0.0, nan}},
              {{0.0, -inf}, {0.0, nan}},
              {{belowB, inf}, {nan, nan}},
              {{aboveB, inf}, {0.0, 0.0}},
              {{-aboveB, inf}, {-0.0, 0.0}},
              {{nan, 0.0}, {nan, nan}},
              {{nan, 1}, {nan, nan}},
              {{nan, inf}, {nan, nan}},
              {{nan, nan}, {nan, nan}},
              {{1.3e5, 40}, {-inf, inf}},
              {{-1.3e5, 40}, {inf, inf}},
              {{10, 1e-310}, {0x1.5829dced69992p+13, 0x1.8bf7e02aabfa5p-1017}, 1},
          });
}

// A subnormal sine keeps its bits: the product is formed after an exact
// power-of-two scaling and rounded once (correctly rounded values, mpmath).
TEST_F(Functions, SubnormalMultipliersKeepTheirBits) {
    EXPECT_TRUE(SameValue(Call(&IComplexMath::Exp, {700, 1e-310}).Im, 0x1.10417effc5926p-20));  // 1.0142320547350014e-06
    EXPECT_TRUE(SameValue(Call(&IComplexMath::Cosh, {700, 1e-310}).Im, 0x1.10417effc5926p-21));
    EXPECT_TRUE(SameValue(Call(&IComplexMath::Sinh, {10, 1e-310}).Im, 0x1.8bf7e02aabfa5p-1017));
}

// Even and odd functions, conjugate symmetry, and the rotations cosh z =
// cos iz and sinh z = -i sin iz: all bit-exact, since the kernels are odd
// in their multiplier and the C runtime's sine is odd and its cosine even.
// h is the argument of e^h, cosh and sinh, c that of sin and cos.
TEST_F(Functions, ExponentialFamilySymmetries) {
    auto same = [](const ::Complex& a, double re, double im) { return SameValue(a.Re, re) && SameValue(a.Im, im); };
    for (double h0 : kParts) {
        for (double c0 : kCircular) {
            for (const double h : {h0, -h0}) {
                for (const double c : {c0, -c0}) {
                    const ::Complex e = Call(&IComplexMath::Exp, {h, c});
                    EXPECT_TRUE(same(Call(&IComplexMath::Exp, {h, -c}), e.Re, -e.Im)) << h << ", " << c;
                    const ::Complex cosh = Call(&IComplexMath::Cosh, {h, c});
                    EXPECT_TRUE(same(Call(&IComplexMath::Cosh, {-h, -c}), cosh.Re, cosh.Im)) << h << ", " << c;
                    EXPECT_TRUE(same(Call(&IComplexMath::Cosh, {h, -c}), cosh.Re, -cosh.Im)) << h << ", " << c;
                    const ::Complex sinh = Call(&IComplexMath::Sinh, {h, c});
                    EXPECT_TRUE(same(Call(&IComplexMath::Sinh, {-h, -c}), -sinh.Re, -sinh.Im)) << h << ", " << c;
                    EXPECT_TRUE(same(Call(&IComplexMath::Sinh, {h, -c}), sinh.Re, -sinh.Im)) << h << ", " << c;
                    const ::Complex cosine = Call(&IComplexMath::Cos, {c, h});
                    EXPECT_TRUE(same(Call(&IComplexMath::Cos, {-c, -h}), cosine.Re, cosine.Im)) << c << ", " << h;
                    EXPECT_TRUE(same(Call(&IComplexMath::Cos, {c, -h}), cosine.Re, -cosine.Im)) << c << ", " << h;
                    const ::Complex sine = Call(&IComplexMath::Sin, {c, h});
                    EXPECT_TRUE(same(Call(&IComplexMath::Sin, {-c, -h}), -sine.Re, -sine.Im)) << c << ", " << h;
                    EXPECT_TRUE(same(Call(&IComplexMath::Sin, {c, -h}), sine.Re, -sine.Im)) << c << ", " << h;
                    // cosh(h + ic) = cos(-c + ih); sinh(h + ic) = -i sin(-c + ih).
                    EXPECT_TRUE(same(Call(&IComplexMath::Cos, {-c, h}), cosh.Re, cosh.Im)) << h << ", " << c;
                    const ::Complex rotated = Call(&IComplexMath::Sin, {-c, h});
                    EXPECT_TRUE(same(sinh, rotated.Im, -rotated.Re)) << h << ", " << c;
                }
            }
        }
    }
}

// Parts that are only copied keep their bits, signalling NaNs included:
// Make stores them, Conj flips Im's sign bit and nothing else.
TEST_F(Functions, CopiedPartsKeepSignallingNaNs) {
    const uint64_t reBits = 0x7FF0000000000001ull, imBits = 0xFFF4000000000000ull;
    double re, im;
    std::memcpy(&re, &reBits, sizeof re);
    std::memcpy(&im, &imBits, sizeof im);
    auto bits = [](double x) {
        uint64_t b;
        std::memcpy(&b, &x, sizeof b);
        return b;
    };
    ::Complex made{0, 0};
    ASSERT_EQ(S_OK, math_->Make(re, im, &made));
    EXPECT_EQ(bits(made.Re), reBits);
    EXPECT_EQ(bits(made.Im), imBits);
    ::Complex z{re, im}, conj{0, 0};
    ASSERT_EQ(S_OK, math_->Conj(&z, &conj));
    EXPECT_EQ(bits(conj.Re), reBits);
    EXPECT_EQ(bits(conj.Im), imBits ^ 0x8000000000000000ull);
}

// Large arguments of sin and cos come from the C runtime DLL, which reduces
// them exactly; the static x87 replacements give sin(1e22) = 0.4626.
TEST_F(Functions, LargeCircularArgumentsFromTheRuntime) {
    struct Large {
        double X, Sin, Cos;  // mpmath, correctly rounded
    };
    const Large cases[] = {
        {1e22, -0x1.b453ab76bf397p-1, 0x1.0be2cef01c8f4p-1},
        {0x1p60, -0x1.a94adab06665cp-1, -0x1.1d146047d6947p-1},
        {1e300, -0x1.a2c16b010e385p-1, -0x1.2699022adc4c1p-1},
        {big, 0x1.452fc98b34e97p-8, -0x1.fffe62ecfab75p-1},
    };
    for (const Large& c : cases) {
        const ::Complex sine = Call(&IComplexMath::Sin, {c.X, 0.0});
        EXPECT_LE(ulptest::Distance(sine.Re, c.Sin), 1u) << c.X << " gives " << sine.Re;
        EXPECT_TRUE(SameValue(sine.Im, 0.0));
        const ::Complex cosine = Call(&IComplexMath::Cos, {c.X, 0.0});
        EXPECT_LE(ulptest::Distance(cosine.Re, c.Cos), 1u) << c.X << " gives " << cosine.Re;
        const ::Complex e = Call(&IComplexMath::Exp, {0.0, c.X});
        EXPECT_TRUE(SameValue(e.Re, cosine.Re) && SameValue(e.Im, sine.Re)) << c.X;
        const ::Complex sinh = Call(&IComplexMath::Sinh, {0.0, c.X});
        EXPECT_TRUE(SameValue(sinh.Re, 0.0) && SameValue(sinh.Im, sine.Re)) << c.X;
        const ::Complex cosh = Call(&IComplexMath::Cosh, {0.0, -c.X});
        EXPECT_TRUE(SameValue(cosh.Re, cosine.Re) && SameValue(cosh.Im, 0.0)) << c.X;
    }
}

}  // namespace
