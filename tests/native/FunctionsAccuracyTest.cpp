// Accuracy of the tangents, inverse functions, powers and the base-2
// logarithm against GNU MPC: the error of each part in ULP of the exact
// value, per function and region, with the bound each must meet.
#include <mpc.h>
#include <mpfr.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "Accuracy.h"
#include "TestSupport.h"

#ifndef CM_ACCURACY_SAMPLES
#define CM_ACCURACY_SAMPLES 1000
#endif

namespace accuracy {
namespace {

using cmtest::Random;
using Generator = std::function<void(Random&, Complex&, Complex&)>;

constexpr double kPi = 3.141592653589793;

enum class Fn { Tan, Tanh, Asin, Acos, Atan, Asinh, Acosh, Atanh, Pow, Log2 };

const char* NameOf(Fn f) {
    static const char* const names[] = {"Tan",   "Tanh",  "Asin",  "Acos", "Atan",
                                        "Asinh", "Acosh", "Atanh", "Pow",  "Log2"};
    return names[static_cast<int>(f)];
}

Complex Ours(Fn f, Complex a, Complex b) {
    switch (f) {
        case Fn::Tan:
            return cm::Tan(a);
        case Fn::Tanh:
            return cm::Tanh(a);
        case Fn::Asin:
            return cm::Asin(a);
        case Fn::Acos:
            return cm::Acos(a);
        case Fn::Atan:
            return cm::Atan(a);
        case Fn::Asinh:
            return cm::Asinh(a);
        case Fn::Acosh:
            return cm::Acosh(a);
        case Fn::Atanh:
            return cm::Atanh(a);
        case Fn::Pow:
            return cm::Pow(a, b);
        case Fn::Log2:
            return cm::Log2(a);
    }
    return {0, 0};
}

struct Mpc {
    Mpc() {
        mpfr_set_emin(mpfr_get_emin_min());
        mpfr_set_emax(mpfr_get_emax_max());
        mpc_init2(z, 192);
        mpc_init2(w, 192);
        mpc_init2(out, 192);
        mpfr_init2(ln2, 192);
        mpfr_const_log2(ln2, MPFR_RNDN);
    }
    ~Mpc() {
        mpc_clear(z);
        mpc_clear(w);
        mpc_clear(out);
        mpfr_clear(ln2);
    }
    Mpc(const Mpc&) = delete;
    Mpc& operator=(const Mpc&) = delete;
    mpc_t z, w, out;
    mpfr_t ln2;

    void Exact(Fn f, Complex a, Complex b) {
        mpc_set_d_d(z, a.Re, a.Im, MPC_RNDNN);
        mpc_set_d_d(w, b.Re, b.Im, MPC_RNDNN);
        switch (f) {
            case Fn::Tan:
                mpc_tan(out, z, MPC_RNDNN);
                break;
            case Fn::Tanh:
                mpc_tanh(out, z, MPC_RNDNN);
                break;
            case Fn::Asin:
                mpc_asin(out, z, MPC_RNDNN);
                break;
            case Fn::Acos:
                mpc_acos(out, z, MPC_RNDNN);
                break;
            case Fn::Atan:
                mpc_atan(out, z, MPC_RNDNN);
                break;
            case Fn::Asinh:
                mpc_asinh(out, z, MPC_RNDNN);
                break;
            case Fn::Acosh:
                mpc_acosh(out, z, MPC_RNDNN);
                break;
            case Fn::Atanh:
                mpc_atanh(out, z, MPC_RNDNN);
                break;
            case Fn::Pow:
                mpc_pow(out, z, w, MPC_RNDNN);
                break;
            case Fn::Log2:
                mpc_log(out, z, MPC_RNDNN);
                mpc_div_fr(out, out, ln2, MPC_RNDNN);
                break;
        }
    }
};

// Parts and arguments of the regions.
double Moderate(Random& r) {
    return r.LogUniform(-8, 8);
}
double AnyNormal(Random& r) {
    for (;;) {
        const double x = cmtest::FromBits(r.Next());
        if (std::isnormal(x)) return x;
    }
}
double Tiny(Random& r) {
    return r.LogUniform(-1074, -1000);
}
double Small(Random& r) {
    return r.LogUniform(-1074, -20);
}  // far below the other part, or a signed zero
double SmallOrZero(Random& r) {
    return r.Int(0, 9) == 0 ? (r.Coin() ? 0.0 : -0.0) : Small(r);
}
double Signed(Random& r, double x) {
    return r.Coin() ? -x : x;
}
double NearOne(Random& r) {
    return Signed(r, 1 + r.LogUniform(-52, -1));
}
double BeyondOne(Random& r) {
    return Signed(r, 1 + std::fabs(r.LogUniform(-40, 8)));
}
double NearPole(Random& r) {  // near an odd multiple of pi/2, a few ulps to 2^-20 relative away
    const double pole = (r.Int(0, 2000) + 0.5) * kPi;
    return Signed(r, pole * (1 + r.LogUniform(-52, -20)));
}

Generator Unary(std::function<double(Random&)> re, std::function<double(Random&)> im) {
    return [re, im](Random& r, Complex& a, Complex& b) {
        a = {re(r), im(r)};
        b = {0, 0};
    };
}
// The same region with the parts exchanged: for the functions whose cut or
// pole lies on the other axis.
Generator Swapped(std::function<double(Random&)> re, std::function<double(Random&)> im) {
    return Unary(im, re);
}

struct Case {
    Fn f;
    std::string region;
    Generator generate;
    double bound;  // ULP per part
};

std::vector<Case> AllCases() {
    std::vector<Case> cases;
    auto each = [&](Fn f, const std::string& region, Generator g, double bound = 2.0) {
        cases.push_back({f, region, std::move(g), bound});
    };
    const auto moderate = Unary(Moderate, Moderate), whole = Unary(AnyNormal, AnyNormal), tiny = Unary(Tiny, Tiny);
    const auto large =
        Unary([](Random& r) { return r.LogUniform(20, 40); }, [](Random& r) { return r.LogUniform(-8, 40); });
    const auto huge = Unary([](Random& r) { return r.LogUniform(1000, 1024); }, Moderate);
    const auto nearZero =
        Unary([](Random& r) { return r.LogUniform(-36, -24); }, [](Random& r) { return r.LogUniform(-36, -24); });

    for (Fn f : {Fn::Tanh, Fn::Tan}) {
        const bool tan = f == Fn::Tan;
        auto pick = [tan](std::function<double(Random&)> re, std::function<double(Random&)> im) {
            return tan ? Swapped(re, im) : Unary(re, im);
        };
        // Correctly rounded but for the accurate route's 2^-100: 0.5 ulp and a hair.
        constexpr double kRounded = 0.501;
        each(f, "moderate", moderate, kRounded);
        // The hyperbolic part up to 2^9 (beyond, tanh is +-1 + i0 to the last
        // bit, and the oracle's own exponentials leave even its range).
        each(f, "whole range",
             pick([](Random& r) { return r.LogUniform(-1022, 9); }, [](Random& r) { return r.LogUniform(-1022, 20); }),
             kRounded);
        // From 2^20 on, the circular part is reduced with the bits of 2/pi.
        each(f, "circular part beyond 2^20",
             pick([](Random& r) { return r.LogUniform(-1022, 9); }, [](Random& r) { return r.LogUniform(20, 1024); }),
             kRounded);
        each(f, "tiny", tiny, kRounded);
        // A subnormal Im beside a moderate Re (rounded once onto the subnormal grid).
        each(f, "subnormal part", pick(Moderate, Tiny), kRounded);
        each(f, "near the poles", pick([](Random& r) { return r.LogUniform(-60, -1); }, NearPole), kRounded);
        each(f, "hyperbolic part 15 to 30", pick([](Random& r) { return Signed(r, r.Uniform(15, 30)); }, Moderate),
             kRounded);
        each(f, "hyperbolic part 300 to 380", pick([](Random& r) { return Signed(r, r.Uniform(300, 380)); }, Moderate),
             kRounded);
    }
    // asin, acos and acosh have their cuts on the real axis beyond +-1 (acosh
    // below 1); asinh and atan on the imaginary axis; atanh on the real axis.
    for (Fn f : {Fn::Asin, Fn::Acos, Fn::Acosh, Fn::Asinh, Fn::Atanh, Fn::Atan}) {
        const bool imaginaryCut = f == Fn::Asinh || f == Fn::Atan;
        auto pick = [imaginaryCut](std::function<double(Random&)> re, std::function<double(Random&)> im) {
            return imaginaryCut ? Swapped(re, im) : Unary(re, im);
        };
        each(f, "moderate", moderate);
        each(f, "whole range", whole);
        each(f, "tiny", tiny);
        each(f, "near zero", nearZero);
        each(f, "large", large);
        each(f, "near the largest double", huge);
        each(f, "near +-1", pick(NearOne, Small));
        each(f, "branch cut", pick(BeyondOne, SmallOrZero));
        each(f, "inside the cut's gap", pick([](Random& r) { return Signed(r, r.Uniform(0, 1)); }, SmallOrZero));
    }

    // Pow: Im(w ln z) stays within about 2^10 in these regions.
    auto powOf = [](std::function<Complex(Random&)> z, std::function<Complex(Random&)> w) -> Generator {
        return [z, w](Random& r, Complex& a, Complex& b) {
            a = z(r);
            b = w(r);
        };
    };
    auto moderateZ = [](Random& r) { return Complex{r.LogUniform(-8, 8), r.LogUniform(-8, 8)}; };
    auto moderateW = [](Random& r) { return Complex{r.LogUniform(-4, 4), r.LogUniform(-4, 4)}; };
    auto realW = [](Random& r) { return Complex{r.LogUniform(-4, 6), 0.0}; };
    each(Fn::Pow, "moderate", powOf(moderateZ, moderateW));
    each(Fn::Pow, "real exponent", powOf(moderateZ, realW));
    each(Fn::Pow, "integer exponent", powOf(moderateZ, [](Random& r) { return Complex{double(r.Int(-64, 64)), 0.0}; }));
    each(Fn::Pow, "whole range of z",
         powOf(
             [](Random& r) {
                 return Complex{AnyNormal(r), AnyNormal(r)};
             },
             [](Random& r) {
                 return Complex{r.LogUniform(-12, -1), r.LogUniform(-12, -1)};
             }));
    // Both over the whole range, while the angle Im(w ln z) stays below 2^50:
    // beyond, the angle's residue mod 2 pi needs more digits of ln z and arg z
    // than the pairs carry (the parts' signs there are a stand-in).
    each(Fn::Pow, "whole range of z and w", [](Random& r, Complex& a, Complex& b) {
        for (;;) {
            a = {AnyNormal(r), AnyNormal(r)};
            b = {AnyNormal(r), AnyNormal(r)};
            const double lnAbs = std::log(std::hypot(a.Re, a.Im)), angle = std::atan2(a.Im, a.Re);
            if (std::fabs(b.Re * angle + b.Im * lnAbs) < 0x1p50) return;
        }
    });
    // Large real exponents near |z| = 1, where the angle w arg z reaches 2^31
    // and the logarithms' last bits are multiplied by 2^30.
    each(Fn::Pow, "large exponent",
         powOf(
             [](Random& r) {
                 const double d = r.LogUniform(-40, -24), t = r.Uniform(-kPi, kPi);
                 return Complex{(1 + d) * std::cos(t), (1 + d) * std::sin(t)};
             },
             [](Random& r) {
                 return Complex{r.Coin() ? r.LogUniform(20, 30) : -r.LogUniform(20, 30), r.LogUniform(-8, -2)};
             }));
    // Huge bases close to the real axis with small real exponents: the
    // imaginary part is subnormal.
    each(Fn::Pow, "huge base, subnormal part",
         powOf(
             [](Random& r) {
                 return Complex{r.LogUniform(1000, 1023), r.Coin() ? r.LogUniform(-30, -10) : -r.LogUniform(-30, -10)};
             },
             [](Random& r) {
                 return Complex{r.LogUniform(-8, -4), r.Coin() ? 0.0 : -0.0};
             }));
    each(Fn::Pow, "unit circle",
         powOf(
             [](Random& r) {
                 const double d = r.LogUniform(-52, -1), t = r.Uniform(-kPi, kPi);
                 return Complex{(1 + d) * std::cos(t), (1 + d) * std::sin(t)};
             },
             moderateW));
    each(Fn::Pow, "branch cut",
         powOf(
             [](Random& r) {
                 return Complex{-std::fabs(Moderate(r)), SmallOrZero(r)};
             },
             moderateW));
    each(Fn::Pow, "overflow edge", [](Random& r, Complex& a, Complex& b) {
        // Re(w ln z) between 700 and 709.7, or -745 and -700 (subnormal results).
        a = {r.LogUniform(-8, 8), r.LogUniform(-8, 8)};
        const double lnAbs = 0.5 * std::log(a.Re * a.Re + a.Im * a.Im);
        const double target = r.Coin() ? r.Uniform(700, 709.7) : -r.Uniform(700, 745);
        b = {std::fabs(lnAbs) > 0.01 ? target / lnAbs : 1.0, r.LogUniform(-8, -2)};
    });

    for (const auto& [region, g] : std::vector<std::pair<std::string, Generator>>{
             {"moderate", moderate},
             {"whole range", whole},
             {"tiny", tiny},
             {"unit circle", Unary([](Random& r) { return r.Uniform(-1, 1); }, [](Random&) { return 0.0; })},
             {"branch cut", Unary([](Random& r) { return -std::fabs(Moderate(r)); }, SmallOrZero)}}) {
        each(Fn::Log2, region, g);
    }
    // Log2 near |z| = 1: a unit vector nudged by 2^-52..2^-1.
    each(Fn::Log2, "near |z| = 1", [](Random& r, Complex& a, Complex& b) {
        const double d = r.LogUniform(-52, -1), t = r.Uniform(-kPi, kPi);
        a = {(1 + d) * std::cos(t), (1 + d) * std::sin(t)};
        b = {0, 0};
    });
    return cases;
}

class Functions : public ::testing::TestWithParam<Fn> {};

TEST_P(Functions, WithinBoundsInEveryRegion) {
    static Mpc mpc;
    for (const Case& c : AllCases()) {
        if (c.f != GetParam()) continue;
        SCOPED_TRACE(std::string(NameOf(c.f)) + ", " + c.region);
        Random random(20261220 ^ std::hash<std::string>{}(c.region) ^ (static_cast<uint64_t>(c.f) << 48));
        Stats re, im;
        for (int i = 0; i < CM_ACCURACY_SAMPLES; ++i) {
            Complex a, b;
            c.generate(random, a, b);
            const Complex ours = Ours(c.f, a, b);
            mpc.Exact(c.f, a, b);
            ComparePartAgainst(re, ours.Re, mpc_realref(mpc.out), a, b);
            ComparePartAgainst(im, ours.Im, mpc_imagref(mpc.out), a, b);
        }
        std::printf(
            "%-6s %-28s Re max %8.3g mean %6.3f   Im max %8.3g mean %6.3f   overflows %lld   misrounded %lld/%lld\n",
            NameOf(c.f), c.region.c_str(), re.max, re.Mean(), im.max, im.Mean(),
            static_cast<long long>(re.overflows + im.overflows), static_cast<long long>(re.misrounded + im.misrounded),
            static_cast<long long>(re.count + im.count));
        const Fn f = c.f;
        auto where = [f](const Stats& s) {
            return Describe(s.worstA, s.worstB, f == Fn::Pow ? Function::Multiply : Function::Exp);
        };
        if (std::getenv("CM_ACCURACY_WORST") != nullptr)
            std::printf("       worst Re at %s, Im at %s\n", where(re).c_str(), where(im).c_str());
        EXPECT_LE(re.max, c.bound) << "Re worst at " << where(re);
        EXPECT_LE(im.max, c.bound) << "Im worst at " << where(im);
        EXPECT_EQ(re.misrounded + im.misrounded, 0) << "a part other than the exact value rounded to nearest";
        EXPECT_EQ(re.failures + im.failures, 0) << "NaN, or finite where the exact value is beyond the range";
        EXPECT_EQ(re.spurious + im.spurious, 0) << "an infinite result for a finite exact value";
    }
}

// The inverse functions' hardest arguments found so far, each part the
// exact value correctly rounded (MPC's at 192 bits, rounded once to double,
// subnormals included), in all four quadrants: subnormal parts near the
// branch points, beside moderate ones and in the cut's gap, 1/z beside the largest double, the
// 1/(4z^2) term of a small angle beyond 2^28 and atanh's 1/(3z^3) beyond
// 2^30.
TEST_P(Functions, HardestInverseArgumentsCorrectlyRounded) {
    struct Hard {
        Fn f;
        Complex z;
    };
    const Hard cases[] = {
        {Fn::Asinh, {-0x0.00000048f7654p-1022, 0x1.ffffffffffffdp-1}},
        {Fn::Asin, {0x1.ffffffffffffdp-1, 0x0.00000048f7654p-1022}},
        {Fn::Acosh, {0x1.ffffffff58b96p-1, 0x0.0000952c0a43p-1022}},
        {Fn::Acos, {0x1.ffffffff58b96p-1, 0x0.0000952c0a43p-1022}},
        {Fn::Atanh, {0x1.05849780ce545p+1023, 0x1.e4bb89a3996c3p-671}},
        {Fn::Atanh, {-0x1.305b8c1c09c13p+1022, 0x1.909a1fb943ebp-6}},
        {Fn::Atan, {0x1.909a1fb943ebp-6, -0x1.305b8c1c09c13p+1022}},
        {Fn::Atanh, {-0x1.c33df606ad744p-3, 0x0.abf3bc5b2a766p-1022}},
        {Fn::Atan, {0x0.abf3bc5b2a766p-1022, -0x1.c33df606ad744p-3}},
        {Fn::Acos, {0x1.03f36df1299f6p+28, 0x1.935c54423a325p+8}},
        {Fn::Acosh, {0x1.03f36df1299f6p+28, 0x1.935c54423a325p+8}},
        {Fn::Asin, {0x1.03f36df1299f6p+28, 0x1.935c54423a325p+8}},
        {Fn::Atanh, {-0x0.00000000017b5p-1022, 0x1.3333333333333p-1}},
        {Fn::Atan, {0x1.f0c0be1c5abdep+3, 0x1.bef4a85ae3b3ep-1021}},
        {Fn::Atan, {0x1.49b2c8b4da1dp+28, -0x1.25d3cc8a95b65p-971}},
        {Fn::Atan, {-0x1.026271e3434efp+30, 0x1.028ee3ea4bcb1p+6}},
        {Fn::Atanh, {-0x1.3258d37add8cep+30, -0x1.bef3726022603p+2}},
        {Fn::Asin, {-0x0.00000106480e1p-1022, 0x1.09ddcc2d3df89p+0}},
        {Fn::Asin, {0x1p-1022, 0x1p-1}},
        {Fn::Asinh, {0x1.000000006df38p+0, -0x0.00000000017b5p-1022}},
    };
    static Mpc mpc;
    for (const Hard& h : cases) {
        if (h.f != GetParam()) continue;
        for (const Complex z : {h.z, Complex{-h.z.Re, h.z.Im}, Complex{h.z.Re, -h.z.Im}, Complex{-h.z.Re, -h.z.Im}}) {
            mpc.Exact(h.f, z, {0, 0});
            const Complex ours = Ours(h.f, z, {0, 0});
            const double re = mpfr_get_d(mpc_realref(mpc.out), MPFR_RNDN),
                         im = mpfr_get_d(mpc_imagref(mpc.out), MPFR_RNDN);
            EXPECT_EQ(cmtest::Bits(ours.Re), cmtest::Bits(re))
                << NameOf(h.f) << " " << Describe(z, {0, 0}, Function::Exp);
            EXPECT_EQ(cmtest::Bits(ours.Im), cmtest::Bits(im))
                << NameOf(h.f) << " " << Describe(z, {0, 0}, Function::Exp);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(All, Functions,
                         ::testing::Values(Fn::Tan, Fn::Tanh, Fn::Asin, Fn::Acos, Fn::Atan, Fn::Asinh, Fn::Acosh,
                                           Fn::Atanh, Fn::Pow, Fn::Log2),
                         [](const ::testing::TestParamInfo<Fn>& info) { return std::string(NameOf(info.param)); });

}  // namespace
}  // namespace accuracy
