// Classification and the elementary operations: special values bit-exactly,
// exact cases at many scales, symmetries by loops.
#include <cmath>
#include <vector>

#include "TestSupport.h"

namespace cmtest {
namespace {

using namespace cm;

Complex Mul(Complex a, Complex b) {
    MultiplyAssign(a, b);
    return a;
}
Complex Div(Complex a, Complex b) {
    DivideAssign(a, b);
    return a;
}

TEST(Classify, EveryKindOfDouble) {
    struct Case {
        uint64_t bits;
        ValueClass expected;
    };
    const Case cases[] = {
        {0x0000000000000000, Zero},     {0x8000000000000000, Zero},
        {0x0000000000000001, Finite},   {0x8000000000000001, Finite},      // smallest subnormal
        {0x000FFFFFFFFFFFFF, Finite},   {0x0010000000000000, Finite},      // largest subnormal, smallest normal
        {0x7FEFFFFFFFFFFFFF, Finite},   {0xFFEFFFFFFFFFFFFF, Finite},      // largest finite
        {0x3FF0000000000000, Finite},   {0x7FF0000000000000, Infinite},
        {0xFFF0000000000000, Infinite}, {0x7FF8000000000000, NaN},         // quiet
        {0xFFF8000000000000, NaN},      {0x7FF0000000000001, NaN},         // signalling
        {0xFFF0000000000001, NaN},      {0x7FF7FFFFFFFFFFFF, NaN},
        {0x7FFFFFFFFFFFFFFF, NaN},      {0xFFFFFFFFFFFFFFFF, NaN},
    };
    for (const Case& c : cases) EXPECT_EQ(Classify(FromBits(c.bits)), c.expected) << std::hex << c.bits;
}

TEST(Classify, AgreesWithFpclassifyOnRandomPatterns) {
    Random random(1);
    for (int i = 0; i < 100000; ++i) {
        const double x = FromBits(random.Next());
        const ValueClass expected = std::isnan(x) ? NaN : std::isinf(x) ? Infinite : x == 0 ? Zero : Finite;
        ASSERT_EQ(Classify(x), expected) << Show(x);
    }
}

struct BinaryCase {
    Complex left, right, expected;
};

TEST(Multiply, SpecialAndRangeEdgeCases) {
    const BinaryCase cases[] = {
        // The products 1e400 cancel in the extended range: only Im overflows, when stored.
        {{1e200, 1e200}, {1e200, 1e200}, {0, kInf}},
        {{kInf, 0}, {1, 0}, {kInf, kNaN}},  // inf*0 is a NaN term
        {{0, 1}, {0, 1}, {-1, 0}},
        {{1, 0}, {1, 0}, {1, 0}},
        {{-0.0, 0}, {1, 0}, {-0.0, 0}},
        {{kNaN, 0}, {1, 1}, {kNaN, kNaN}},
        {{kMax, kMax}, {0.5, -0.5}, {kMax, 0}},  // 2*max*0.5 computed without overflow
        // Products below the range: a sum that rounds to zero keeps its sign.
        {{0, kMinSubnormal}, {0, kMinSubnormal}, {-0.0, 0}},
        {{kMinSubnormal, 0}, {-kMinSubnormal, 0}, {-0.0, 0}},
    };
    UnderEveryPrecision([&] {
        for (const BinaryCase& c : cases)
            EXPECT_SAME(Mul(c.left, c.right), c.expected) << Show(c.left) << Show(c.right);
    });
}

TEST(Multiply, ExactProductsAtEveryScale) {
    // (3 + 4i)(5 - 2i) = 23 + 14i, exact at every scale that stays normal.
    UnderEveryPrecision([] {
        for (int j = -500; j <= 500; j += 25)
            for (int k = -500; k <= 500; k += 25) {
                const Complex a{std::ldexp(3, j), std::ldexp(4, j)}, b{std::ldexp(5, k), std::ldexp(-2, k)};
                EXPECT_SAME(Mul(a, b), (Complex{std::ldexp(23, j + k), std::ldexp(14, j + k)}));
            }
    });
}

TEST(Multiply, IsCommutativeBitForBit) {
    Random random(2);
    for (int i = 0; i < 20000; ++i) {
        const Complex a{FromBits(random.Next()), FromBits(random.Next())};
        const Complex b{FromBits(random.Next()), FromBits(random.Next())};
        ASSERT_TRUE(Same(Mul(a, b), Mul(b, a))) << Show(a) << Show(b);
    }
}

TEST(Divide, SpecialAndRangeEdgeCases) {
    const double f = DivisionFailureValue;
    const BinaryCase cases[] = {
        {{1e308, 1e308}, {1, 1}, {1e308, 0}},   // the numerator 2e308 is halved before rounding
        {{1, 1}, {1e308, 1e308}, {1e-308, 0}},  // d = 2e308 is held beyond the range
        {{1, 1}, {1, -1}, {-0.0, 1}},           // equal magnitudes: Im-dominant branch, d = -2
        {{3, 4}, {3, 4}, {1, 0}},
        {{1, 1}, {0, 0}, {f, f}},
        {{1, 1}, {-0.0, 0}, {f, f}},
        {{1, 1}, {0, -0.0}, {f, f}},
        {{1, 1}, {kNaN, 0}, {f, f}},
        {{1, 1}, {0, kNaN}, {f, f}},
        {{1, 1}, {kInf, kInf}, {f, f}},
        {{1, 1}, {-kInf, kInf}, {f, f}},
        {{1, 1}, {kInf, 0}, {0, 0}},
        {{1, 1}, {0, kInf}, {0, -0.0}},
        // r = -tiny/inf is exactly -0, not a tiny number: (0 + 0.6*(-0))/inf = +0.
        {{0, 0.6}, {kInf, -kMinSubnormal}, {0, 0}},
        {{0, 0.6}, {-kInf, kMinSubnormal}, {-0.0, -0.0}},
        {{kInf, 0}, {1, 0}, {kInf, kNaN}},
        {{kNaN, 0}, {1, 0}, {kNaN, kNaN}},
        {{6, 0}, {2, 0}, {3, 0}},
        {{0, 6}, {0, 2}, {3, 0}},
    };
    UnderEveryPrecision([&] {
        for (const BinaryCase& c : cases)
            EXPECT_SAME(Div(c.left, c.right), c.expected) << Show(c.left) << Show(c.right);
    });
}

TEST(Divide, ItselfGivesOneAlsoInPlace) {
    UnderEveryPrecision([] {
        for (int k = -1000; k <= 1000; k += 50) {
            Complex z{std::ldexp(3, k), std::ldexp(4, k)};
            DivideAssign(z, z);
            EXPECT_SAME(z, (Complex{1, 0})) << k;
        }
    });
}

TEST(Divide, ExactQuotientsAtEveryScale) {
    // (20 + 10i)/(4 - 2i) = 3 + 4i and (1 + i)/(1 - i) = -0 + i, scaled: r and d are exact.
    UnderEveryPrecision([] {
        for (int j = -500; j <= 500; j += 50)
            for (int k = -500; k <= 500; k += 50) {
                const Complex a{std::ldexp(20, j), std::ldexp(10, j)}, b{std::ldexp(4, k), std::ldexp(-2, k)};
                EXPECT_SAME(Div(a, b), (Complex{std::ldexp(3, j - k), std::ldexp(4, j - k)})) << j << " " << k;
                const Complex c{std::ldexp(1, j), std::ldexp(1, j)}, d{std::ldexp(1, k), std::ldexp(-1, k)};
                EXPECT_SAME(Div(c, d), (Complex{-0.0, std::ldexp(1, j - k)})) << j << " " << k;
            }
    });
}

// Cases that extended intermediates, or a rounded r and d, got wrong: each
// part within 1 ulp of its correctly rounded value (mpmath), zeros exactly,
// under every precision control.
TEST(Elementary, CorrectlyRoundedAtTheRangeEdgesAndUnderEveryPrecision) {
    struct Case {
        const char* name;
        Complex a, b, expected;
    };
    const Case cases[] = {
        // r = 1e-330 is below the range and its term decides the real part.
        {"Divide", {1e300, 0}, {1e-320, 1e10}, {0x1.16c1971570c6bp-133, -0x1.485ce9e7a065fp+963}},
        // d = 2e308 beyond the range.
        {"Divide", {1, 1}, {1e308, 1e308}, {0x0.730d67819e8d2p-1022, 0}},
        {"Multiply", {1 + 1e-9, 3}, {1.0 / 3, 1 + 1e-12}, {-0x1.555555549fbb1p+1, 0x1.00000002264e4p+1}},
        {"Norm", {1 + 1e-9, 3}, {}, {0x1.4000000112e0cp+3, 0}},
    };
    UnderEveryPrecision([&] {
        for (const Case& c : cases) {
            Complex got = c.a;
            if (c.name[0] == 'D') DivideAssign(got, c.b);
            if (c.name[0] == 'M') MultiplyAssign(got, c.b);
            if (c.name[0] == 'N') got = {Norm(c.a), 0};
            EXPECT_LE(UlpDistance(got.Re, c.expected.Re), 1u)
                << c.name << Show(c.a) << Show(c.b) << " gives " << Show(got);
            EXPECT_LE(UlpDistance(got.Im, c.expected.Im), 1u)
                << c.name << Show(c.a) << Show(c.b) << " gives " << Show(got);
        }
    });
}

TEST(Norm, ExactRoundedOnce) {
    struct Case {
        Complex z;
        double expected;
    };
    const Case cases[] = {
        {{3, 4}, 25},
        {{-3, -4}, 25},
        {{1e200, 0}, kInf},
        {{1.5e-162, 1.5e-162}, kMinSubnormal},  // each square is below half of it
        {{0, -0.0}, 0},
        {{kInf, kNaN}, kNaN},
        {{kNaN, 0}, kNaN},
        {{-kInf, 0}, kInf},
    };
    UnderEveryPrecision([&] {
        for (const Case& c : cases) EXPECT_SAME(Norm(c.z), c.expected) << Show(c.z);
        for (int k = -500; k <= 500; k += 10)
            EXPECT_SAME(Norm({std::ldexp(3, k), std::ldexp(-4, k)}), std::ldexp(25, 2 * k));
    });
}

TEST(Conj, FlipsTheSignBitOfIm) {
    EXPECT_SAME(Conj({1, 0}), (Complex{1, -0.0}));
    EXPECT_SAME(Conj({1, -0.0}), (Complex{1, 0}));
    EXPECT_SAME(Conj({-2, kInf}), (Complex{-2, -kInf}));
    EXPECT_TRUE(std::signbit(Conj({0, kNaN}).Im));
    EXPECT_FALSE(std::signbit(Conj({0, -kNaN}).Im));
    // Signalling NaNs keep every bit; only Im's sign bit changes.
    const double re = FromBits(0x7FF0000000000001ull), im = FromBits(0xFFF4000000000000ull);
    const Complex c = Conj({re, im});
    EXPECT_EQ(Bits(c.Re), 0x7FF0000000000001ull);
    EXPECT_EQ(Bits(c.Im), 0x7FF4000000000000ull);
}

TEST(AddSubtract, PartByPart) {
    EXPECT_SAME(Add({1, 2}, {3, -5}), (Complex{4, -3}));
    EXPECT_SAME(Subtract({1, 2}, {3, -5}), (Complex{-2, 7}));
    EXPECT_SAME(Add({-0.0, -0.0}, {-0.0, 0}), (Complex{-0.0, 0}));
    EXPECT_SAME(Add({kMax, 0}, {kMax, 0}), (Complex{kInf, 0}));
    EXPECT_SAME(Subtract({kInf, 1}, {kInf, 1}), (Complex{kNaN, 0}));
}

TEST(Polar, NeitherArgumentNormalised) {
    EXPECT_SAME(Polar(2, 0), (Complex{2, 0}));
    EXPECT_SAME(Polar(-1, 0), (Complex{-1, -0.0}));
    EXPECT_SAME(Polar(kInf, 0), (Complex{kInf, kNaN}));
    EXPECT_SAME(Polar(1, kInf), (Complex{kNaN, kNaN}));
    EXPECT_SAME(Polar(0, -0.0), (Complex{0, -0.0}));
}

}  // namespace
}  // namespace cmtest
