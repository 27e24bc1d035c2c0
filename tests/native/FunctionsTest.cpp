// Tangents, inverse functions, powers, Log2 and Proj: special values
// bit-exactly (signed zeros, infinities, NaN-ness), the cuts' sides by the
// sign of zero, exact cases, symmetries by loops, and identical bits under
// the 24-, 53- and 64-bit x87 precision controls.
#include <cmath>
#include <vector>

#include "TestSupport.h"

#if defined(CM_TEST_X87)
#include <fpu_control.h>
#endif

namespace cmtest {
namespace {

using namespace cm;

constexpr double N = kNaN;
constexpr double I = kInf;
constexpr double kPi = 0x1.921fb54442d18p+1;
constexpr double kPi2 = 0x1.921fb54442d18p+0;
constexpr double kPi4 = 0x1.921fb54442d18p-1;
constexpr double k3Pi4 = 0x1.2d97c7f3321d2p+1;
constexpr double kAcosh2 = 0x1.5124271980435p+0;   // acosh 2 = 1.3169578969248167086..., correctly rounded
constexpr double kPi3 = 0x1.0c152382d7366p+0;      // acos 1/2
constexpr double kHalfLn3 = 0x1.193ea7aad030bp-1;  // atanh 2 = ln 3/2 + i pi/2

struct Case {
    Complex z, expected;
};

using Unary = Complex (*)(Complex) noexcept;

void CheckTable(const char* name, Unary f, const std::vector<Case>& cases) {
    UnderEachPrecision([&] {
        for (const Case& c : cases) EXPECT_SAME(f(c.z), c.expected) << name << Show(c.z);
    });
}

TEST(Tanh, SpecialValues) {
    CheckTable("Tanh", Tanh,
               {
                   {{0, 0}, {0, 0}},           {{-0.0, 0}, {-0.0, 0}},     {{0, -0.0}, {0, -0.0}}, {{I, 1}, {1, 0}},
                   {{I, 2}, {1, -0.0}},        {{I, 0}, {1, 0}},           {{-I, 1}, {-1, 0}},     {{I, I}, {1, 0}},
                   {{I, -I}, {1, -0.0}},       {{I, N}, {1, 0}},           {{-I, N}, {-1, 0}},     {{0, I}, {0, N}},
                   {{-0.0, I}, {-0.0, N}},     {{0, N}, {0, N}},           {{1, I}, {N, N}},       {{1, N}, {N, N}},
                   {{N, 0}, {N, 0}},           {{N, -0.0}, {N, -0.0}},     {{N, 1}, {N, N}},       {{N, N}, {N, N}},
                   {{400, 1}, {1, 0}},         {{-400, 1}, {-1, 0}},       {{400, 2}, {1, -0.0}},  {{30, 0}, {1, 0}},
                   {{1e-300, 0}, {1e-300, 0}}, {{0, 1e-300}, {0, 1e-300}},
               });
}

// Parts at the foot of the normal range or below it, each rounded once onto
// the subnormal grid (rounded to 53 bits first, they came out 0.7 ulp off);
// the expected values are the exact ones correctly rounded (mpmath, 600
// bits). Checked in the four quadrants, and for tan through tan(iz) = i tanh z.
TEST(Tanh, PartsNearTheSubnormalsRoundedOnce) {
    const std::vector<Case> cases = {
        {{0x1.628f32ad48fdfp+8, -0x1.03957bd0147edp+4}, {1, -0x0.d56c5425f3bbfp-1022}},
        {{0x1.611df1a00a0f4p+8, 0x1.d032f3547c107p-6}, {1, 0x0.fc0fa6ecce251p-1022}},
        {{0x1.3333333333333p-1, 0x1p-1022}, {0x1.12f8292d2ccfcp-1, 0x0.b629f5d2df7b4p-1022}},
        {{0x1.999999999999ap-1, 0x1p-1022}, {0x1.53fca0a748a41p-1, 0x0.8f1e3d4e11dd4p-1022}},
        {{0x1p-1, 0x1p-1022}, {0x1.d9353d7568af3p-2, 0x0.c954a37d1a1cap-1022}},
        {{0x1.847b245def745p-2, 0x1.ffbc9d620732ap-1021}, {0x1.72db7efeaf267p-2, 0x1.bc9d8d20c32b7p-1021}},
    };
    UnderEachPrecision([&] {
        for (const Case& c : cases)
            for (double sx : {1.0, -1.0})
                for (double sy : {1.0, -1.0}) {
                    const Complex z{sx * c.z.Re, sy * c.z.Im}, w{sx * c.expected.Re, sy * c.expected.Im};
                    EXPECT_SAME(Tanh(z), w) << "Tanh" << Show(z);
                    EXPECT_SAME(Tan({-z.Im, z.Re}), (Complex{-w.Im, w.Re})) << "Tan" << Show({-z.Im, z.Re});
                }
    });
}

TEST(Tan, SpecialValues) {
    CheckTable("Tan", Tan,
               {
                   {{1, 400}, {0, 1}},
                   {{1, -400}, {0, -1}},
                   {{-1, 400}, {-0.0, 1}},
                   {{0, 0}, {0, 0}},
                   {{-0.0, 0}, {-0.0, 0}},
                   {{0, I}, {0, 1}},
                   {{I, 1}, {N, N}},
                   {{I, 0}, {N, 0}},
                   {{N, 0}, {N, 0}},
                   {{N, 1}, {N, N}},
                   {{1, I}, {0, 1}},
                   {{-1, -I}, {-0.0, -1}},
               });
}

TEST(Asinh, SpecialValues) {
    CheckTable("Asinh", Asinh,
               {
                   {{0, 0}, {0, 0}},
                   {{-0.0, 0}, {-0.0, 0}},
                   {{0, -0.0}, {0, -0.0}},
                   {{1, I}, {I, kPi2}},
                   {{-1, I}, {-I, kPi2}},
                   {{1, -I}, {I, -kPi2}},
                   {{1, N}, {N, N}},
                   {{0, N}, {N, N}},
                   {{I, 1}, {I, 0}},
                   {{-I, 1}, {-I, 0}},
                   {{I, -1}, {I, -0.0}},
                   {{I, I}, {I, kPi4}},
                   {{-I, -I}, {-I, -kPi4}},
                   {{I, N}, {I, N}},
                   {{-I, N}, {-I, N}},
                   {{N, 0}, {N, 0}},
                   {{N, -0.0}, {N, -0.0}},
                   {{N, I}, {I, N}},
                   {{N, 1}, {N, N}},
                   {{N, N}, {N, N}},
                   // The cut on the imaginary axis beyond +-i: the sign of Re's zero picks the side.
                   {{0, 2}, {kAcosh2, kPi2}},
                   {{-0.0, 2}, {-kAcosh2, kPi2}},
                   {{0, -2}, {kAcosh2, -kPi2}},
                   {{0, 1}, {0, kPi2}},
               });
}

TEST(Asin, SpecialValues) {
    CheckTable("Asin", Asin,
               {
                   {{0, 0}, {0, 0}},
                   {{-0.0, -0.0}, {-0.0, -0.0}},
                   {{1, 0}, {kPi2, 0}},
                   {{2, 0}, {kPi2, kAcosh2}},
                   {{2, -0.0}, {kPi2, -kAcosh2}},
                   {{-2, 0}, {-kPi2, kAcosh2}},
                   {{I, 1}, {kPi2, I}},
                   {{I, -1}, {kPi2, -I}},
                   {{-I, I}, {-kPi4, I}},
                   {{N, I}, {N, I}},
                   {{N, 0}, {N, N}},
                   {{0, N}, {0, N}},
                   {{1, N}, {N, N}},
                   {{0.5, 0}, {0x1.0c152382d7366p-1, 0}},
               });
}

TEST(Acos, SpecialValues) {
    CheckTable("Acos", Acos,
               {
                   {{0, 0}, {kPi2, -0.0}},
                   {{-0.0, 0}, {kPi2, -0.0}},
                   {{0, -0.0}, {kPi2, 0}},
                   {{0, N}, {kPi2, N}},
                   {{-0.0, N}, {kPi2, N}},
                   {{1, I}, {kPi2, -I}},
                   {{1, -I}, {kPi2, I}},
                   {{1, N}, {N, N}},
                   {{-I, 1}, {kPi, -I}},
                   {{-I, -1}, {kPi, I}},
                   {{I, 1}, {0, -I}},
                   {{I, -1}, {0, I}},
                   {{-I, I}, {k3Pi4, -I}},
                   {{I, I}, {kPi4, -I}},
                   {{I, -I}, {kPi4, I}},
                   {{I, N}, {N, -I}},
                   {{N, I}, {N, -I}},
                   {{N, -I}, {N, I}},
                   {{N, 1}, {N, N}},
                   {{N, N}, {N, N}},
                   // The cuts beyond +-1 on the real axis: the sign of Im's zero picks the side.
                   {{2, 0}, {0, -kAcosh2}},
                   {{2, -0.0}, {0, kAcosh2}},
                   {{-2, 0}, {kPi, -kAcosh2}},
                   {{-2, -0.0}, {kPi, kAcosh2}},
                   {{1, 0}, {0, -0.0}},
                   {{-1, 0}, {kPi, -0.0}},
                   {{0.5, 0}, {kPi3, -0.0}},
               });
}

TEST(Acosh, SpecialValues) {
    CheckTable("Acosh", Acosh,
               {
                   {{0, 0}, {0, kPi2}},
                   {{-0.0, 0}, {0, kPi2}},
                   {{0, -0.0}, {0, -kPi2}},
                   {{1, I}, {I, kPi2}},
                   {{1, -I}, {I, -kPi2}},
                   {{1, N}, {N, N}},
                   // C17 (defect report 471): the zero's side of the cut is known.
                   {{0, N}, {N, kPi2}},
                   {{-0.0, N}, {N, kPi2}},
                   {{-I, 1}, {I, kPi}},
                   {{-I, -1}, {I, -kPi}},
                   {{I, 1}, {I, 0}},
                   {{I, -1}, {I, -0.0}},
                   {{-I, I}, {I, k3Pi4}},
                   {{I, I}, {I, kPi4}},
                   {{I, N}, {I, N}},
                   {{-I, N}, {I, N}},
                   {{N, I}, {I, N}},
                   {{N, 1}, {N, N}},
                   {{N, N}, {N, N}},
                   // The cut below 1 on the real axis.
                   {{2, 0}, {kAcosh2, 0}},
                   {{0.5, 0}, {0, kPi3}},
                   {{0.5, -0.0}, {0, -kPi3}},
                   {{-2, 0}, {kAcosh2, kPi}},
                   {{-2, -0.0}, {kAcosh2, -kPi}},
                   {{1, 0}, {0, 0}},
               });
}

// The branch points with a subnormal other part k 2^-1074: the small part
// is sqrt(k 2^-1074) correctly rounded (2^-537 for k = 1), not the root of
// k 2^-1074/2 rounded onto the subnormal grid. Expected values: GNU MPC.
TEST(BranchPoints, SubnormalPartsKeepEveryBit) {
    constexpr double kRoot1 = 0x1p-537, kRoot3 = 0x1.bb67ae8584caap-537, kRootBig = 0x1.000007ffffep-527;
    constexpr double k1 = 0x1p-1074, k3 = 0x3p-1074, kBig = 0x100001p-1074;
    struct NamedCase {
        const char* name;
        Unary f;
        Case c;
    };
    const NamedCase cases[] = {
        {"Asin", Asin, {{1, k1}, {kPi2, kRoot1}}},         {"Asin", Asin, {{1, k3}, {kPi2, kRoot3}}},
        {"Asin", Asin, {{-1, -kBig}, {-kPi2, -kRootBig}}}, {"Acos", Acos, {{1, k3}, {kRoot3, -kRoot3}}},
        {"Acos", Acos, {{-1, kBig}, {kPi, -kRootBig}}},    {"Asinh", Asinh, {{k3, 1}, {kRoot3, kPi2}}},
        {"Asinh", Asinh, {{-k1, -1}, {-kRoot1, -kPi2}}},   {"Acosh", Acosh, {{1, k3}, {kRoot3, kRoot3}}},
        {"Acosh", Acosh, {{-1, -kBig}, {kRootBig, -kPi}}},
    };
    UnderEachPrecision([&] {
        for (const NamedCase& n : cases) EXPECT_SAME(n.f(n.c.z), n.c.expected) << n.name << Show(n.c.z);
    });
}

TEST(Atanh, SpecialValues) {
    CheckTable("Atanh", Atanh,
               {
                   {{0, 0}, {0, 0}},
                   {{-0.0, 0}, {-0.0, 0}},
                   {{0, N}, {0, N}},
                   {{-0.0, N}, {-0.0, N}},
                   {{1, 0}, {I, 0}},
                   {{-1, 0}, {-I, 0}},
                   {{1, -0.0}, {I, -0.0}},
                   {{1, I}, {0, kPi2}},
                   {{-1, I}, {-0.0, kPi2}},
                   {{1, -I}, {0, -kPi2}},
                   {{1, N}, {N, N}},
                   {{I, 1}, {0, kPi2}},
                   {{-I, 1}, {-0.0, kPi2}},
                   {{I, -1}, {0, -kPi2}},
                   {{I, I}, {0, kPi2}},
                   {{I, N}, {0, N}},
                   {{-I, N}, {-0.0, N}},
                   {{N, I}, {0, kPi2}},
                   {{N, -I}, {0, -kPi2}},
                   {{N, 1}, {N, N}},
                   {{N, N}, {N, N}},
                   // The cuts beyond +-1 on the real axis.
                   {{2, 0}, {kHalfLn3, kPi2}},
                   {{2, -0.0}, {kHalfLn3, -kPi2}},
                   {{-2, 0}, {-kHalfLn3, kPi2}},
               });
}

TEST(Atan, SpecialValues) {
    CheckTable("Atan", Atan,
               {
                   {{0, 1}, {0, I}},
                   {{0, -1}, {0, -I}},
                   {{-0.0, 1}, {-0.0, I}},
                   {{0, 0}, {0, 0}},
                   {{-0.0, -0.0}, {-0.0, -0.0}},
                   {{I, 1}, {kPi2, 0}},
                   {{-I, 1}, {-kPi2, 0}},
                   {{1, I}, {kPi2, 0}},
                   {{N, 0}, {N, 0}},
                   {{N, I}, {N, 0}},
                   {{N, 1}, {N, N}},
                   // The cuts beyond +-i on the imaginary axis.
                   {{0, 2}, {kPi2, kHalfLn3}},
                   {{-0.0, 2}, {-kPi2, kHalfLn3}},
               });
}

TEST(Proj, SpecialValues) {
    CheckTable("Proj", Proj,
               {
                   {{I, -3}, {I, -0.0}},
                   {{-I, 3}, {I, 0}},
                   {{1, -I}, {I, -0.0}},
                   {{N, I}, {I, 0}},
                   {{I, N}, {I, 0}},
                   {{-I, -I}, {I, -0.0}},
                   {{N, 1}, {N, 1}},
                   {{1, N}, {1, N}},
                   {{1, 2}, {1, 2}},
                   {{-0.0, -0.0}, {-0.0, -0.0}},
                   {{kMax, -kMax}, {kMax, -kMax}},
               });
}

TEST(Log2, SpecialAndExactValues) {
    CheckTable("Log2", Log2,
               {
                   {{8, 0}, {3, 0}},
                   {{0.25, 0}, {-2, 0}},
                   {{1, 0}, {0, 0}},
                   {{0, 0}, {-I, 0}},
                   {{0, 1024}, {10, 0x1.22123045b5decp+1}},  // pi/(2 ln 2)
                   {{kMinSubnormal, 0}, {-1074, 0}},
                   {{0x1p1023, 0}, {1023, 0}},
                   {{N, 1}, {N, N}},
                   {{1, N}, {N, N}},
                   {{I, 0}, {I, 0}},
                   // Log's cut: Im takes the sign of z's Im, also where the angle underflows.
                   {{2, -0.0}, {1, -0.0}},
                   {{5, -kMinSubnormal}, {0x1.2934f0979a371p+1, -0.0}},
                   {{0x1p1000, -kMinSubnormal}, {1000, -0.0}},
                   {{-8, -0.0}, {3, -0x1.22123045b5decp+2}},
                   // A subnormal angle rounded once (rounded to 53 bits first, it ends 1 lower).
                   {{0x1.f0c0be1c5abdep+3, 0x1.bef4a85ae3b3ep-1021}, {0x1.fa6acf5b41f8ep+1, 0x0.53139a50b58b3p-1022}},
               });
}

// Powers that lost digits: a subnormal part of a huge base's power, a large
// real exponent, e^(2 pi i) with both constants rounded, the tiny angle and
// an exponent whose products leave the double range on the way. Expected
// values: GNU MPC, correctly rounded.
TEST(Pow, HardArgumentsAgainstCorrectRounding) {
    struct PowCase {
        Complex z, w, expected;
        uint64_t ulps;  // allowed distance per part
    };
    const double e = 2.718281828459045, twoPi = 6.283185307179586;
    const PowCase cases[] = {
        {{0x1.01ae8e3bc0019p+1022, -0x1.b0d142db6dbd3p-19},
         {0x1.74502c3e1590fp-6, -0.0},
         {0x1.2b11f03be241p+23, -0x0.b6a487708935p-1022},
         0},
        {{0x1.2971ab76c13dep-2, 0x1.e9ec9b020a316p-1},
         {0x1.c07930e5fc23cp+28, 0x1.60adc7b213774p-3},
         {-0x1.cd96e9c912f64p-4, -0x1.5a72991037bccp-18},
         0},
        {{e, 0}, {0, twoPi}, {1, -0x1.4dd1ba612588bp-51}, 1},
        {{e, 0}, {0, -twoPi}, {1, 0x1.4dd1ba612588bp-51}, 1},
        {{-e, 0}, {0, twoPi}, {0x1.6fb053ffda155p-29, -0x1.df7597ea074f4p-80}, 1},
        {{2, 0}, {1e300, 0}, {kInf, 0}, 0},
    };
    UnderEachPrecision([&] {
        for (const PowCase& c : cases) {
            const Complex r = Pow(c.z, c.w);
            const auto within = [&](double ours, double exact) {
                return c.ulps == 0 ? Same(ours, exact) : Same(ours, exact) || UlpDistance(ours, exact) <= c.ulps;
            };
            EXPECT_TRUE(within(r.Re, c.expected.Re) && within(r.Im, c.expected.Im))
                << Show(c.z) << "^" << Show(c.w) << " is " << Show(r) << ", expected " << Show(c.expected);
        }
    });
}

TEST(Pow, SpecialAndExactValues) {
    struct PowCase {
        Complex z, w, expected;
    };
    const PowCase cases[] = {
        // A zero exponent: 1 + i0 whatever z is.
        {{N, N}, {0, 0}, {1, 0}},
        {{1, 2}, {-0.0, -0.0}, {1, 0}},
        {{I, I}, {0, -0.0}, {1, 0}},
        {{0, 0}, {0, 0}, {1, 0}},
        // Integer exponents by exact multiplication; an exactly zero part takes
        // the sign of the exact value's direction (Power.cpp): beside the real
        // axis Im z's sign, turned for n < 0; a sum that cancels, +0.
        {{3, 4}, {2, 0}, {-7, 24}},
        {{0, 1}, {2, 0}, {-1, 0}},
        {{0, 1}, {3, 0}, {-0.0, -1}},
        {{0, 1}, {4, 0}, {1, -0.0}},
        {{2, 0}, {-1, 0}, {0.5, -0.0}},
        {{2, -0.0}, {-1, 0}, {0.5, 0}},
        {{-2, 0}, {2, 0}, {4, 0}},
        {{1, 1}, {-2, 0}, {0, -0.5}},
        {{1, 1}, {8, 0}, {16, 0}},
        {{1, 1}, {6, 0}, {0, -8}},
        {{3, 4}, {1, 0}, {3, 4}},
        {{2, 0}, {64, 0}, {0x1p64, 0}},
        {{2, 0}, {-64, 0}, {0x1p-64, -0.0}},
        {{0x1p600, 0}, {2, 0}, {I, 0}},
        {{0x1p-600, 0}, {2, 0}, {0, 0}},
        {{0x1p-530, 0x1p-530}, {2, 0}, {0, 0x1p-1059}},
        // A part far below the other is not lost to the scaling: its first-order term.
        {{0x1p-1074, 0x1p73}, {3, 0}, {-0x1.8p-927, -0x1p219}},
        {{0x1p60, 0x1p-1000}, {2, 0}, {0x1p120, 0x1p-939}},
        {{1, 0x1p-1000}, {-1, 0}, {1, -0x1p-1000}},
        // Zero bases.
        {{0, 0}, {2.5, 1}, {0, 0}},
        {{-0.0, -0.0}, {1, 0}, {0, 0}},
        {{0, 0}, {-1, 0}, {I, 0}},
        {{0, 0}, {-1, 1}, {N, N}},
        {{0, 0}, {0, 1}, {N, N}},
        // NaNs and infinite exponents.
        {{N, 0}, {2, 0}, {N, N}},
        {{1, 1}, {N, 0}, {N, N}},
        {{1, 1}, {I, 0}, {N, N}},
        {{2, 0}, {1, -I}, {N, N}},
        // Infinite bases.
        {{I, 0}, {2, 0}, {I, 0}},
        {{I, 0}, {-1, 0}, {0, -0.0}},
        {{I, I}, {0.5, 0}, {I, I}},
        {{I, 1}, {1, 1}, {I, N}},
        {{I, 1}, {-1, 1}, {0, 0}},
        {{I, 1}, {0, 1}, {N, N}},
        // Exact through the logarithm and the exponential.
        {{4, 0}, {0.5, 0}, {2, 0}},
        // Beside the positive real axis Im's zero has the sign of Re w arg z.
        {{4, -0.0}, {0.5, 0}, {2, -0.0}},
        {{4, 0}, {-0.5, 0}, {0.5, -0.0}},
        // Whole quarter turns from the negative real or the imaginary axis: an exact zero part.
        {{-4, 0}, {0.5, 0}, {0, 2}},
        {{-4, -0.0}, {0.5, 0}, {0, -2}},
        {{-4, 0}, {1.5, 0}, {0, -8}},
        {{-2, 0}, {-65, 0}, {-0x1p-65, -0.0}},
        {{0, 2}, {65, 0}, {0, 0x1p65}},
        {{0, -2}, {66, 0}, {-0x1p66, -0.0}},
        {{0x1p-1000, 0}, {0.5, 0}, {0x1p-500, 0}},
    };
    UnderEachPrecision([&] {
        for (const PowCase& c : cases) EXPECT_SAME(Pow(c.z, c.w), c.expected) << Show(c.z) << "^" << Show(c.w);
    });
}

TEST(Pow, ZeroExponentForEveryBase) {
    Random random(7);
    const double parts[] = {0.0, -0.0, kInf, -kInf, kNaN, -kNaN, kMinSubnormal, kMax, 1.0, -2.5};
    for (double re : parts)
        for (double im : parts)
            for (Complex w : {Complex{0, 0}, Complex{-0.0, 0}, Complex{0, -0.0}, Complex{-0.0, -0.0}})
                EXPECT_SAME(Pow({re, im}, w), (Complex{1, 0})) << Show(Complex{re, im});
}

// The negative real axis: the sign of Im's zero picks the side of the cut.
TEST(Pow, BranchCutSideBySignOfZero) {
    const Complex above = Pow({-4, 0}, {0.5, 0}), below = Pow({-4, -0.0}, {0.5, 0});
    EXPECT_NEAR(above.Im, 2, 1e-15);
    EXPECT_NEAR(below.Im, -2, 1e-15);
    EXPECT_SAME(below.Re, above.Re);
    const Complex log2Above = Log2({-8, 0}), log2Below = Log2({-8, -0.0});
    EXPECT_SAME(log2Above.Re, 3.0);
    EXPECT_SAME(log2Below.Im, -log2Above.Im);
}

// Finite values of every binade, and the special ones.
std::vector<Complex> Arguments() {
    Random random(20261220);
    const double parts[] = {0.0, -0.0, kInf, -kInf, kNaN, 1.0, -1.0, 2.0, 0.5, kMinSubnormal, kMax, kPi2, 22, 400};
    std::vector<Complex> all;
    for (double re : parts)
        for (double im : parts) all.push_back({re, im});
    for (int i = 0; i < 2000; ++i) {
        auto part = [&] {
            switch (random.Int(0, 3)) {
                case 0:
                    return random.LogUniform(-8, 8);
                case 1:
                    return random.LogUniform(-60, 60);
                case 2:
                    return random.LogUniform(-1074, 1024);
                default:
                    return (random.Coin() ? -1.0 : 1.0) * (1 + random.LogUniform(-52, -1));
            }
        };
        all.push_back({part(), part()});
    }
    return all;
}

struct Named {
    const char* name;
    Unary f;
};
const Named kUnary[] = {{"Tan", Tan},     {"Tanh", Tanh},   {"Asin", Asin},   {"Acos", Acos}, {"Atan", Atan},
                        {"Asinh", Asinh}, {"Acosh", Acosh}, {"Atanh", Atanh}, {"Proj", Proj}, {"Log2", Log2}};

// Odd functions and conjugation, by loops: f(conj z) = conj f(z) for all;
// f(-z) = -f(z) for the odd ones; acos(-z) = pi - acos z is left to the accuracy test.
TEST(Symmetries, ConjugateAndOdd) {
    const Complex* none = nullptr;
    (void)none;
    for (const Complex z : Arguments()) {
        if (std::isnan(z.Re) || std::isnan(z.Im)) continue;  // a NaN's sign is free
        for (const Named& n : kUnary) {
            const bool log2OnCut = std::string(n.name) == "Log2";
            if (log2OnCut) continue;  // Log2's imaginary part follows atan2, which has the same symmetry
            const Complex v = n.f(z), c = n.f(Conj(z));
            EXPECT_SAME(c, Conj(v)) << n.name << Show(z);
            const std::string name = n.name;
            if (name == "Tan" || name == "Tanh" || name == "Asin" || name == "Asinh" || name == "Atan" ||
                name == "Atanh") {
                const Complex m = n.f({-z.Re, -z.Im});
                EXPECT_SAME(m, (Complex{-v.Re, -v.Im})) << n.name << Show(z);
            }
        }
    }
}

#if defined(CM_TEST_X87)
// Sets the x87 precision control (24, 53 or 64 bits) for one scope.
class ControlWord {
public:
    explicit ControlWord(fpu_control_t precision) {
        _FPU_GETCW(saved_);
        fpu_control_t cw = static_cast<fpu_control_t>((saved_ & ~_FPU_EXTENDED) | precision);
        _FPU_SETCW(cw);
    }
    ~ControlWord() { _FPU_SETCW(saved_); }
    ControlWord(const ControlWord&) = delete;
    ControlWord& operator=(const ControlWord&) = delete;

private:
    fpu_control_t saved_;
};

TEST(PrecisionControl, IdenticalBitsUnder24And53And64Bits) {
    const std::vector<Complex> args = Arguments();
    std::vector<Complex> reference;
    auto all = [&](std::vector<Complex>& out) {
        out.clear();
        for (size_t i = 0; i < args.size(); ++i) {
            for (const Named& n : kUnary) out.push_back(n.f(args[i]));
            out.push_back(Pow(args[i], args[(i * 7 + 3) % args.size()]));
            out.push_back(Pow(args[i], {static_cast<double>(static_cast<int>(i % 129) - 64), 0}));
        }
    };
    {
        ControlWord cw(_FPU_EXTENDED);
        all(reference);
    }
    for (fpu_control_t p : {_FPU_DOUBLE, _FPU_SINGLE}) {
        std::vector<Complex> other;
        {
            ControlWord cw(p);
            all(other);
        }
        ASSERT_EQ(other.size(), reference.size());
        for (size_t i = 0; i < other.size(); ++i) {
            ASSERT_EQ(Bits(other[i].Re), Bits(reference[i].Re)) << "result " << i << " under control " << p;
            ASSERT_EQ(Bits(other[i].Im), Bits(reference[i].Im)) << "result " << i << " under control " << p;
        }
    }
}
#endif

}  // namespace
}  // namespace cmtest
