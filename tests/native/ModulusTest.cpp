// Modulus, argument, square root and logarithms: special values bit-exactly
// (under both x87 precision controls), exact cases at many scales,
// symmetries by loops.
#include <cmath>
#include <utility>

#include "TestSupport.h"

namespace cmtest {
namespace {

using namespace cm;

constexpr double kPi = 0x1.921fb54442d18p+1;  // pi rounded, what atan2 gives

struct RealCase {
    Complex z;
    double expected;
};
struct ComplexCase {
    Complex z, expected;
};

// Finite nonzero doubles of every binade, subnormals included.
double RandomFinite(Random& random) {
    for (;;) {
        const double x = FromBits(random.Next());
        if (std::isfinite(x) && x != 0) return x;
    }
}

TEST(ScaledModulus, ExponentIsZeroExactlyWhenNothingIsComputed) {
    struct Case {
        Complex z;
        int32_t e;
    };
    const Case cases[] = {
        {{kNaN, 1}, 0},  {{1, kNaN}, 0},    {{kInf, 1}, 0}, {{1, -kInf}, 0}, {{0, 0}, 0},
        {{-0.0, 0}, 0},  {{1, 0}, 2},       {{0.5, 0}, -2}, {{0, 1}, 2},     {{kMinSubnormal, 0}, -2},
        {{kMax, 0}, 2},  {{0.999, 0.999}, -2},
    };
    UnderEveryPrecision([&] {
        for (const Case& c : cases) {
            int32_t e = 12345;
            ScaledModulus(c.z, e);
            EXPECT_EQ(e, c.e) << Show(c.z);
        }
    });
}

TEST(ScaledModulus, ScaledResultOfThreeFour) {
    UnderEveryPrecision([] {
        int32_t e = 0;
        const double m = ScaledModulus({3, 4}, e);  // 5/4 * 2^2, near-equal case
        EXPECT_EQ(e, 2);
        EXPECT_SAME(static_cast<double>(m), 1.25);
        const double n = ScaledModulus({0.3, 0.04}, e);  // ratio case, scaled by 4
        EXPECT_EQ(e, -2);
        EXPECT_NEAR(static_cast<double>(n), 4 * std::hypot(0.3, 0.04), 1e-15);
    });
}

TEST(Abs, SpecialValues) {
    const double payloadRe = FromBits(0x7FF8000000000123), payloadIm = FromBits(0xFFF8000000000456);
    const RealCase cases[] = {
        // A NaN Re is the result whatever Im is; then a NaN Im.
        {{kNaN, 1}, kNaN},
        {{kNaN, kInf}, kNaN},
        {{-kInf, kNaN}, kNaN},
        {{0, kNaN}, kNaN},
        // An infinite part and no NaN: +inf.
        {{kInf, 1}, kInf},
        {{-kInf, 0}, kInf},
        {{1, -kInf}, kInf},
        {{-kInf, -kInf}, kInf},
        // Two zeros: Re's zero with its sign.
        {{0, 0}, 0},
        {{-0.0, 0}, -0.0},
        {{-0.0, -0.0}, -0.0},
        {{0, -0.0}, 0},
        // Exact results.
        {{3, 4}, 5},
        {{-4, 3}, 5},
        {{1, 0}, 1},
        {{-2, 0}, 2},
        {{kMinSubnormal, 0}, kMinSubnormal},
        {{0, -kMinSubnormal}, kMinSubnormal},
        {{kMax, 0}, kMax},
        // sqrt2 * max is beyond the range; the scaled modulus is not.
        {{kMax, kMax}, kInf},
        {{kMax, -kMax}, kInf},
    };
    UnderEveryPrecision([&] {
        for (const RealCase& c : cases) EXPECT_SAME(Abs(c.z), c.expected) << Show(c.z);
        EXPECT_EQ(Bits(Abs({payloadRe, payloadIm})), Bits(payloadRe));
        EXPECT_EQ(Bits(Abs({1, payloadIm})), Bits(payloadIm));
        const double big = Abs({1e300, 1e300});
        EXPECT_TRUE(std::isfinite(big));
        EXPECT_NEAR(big / 1e300, 1.4142135623730951, 1e-15);
    });
}

TEST(Abs, ExactAtEveryScale) {
    UnderEveryPrecision([] {
        for (int k = -1018; k <= 1020; ++k) {
            const double three = std::ldexp(3, k), four = std::ldexp(4, k), five = std::ldexp(5, k);
            for (const Complex z : {Complex{three, four}, Complex{-four, three}, Complex{three, -four}})
                ASSERT_SAME(Abs(z), five) << k;
        }
    });
}

TEST(Abs, OfARealOrImaginaryValueIsItsMagnitude) {
    Random random(11);
    UnderEveryPrecision([&] {
        for (int i = 0; i < 20000; ++i) {
            const double x = RandomFinite(random);
            ASSERT_SAME(Abs({x, 0}), std::fabs(x)) << Show(x);
            ASSERT_SAME(Abs({-0.0, x}), std::fabs(x)) << Show(x);
        }
    });
}

TEST(Abs, SymmetricUnderSignsAndExchange) {
    Random random(12);
    for (int i = 0; i < 20000; ++i) {
        const double x = RandomFinite(random), y = RandomFinite(random);
        const double expected = Abs({x, y});
        for (const Complex z : {Complex{-x, y}, Complex{x, -y}, Complex{-x, -y}, Complex{y, x}, Complex{-y, x}})
            ASSERT_SAME(Abs(z), expected) << Show(z);
    }
}

TEST(Arg, IsTheLibraryAtan2ImaginaryPartFirst) {
    Random random(13);
    const double specials[] = {0, -0.0, 1, -1, kInf, -kInf, kNaN, kMinSubnormal, -kMax};
    for (double re : specials)
        for (double im : specials) EXPECT_SAME(Arg({re, im}), std::atan2(im, re)) << re << " " << im;
    for (int i = 0; i < 10000; ++i) {
        const Complex z{FromBits(random.Next()), FromBits(random.Next())};
        ASSERT_SAME(Arg(z), std::atan2(z.Im, z.Re)) << Show(z);
    }
}

TEST(Sqrt, SpecialValues) {
    const ComplexCase cases[] = {
        // A NaN part: NaN in both.
        {{kNaN, 0}, {kNaN, kNaN}},
        {{kNaN, kInf}, {kNaN, kNaN}},
        {{kInf, kNaN}, {kNaN, kNaN}},
        {{1, kNaN}, {kNaN, kNaN}},
        // An infinite part and no NaN: (+inf, +inf) whatever the signs.
        {{kInf, 1}, {kInf, kInf}},
        {{-kInf, 1}, {kInf, kInf}},
        {{-kInf, -1}, {kInf, kInf}},
        {{1, -kInf}, {kInf, kInf}},
        {{-kInf, kInf}, {kInf, kInf}},
        // Two zeros: (Re, Re).
        {{0, 0}, {0, 0}},
        {{0, -0.0}, {0, 0}},
        {{-0.0, 0}, {-0.0, -0.0}},
        {{-0.0, -0.0}, {-0.0, -0.0}},
        // The negative real axis: the root lies on the side of Im; -0 counts as >= 0.
        {{-4, 0}, {0, 2}},
        {{-4, -0.0}, {-0.0, 2}},
        {{-4, -1e-300}, {2.5e-301, -2}},
        {{-4, 1e-300}, {2.5e-301, 2}},
        {{4, 0}, {2, 0}},
        {{4, -0.0}, {2, -0.0}},
        {{0, 2}, {1, 1}},
        {{0, -2}, {1, -1}},
        {{-0.0, 2}, {1, 1}},
        // (|z| + |Re|)/2 is beyond the largest double; the root is not (mpmath's values).
        {{kMax, kMax}, {0x1.19435caffa9f8p+512, 0x1.d203138f6c828p+510}},
        {{-kMax, kMax}, {0x1.d203138f6c828p+510, 0x1.19435caffa9f8p+512}},
    };
    UnderEveryPrecision([&] {
        for (const ComplexCase& c : cases) EXPECT_SAME(Sqrt(c.z), c.expected) << Show(c.z);
    });
}

TEST(Sqrt, ExactAtEveryScale) {
    UnderEveryPrecision([] {
        for (int k = -255; k <= 255; ++k) {
            const double s = std::ldexp(1, k), q = std::ldexp(1, 2 * k);
            const ComplexCase cases[] = {
                {{3 * q, 4 * q}, {2 * s, s}},   {{-3 * q, 4 * q}, {s, 2 * s}}, {{-3 * q, -4 * q}, {s, -2 * s}},
                {{3 * q, -4 * q}, {2 * s, -s}}, {{4 * q, 0}, {2 * s, 0}},       {{-4 * q, 0}, {0, 2 * s}},
                {{0, 2 * q}, {s, s}},           {{0, -8 * q}, {2 * s, -2 * s}},
            };
            for (const ComplexCase& c : cases) ASSERT_SAME(Sqrt(c.z), c.expected) << Show(c.z);
        }
    });
}

TEST(Sqrt, OnTheRealAxisIsTheCorrectlyRoundedRealRoot) {
    Random random(14);
    UnderEveryPrecision([&] {
        for (int i = 0; i < 20000; ++i) {
            const double x = std::fabs(RandomFinite(random)), root = std::sqrt(x);
            ASSERT_SAME(Sqrt({x, 0}), (Complex{root, 0})) << Show(x);
            ASSERT_SAME(Sqrt({-x, 0}), (Complex{0, root})) << Show(x);
            ASSERT_SAME(Sqrt({-x, -0.0}), (Complex{-0.0, root})) << Show(x);
        }
    });
}

TEST(Sqrt, ConjugateSymmetricOffTheAxis) {
    Random random(15);
    for (int i = 0; i < 20000; ++i) {
        const Complex z{RandomFinite(random), RandomFinite(random)};
        const Complex w = Sqrt(z);
        ASSERT_SAME(Sqrt(Conj(z)), Conj(w)) << Show(z);
        ASSERT_FALSE(w.Re < 0) << Show(z);  // the principal root
    }
}

TEST(Log, SpecialValues) {
    // The imaginary part is atan2(Im, Re) unless a part is NaN.
    const RealCase cases[] = {
        // Two zeros: -inf.
        {{0, 0}, -kInf},
        {{0, -0.0}, -kInf},
        {{-0.0, 0}, -kInf},
        {{-0.0, -0.0}, -kInf},
        // An infinite part and no NaN: +inf.
        {{kInf, 1}, kInf},
        {{-kInf, 1}, kInf},
        {{-kInf, -0.0}, kInf},
        {{1, kInf}, kInf},
        {{kInf, -kInf}, kInf},
        {{-kInf, kInf}, kInf},
        {{0, -kInf}, kInf},
    };
    const Complex nans[] = {{kNaN, 0}, {kNaN, kInf}, {kInf, kNaN}, {0, kNaN}, {kNaN, kNaN}};
    UnderEveryPrecision([&] {
        for (const RealCase& c : cases)
            EXPECT_SAME(Log(c.z), (Complex{c.expected, std::atan2(c.z.Im, c.z.Re)})) << Show(c.z);
        // A NaN part: NaN in both.
        for (const Complex z : nans) EXPECT_SAME(Log(z), (Complex{kNaN, kNaN})) << Show(z);
        EXPECT_SAME(Log({-0.0, 0}).Im, kPi);
        EXPECT_SAME(Log({-0.0, -0.0}).Im, -kPi);
        // Formed as ln 0.25 + 2 ln 2: zero up to rounding.
        for (const Complex z : {Complex{1, 0}, Complex{-1, 0}, Complex{0, 1}, Complex{1, -0.0}}) {
            const Complex l = Log(z);
            EXPECT_LE(std::fabs(l.Re), 0x1p-53) << Show(z);
            EXPECT_SAME(l.Im, std::atan2(z.Im, z.Re));
        }
    });
}

TEST(Log, ImaginaryPartIsArgAndConjugateSymmetric) {
    Random random(16);
    for (int i = 0; i < 20000; ++i) {
        const Complex z{RandomFinite(random), RandomFinite(random)};
        const Complex l = Log(z);
        ASSERT_SAME(l.Im, Arg(z)) << Show(z);
        ASSERT_SAME(Log(Conj(z)), Conj(l)) << Show(z);
        ASSERT_SAME(Log({-z.Re, z.Im}).Re, l.Re) << Show(z);
        ASSERT_SAME(Log({z.Im, z.Re}).Re, l.Re) << Show(z);
    }
}

// Subnormal arguments keep every bit, |z| near 1 keeps Log's real part
// relatively accurate, and nothing follows the precision control: each part
// within 1 ulp of its correctly rounded value (mpmath).
TEST(Modulus, CorrectlyRoundedForSubnormalsNearOneAndUnderEveryPrecision) {
    struct Case {
        Complex z;
        double abs;
        Complex sqrt, log;
    };
    const Case cases[] = {
        {{3e-320, 5e-321},
         0x0.000000000180cp-1022,
         {0x1.38c3e18a3a5a4p-531, 0x1.9e29ed466325fp-535},
         {-0x1.6fdb82cc18657p+9, 0x1.52397843c9addp-3}},
        {{1 + 1e-9, 3}, 0x1.94c583ae538e4p+1, {}, {}},
        {{1.0000000001, 1e-6}, 0, {}, {0x1.ba00f32fc565fp-34, 0x1.0c6f7a0aeb2bap-20}},
        {{0.6, 0.8}, 0, {}, {0x1.999999999999ap-56, 0x1.dac670561bb50p-1}},
        // |z|^2 - 1 = 1e-320: log|z| is subnormal.
        {{1, 1e-160}, 0, {}, {0x0.00000000003f4p-1022, 0x1.67e9c127b6e74p-532}},
    };
    UnderEveryPrecision([&] {
        for (const Case& c : cases) {
            if (c.abs != 0) {
                EXPECT_LE(UlpDistance(Abs(c.z), c.abs), 1u) << Show(c.z);
            }
            if (c.sqrt.Re != 0) {
                const Complex s = Sqrt(c.z);
                EXPECT_LE(UlpDistance(s.Re, c.sqrt.Re), 1u) << Show(c.z) << " " << Show(s);
                EXPECT_LE(UlpDistance(s.Im, c.sqrt.Im), 1u) << Show(c.z) << " " << Show(s);
            }
            if (c.log.Re != 0) {
                const Complex l = Log(c.z);
                EXPECT_LE(UlpDistance(l.Re, c.log.Re), 1u) << Show(c.z) << " " << Show(l);
                EXPECT_LE(UlpDistance(l.Im, c.log.Im), 1u) << Show(c.z) << " " << Show(l);
            }
        }
        // log 1 is exactly +0, not a rounding residue of ln 0.25 + 2 ln 2.
        EXPECT_SAME(Log({1, 0}), (Complex{0, 0}));
        EXPECT_SAME(Log10({1, 0}), (Complex{0, 0}));
    });
}

TEST(Log10, IsLogTimesLog10EWithinOneRounding) {
    UnderEveryPrecision([] {
        EXPECT_SAME(Log10({0, 0}).Re, -kInf);
        EXPECT_SAME(Log10({-0.0, -0.0}), (Complex{-kInf, -kPi * 0x1.bcb7b1526e50ep-2}));
        EXPECT_SAME(Log10({kInf, kNaN}), (Complex{kNaN, kNaN}));
        EXPECT_SAME(Log10({-kInf, 0}).Re, kInf);
        const Complex ten = Log10({10, 0});
        EXPECT_NEAR(ten.Re, 1, 0x1p-52);
        EXPECT_SAME(ten.Im, 0.0);
        EXPECT_NEAR(Log10({0, 100}).Re, 2, 0x1p-51);
    });
    Random random(17);
    for (int i = 0; i < 20000; ++i) {
        const Complex z{FromBits(random.Next()), FromBits(random.Next())};
        const Complex l = Log(z), expected{l.Re * 0x1.bcb7b1526e50ep-2, l.Im * 0x1.bcb7b1526e50ep-2};
        const Complex got = Log10(z);
        // The special results exactly; finite ones come from the unrounded
        // logarithm: its rounding (half a place, times log10(e) in a binade
        // up to 2.3 times finer) and two more halves apart from the rounded
        // one's product. A product that rounds to zero may be the smallest
        // subnormal from the unrounded angle (rounded once).
        for (const auto& [g, e] : {std::pair{got.Re, expected.Re}, std::pair{got.Im, expected.Im}}) {
            if (!std::isfinite(e) || (e == 0 && g == 0)) {
                ASSERT_SAME(g, e) << Show(z);
            } else {
                const double larger = std::fmax(std::fabs(g), std::fabs(e));
                ASSERT_LE(std::fabs(g - e), 2 * (std::nextafter(larger, kInf) - larger)) << Show(z);
            }
        }
    }
}

}  // namespace
}  // namespace cmtest
