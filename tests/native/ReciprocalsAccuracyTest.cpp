// Accuracy of the reciprocal, the reciprocal circular and hyperbolic
// functions and LogBase against GNU MPC: the error of each part in ULP of the
// exact value, per function and region, with the bound each must meet.
#include <mpc.h>
#include <mpfr.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "Accuracy.h"
#include "TestSupport.h"

#ifndef CM_ACCURACY_SAMPLES
// Samples per function and region. A definition on the compiler's command line takes precedence,
// for a longer or a quicker run.
#define CM_ACCURACY_SAMPLES 1000
#endif

namespace accuracy {
namespace {

using cmtest::Random;
using Generator = std::function<void(Random&, Complex&, Complex&)>;

// Used only to place samples. Its rounding does no harm, because the reference is computed for the
// double actually drawn, not for the ideal multiple of pi.
constexpr double kPi = 3.141592653589793;

// The order matters: NameOf uses the value as an index, and the test mixes it into the random
// seed.
enum class Fn { Reciprocal, Sec, Csc, Cot, Sech, Csch, Coth, LogBase };

const char* NameOf(Fn f) {
    // Must list the names in the order of Fn, one for each enumerator. They also become test name
    // suffixes.
    static const char* const names[] = {"Reciprocal", "Sec", "Csc", "Cot", "Sech", "Csch", "Coth", "LogBase"};
    return names[static_cast<int>(f)];
}

// Calls the function under test. Only LogBase reads b, as the base.
Complex Ours(Fn f, Complex a, Complex b) {
    switch (f) {
        case Fn::Reciprocal:
            return cm::Reciprocal(a);
        case Fn::Sec:
            return cm::Sec(a);
        case Fn::Csc:
            return cm::Csc(a);
        case Fn::Cot:
            return cm::Cot(a);
        case Fn::Sech:
            return cm::Sech(a);
        case Fn::Csch:
            return cm::Csch(a);
        case Fn::Coth:
            return cm::Coth(a);
        case Fn::LogBase:
            return cm::LogBase(a, b);
    }
    return {0, 0};
}

// Holds the reference side: z and w are the inputs, t is scratch, and out is the result. Exact
// must run first; Normwise and the per-part comparison then read out, which stays valid until the
// next Exact.
struct Mpc {
    Mpc() {
        // The widest exponent range keeps the reference itself from overflowing or underflowing
        // where a double would. It is a setting of MPFR, not of this object, and outlives it.
        mpfr_set_emin(mpfr_get_emin_min());
        mpfr_set_emax(mpfr_get_emax_max());
        mpc_init2(z, 192);
        mpc_init2(w, 192);
        mpc_init2(out, 192);
        mpc_init2(t, 192);
    }
    ~Mpc() {
        mpc_clear(z);
        mpc_clear(w);
        mpc_clear(out);
        mpc_clear(t);
    }
    // The mpc_t members own memory that the destructor frees, so a member-by-member copy would
    // free it twice.
    Mpc(const Mpc&) = delete;
    // |ours - out| / |out| in units of 2^-53.
    double Normwise(Complex ours) {
        // Exact, since t has 192 bits and a double 53. This overwrites the scratch value left by
        // Exact, but not out.
        mpc_set_d_d(t, ours.Re, ours.Im, MPC_RNDNN);
        mpc_sub(t, t, out, MPC_RNDNN);
        mpfr_t e, m;
        mpfr_inits2(64, e, m, nullptr);
        mpc_abs(e, t, MPFR_RNDN);
        mpc_abs(m, out, MPFR_RNDN);
        mpfr_div(e, e, m, MPFR_RNDN);
        const double r = mpfr_get_d(e, MPFR_RNDN) * 0x1p53;
        mpfr_clears(e, m, nullptr);
        return r;
    }
    Mpc& operator=(const Mpc&) = delete;
    mpc_t z, w, out, t;

    // Leaves the reference in out. For all but LogBase the switch puts the plain function in t,
    // such as cos for sec, and the shared last line takes its reciprocal.
    void Exact(Fn f, Complex a, Complex b) {
        mpc_set_d_d(z, a.Re, a.Im, MPC_RNDNN);
        mpc_set_d_d(w, b.Re, b.Im, MPC_RNDNN);
        switch (f) {
            case Fn::Reciprocal:
                mpc_set(t, z, MPC_RNDNN);
                break;
            case Fn::Sec:
                mpc_cos(t, z, MPC_RNDNN);
                break;
            case Fn::Csc:
                mpc_sin(t, z, MPC_RNDNN);
                break;
            case Fn::Cot:
                mpc_tan(t, z, MPC_RNDNN);
                break;
            case Fn::Sech:
                mpc_cosh(t, z, MPC_RNDNN);
                break;
            case Fn::Csch:
                mpc_sinh(t, z, MPC_RNDNN);
                break;
            case Fn::Coth:
                mpc_tanh(t, z, MPC_RNDNN);
                break;
            case Fn::LogBase:
                mpc_log(out, z, MPC_RNDNN);
                mpc_log(t, w, MPC_RNDNN);
                mpc_div(out, out, t, MPC_RNDNN);
                // Must return here: t now holds the logarithm of the base, and the division below
                // would replace the quotient with its reciprocal.
                return;
        }
        mpc_ui_div(out, 1, t, MPC_RNDNN);
    }
};

double Moderate(Random& r) {
    return r.LogUniform(-8, 8);
}
// Redraws zeros, subnormals, infinities and NaNs: 2 of the 2048 exponent patterns, so about one
// draw in 1024.
double AnyNormal(Random& r) {
    for (;;) {
        const double x = cmtest::FromBits(r.Next());
        if (std::isnormal(x)) return x;
    }
}
double Signed(Random& r, double x) {
    return r.Coin() ? -x : x;
}
// Near a multiple of pi/2 (odd: the poles of sec; even: of csc and cot), a
// few ulps to 2^-20 relative away.
double NearMultipleOfHalfPi(Random& r) {
    // A drawn 3 gives 1.5 pi, a pole of sec, and a drawn 4 gives 2 pi, a pole of csc and cot.
    const double m = r.Int(1, 2000) * 0.5 * kPi;
    return Signed(r, m * (1 + r.LogUniform(-52, -20)));
}

// Builds a generator from one source per part. The sources are captured by value, so the generator
// may outlive the call. The real part is drawn first, and b is zero because these functions have
// no second argument.
Generator Unary(std::function<double(Random&)> re, std::function<double(Random&)> im) {
    return [re, im](Random& r, Complex& a, Complex& b) {
        a = {re(r), im(r)};
        b = {0, 0};
    };
}

struct Case {
    Fn f;
    std::string region;
    Generator generate;
    double bound;  // ULP per part; normwise: in units of 2^-53 of |exact|
    bool normwise = false;
};

// The list is rebuilt for every test, which then picks its own function's cases. A region's name
// also feeds the seed, so renaming it changes its samples.
std::vector<Case> AllCases() {
    std::vector<Case> cases;
    auto each = [&](Fn f, const std::string& region, Generator g, double bound, bool normwise = false) {
        cases.push_back({f, region, std::move(g), bound, normwise});
    };
    // Half a ULP is the largest error that rounding to nearest can leave, so this asks for
    // correctly rounded parts.
    each(Fn::Reciprocal, "moderate", Unary(Moderate, Moderate), 0.5);
    each(Fn::Reciprocal, "whole range", Unary(AnyNormal, AnyNormal), 0.5);
    // The reciprocal of 2^-1074 is 2^1074, beyond the largest double, while that of 2^-1000 still
    // fits. The region crosses from infinite to finite results.
    each(Fn::Reciprocal, "tiny",
         Unary([](Random& r) { return r.LogUniform(-1074, -1000); },
               [](Random& r) { return r.LogUniform(-1074, -1000); }),
         0.5);
    // Squaring a part near 2^600 or 2^-600 gives 2^1200 or 2^-1200, both outside the range of
    // double although the reciprocal is inside it.
    each(Fn::Reciprocal, "parts far apart", Unary(Moderate, [](Random& r) { return r.LogUniform(-600, 600); }), 0.5);

    // The hyperbolic functions by x = Re; the circular ones by y = Im (sec z = sech(iz)).
    for (Fn f : {Fn::Sech, Fn::Csch, Fn::Coth, Fn::Sec, Fn::Csc, Fn::Cot}) {
        const bool circular = f == Fn::Sec || f == Fn::Csc || f == Fn::Cot;
        // Puts the two sources in the right parts: the hyperbolic one goes to Re for Sech, Csch
        // and Coth, and to Im for Sec, Csc and Cot.
        auto pick = [circular](std::function<double(Random&)> hyperbolic, std::function<double(Random&)> periodic) {
            return circular ? Unary(periodic, hyperbolic) : Unary(hyperbolic, periodic);
        };
        const double bound = f == Fn::Coth || f == Fn::Cot ? 3.5 : 4;
        // Correctly rounded for hyperbolic parts from 2^-400 to 400 (Coth, Cot)
        // or to 20 (the others, with the periodic part from 2^-400 on).
        const double rounded = 0.501;
        each(f, "moderate", Unary(Moderate, Moderate), rounded);
        each(f, "hyperbolic part to 2^9, periodic part anywhere",
             pick([](Random& r) { return r.LogUniform(-1022, 9); }, [](Random& r) { return r.LogUniform(-1022, 60); }),
             bound);
        each(f, "tiny",
             Unary([](Random& r) { return r.LogUniform(-1074, -1000); },
                   [](Random& r) { return r.LogUniform(-1074, -1000); }),
             bound);
        each(f, "near the poles", pick([](Random& r) { return r.LogUniform(-60, -1); }, NearMultipleOfHalfPi), rounded);
        // Coth differs from 1 by about 2e^-2x: 2^-42 at x = 15, still visible in a double, but
        // 2^-86 at x = 30, far below its last place. The switch happens inside this region.
        each(f, "hyperbolic part 15 to 30", pick([](Random& r) { return Signed(r, r.Uniform(15, 30)); }, Moderate),
             f == Fn::Coth || f == Fn::Cot ? rounded : bound);
        // The size of sech is about 2e^-x: near 2^-1009 at x = 700, still normal, and near 2^-1074
        // at x = 745, the smallest subnormal.
        each(f, "hyperbolic part 700 to 745 (subnormal results)",
             pick([](Random& r) { return Signed(r, r.Uniform(700, 745)); }, Moderate), bound);
    }

    auto logOf = [](std::function<Complex(Random&)> z, std::function<Complex(Random&)> base) -> Generator {
        return [z, base](Random& r, Complex& a, Complex& b) {
            a = z(r);
            b = base(r);
        };
    };
    auto moderateZ = [](Random& r) { return Complex{r.LogUniform(-30, 30), r.LogUniform(-30, 30)}; };
    // Stays away from 1, where the base's logarithm is zero, and takes both sides so that the
    // divisor has either sign. With a positive real base the divisor is real, so each part is
    // divided on its own and can be bounded per part.
    auto realBase = [](Random& r) { return Complex{r.Coin() ? r.Uniform(1.1, 100) : r.Uniform(0.01, 0.9), 0.0}; };
    auto complexBase = [](Random& r) { return Complex{r.LogUniform(-4, 4), r.LogUniform(-4, 4)}; };
    each(Fn::LogBase, "real base", logOf(moderateZ, realBase), 4);
    // A complex quotient's part can cancel: its error is bounded normwise.
    each(Fn::LogBase, "complex base (normwise)", logOf(moderateZ, complexBase), 4, true);
    each(Fn::LogBase, "whole range, real base",
         logOf(
             [](Random& r) {
                 return Complex{AnyNormal(r), AnyNormal(r)};
             },
             realBase),
         2.5);
    return cases;
}

class Functions : public ::testing::TestWithParam<Fn> {};

TEST_P(Functions, WithinBoundsInEveryRegion) {
    // Static, so the tests of all functions share one set of 192-bit variables.
    static Mpc mpc;
    for (const Case& c : AllCases()) {
        if (c.f != GetParam()) continue;
        SCOPED_TRACE(std::string(NameOf(c.f)) + ", " + c.region);
        // Gives each function and region its own stream, unaffected by other cases. The value of
        // std::hash depends on the standard library, so samples may differ between platforms.
        Random random(20261220 ^ std::hash<std::string>{}(c.region) ^ (static_cast<uint64_t>(c.f) << 48));
        Stats re, im;
        double normwise = 0;
        for (int i = 0; i < CM_ACCURACY_SAMPLES; ++i) {
            Complex a, b;
            c.generate(random, a, b);
            const Complex ours = Ours(c.f, a, b);
            mpc.Exact(c.f, a, b);
            if (c.normwise) {
                normwise = std::max(normwise, mpc.Normwise(ours));
                // Skips the per-part statistics, which stay empty for such a case; the matching
                // branch after the loop skips their checks.
                continue;
            }
            ComparePartAgainst(re, ours.Re, mpc_realref(mpc.out), a, b);
            ComparePartAgainst(im, ours.Im, mpc_imagref(mpc.out), a, b);
        }
        if (c.normwise) {
            std::printf("%-10s %-48s normwise max %6.3f units of 2^-53\n", NameOf(c.f), c.region.c_str(), normwise);
            EXPECT_LE(normwise, c.bound);
            continue;
        }
        std::printf("%-10s %-48s Re max %8.3g mean %6.3f   Im max %8.3g mean %6.3f\n", NameOf(c.f), c.region.c_str(),
                    re.max, re.Mean(), im.max, im.Mean());
        const Fn f = c.f;
        // Describe expects a Function, not an Fn, so a two-argument function is named for LogBase
        // and a one-argument function for the rest.
        auto where = [f](const Stats& s) {
            return Describe(s.worstA, s.worstB, f == Fn::LogBase ? Function::Multiply : Function::Exp);
        };
        EXPECT_LE(re.max, c.bound) << "Re worst at " << where(re);
        EXPECT_LE(im.max, c.bound) << "Im worst at " << where(im);
        EXPECT_EQ(re.failures + im.failures, 0) << "NaN, or finite where the exact value is beyond the range";
        EXPECT_EQ(re.spurious + im.spurious, 0) << "an infinite result for a finite exact value";
    }
}

// A function added to Fn must be listed here as well; its cases in AllCases alone would never run.
INSTANTIATE_TEST_SUITE_P(All, Functions,
                         ::testing::Values(Fn::Reciprocal, Fn::Sec, Fn::Csc, Fn::Cot, Fn::Sech, Fn::Csch, Fn::Coth,
                                           Fn::LogBase),
                         [](const ::testing::TestParamInfo<Fn>& info) { return std::string(NameOf(info.param)); });

}  // namespace
}  // namespace accuracy
