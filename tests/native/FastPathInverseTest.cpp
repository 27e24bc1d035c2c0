// The inverse functions' fast route against their accurate route and GNU
// MPC: every part where the rounding test passes has the accurate route's
// bits, in both builds; where it barely passes (it fails with the bound 16
// times wider), the part is the exact value correctly rounded. The share of
// parts left to the accurate route is printed per function and region.
#include <gtest/gtest.h>
#include <mpc.h>

#include <cmath>
#include <cstdio>

#include "Accuracy.h"
#include "Complex.h"
#include "InverseRoutes.h"
#include "Support.h"
#include "Variants.h"

namespace {

using cm::Complex;
using cm::detail::Inverse;
using cm::detail::InverseRoute;
using cmtest::Bits;

struct Case {
    Inverse f;
    const char* name;
    int (*exact)(mpc_ptr, mpc_srcptr, mpc_rnd_t);
    bool angleIsRe;  // the part from atan2 is the real one
};
const Case kCases[] = {{Inverse::Asin, "Asin", mpc_asin, true},     {Inverse::Acos, "Acos", mpc_acos, true},
                       {Inverse::Atan, "Atan", mpc_atan, true},     {Inverse::Asinh, "Asinh", mpc_asinh, false},
                       {Inverse::Acosh, "Acosh", mpc_acosh, false}, {Inverse::Atanh, "Atanh", mpc_atanh, false}};

enum class Kind { Moderate, Wide, Large, Unit, BranchPoint, TinyPart };
struct Region {
    const char* name;
    Kind kind;
};
// The benchmark's moderate parts, wider and large ones, |z| near 1, and z
// near +-1 and +-i (the branch points, for the function or its twin), and
// one part down to the subnormals beside a moderate one.
const Region kRegions[] = {{"moderate", Kind::Moderate}, {"wide", Kind::Wide},          {"large", Kind::Large},
                           {"unit", Kind::Unit},         {"branch", Kind::BranchPoint}, {"tiny part", Kind::TinyPart}};

Complex Argument(cmtest::Random& rng, Kind k) {
    switch (k) {
        case Kind::Moderate:
            return {rng.LogUniform(-4, 4), rng.LogUniform(-4, 4)};
        case Kind::Wide:
            return {rng.LogUniform(-30, 27), rng.LogUniform(-30, 27)};
        case Kind::Large:
            return {rng.LogUniform(-10, 60), rng.LogUniform(27, 60)};
        case Kind::Unit: {
            const double t = rng.Uniform(0, 6.283185307179586), r = 1 + rng.LogUniform(-40, -3);
            return {r * std::cos(t), r * std::sin(t)};
        }
        case Kind::BranchPoint: {
            Complex z{(rng.Coin() ? -1 : 1) + rng.LogUniform(-40, -2), rng.LogUniform(-40, -2)};
            if (rng.Coin()) z = {z.Im, z.Re};
            return z;
        }
        case Kind::TinyPart: {
            Complex z{rng.LogUniform(-4, 4), rng.LogUniform(-1074, -900)};
            if (rng.Coin()) z = {z.Im, z.Re};
            return z;
        }
    }
    return {0, 0};
}

bool SameBits(Complex a, Complex b) {
    return Bits(a.Re) == Bits(b.Re) && Bits(a.Im) == Bits(b.Im);
}

Complex Route(bool fused, Inverse f, Complex z, InverseRoute& r) {
    return fused ? cm::fused::InverseBy(f, z, r) : cm::split::InverseBy(f, z, r);
}

Complex Public(Inverse f, Complex z) {
    switch (f) {
        case Inverse::Asin:
            return cm::Asin(z);
        case Inverse::Acos:
            return cm::Acos(z);
        case Inverse::Atan:
            return cm::Atan(z);
        case Inverse::Asinh:
            return cm::Asinh(z);
        case Inverse::Acosh:
            return cm::Acosh(z);
        case Inverse::Atanh:
            return cm::Atanh(z);
    }
    return {0, 0};
}

TEST(InverseFastRoute, SameBitsAsTheAccurateRoute) {
    constexpr int kSamples = 100000;
    const bool fma = cm::FusedBuildInUse();
    for (const Case& c : kCases) {
        for (const Region& region : kRegions) {
            cmtest::Random rng(20261220);
            int slowParts = 0;
            for (int i = 0; i < kSamples; ++i) {
                const Complex z = Argument(rng, region.kind);
                InverseRoute accurateOnly{1, true};
                const Complex accurate = cm::split::InverseBy(c.f, z, accurateOnly);
                for (bool fused : {false, true}) {
                    if (fused && !fma) continue;
                    InverseRoute r;
                    const Complex fast = Route(fused, c.f, z, r);
                    ASSERT_TRUE(SameBits(fast, accurate))
                        << c.name << (fused ? " fused " : " split ") << std::hexfloat << z.Re << " " << z.Im;
                    if (fused == fma) slowParts += ((r.slow & 1) != 0) + ((r.slow & 2) != 0);
                }
                if (fma) {
                    InverseRoute fusedAccurate{1, true};
                    ASSERT_TRUE(SameBits(cm::fused::InverseBy(c.f, z, fusedAccurate), accurate)) << c.name;
                }
                ASSERT_TRUE(SameBits(Public(c.f, z), accurate)) << c.name;
            }
            std::printf("  %-6s %-9s accurate route for %6.3f%% of %d parts\n", c.name, region.name,
                        50.0 * slowParts / kSamples, 2 * kSamples);
        }
    }
}

// Where a part's test passes with its bound and fails with 16 times the
// bound, it lies within about 2^-7 ulp of a rounding boundary: the part is
// then the exact value correctly rounded (the bound covers the distance to
// the exact value too).
TEST(InverseFastRoute, BarelyPassingPartsAreCorrectlyRounded) {
    constexpr double kWiden = 16;
    mpc_t a, r;
    mpc_init2(a, 53);
    mpc_init2(r, 200);
    for (const Case& c : kCases) {
        accuracy::Stats stats;
        int hard = 0;
        for (Kind kind : {Kind::Moderate, Kind::Wide, Kind::Large}) {
            cmtest::Random rng(7);
            for (int i = 0; i < 400000 && hard < 300; ++i) {
                const Complex z = Argument(rng, kind);
                InverseRoute narrow, wide{kWiden};
                const Complex v = Route(cm::FusedBuildInUse(), c.f, z, narrow);
                Route(cm::FusedBuildInUse(), c.f, z, wide);
                const unsigned barely = wide.slow & ~narrow.slow;
                if (barely == 0) continue;
                ++hard;
                mpc_set_d_d(a, z.Re, z.Im, MPC_RNDNN);
                c.exact(r, a, MPC_RNDNN);
                const bool angle = (barely & cm::detail::kAnglePart) != 0, ln = (barely & cm::detail::kLogPart) != 0;
                if ((angle && c.angleIsRe) || (ln && !c.angleIsRe))
                    accuracy::ComparePartAgainst(stats, v.Re, mpc_realref(r), z, {0, 0});
                if ((angle && !c.angleIsRe) || (ln && c.angleIsRe))
                    accuracy::ComparePartAgainst(stats, v.Im, mpc_imagref(r), z, {0, 0});
            }
        }
        std::printf("  %-6s %d barely passing parts: max %.6f ulp\n", c.name, hard, stats.max);
        EXPECT_GE(hard, 50) << c.name;
        EXPECT_LE(stats.max, 0.5) << c.name;
    }
    mpc_clear(a);
    mpc_clear(r);
}

}  // namespace
