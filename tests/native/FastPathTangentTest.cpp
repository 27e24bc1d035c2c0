// The hyperbolic tangent's and cotangent's fast routes (and with them the
// circular ones', tan z = -i tanh(iz), cot z = i coth(iz)) against their
// accurate routes and GNU MPC: the fast
// route may answer only where the accurate one rounds to the same bits, in
// both builds. Where its rounding test barely passes (it fails with the
// bound widened 16 times), the result is the exact value correctly rounded.
// The share left to the accurate route is printed per region.
#include <gtest/gtest.h>
#include <mpc.h>

#include <cmath>
#include <cstdio>
#include <vector>

#include "Accuracy.h"
#include "Complex.h"
#include "Support.h"
#include "TangentRoutes.h"
#include "Variants.h"

namespace {

using cm::Complex;
using cmtest::Bits;

struct Region {
    const char* name;
    double lo, hi;    // log2 of |x|
    double ylo, yhi;  // log2 of |y|
};

// The benchmark's parts, wider ones, small x (E from its series), the large
// x of Re = +-1, and y up to the fast sine's limit.
const Region kRegions[] = {{"moderate", -4, 4, -4, 4},
                           {"wide", -12, 7.4, -12, 7.4},
                           {"small x", -30, -5, -8, 8},
                           {"large x", 4.46, 8.45, -8, 8},
                           {"large y", -4, 4, 8, 19.9}};

bool SameBits(Complex a, Complex b) {
    return Bits(a.Re) == Bits(b.Re) && Bits(a.Im) == Bits(b.Im);
}

Complex Argument(cmtest::Random& rng, const Region& r) {
    const double x = rng.LogUniform(r.lo, r.hi), y = rng.LogUniform(r.ylo, r.yhi);
    return {rng.Coin() ? -x : x, rng.Coin() ? -y : y};
}

// tanh, or coth (whose denominator takes sin y where tanh's takes cos y),
// sech and csch (the same denominators, other numerators).
enum class Kind { Tanh, Coth, Sech, Csch };
struct Function {
    const char* name;
    bool (*split)(Complex, double, Complex&) noexcept;
    bool (*fused)(Complex, double, Complex&) noexcept;
    Complex (*accurateSplit)(Complex) noexcept;
    Complex (*accurateFused)(Complex) noexcept;
    Kind kind;
};
const Function kFunctions[] = {
    {"Tanh", cm::split::TanhFastRoute, cm::fused::TanhFastRoute, cm::split::TanhAccurateRoute,
     cm::fused::TanhAccurateRoute, Kind::Tanh},
    {"Coth", cm::split::CothFastRoute, cm::fused::CothFastRoute, cm::split::CothAccurateRoute,
     cm::fused::CothAccurateRoute, Kind::Coth},
    {"Sech", cm::split::SechFastRoute, cm::fused::SechFastRoute, cm::split::SechAccurateRoute,
     cm::fused::SechAccurateRoute, Kind::Sech},
    {"Csch", cm::split::CschFastRoute, cm::fused::CschFastRoute, cm::split::CschAccurateRoute,
     cm::fused::CschAccurateRoute, Kind::Csch},
};

bool Fast(const Function& f, Complex z, Complex& out, double widen = 1) {
    return cm::FusedBuildInUse() ? f.fused(z, widen, out) : f.split(z, widen, out);
}

TEST(TangentFastRoute, SameBitsAsTheAccurateRoute) {
    constexpr int kSamples = 200000;
    for (const Function& f : kFunctions) {
        for (const Region& region : kRegions) {
            cmtest::Random rng(20261220);
            int slow = 0, outside = 0;
            for (int i = 0; i < kSamples; ++i) {
                // A real z once in a while: Im keeps y's zero (coth: -y; sech and csch leave it to their callers).
                Complex z = Argument(rng, region);
                if (i % 64 == 0) z.Im = i % 128 == 0 ? 0.0 : -0.0;
                Complex fast;
                if (!Fast(f, z, fast)) {
                    ++slow;
                    if (!Fast(f, z, fast, 0)) ++outside;
                    continue;
                }
                const Complex accurate = f.accurateSplit(z);
                ASSERT_TRUE(SameBits(accurate, f.accurateFused(z)));
                Complex split;
                if (f.split(z, 1, split)) {
                    ASSERT_TRUE(SameBits(split, accurate));
                }
                ASSERT_TRUE(SameBits(fast, accurate)) << f.name << std::hexfloat << " " << z.Re << " " << z.Im;
                // The public functions, and the circular ones: tan w = -i tanh(iw),
                // cot w = i coth(iw), sec w = sech(iw), csc w = i csch(iw), iw = z.
                const Complex w{z.Im, -z.Re};
                switch (f.kind) {
                    case Kind::Tanh:
                        ASSERT_TRUE(SameBits(fast, cm::Tanh(z)));
                        ASSERT_TRUE(SameBits(cm::Tan(w), Complex{fast.Im, -fast.Re}));
                        break;
                    case Kind::Coth:
                        ASSERT_TRUE(SameBits(fast, cm::Coth(z)));
                        ASSERT_TRUE(SameBits(cm::Cot(w), Complex{-fast.Im, fast.Re}));
                        break;
                    case Kind::Sech:
                        ASSERT_TRUE(SameBits(fast, cm::Sech(z)));
                        ASSERT_TRUE(SameBits(cm::Sec(w), fast));
                        break;
                    case Kind::Csch:
                        ASSERT_TRUE(SameBits(fast, cm::Csch(z)));
                        ASSERT_TRUE(SameBits(cm::Csc(w), Complex{-fast.Im, fast.Re}));
                        break;
                }
            }
            std::printf("  %s %-9s accurate route for %6.3f%% of %d: %6.3f%% outside the range, %6.3f%% by the test\n",
                        f.name, region.name, 100.0 * slow / kSamples, kSamples, 100.0 * outside / kSamples,
                        100.0 * (slow - outside) / kSamples);
        }
    }
}

TEST(TangentFastRoute, BarelyPassingArgumentsAreCorrectlyRounded) {
    constexpr double kWiden = 16;
    mpc_t a, exact;
    mpc_init2(a, 200);
    mpc_init2(exact, 200);
    for (const Function& f : kFunctions) {
        for (const Region& region : kRegions) {
            // sech and csch take the fast route below |x| = 20 only.
            const bool secant = f.kind == Kind::Sech || f.kind == Kind::Csch;
            if (secant && region.lo > 4.33) continue;
            cmtest::Random rng(7);
            std::vector<Complex> hard;
            for (int i = 0; i < 2000000 && hard.size() < 300; ++i) {
                const Complex z = Argument(rng, region);
                Complex fast, wide;
                if (Fast(f, z, fast) && !Fast(f, z, wide, kWiden)) hard.push_back(z);
            }
            EXPECT_GE(hard.size(), 20u) << f.name << " " << region.name;
            accuracy::Stats re, im;
            for (const Complex z : hard) {
                Complex fast;
                ASSERT_TRUE(Fast(f, z, fast));
                ASSERT_TRUE(SameBits(fast, f.accurateSplit(z)))
                    << f.name << std::hexfloat << " " << z.Re << " " << z.Im;
                mpc_set_d_d(a, z.Re, z.Im, MPC_RNDNN);
                if (f.kind == Kind::Sech) {
                    mpc_cosh(exact, a, MPC_RNDNN);
                } else if (f.kind == Kind::Csch) {
                    mpc_sinh(exact, a, MPC_RNDNN);
                } else {
                    mpc_tanh(exact, a, MPC_RNDNN);
                }
                if (f.kind != Kind::Tanh) mpc_ui_div(exact, 1, exact, MPC_RNDNN);
                accuracy::ComparePartAgainst(re, fast.Re, mpc_realref(exact), z, {0, 0});
                accuracy::ComparePartAgainst(im, fast.Im, mpc_imagref(exact), z, {0, 0});
            }
            std::printf("  %s %-9s %zu barely passing arguments: max %.6f / %.6f ulp\n", f.name, region.name,
                        hard.size(), re.max, im.max);
            EXPECT_LE(re.max, 0.5) << f.name << " " << region.name;
            EXPECT_LE(im.max, 0.5) << f.name << " " << region.name;
        }
    }
    mpc_clear(a);
    mpc_clear(exact);
}

}  // namespace
