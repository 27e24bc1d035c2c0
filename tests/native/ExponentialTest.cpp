// Exponential, circular and hyperbolic functions: special values bit-exactly
// under both x87 precision controls, symmetries by loops, and agreement with
// the kernel products that define each part.
#include <cmath>
#include <vector>

#include "Kernels.h"
#include "TestSupport.h"

namespace cmtest {
namespace {

using namespace cm;

constexpr double kB = kHyperbolicLarge;
constexpr double kPiRounded = 0x1.921fb54442d18p+1;

struct Case {
    Complex z, expected;
};

void ExpectCases(Complex (*f)(Complex), const std::vector<Case>& cases) {
    UnderEachPrecision([&] {
        for (const Case& c : cases) EXPECT_SAME(f(c.z), c.expected) << Show(c.z);
    });
}

// Finite values of every kind the special rules tell apart.
const std::vector<double>& FiniteSamples() {
    static const std::vector<double> values = {1, -1, 2, -2, 0.5, 1e-300, -1e-300, 21.9, -21.9, 22, -22, 30, -30,
                                               700, -700, 1e300, -1e300, kMinSubnormal, -kMax};
    return values;
}

TEST(Exp, SpecialValues) {
    ExpectCases(Exp, {
                         {{0, 0}, {1, 0}},
                         {{0, -0.0}, {1, 0}},  // the sine -0 counts as zero: +0
                         {{kInf, 0}, {kInf, 0}},
                         {{kInf, -0.0}, {kInf, 0}},
                         {{kInf, 2}, {kInf, kInf}},  // cos 2 < 0, yet +inf
                         {{kInf, -2}, {kInf, kInf}},
                         {{kInf, 4}, {kInf, kInf}},
                         {{kNaN, 0}, {kInf, 0}},
                         {{kNaN, 1}, {kInf, kInf}},
                         {{kNaN, -1}, {kInf, kInf}},
                         {{1000, kPiRounded}, {-kInf, kInf}},  // below L the overflow keeps the multiplier's sign
                         {{-744, 0}, {kMinSubnormal, 0}},     // about 1.55 * 2^-1074, truncated
                         {{-745, 0}, {0, 0}},
                         {{-745, kPiRounded}, {-0.0, 0}},
                     });
    UnderEachPrecision([] {
        for (double y : {0.0, -0.0, 1.0, -3.0, 1e300, kInf, -kInf, kNaN}) {
            EXPECT_SAME(Exp({-kInf, y}), (Complex{0, 0})) << y;
        }
        for (double x : {0.0, 1.0, -1.0, 1000.0, -1000.0, kInf, -kInf, kNaN}) {
            for (double y : {kInf, -kInf, kNaN}) EXPECT_SAME(Exp({x, y}), (Complex{0, 0})) << x << " " << y;
        }
        const Complex big = Exp({710, 1});  // e^710 alone is beyond the range
        EXPECT_NEAR(big.Re / 1.2070325234545281e308, 1, 1e-15);
        EXPECT_SAME(big.Im, kInf);
    });
}

TEST(Exp, RealArgumentGivesPositiveZeroImaginaryPart) {
    Random random(31);
    for (int i = 0; i < 20000; ++i) {
        const double x = random.Uniform(-800, 800);
        double e = x;
        ScaledExp(e, 1, 0);
        ASSERT_SAME(Exp({x, 0}), (Complex{e, 0})) << x;
        ASSERT_SAME(Exp({x, -0.0}), (Complex{e, 0})) << x;
    }
}

TEST(Cos, SpecialValues) {
    std::vector<Case> cases = {
        {{0, 0}, {1, -0.0}},
        {{0, kInf}, {kInf, -0.0}},
        {{-0.0, kInf}, {kInf, -0.0}},  // the sine -0 counts as zero; the kernel's +0 is negated
        {{kInf, 0}, {kNaN, -0.0}},
        {{-kInf, 0}, {kNaN, -0.0}},
        {{kInf, kInf}, {0, -0.0}},
        {{kInf, -kInf}, {0, -0.0}},
        {{-kInf, kInf}, {0, -0.0}},
        {{-kInf, -kInf}, {0, -0.0}},
    };
    for (double x : FiniteSamples()) {
        cases.push_back({{x, kInf}, {kInf, -kInf}});
        cases.push_back({{x, -kInf}, {kInf, kInf}});
        cases.push_back({{x, kNaN}, {kNaN, kNaN}});
        cases.push_back({{x, 0}, {std::cos(x), -0.0}});
    }
    for (double y : {1e-300, 1.0, -1.0, 21.9, -21.9}) cases.push_back({{kInf, y}, {kNaN, kNaN}});
    for (double y : {kB, 30.0, 1e300}) {
        cases.push_back({{kInf, y}, {0, -0.0}});
        cases.push_back({{-kInf, -y}, {0, 0}});
    }
    cases.push_back({{kNaN, kNaN}, {kNaN, kNaN}});
    cases.push_back({{kInf, kNaN}, {kNaN, kNaN}});
    ExpectCases(Cos, cases);
}

TEST(Cosh, SpecialValues) {
    std::vector<Case> cases = {
        {{kInf, 0}, {kInf, 0}},
        {{-kInf, 0}, {kInf, 0}},
        {{-kInf, 1}, {kInf, -kInf}},
        {{kInf, 1}, {kInf, kInf}},
        {{0, kInf}, {kNaN, 0}},
        {{0, -kInf}, {kNaN, 0}},
        {{0, 0}, {1, 0}},
        {{-0.0, -0.0}, {1, 0}},
    };
    for (double x : {1e-300, 1.0, -1.0, 21.9, -21.9}) {
        cases.push_back({{x, kInf}, {kNaN, kNaN}});
        cases.push_back({{x, -kInf}, {kNaN, kNaN}});
    }
    for (double x : {kB, 30.0, 1e300}) {
        cases.push_back({{x, kInf}, {0, 0}});
        cases.push_back({{-x, -kInf}, {0, -0.0}});
    }
    for (double y : {0.0, 1.0, -1.0, kInf, kNaN}) cases.push_back({{kNaN, y}, {kNaN, kNaN}});
    ExpectCases(Cosh, cases);
    UnderEachPrecision([] {
        const Complex big = Cosh({710, 0});  // e^710 alone is beyond the range
        EXPECT_NEAR(big.Re / 1.1169973830808555e308, 1, 1e-15);
        EXPECT_SAME(big.Im, 0.0);
    });
}

TEST(Sin, SpecialValues) {
    std::vector<Case> cases = {
        {{0, 0}, {0, 0}},
        {{-0.0, 0}, {-0.0, 0}},
        {{0, kInf}, {0, kInf}},
        {{0, -kInf}, {0, -kInf}},
        {{kInf, 0}, {kNaN, 0}},
    };
    for (double x : FiniteSamples()) {
        cases.push_back({{x, kInf}, {kInf, kInf}});
        cases.push_back({{x, kNaN}, {kNaN, kNaN}});
        cases.push_back({{x, 0}, {std::sin(x), 0}});
    }
    ExpectCases(Sin, cases);
}

TEST(Sinh, SpecialValues) {
    std::vector<Case> cases = {
        {{0, -0.0}, {0, -0.0}},
        {{-0.0, 0}, {0, 0}},
        {{-kInf, 1}, {-kInf, kInf}},
        {{kInf, -1}, {kInf, kInf}},
        {{0, kInf}, {0, kNaN}},
        {{0, -kInf}, {0, kNaN}},
        {{kInf, 0}, {kInf, 0}},
        {{-kInf, -0.0}, {-kInf, 0}},
    };
    for (double y : {0.0, 1.0, -1.0, kInf, kNaN}) cases.push_back({{kNaN, y}, {kNaN, kNaN}});
    ExpectCases(Sinh, cases);
}

// Random arguments within +-700 in each part (nonzero), where every symmetry
// holds bit for bit.
std::vector<Complex> SymmetryArguments() {
    Random random(32);
    std::vector<Complex> zs;
    for (int i = 0; i < 20000; ++i) {
        const double hi = i % 3 == 0 ? 9.5 : 4.5;  // up to about 700 in a third of them
        zs.push_back({random.LogUniform(-30, hi), random.LogUniform(-30, hi)});
    }
    return zs;
}

TEST(Symmetries, ConjugationEvenAndOdd) {
    for (const Complex z : SymmetryArguments()) {
        const Complex minus{-z.Re, -z.Im};
        ASSERT_SAME(Exp(Conj(z)), Conj(Exp(z))) << Show(z);
        ASSERT_SAME(Cos(Conj(z)), Conj(Cos(z))) << Show(z);
        ASSERT_SAME(Cosh(Conj(z)), Conj(Cosh(z))) << Show(z);
        ASSERT_SAME(Sin(Conj(z)), Conj(Sin(z))) << Show(z);
        ASSERT_SAME(Sinh(Conj(z)), Conj(Sinh(z))) << Show(z);
        ASSERT_SAME(Cos(minus), Cos(z)) << Show(z);
        ASSERT_SAME(Cosh(minus), Cosh(z)) << Show(z);
        const Complex s = Sin(z), sh = Sinh(z);
        ASSERT_SAME(Sin(minus), (Complex{-s.Re, -s.Im})) << Show(z);
        ASSERT_SAME(Sinh(minus), (Complex{-sh.Re, -sh.Im})) << Show(z);
    }
}

TEST(Symmetries, CircularFunctionsAreHyperbolicOfIz) {
    for (const Complex z : SymmetryArguments()) {
        const Complex iz{-z.Im, z.Re};
        ASSERT_SAME(Cos(z), Cosh(iz)) << Show(z);  // cos z = cosh iz
        const Complex sh = Sinh(iz);               // sin z = -i sinh iz
        ASSERT_SAME(Sin(z), (Complex{sh.Im, -sh.Re})) << Show(z);
    }
}

// Each part is one kernel product with the library's sine or cosine as the
// multiplier, over random bit patterns (special values included).
TEST(KernelProducts, EveryPartIsOneKernelProduct) {
    Random random(33);
    auto round = [](long double v) { return static_cast<double>(v); };
    UnderEachPrecision([&] {
        for (int i = 0; i < 20000; ++i) {
            const uint64_t a = random.Next(), b = random.Next();
            // Every third argument moderate, so that the computed paths are exercised too.
            const Complex z = i % 3 == 0 ? Complex{random.Uniform(-40, 40), random.Uniform(-40, 40)}
                                         : Complex{FromBits(a), FromBits(b)};
            const double x = z.Re, y = z.Im;
            double re = x, im = x;
            ScaledExp(re, std::cos(y), 0);
            ScaledExp(im, std::sin(y), 0);
            ASSERT_SAME(Exp(z), (Complex{re, im})) << Show(z);
            ASSERT_SAME(Cos(z), (Complex{round(CoshProduct(y, std::cos(x))), round(-SinhProduct(y, std::sin(x)))}))
                << Show(z);
            ASSERT_SAME(Cosh(z), (Complex{round(CoshProduct(x, std::cos(y))), round(SinhProduct(x, std::sin(y)))}))
                << Show(z);
            ASSERT_SAME(Sin(z), (Complex{round(CoshProduct(y, std::sin(x))), round(SinhProduct(y, std::cos(x)))}))
                << Show(z);
            ASSERT_SAME(Sinh(z), (Complex{round(SinhProduct(x, std::cos(y))), round(CoshProduct(x, std::sin(y)))}))
                << Show(z);
        }
    });
}

}  // namespace
}  // namespace cmtest
