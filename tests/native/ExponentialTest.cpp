// Exponential, circular and hyperbolic functions: special values bit-exactly
// under both x87 precision controls, symmetries by loops, and agreement with
// the kernel products that define each part.
#include <cmath>
#include <vector>

#include "ScaledExponential.h"
#include "TestSupport.h"

namespace cmtest {
namespace {

using namespace cm;

// The smallest hyperbolic argument for which an infinite circular argument gives zeros instead of
// NaN. The tables below take 21.9 from one side of this limit and kB itself from the other.
constexpr double kB = kHyperbolicLarge;
// The double nearest to pi lies slightly below it, so its sine is a tiny positive number, about
// 1.2e-16, while its cosine rounds to -1. Rows that use it therefore expect a negative real part
// and a positive imaginary one.
constexpr double kPiRounded = 0x1.921fb54442d18p+1;

struct Case {
    Complex z, expected;
};

// Runs the whole table under each precision control. The comparison tells +0 from -0, so the signs
// of the zeros in the tables matter.
void ExpectCases(Complex (*f)(Complex), const std::vector<Case>& cases) {
    UnderEveryPrecision([&] {
        for (const Case& c : cases) EXPECT_SAME(f(c.z), c.expected) << Show(c.z);
    });
}

// Finite values of every kind the special rules tell apart.
const std::vector<double>& FiniteSamples() {
    // Used as the circular argument x of Cos and Sin. Zero is missing on purpose: with y = +inf,
    // Cos gives Im = -0 at x = 0 but -inf at the values listed here.
    static const std::vector<double> values = {1,   -1, 2,   -2,  0.5,  1e-300, -1e-300, 21.9,          -21.9, 22,
                                               -22, 30, -30, 700, -700, 1e300,  -1e300,  kMinSubnormal, -kMax};
    return values;
}

// With a finite Im, a Re of +inf or NaN gives +inf in each part whose multiplier is not zero,
// whatever that multiplier's sign. A finite Re that overflows keeps the sign instead, as the row
// for 1000 shows.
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
                         {{-744, 0}, {2 * kMinSubnormal, 0}},  // about 1.55 * 2^-1074, rounded once
                         {{-745, 0}, {kMinSubnormal, 0}},      // about 0.57 * 2^-1074
                         {{-746, 0}, {0, 0}},
                         {{-746, kPiRounded}, {-0.0, 0}},
                     });
    UnderEveryPrecision([] {
        // A real part of -inf wins over any imaginary part, NaN included, and both zeros are
        // positive.
        for (double y : {0.0, -0.0, 1.0, -3.0, 1e300, kInf, -kInf, kNaN}) {
            EXPECT_SAME(Exp({-kInf, y}), (Complex{0, 0})) << y;
        }
        // An infinite or NaN imaginary part gives two positive zeros, even where the real part
        // alone would overflow.
        for (double x : {0.0, 1.0, -1.0, 1000.0, -1000.0, kInf, -kInf, kNaN}) {
            for (double y : {kInf, -kInf, kNaN}) EXPECT_SAME(Exp({x, y}), (Complex{0, 0})) << x << " " << y;
        }
        // e^710 is about 2.23e308, above the largest double of about 1.80e308. Times cos 1 = 0.540
        // it comes back to 1.207e308, but times sin 1 = 0.841 it is 1.88e308 and overflows. The
        // multiplier must therefore enter before the result is rounded to a double.
        const Complex big = Exp({710, 1});  // e^710 alone is beyond the range
        // Dividing by the expected value turns 1e-15 into a relative tolerance.
        EXPECT_NEAR(big.Re / 1.2070325234545281e308, 1, 1e-15);
        EXPECT_SAME(big.Im, kInf);
    });
}

TEST(Exp, RealArgumentGivesPositiveZeroImaginaryPart) {
    Random random(31);
    for (int i = 0; i < 20000; ++i) {
        // The range reaches past both ends, overflow above about 709.78 and underflow to zero
        // below about -745.13, so infinities and zeros are compared as well.
        const double x = random.Uniform(-800, 800);
        double e = x;
        // ScaledExp replaces its first argument with the result, so e holds the exponent before
        // the call and the expected real part after it. The multiplier is 1 because cos 0 = 1.
        ScaledExp(e, 1, 0);
        ASSERT_SAME(Exp({x, 0}), (Complex{e, 0})) << x;
        ASSERT_SAME(Exp({x, -0.0}), (Complex{e, 0})) << x;
    }
}

// The real part is cosh y cos x and the imaginary part -sinh y sin x. The minus is applied to the
// finished product, so a product of +0 shows up as -0 in the imaginary part.
TEST(Cos, SpecialValues) {
    std::vector<Case> cases = {
        {{0, 0}, {1, -0.0}},          {{0, kInf}, {kInf, -0.0}},
        {{-0.0, kInf}, {kInf, -0.0}},  // the sine -0 counts as zero; the kernel's +0 is negated
        {{kInf, 0}, {kNaN, -0.0}},    {{-kInf, 0}, {kNaN, -0.0}},
        {{kInf, kInf}, {0, -0.0}},    {{kInf, -kInf}, {0, -0.0}},
        {{-kInf, kInf}, {0, -0.0}},   {{-kInf, -kInf}, {0, -0.0}},
    };
    for (double x : FiniteSamples()) {
        // An infinite y makes Re +inf whatever the sign of cos x, and the sign of Im follows y
        // alone. At x = -1, where sin x < 0, Im is still -inf for y = +inf.
        cases.push_back({{x, kInf}, {kInf, -kInf}});
        cases.push_back({{x, -kInf}, {kInf, kInf}});
        cases.push_back({{x, kNaN}, {kNaN, kNaN}});
        // With y = 0 the factor cosh y is 1, so Re must be the library's cosine bit for bit. Im is
        // -0 for negative sin x too.
        cases.push_back({{x, 0}, {std::cos(x), -0.0}});
    }
    // An infinite x has no cosine. Below kB this shows as NaN in both parts, while the next loop
    // expects zeros from kB on.
    for (double y : {1e-300, 1.0, -1.0, 21.9, -21.9}) cases.push_back({{kInf, y}, {kNaN, kNaN}});
    for (double y : {kB, 30.0, 1e300}) {
        cases.push_back({{kInf, y}, {0, -0.0}});
        // The product for Im takes its sign from the hyperbolic argument: y > 0 gives +0, which
        // becomes -0, and y < 0 gives -0, which becomes +0.
        cases.push_back({{-kInf, -y}, {0, 0}});
    }
    cases.push_back({{kNaN, kNaN}, {kNaN, kNaN}});
    cases.push_back({{kInf, kNaN}, {kNaN, kNaN}});
    ExpectCases(Cos, cases);
}

// Here x is the hyperbolic argument: Re is cosh x cos y and Im is sinh x sin y. At x = 0 an
// infinite y makes Re NaN, yet Im stays +0.
TEST(Cosh, SpecialValues) {
    std::vector<Case> cases = {
        {{kInf, 0}, {kInf, 0}},    {{-kInf, 0}, {kInf, 0}}, {{-kInf, 1}, {kInf, -kInf}},
        {{kInf, 1}, {kInf, kInf}}, {{0, kInf}, {kNaN, 0}},  {{0, -kInf}, {kNaN, 0}},
        {{0, 0}, {1, 0}},          {{-0.0, -0.0}, {1, 0}},
    };
    for (double x : {1e-300, 1.0, -1.0, 21.9, -21.9}) {
        cases.push_back({{x, kInf}, {kNaN, kNaN}});
        cases.push_back({{x, -kInf}, {kNaN, kNaN}});
    }
    // The same limit as for Cos with the roles of the parts exchanged. A negative x turns the zero
    // in Im into -0, because sinh is odd.
    for (double x : {kB, 30.0, 1e300}) {
        cases.push_back({{x, kInf}, {0, 0}});
        cases.push_back({{-x, -kInf}, {0, -0.0}});
    }
    // A NaN hyperbolic argument makes both parts NaN, even where sin y is 0. Exp differs: there a
    // NaN real part with a finite Im acts like +inf.
    for (double y : {0.0, 1.0, -1.0, kInf, kNaN}) cases.push_back({{kNaN, y}, {kNaN, kNaN}});
    ExpectCases(Cosh, cases);
    UnderEveryPrecision([] {
        // cosh 710 is half of e^710, about 1.117e308, and fits. The halving must take effect
        // before the value is rounded to a double.
        const Complex big = Cosh({710, 0});  // e^710 alone is beyond the range
        EXPECT_NEAR(big.Re / 1.1169973830808555e308, 1, 1e-15);
        EXPECT_SAME(big.Im, 0.0);
    });
}

// Re is cosh y sin x and Im is sinh y cos x, so a negative zero in x passes through the sine into
// Re.
TEST(Sin, SpecialValues) {
    std::vector<Case> cases = {
        {{0, 0}, {0, 0}},         {{-0.0, 0}, {-0.0, 0}}, {{0, kInf}, {0, kInf}},
        {{0, -kInf}, {0, -kInf}}, {{kInf, 0}, {kNaN, 0}},
    };
    for (double x : FiniteSamples()) {
        // Both parts are +inf whatever the signs of sin x and cos x; x = -2, where both are
        // negative, is among the samples.
        cases.push_back({{x, kInf}, {kInf, kInf}});
        cases.push_back({{x, kNaN}, {kNaN, kNaN}});
        // Im is +0 even where cos x is negative, as at x = 2.
        cases.push_back({{x, 0}, {std::sin(x), 0}});
    }
    ExpectCases(Sin, cases);
}

// Re is sinh x cos y and Im is cosh x sin y. A real part of -0 comes out as +0, unlike in Sin:
// here it is the hyperbolic argument, and the sinh product does not keep the sign of a zero
// argument.
TEST(Sinh, SpecialValues) {
    std::vector<Case> cases = {
        {{0, -0.0}, {0, -0.0}}, {{-0.0, 0}, {0, 0}},     {{-kInf, 1}, {-kInf, kInf}}, {{kInf, -1}, {kInf, kInf}},
        {{0, kInf}, {0, kNaN}}, {{0, -kInf}, {0, kNaN}}, {{kInf, 0}, {kInf, 0}},      {{-kInf, -0.0}, {-kInf, 0}},
    };
    for (double y : {0.0, 1.0, -1.0, kInf, kNaN}) cases.push_back({{kNaN, y}, {kNaN, kNaN}});
    ExpectCases(Sinh, cases);
}

// A finite hyperbolic argument beyond L: an infinity or a zero with the
// multiplier's sign, as an overflow or underflow within L gives.
TEST(BeyondTheLimit, InfinityOrZeroWithTheMultipliersSign) {
    // Finite arguments are kept apart from infinite ones: {2000, 2} gives a real part of -inf
    // because cos 2 is about -0.42, whereas {+inf, 2} gives +inf in the special values above.
    ExpectCases(Exp, {
                         {{2000, 2}, {-kInf, kInf}},  // cos 2 < 0 < sin 2
                         {{-2000, 2}, {-0.0, 0}},
                         {{1e300, -2}, {-kInf, -kInf}},
                         {{-1e300, 4}, {-0.0, -0.0}},
                         {{kMax, 0}, {kInf, 0}},
                         {{-kMax, 0}, {0, 0}},
                         {{2000, kNaN}, {0, 0}},  // a NaN multiplier counts as zero
                         {{-2000, kInf}, {0, 0}},
                     });
    // The sign of Im combines three factors: the leading minus, sinh y and sin x. For {-2, 1e300}
    // the minus and sin(-2) < 0 cancel, so Im is +inf.
    ExpectCases(Cos, {
                         {{40, 1.3e5}, {-kInf, -kInf}},  // cos 40 < 0 < sin 40
                         {{40, -1.3e5}, {-kInf, kInf}},
                         {{-2, 1e300}, {-kInf, kInf}},
                     });
    ExpectCases(Cosh, {
                          {{-2000, 2}, {-kInf, -kInf}},
                          {{2000, -1}, {kInf, -kInf}},
                          {{1e300, 0}, {kInf, 0}},
                      });
    // sin 40 is about 0.75 and cos 40 about -0.67. For {-40, -1.3e5} Re takes the negative sine,
    // while in Im the negative cosine and the negative sinh give +inf.
    ExpectCases(Sin, {
                         {{40, 1.3e5}, {kInf, -kInf}},
                         {{-40, -1.3e5}, {-kInf, kInf}},
                     });
    ExpectCases(Sinh, {
                          {{1.3e5, 40}, {-kInf, kInf}},
                          {{-1.3e5, 40}, {kInf, kInf}},
                          {{-1e300, 0}, {-kInf, 0}},
                      });
}

// A subnormal or tiny multiplier keeps its bits: the products are formed
// after an exact power-of-two scaling (correctly rounded values, mpmath).
TEST(SmallMultipliers, KeepFullPrecision) {
    UnderEveryPrecision([] {
        // e^700 is about 1.014e304, so the product with the subnormal 1e-310 is an ordinary
        // number. The sine of so small an argument rounds to the argument itself, and all its bits
        // count.
        EXPECT_SAME(Exp({700, 1e-310}).Im, 0x1.10417effc5926p-20);  // 1.0142320547350014e-06
        // The same digits one binary exponent lower: e^-700 is far too small to matter, so sinh
        // 700 rounds as half of e^700.
        EXPECT_SAME(Cosh({700, 1e-310}).Im, 0x1.10417effc5926p-21);
        EXPECT_SAME(Sinh({10, 1e-310}).Im, 0x1.8bf7e02aabfa5p-1017);
        // The opposite direction: a normal multiplier times e^-3, about 0.0498, must stay exact to
        // the last bit close to the bottom of the normal range.
        EXPECT_SAME(Exp({-3, 0x1p-1014}).Im, 0x1.97db0ccceb0afp-1019);
    });
}

// Every function gives the same bits under the 24-, 53- and 64-bit x87
// precision controls: special values and random finite arguments of every
// size, the kernels' own arguments included.
TEST(PrecisionControl, SameBitsUnderEachControl) {
    Random random(34);
    const double specials[] = {0.0,     -0.0,   kInf,   -kInf,   kNaN, kMinSubnormal, -kMinSubnormal,  kMinNormal,
                               kMax,    -kMax,  1.0,    -1.0,    kB,   -kB,           kScaledExpLimit, -kScaledExpLimit,
                               0x1p-26, 0x1p-4, 709.78, -745.13, 2000, -2000};
    // Picks one of four kinds of value by i mod 4: a listed special value, a moderate number, one
    // spread over the scales, or a raw bit pattern that may also be an infinity or NaN.
    auto part = [&](int i) {
        switch (i % 4) {
            case 0:
                return specials[random.Next() % (sizeof specials / sizeof specials[0])];
            case 1:
                return random.Uniform(-40, 40);
            case 2:
                return random.LogUniform(-1074, 11);
            default:
                return FromBits(random.Next());
        }
    };
    struct Result {
        Complex exp, cos, cosh, sin, sinh, polar;
        double scaled, coshProduct, sinhProduct;
    };
    // Besides the functions it calls the kernels with z's raw parts, so they also meet multipliers
    // that no sine or cosine could produce, such as kMax. ScaledExp overwrites e, so it has to run
    // before the Result is built.
    auto all = [](Complex z) {
        double e = z.Re;
        ScaledExp(e, z.Im, -1);
        return Result{Exp(z),
                      Cos(z),
                      Cosh(z),
                      Sin(z),
                      Sinh(z),
                      Polar(z.Re, z.Im),
                      e,
                      CoshProduct(z.Re, z.Im),
                      SinhProduct(z.Re, z.Im)};
    };
    for (int i = 0; i < 6000; ++i) {
        // The shift by i / 4 pairs the kinds in every combination: 16 consecutive values of i
        // cover all 4 x 4 pairs. For i = 5 the real part is of kind 1 and the imaginary part, from
        // index 6, of kind 2.
        const Complex z{part(i), part(i / 4 + i)};
        Result expected;
        {
            // The 64-bit results serve as the reference. The braces end the scope object's life
            // before anything is compared or printed, and the same holds for the block in the loop
            // below.
            ScopedPrecision extended(Precision::Extended);
            expected = all(z);
        }
        for (Precision p : {Precision::Double, Precision::Single}) {
            Result got;
            {
                ScopedPrecision scope(p);
                got = all(z);
            }
            const char* name = p == Precision::Double ? "53-bit" : "24-bit";
            ASSERT_SAME(got.exp, expected.exp) << "Exp " << Show(z) << " " << name;
            ASSERT_SAME(got.cos, expected.cos) << "Cos " << Show(z) << " " << name;
            ASSERT_SAME(got.cosh, expected.cosh) << "Cosh " << Show(z) << " " << name;
            ASSERT_SAME(got.sin, expected.sin) << "Sin " << Show(z) << " " << name;
            ASSERT_SAME(got.sinh, expected.sinh) << "Sinh " << Show(z) << " " << name;
            ASSERT_SAME(got.polar, expected.polar) << "Polar " << Show(z) << " " << name;
            ASSERT_SAME(got.scaled, expected.scaled) << "ScaledExp " << Show(z) << " " << name;
            ASSERT_SAME(got.coshProduct, expected.coshProduct) << "CoshProduct " << Show(z) << " " << name;
            ASSERT_SAME(got.sinhProduct, expected.sinhProduct) << "SinhProduct " << Show(z) << " " << name;
        }
    }
}

// Random arguments within +-700 in each part (nonzero), where every symmetry
// holds bit for bit.
std::vector<Complex> SymmetryArguments() {
    Random random(32);
    std::vector<Complex> zs;
    for (int i = 0; i < 20000; ++i) {
        // 2^9.5 is about 724 and 2^4.5 about 23, so most arguments stay moderate and a third reach
        // towards the ends of the exponential's range.
        const double hi = i % 3 == 0 ? 9.5 : 4.5;  // up to about 700 in a third of them
        zs.push_back({random.LogUniform(-30, hi), random.LogUniform(-30, hi)});
    }
    return zs;
}

// Bitwise equality needs the nonzero arguments: Exp gives {1, +0} for both {0, 0} and {0, -0}, so
// at zero the first identity would compare +0 with -0.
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
        // i(a + bi) = -b + ai, so the parts change places and the old imaginary part is negated.
        const Complex iz{-z.Im, z.Re};
        ASSERT_SAME(Cos(z), Cosh(iz)) << Show(z);  // cos z = cosh iz
        const Complex sh = Sinh(iz);               // sin z = -i sinh iz
        // -i(p + qi) = q - pi, hence Im of the sinh becomes Re and its Re, negated, becomes Im.
        ASSERT_SAME(Sin(z), (Complex{sh.Im, -sh.Re})) << Show(z);
    }
}

// Each part is one kernel product with the library's sine or cosine as the
// multiplier, over random bit patterns (special values included).
TEST(KernelProducts, EveryPartIsOneKernelProduct) {
    Random random(33);
    // The generator lives outside the lambda, so its sequence runs on and each precision control
    // meets different arguments.
    UnderEveryPrecision([&] {
        for (int i = 0; i < 20000; ++i) {
            const uint64_t a = random.Next(), b = random.Next();
            // Every third argument moderate, so that the computed paths are exercised too.
            const Complex z = i % 3 == 0 ? Complex{random.Uniform(-40, 40), random.Uniform(-40, 40)}
                                         : Complex{FromBits(a), FromBits(b)};
            const double x = z.Re, y = z.Im;
            // Two copies of x are needed, since each ScaledExp call replaces its first argument
            // with that part's result.
            double re = x, im = x;
            ScaledExp(re, SinCosRounded(y).c, 0, SinCosRounded(y).cTail);
            ScaledExp(im, SinCosRounded(y).s, 0, SinCosRounded(y).sTail);
            ASSERT_SAME(Exp(z), (Complex{re, im})) << Show(z);
            // y goes to the kernels as the hyperbolic argument and x supplies the multiplier with
            // its tail; Sin below does the same. Negating the kernel's result, rather than the
            // sine, is what makes a +0 product come out as -0.
            ASSERT_SAME(Cos(z), (Complex{CoshProduct(y, SinCosRounded(x).c, SinCosRounded(x).cTail),
                                         -SinhProduct(y, SinCosRounded(x).s, SinCosRounded(x).sTail)}))
                << Show(z);
            // Cosh and Sinh take x as the hyperbolic argument and the multiplier from y, the
            // reverse of Cos and Sin.
            ASSERT_SAME(Cosh(z), (Complex{CoshProduct(x, SinCosRounded(y).c, SinCosRounded(y).cTail),
                                          SinhProduct(x, SinCosRounded(y).s, SinCosRounded(y).sTail)}))
                << Show(z);
            // Compared with Cos, sine and cosine change places and the minus is gone, following
            // sin z = sin x cosh y + i cos x sinh y.
            ASSERT_SAME(Sin(z), (Complex{CoshProduct(y, SinCosRounded(x).s, SinCosRounded(x).sTail),
                                         SinhProduct(y, SinCosRounded(x).c, SinCosRounded(x).cTail)}))
                << Show(z);
            ASSERT_SAME(Sinh(z), (Complex{SinhProduct(x, SinCosRounded(y).c, SinCosRounded(y).cTail),
                                          CoshProduct(x, SinCosRounded(y).s, SinCosRounded(y).sTail)}))
                << Show(z);
        }
    });
}

}  // namespace
}  // namespace cmtest
