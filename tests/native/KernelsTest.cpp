// The real scaling kernels: the exponent arithmetic against an independent
// long double reference, special values bit-exactly under both x87
// precision controls, symmetries by loops.
#include <cmath>
#include <cstdint>
#include <limits>

#include "ScaledExponential.h"
#include "TestSupport.h"

namespace cmtest {
namespace {

using namespace cm;

constexpr double kL = kScaledExpLimit;
constexpr double kB = kHyperbolicLarge;

struct Scaled {
    double x;
    ValueClass c;
};

Scaled Scale(double x, int32_t n) {
    const ValueClass c = ScaleByPowerOfTwo(x, n);
    return {x, c};
}
Scaled ExpTimes(double x, double y, int16_t k) {
    const ValueClass c = ScaledExp(x, y, k);
    return {x, c};
}

// x*2^n by long double arithmetic (exact in its exponent range), then
// truncated toward zero onto the subnormal grid below the normal range.
double ReferenceScale(double x, int n) {
    const long double v = std::ldexp(static_cast<long double>(x), n);
    if (std::fabs(v) >= 0x1p1024L) return std::copysign(kInf, x);
    if (std::fabs(v) >= 0x1p-1022L) return static_cast<double>(v);
    const long double units = std::floor(std::fabs(v) * 0x1p1074L);
    return std::copysign(static_cast<double>(units * 0x1p-1074L), x);
}

double NextBelow(double x) {
    return std::nextafter(x, -kInf);
}
double NextAbove(double x) {
    return std::nextafter(x, kInf);
}

TEST(ScaleByPowerOfTwo, RangeEdges) {
    const double belowTwo = NextBelow(2.0);
    struct Case {
        double x;
        int32_t n;
        double expected;
        ValueClass c;
    };
    const Case cases[] = {
        {1.0, 1023, 0x1p1023, Finite},
        {1.0, 1024, kInf, Infinite},
        {-1.0, 1024, -kInf, Infinite},
        {1.0, -1022, kMinNormal, Finite},
        {1.0, -1074, kMinSubnormal, Finite},
        {1.0, -1075, 0.0, Zero},
        {-1.0, -1075, -0.0, Zero},
        // Truncation, no rounding.
        {1.5, -1074, kMinSubnormal, Finite},
        {belowTwo, -1075, 0.0, Zero},
        {-belowTwo, -1075, -0.0, Zero},
        {belowTwo, -1074, kMinSubnormal, Finite},
        {3.0, -1075, kMinSubnormal, Finite},
        {kMinSubnormal, 1074, 1.0, Finite},
        {kMinSubnormal, 2098, kInf, Infinite},
        {kMinSubnormal, 2097, 0x1p1023, Finite},
        {kMax, -2098, 0.0, Zero},
        {kMax, -2097, kMinSubnormal, Finite},
        {-kMax, 1, -kInf, Infinite},
        {1.0, 1 << 30, kInf, Infinite},
        {1.0, -(1 << 30), 0.0, Zero},
    };
    for (const Case& c : cases) {
        const Scaled s = Scale(c.x, c.n);
        EXPECT_SAME(s.x, c.expected) << Show(c.x) << " by " << c.n;
        EXPECT_EQ(s.c, c.c) << Show(c.x) << " by " << c.n;
    }
}

TEST(ScaleByPowerOfTwo, SpecialValuesComeBackUnchanged) {
    const double nanPayload = FromBits(0x7FF0000000000abc);  // signalling: the pattern must survive
    const int32_t ns[] = {
        0, 1, -1, 1074, -1074, 5000, -5000, std::numeric_limits<int32_t>::max(), std::numeric_limits<int32_t>::min()};
    for (int32_t n : ns) {
        for (double x : {0.0, -0.0}) {
            const Scaled s = Scale(x, n);
            EXPECT_EQ(Bits(s.x), Bits(x));
            EXPECT_EQ(s.c, Zero);
        }
        for (double x : {kInf, -kInf}) {
            const Scaled s = Scale(x, n);
            EXPECT_EQ(Bits(s.x), Bits(x));
            EXPECT_EQ(s.c, Infinite);
        }
        for (double x : {kNaN, -kNaN, nanPayload}) {
            const Scaled s = Scale(x, n);
            EXPECT_EQ(Bits(s.x), Bits(x));
            EXPECT_EQ(s.c, NaN);
        }
    }
}

TEST(ScaleByPowerOfTwo, EveryPowerOfTwoAndEverySubnormalShift) {
    for (int n = -1074; n <= 1023; ++n) ASSERT_SAME(Scale(1.0, n).x, std::ldexp(1.0, n)) << n;
    // Any subnormal by 0 comes back unchanged; normalising and shifting back are inverse.
    Random random(21);
    for (int i = 0; i < 20000; ++i) {
        const double x = FromBits(random.Next() & 0x800FFFFFFFFFFFFFull);
        ASSERT_EQ(Bits(Scale(x, 0).x), Bits(x)) << Show(x);
    }
}

TEST(ScaleByPowerOfTwo, AgreesWithTruncatingReference) {
    Random random(22);
    for (int i = 0; i < 200000; ++i) {
        const double x = FromBits(random.Next());
        if (!std::isfinite(x)) continue;
        const int n = random.Int(-2300, 2300);
        const Scaled s = Scale(x, n);
        const double expected = ReferenceScale(x, n);
        ASSERT_SAME(s.x, expected) << Show(x) << " by " << n;
        ASSERT_EQ(s.c, Classify(expected)) << Show(x) << " by " << n;
    }
}

TEST(NormalizeSubnormal, LeadingBitAtEveryPosition) {
    Random random(23);
    for (int p = 0; p <= 51; ++p)
        for (int sign = 0; sign < 2; ++sign)
            for (int i = 0; i < 50; ++i) {
                const uint64_t low = p == 0 ? 0 : random.Next() & ((uint64_t{1} << p) - 1);
                const uint64_t bits = (static_cast<uint64_t>(sign) << 63) | (uint64_t{1} << p) | low;
                double x = FromBits(bits);
                const int16_t e = NormalizeSubnormal(x);
                ASSERT_EQ(e, p - 51);
                const uint64_t out = Bits(x);
                ASSERT_EQ(out >> 63, uint64_t(sign));
                ASSERT_EQ((out >> 52) & 0x7FF, 0u);  // the exponent field stays 0
                // (1 + fraction/2^52) * 2^(e - 1023) is the value it came from.
                const long double value =
                    std::ldexp(1 + static_cast<long double>(out & 0xFFFFFFFFFFFFFull) * 0x1p-52L, e - 1023);
                ASSERT_EQ(value, std::fabs(static_cast<long double>(FromBits(bits))));
            }
}

TEST(NormalizeSubnormal, ZeroKeepsItsSignAndGivesOne) {
    for (double z : {0.0, -0.0}) {
        double x = z;
        EXPECT_EQ(NormalizeSubnormal(x), 1);
        EXPECT_EQ(Bits(x), Bits(z));
    }
}

TEST(ScaledExp, SpecialValues) {
    struct Case {
        double x, y;
        int16_t k;
        double expected;
        ValueClass c;
    };
    const Case cases[] = {
        // -inf: +0 whatever y is.
        {-kInf, kNaN, 0, 0.0, Zero},
        {-kInf, kInf, 0, 0.0, Zero},
        {-kInf, -1, 0, 0.0, Zero},
        // A finite x below -L: a zero with the sign of y, +0 for a zero or NaN y.
        {NextBelow(-kL), -kMax, 0, -0.0, Zero},
        {-2000, 2, 0, 0.0, Zero},
        {-2000, -2, 0, -0.0, Zero},
        {-1e300, -kMinSubnormal, 1000, -0.0, Zero},
        {-2000, kNaN, 0, 0.0, Zero},
        {-2000, -0.0, 0, 0.0, Zero},
        // Computed at -L: an underflow keeps the sign of y.
        {-kL, -1, 0, -0.0, Zero},
        {-kL, 1, 1, 0.0, Zero},
        // A zero or NaN multiplier: +0.
        {1, 0, 0, 0.0, Zero},
        {1, -0.0, 0, 0.0, Zero},
        {1, kNaN, 0, 0.0, Zero},
        {kInf, -0.0, 0, 0.0, Zero},
        {kNaN, kNaN, 0, 0.0, Zero},
        {kInf, kNaN, 0, 0.0, Zero},
        // +inf or NaN: +inf whatever the sign of y.
        {kInf, 1, 0, kInf, Infinite},
        {kInf, -1, 0, kInf, Infinite},
        {kNaN, -kMinSubnormal, 0, kInf, Infinite},
        // A finite x above L: an infinity with the sign of y.
        {NextAbove(kL), -kMinSubnormal, -1, -kInf, Infinite},
        {2000, 2, 0, kInf, Infinite},
        {2000, -2, 0, -kInf, Infinite},
        {kMax, -1, -1000, -kInf, Infinite},
        {2000, kNaN, 0, 0.0, Zero},
        // Computed at L: even the smallest multiplier overflows, with its sign.
        {kL, kMinSubnormal, -1, kInf, Infinite},
        {kL, -kMinSubnormal, -1, -kInf, Infinite},
        {1000, -1, 0, -kInf, Infinite},
        // x = 0: y itself.
        {0, 1, 0, 1.0, Finite},
        {-0.0, -3, 0, -3.0, Finite},
        {0, kMinSubnormal, 0, kMinSubnormal, Finite},
        {0, kMax, 0, kMax, Finite},
        {0, kInf, 0, kInf, Infinite},
        // A subnormal result is rounded once: e^-744 is about 1.55 * 2^-1074,
        // e^-745 about 0.57 * 2^-1074.
        {-744, 1, 0, 2 * kMinSubnormal, Finite},
        {-745, 1, 0, kMinSubnormal, Finite},
        {-745, -1, 0, -kMinSubnormal, Finite},
        {-746, 1, 0, 0.0, Zero},
    };
    UnderEveryPrecision([&] {
        for (const Case& c : cases) {
            const Scaled s = ExpTimes(c.x, c.y, c.k);
            EXPECT_SAME(s.x, c.expected) << Show(c.x) << " " << Show(c.y) << " " << c.k;
            EXPECT_EQ(s.c, c.c) << Show(c.x) << " " << Show(c.y) << " " << c.k;
        }
    });
}

TEST(ScaledExp, ZeroExponentLeavesTheMultiplier) {
    Random random(24);
    UnderEveryPrecision([&] {
        for (int i = 0; i < 20000; ++i) {
            const double y = FromBits(random.Next());
            if (std::isnan(y) || y == 0) continue;
            const int16_t k = static_cast<int16_t>(random.Int(-1100, 1100));
            ASSERT_SAME(ExpTimes(0, y, 0).x, y) << Show(y);
            // y*2^k rounded once, onto the subnormal grid too.
            ASSERT_SAME(ExpTimes(-0.0, y, k).x, std::ldexp(y, k)) << Show(y) << " " << k;
        }
    });
}

TEST(ScaledExp, OffsetIsAnExactPowerOfTwo) {
    Random random(25);
    UnderEveryPrecision([&] {
        for (int i = 0; i < 20000; ++i) {
            const double x = random.Uniform(-650, 650), y = random.LogUniform(-20, 20);
            const int16_t k = static_cast<int16_t>(random.Int(-40, 40));
            const double base = ExpTimes(x, y, 0).x;
            ASSERT_SAME(ExpTimes(x, y, k).x, std::ldexp(base, k)) << x << " " << y << " " << k;
            ASSERT_SAME(ExpTimes(x, -y, k).x, -ExpTimes(x, y, k).x) << x << " " << y << " " << k;
        }
    });
}

TEST(ScaledExp, ClassDescribesTheResult) {
    Random random(26);
    for (int i = 0; i < 50000; ++i) {
        const double x = random.Uniform(-1500, 1500), y = FromBits(random.Next());
        const Scaled s = ExpTimes(x, y, static_cast<int16_t>(random.Int(-3000, 3000)));
        ASSERT_EQ(s.c, Classify(s.x)) << x << " " << Show(y);
    }
}

TEST(ScaledExp, NearOneIsE) {
    EXPECT_NEAR(ExpTimes(1, 1, 0).x, 2.718281828459045, 0x1p-51);
    EXPECT_NEAR(ExpTimes(-1, 1, 0).x, 0.36787944117144233, 0x1p-53);
    EXPECT_NEAR(ExpTimes(0x1p-60, 1, 0).x, 1, 0x1p-52);
}

TEST(CoshProduct, SpecialValues) {
    struct Case {
        double x, y, expected;
    };
    const Case cases[] = {
        // cosh 0 = 1: y itself.
        {0, kNaN, kNaN},
        {-0.0, kInf, kInf},
        {0, -0.0, -0.0},
        {-0.0, -2, -2},
        // Infinite x: +inf, unless y is zero or NaN (then +0).
        {kInf, -2, kInf},
        {-kInf, -2, kInf},
        {-kInf, 2, kInf},
        {kInf, 0, 0.0},
        {-kInf, -0.0, 0.0},
        {kInf, kNaN, 0.0},
        // NaN x: x.
        {kNaN, 1, kNaN},
        {kNaN, 0, kNaN},
        // A NaN multiplier: NaN below B, a zero from B on.
        {1, kNaN, kNaN},
        {-NextBelow(kB), kNaN, kNaN},
        {kB, kNaN, 0.0},
        {-kB, kNaN, 0.0},
        {1e300, kNaN, 0.0},
        // From B on y*e^|x|/2: an overflow keeps the sign of y, also beyond L.
        {1000, -1, -kInf},
        {-1000, 1, kInf},
        {1e300, -1, -kInf},
        {-1.3e5, -0.5, -kInf},
        {1e-300, 3, 3},
    };
    UnderEveryPrecision([&] {
        for (const Case& c : cases)
            EXPECT_SAME(static_cast<double>(CoshProduct(c.x, c.y)), c.expected) << Show(c.x) << " " << Show(c.y);
        const double big = static_cast<double>(CoshProduct(710, 1));
        EXPECT_TRUE(std::isfinite(big));
        EXPECT_NEAR(big / 1.1169973830808555e308, 1, 1e-15);
    });
}

TEST(CoshProduct, IsEven) {
    Random random(27);
    for (int i = 0; i < 50000; ++i) {
        const double x = random.LogUniform(-40, 11), y = random.LogUniform(-30, 30);
        ASSERT_SAME(static_cast<double>(CoshProduct(-x, y)), static_cast<double>(CoshProduct(x, y))) << x << " " << y;
    }
}

TEST(SinhProduct, SpecialValues) {
    struct Case {
        double x, y, expected;
    };
    const Case cases[] = {
        // sinh(+-0)*y is +0 for every y.
        {0, kNaN, 0.0},
        {-0.0, kInf, 0.0},
        {-0.0, -2, 0.0},
        {0, -0.0, 0.0},
        // Infinite x: an infinity of x's sign, unless y is zero or NaN (then +0).
        {-kInf, 2, -kInf},
        {-kInf, -2, -kInf},
        {kInf, -2, kInf},
        {kInf, 0, 0.0},
        {-kInf, -0.0, 0.0},
        {-kInf, kNaN, 0.0},
        // NaN x: x.
        {kNaN, 1, kNaN},
        {kNaN, 0, kNaN},
        // A NaN multiplier: NaN below B, a zero of x's sign from B on.
        {1e-10, kNaN, kNaN},
        {0.5, kNaN, kNaN},
        {-2, kNaN, kNaN},
        {NextBelow(kB), kNaN, kNaN},
        {kB, kNaN, 0.0},
        {-kB, kNaN, -0.0},
        {-1e300, kNaN, -0.0},
        // Below S, sinh x is x: the product rounded once.
        {0x1p-30, 3, 3 * 0x1p-30},
        {-1e-300, 1e-300, -0.0},
        {0x1p-1000, -0x1p1000, -1.0},
        // From B on y*e^|x|/2: an overflow keeps the sign of y, also beyond
        // L, and is negated for a negative x.
        {-1000, -1, kInf},
        {1000, -1, -kInf},
        {-1e300, -1, kInf},
        {1e300, -1, -kInf},
        {1.3e5, 0.5, kInf},
    };
    UnderEveryPrecision([&] {
        for (const Case& c : cases)
            EXPECT_SAME(static_cast<double>(SinhProduct(c.x, c.y)), c.expected) << Show(c.x) << " " << Show(c.y);
    });
}

TEST(SinhProduct, IsOdd) {
    Random random(28);
    for (int i = 0; i < 50000; ++i) {
        const double x = random.LogUniform(-40, 11), y = random.LogUniform(-30, 30);
        ASSERT_SAME(static_cast<double>(SinhProduct(-x, y)), -static_cast<double>(SinhProduct(x, y))) << x << " " << y;
    }
}

// Below 2^-400, sinh x = x far beyond the pair (from there to S the cube
// term counts: FastPathTest checks those products against MPFR).
TEST(SinhProduct, FarBelowSIsTheProduct) {
    Random random(29);
    for (int i = 0; i < 20000; ++i) {
        const double x = random.LogUniform(-1074, -400), y = random.LogUniform(-60, 60);
        ASSERT_SAME(static_cast<double>(SinhProduct(x, y)), x * y) << Show(x) << " " << Show(y);
    }
}

TEST(EvaluatePolynomial, HornerInDouble) {
    const double single[1] = {7.5};  // n <= 0 reads c[0] only (the sanitizer build checks it)
    EXPECT_SAME(static_cast<double>(EvaluatePolynomial(3, single, 0)), 7.5);
    EXPECT_SAME(static_cast<double>(EvaluatePolynomial(3, single, -4)), 7.5);
    const double c[] = {1, 2, 3};
    EXPECT_SAME(static_cast<double>(EvaluatePolynomial(2, c, 2)), 11.0);
    EXPECT_SAME(static_cast<double>(EvaluatePolynomial(-1, c, 2)), 2.0);
    const double quintic[] = {1, -1, 1, -1, 1, -1};
    EXPECT_SAME(static_cast<double>(EvaluatePolynomial(2, quintic, 5)), 21.0);
    // Each step rounded to double, under every precision control:
    // (1*1 + 2^-60) is 1, and 1*1 - 1 is 0.
    UnderEveryPrecision([] {
        const double fine[] = {1, 0x1p-60, -1};
        EXPECT_SAME(EvaluatePolynomial(1, fine, 2), 0.0);
    });
}

}  // namespace
}  // namespace cmtest
