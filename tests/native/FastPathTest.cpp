// The exponential family's fast route against its accurate route and GNU
// MPC. The fast route may answer only where the accurate route rounds to the
// same bits; the arguments that test it hardest are those where its rounding
// test barely passes (it fails with the bound widened), which lie next to a
// rounding boundary. The share of arguments left to the accurate route is
// printed per function and region.
#include <gtest/gtest.h>
#include <mpc.h>

#include <cmath>
#include <cstdio>
#include <iostream>
#include <vector>

#include "Accuracy.h"
#include "Complex.h"
#include "ScaledExponential.h"
#include "Support.h"
#include "Variants.h"

namespace {

using cm::Complex;
using cm::detail::Family;
using cmtest::Bits;

struct Region {
    const char* name;
    double lo, hi;  // log2 of the magnitudes of both parts
};

// Moderate parts (the benchmark's), wider ones, and larger hyperbolic and
// circular arguments (the fast route stops at 176 and 2^20).
const Region kRegions[] = {{"moderate", -4, 4}, {"wide", -12, 7.4}, {"large", 4, 19.9}};

struct Case {
    Family f;
    const char* name;
};
const Case kCases[] = {{Family::Exp, "Exp"}, {Family::Cos, "Cos"},   {Family::Cosh, "Cosh"},
                       {Family::Sin, "Sin"}, {Family::Sinh, "Sinh"}, {Family::Polar, "Polar"}};

// The exact result rounded to 200 bits.
void Exact(Family f, Complex z, mpc_t r) {
    mpc_t a;
    mpc_init2(a, 200);
    mpc_set_d_d(a, z.Re, z.Im, MPC_RNDNN);
    switch (f) {
        case Family::Exp:
            mpc_exp(r, a, MPC_RNDNN);
            break;
        case Family::Cos:
            mpc_cos(r, a, MPC_RNDNN);
            break;
        case Family::Cosh:
            mpc_cosh(r, a, MPC_RNDNN);
            break;
        case Family::Sin:
            mpc_sin(r, a, MPC_RNDNN);
            break;
        case Family::Sinh:
            mpc_sinh(r, a, MPC_RNDNN);
            break;
        case Family::Polar: {
            mpfr_t c, s;
            mpfr_inits2(200, c, s, static_cast<mpfr_ptr>(nullptr));
            mpfr_sin_cos(s, c, mpc_imagref(a), MPFR_RNDN);
            mpfr_mul(mpc_realref(r), c, mpc_realref(a), MPFR_RNDN);
            mpfr_mul(mpc_imagref(r), s, mpc_realref(a), MPFR_RNDN);
            mpfr_clears(c, s, static_cast<mpfr_ptr>(nullptr));
            break;
        }
    }
    mpc_clear(a);
}

Complex Argument(cmtest::Random& rng, Family f, const Region& r) {
    Complex z{rng.LogUniform(r.lo, r.hi), rng.LogUniform(r.lo, r.hi)};
    if (f == Family::Polar && z.Re < 0) z.Re = -z.Re;
    return z;
}

bool SameBits(Complex a, Complex b) {
    return Bits(a.Re) == Bits(b.Re) && Bits(a.Im) == Bits(b.Im);
}

TEST(FastRoute, SameBitsAsTheAccurateRoute) {
    constexpr int kSamples = 100000;
    for (const Case& c : kCases) {
        for (const Region& region : kRegions) {
            cmtest::Random rng(20261220);
            int slow = 0, outside = 0;
            for (int i = 0; i < kSamples; ++i) {
                const Complex z = Argument(rng, c.f, region);
                Complex fast;
                if (!cm::detail::FastRoute(c.f, z, fast)) {
                    ++slow;
                    // With no bound the test fails only outside the fast route's range.
                    if (!cm::detail::FastRoute(c.f, z, fast, 0)) ++outside;
                    continue;
                }
                const Complex accurate = cm::detail::AccurateRoute(c.f, z);
                // Both builds of the fast route, where each answers (FastRoute
                // takes the fused one where the processor has FMA).
                Complex split;
                if (cm::split::FamilyFast(c.f, z, 1, split)) {
                    ASSERT_TRUE(SameBits(split, accurate)) << c.name;
                }
                ASSERT_TRUE(SameBits(fast, accurate)) << c.name << " " << std::hexfloat << z.Re << " " << z.Im;
            }
            std::printf(
                "  %-6s %-9s accurate route for %6.3f%% of %d: %6.3f%% outside the range, %6.3f%% by the test\n",
                c.name, region.name, 100.0 * slow / kSamples, kSamples, 100.0 * outside / kSamples,
                100.0 * (slow - outside) / kSamples);
        }
    }
}

// Arguments where the test passes with its bound and fails with the bound
// 16 times wider: values within about 2^-7 ulp of a rounding boundary. Both
// routes agree, and the result is the exact value correctly rounded (the
// bound covers the fast pairs' distance to the exact value too).
TEST(FastRoute, BarelyPassingArgumentsAreCorrectlyRounded) {
    constexpr double kWiden = 16;
    for (const Case& c : kCases) {
        cmtest::Random rng(7);
        std::vector<Complex> hard;
        for (int i = 0; i < 400000 && hard.size() < 200; ++i) {
            const Complex z = Argument(rng, c.f, kRegions[i % 2]);
            Complex fast, wide;
            if (cm::detail::FastRoute(c.f, z, fast) && !cm::detail::FastRoute(c.f, z, wide, kWiden)) hard.push_back(z);
        }
        ASSERT_GE(hard.size(), 20u) << c.name;
        accuracy::Stats re, im;
        mpc_t exact;
        mpc_init2(exact, 200);
        for (const Complex z : hard) {
            Complex fast;
            ASSERT_TRUE(cm::detail::FastRoute(c.f, z, fast));
            ASSERT_TRUE(SameBits(fast, cm::detail::AccurateRoute(c.f, z))) << c.name;
            Exact(c.f, z, exact);
            accuracy::ComparePartAgainst(re, fast.Re, mpc_realref(exact), z, {0, 0});
            accuracy::ComparePartAgainst(im, fast.Im, mpc_imagref(exact), z, {0, 0});
        }
        mpc_clear(exact);
        std::printf("  %-6s %zu barely passing arguments: max %.6f / %.6f ulp\n", c.name, hard.size(), re.max, im.max);
        EXPECT_LE(re.max, 0.5) << c.name;
        EXPECT_LE(im.max, 0.5) << c.name;
    }
}

// Arguments next to the reduction's points, where the reduced argument is
// smallest: the doubles nearest k pi/128 (and a few places either side) as
// the sine's or cosine's argument, the doubles nearest k ln2/128 as the
// exponential's. Where the fast route answers it gives the accurate route's
// bits in both builds, and those are the exact values correctly rounded.
TEST(FastRoute, ArgumentsNextToTheReductionPoints) {
    struct Point {
        bool circular;  // a multiple of pi/128, else of ln2/128
        int first, last, step;
    };
    const Point kPoints[] = {
        {true, 1, 4000, 1}, {true, 4000, 41700, 97}, {true, 128, 41700, 128}, {false, 1, 22600, 7}};
    struct Use {
        Family f;
        bool atRe;  // the point as Re, else as Im
        bool circular;
    };
    const Use kUses[] = {{Family::Exp, false, true},  {Family::Polar, false, true}, {Family::Cos, true, true},
                         {Family::Sinh, false, true}, {Family::Exp, true, false},   {Family::Cosh, true, false},
                         {Family::Sin, false, false}};
    mpfr_t c, t;
    mpfr_inits2(200, c, t, static_cast<mpfr_ptr>(nullptr));
    mpc_t exact;
    mpc_init2(exact, 200);
    for (const Use& use : kUses) {
        accuracy::Stats re, im;
        int count = 0, slow = 0;
        for (const Point& point : kPoints) {
            if (point.circular != use.circular) continue;
            if (use.circular) {
                mpfr_const_pi(c, MPFR_RNDN);
            } else {
                mpfr_const_log2(c, MPFR_RNDN);
            }
            mpfr_div_ui(c, c, 128, MPFR_RNDN);
            for (int k = point.first; k <= point.last; k += point.step) {
                mpfr_mul_ui(t, c, static_cast<unsigned long>(k), MPFR_RNDN);
                const double v = mpfr_get_d(t, MPFR_RNDN);
                if (!use.circular && v > 176) break;
                // The point itself (within 2^-42 of it the fine reduction
                // hands over to the accurate route), and 2^-40 to 2^-30 away.
                for (const double offset : {0.0, 0x1p-40, -0x1p-40, 0x1p-35, -0x1p-35, 0x1p-30, -0x1p-30}) {
                    const double a = (k & 1 ? -1 : 1) * (v + offset);
                    Complex z = use.atRe ? Complex{a, 0.8125} : Complex{use.f == Family::Polar ? 1.75 : 0.625, a};
                    Complex fast;
                    ++count;
                    if (!cm::detail::FastRoute(use.f, z, fast)) {
                        ++slow;
                        continue;
                    }
                    ASSERT_TRUE(SameBits(fast, cm::detail::AccurateRoute(use.f, z)))
                        << std::hexfloat << z.Re << " " << z.Im;
                    Complex split;
                    if (cm::split::FamilyFast(use.f, z, 1, split)) {
                        ASSERT_TRUE(SameBits(split, fast));
                    }
                    Exact(use.f, z, exact);
                    accuracy::ComparePartAgainst(re, fast.Re, mpc_realref(exact), z, {0, 0});
                    accuracy::ComparePartAgainst(im, fast.Im, mpc_imagref(exact), z, {0, 0});
                }
            }
        }
        std::printf("  %-6s %d arguments next to the points, %d to the accurate route: max %.6f / %.6f ulp\n",
                    kCases[static_cast<int>(use.f)].name, count, slow, re.max, im.max);
        EXPECT_LT(slow, count / 4);
        EXPECT_LE(re.max, 0.5);
        EXPECT_LE(im.max, 0.5);
    }
    mpc_clear(exact);
    mpfr_clears(c, t, static_cast<mpfr_ptr>(nullptr));
}

// Hyperbolic parts below 1/16 (down to 2^-320, past the fast route's end at
// 2^-300), which the fast route takes from the series of cosh and sinh: its
// bits against the accurate route's in both builds, and where the test
// barely passes against MPC.
TEST(FastRoute, SmallHyperbolicParts) {
    mpc_t exact;
    mpc_init2(exact, 200);
    for (const Family f : {Family::Cos, Family::Cosh, Family::Sin, Family::Sinh}) {
        const bool circular = f == Family::Cos || f == Family::Sin;
        cmtest::Random rng(16);
        accuracy::Stats re, im;
        int slow = 0, hard = 0;
        constexpr int kSamples = 100000;
        for (int i = 0; i < kSamples; ++i) {
            const double u = rng.LogUniform(i % 2 ? -320 : -40, -4), v = rng.LogUniform(-4, 4);
            const Complex z = circular ? Complex{v, u} : Complex{u, v};
            Complex fast, wide, split;
            if (!cm::detail::FastRoute(f, z, fast)) {
                ++slow;
                continue;
            }
            ASSERT_TRUE(SameBits(fast, cm::detail::AccurateRoute(f, z))) << std::hexfloat << z.Re << " " << z.Im;
            if (cm::split::FamilyFast(f, z, 1, split)) {
                ASSERT_TRUE(SameBits(split, fast));
            }
            if (cm::detail::FastRoute(f, z, wide, 16)) continue;
            ++hard;
            Exact(f, z, exact);
            accuracy::ComparePartAgainst(re, fast.Re, mpc_realref(exact), z, {0, 0});
            accuracy::ComparePartAgainst(im, fast.Im, mpc_imagref(exact), z, {0, 0});
        }
        std::printf("  %-6s small   accurate route for %6.3f%% of %d; %d barely passing: max %.6f / %.6f ulp\n",
                    kCases[static_cast<int>(f)].name, 100.0 * slow / kSamples, kSamples, hard, re.max, im.max);
        EXPECT_GE(hard, 20);
        EXPECT_LE(re.max, 0.5);
        EXPECT_LE(im.max, 0.5);
    }
    mpc_clear(exact);
}

// Circular parts from 2^-400 (where the fast route starts) to 2^-12: r = y
// exactly, the sine relative to it.
TEST(FastRoute, SmallCircularParts) {
    for (const Case& c : kCases) {
        const bool circularRe = c.f == Family::Cos || c.f == Family::Sin;
        cmtest::Random rng(12);
        int slow = 0;
        constexpr int kSamples = 20000;
        for (int i = 0; i < kSamples; ++i) {
            const double y = rng.LogUniform(-400, -12), x = std::fabs(rng.LogUniform(-4, 4));
            const Complex z = circularRe ? Complex{y, x} : Complex{x, y};
            Complex fast, split;
            if (!cm::detail::FastRoute(c.f, z, fast)) {
                ++slow;
                continue;
            }
            ASSERT_TRUE(SameBits(fast, cm::detail::AccurateRoute(c.f, z))) << std::hexfloat << z.Re << " " << z.Im;
            if (cm::split::FamilyFast(c.f, z, 1, split)) {
                ASSERT_TRUE(SameBits(split, fast));
            }
        }
        std::printf("  %-6s small circular part: accurate route for %6.3f%% of %d\n", c.name, 100.0 * slow / kSamples,
                    kSamples);
        EXPECT_LT(slow, kSamples / 50) << c.name;
    }
}

// Hyperbolic parts below 1/16, where the accurate route takes sinh a from its
// series: below 2^-26 sinh a = a(1 + a^2/6), whose a^2/6, below half a place
// of a, still decides the rounding of a product with it (with the tiny
// multipliers, below 2^-511, too).
TEST(AccurateRoute, SmallHyperbolicPartsAreCorrectlyRounded) {
    mpc_t exact;
    mpc_init2(exact, 200);
    for (const Family f : {Family::Cos, Family::Cosh, Family::Sin, Family::Sinh}) {
        const bool circular = f == Family::Cos || f == Family::Sin;
        cmtest::Random rng(26);
        accuracy::Stats re, im;
        for (int i = 0; i < 50000; ++i) {
            const double u = rng.LogUniform(-40, -4), v = rng.LogUniform(i % 3 ? -4 : -1000, i % 3 ? 4 : -520);
            const Complex z = circular ? Complex{v, u} : Complex{u, v};
            const Complex ours = cm::detail::AccurateRoute(f, z);
            Exact(f, z, exact);
            accuracy::ComparePartAgainst(re, ours.Re, mpc_realref(exact), z, {0, 0});
            accuracy::ComparePartAgainst(im, ours.Im, mpc_imagref(exact), z, {0, 0});
        }
        EXPECT_LE(re.max, 0.5) << kCases[static_cast<int>(f)].name;
        EXPECT_LE(im.max, 0.5) << kCases[static_cast<int>(f)].name;
    }
    mpc_clear(exact);
    // The kernel itself, y*sinh x, from 2^-400 (below, sinh x = x beyond the pair) to 1/16.
    cmtest::Random rng(29);
    accuracy::Stats stats;
    mpfr_t a, b;
    mpfr_inits2(200, a, b, static_cast<mpfr_ptr>(nullptr));
    for (int i = 0; i < 20000; ++i) {
        const double x = rng.LogUniform(-400, -4), y = rng.LogUniform(-60, 60);
        mpfr_set_d(a, x, MPFR_RNDN);
        mpfr_sinh(a, a, MPFR_RNDN);
        mpfr_set_d(b, y, MPFR_RNDN);
        mpfr_mul(a, a, b, MPFR_RNDN);
        accuracy::ComparePartAgainst(stats, cm::SinhProduct(x, y), a, {x, y}, {0, 0});
    }
    mpfr_clears(a, b, static_cast<mpfr_ptr>(nullptr));
    EXPECT_LE(stats.max, 0.5);
}

// The angle: Arg, and Log10's imaginary part from the same fast pair times
// log10(e), against the accurate pairs; where the test barely passes, against
// atan2 correctly rounded.
TEST(FastRoute, AngleSameBitsAndCorrectlyRoundedAtTheEdge) {
    constexpr int kSamples = 200000;
    const cm::exact::Pair log10e{0x1.bcb7b1526e50ep-2, 0x1.95355baaafad3p-57};
    mpfr_t a, b, r;
    mpfr_inits2(200, a, b, r, static_cast<mpfr_ptr>(nullptr));
    for (const Region& region : kRegions) {
        cmtest::Random rng(99);
        int slow = 0, hard = 0;
        accuracy::Stats stats;
        for (int i = 0; i < kSamples; ++i) {
            const double x = rng.LogUniform(region.lo, region.hi), y = rng.LogUniform(region.lo, region.hi);
            const double accurate = cm::dd::Round(cm::dd::Atan2(y, x));
            ASSERT_EQ(Bits(cm::Arg({x, y})), Bits(accurate)) << std::hexfloat << x << " " << y;
            const Complex l = cm::Log10({x, y});
            ASSERT_EQ(Bits(l.Im), Bits(cm::exact::Multiply(cm::dd::Atan2(y, x), log10e).hi))
                << std::hexfloat << x << " " << y;
            cm::dd::PairBound fast;
            if (!cm::dd::Atan2Fast(y, x, fast) || !cm::dd::RoundsSame(fast.v, fast.err)) {
                ++slow;
                continue;
            }
            if (cm::dd::RoundsSame(fast.v, 16 * fast.err)) continue;
            ++hard;  // barely passing
            mpfr_set_d(a, y, MPFR_RNDN);
            mpfr_set_d(b, x, MPFR_RNDN);
            mpfr_atan2(r, a, b, MPFR_RNDN);
            accuracy::ComparePartAgainst(stats, fast.v.hi, r, {x, y}, {0, 0});
        }
        std::printf("  Arg    %-9s accurate route for %6.3f%% of %d; %d barely passing: max %.6f ulp\n", region.name,
                    100.0 * slow / kSamples, kSamples, hard, stats.max);
        EXPECT_GE(hard, 20);
        EXPECT_LE(stats.max, 0.5);
    }
    mpfr_clears(a, b, r, static_cast<mpfr_ptr>(nullptr));
}

// ln|z|: Log's and Log10's real parts against the accurate pair, and where
// the test barely passes, against ln|z| correctly rounded; near |z| = 1 too.
TEST(FastRoute, LogModulusSameBitsAndCorrectlyRoundedAtTheEdge) {
    constexpr int kSamples = 200000;
    const cm::exact::Pair log10e{0x1.bcb7b1526e50ep-2, 0x1.95355baaafad3p-57};
    mpfr_t a, b, r;
    mpfr_inits2(300, a, b, r, static_cast<mpfr_ptr>(nullptr));
    for (int region = 0; region < 4; ++region) {
        cmtest::Random rng(5);
        int slow = 0, hard = 0;
        accuracy::Stats stats;
        for (int i = 0; i < kSamples; ++i) {
            double x, y;
            if (region < 3) {
                x = rng.LogUniform(kRegions[region].lo, kRegions[region].hi);
                y = rng.LogUniform(kRegions[region].lo, kRegions[region].hi);
            } else {  // |z| = 1 + d, 2^-50 <= |d| < 2^-5
                x = rng.Uniform(0.05, 1);
                y = std::sqrt(1 - x * x) * (1 + rng.LogUniform(-50, -5));
            }
            const cm::exact::Pair accurate = cm::dd::LogModulus(x, y);
            ASSERT_EQ(Bits(cm::Log({x, y}).Re), Bits(accurate.hi)) << std::hexfloat << x << " " << y;
            ASSERT_EQ(Bits(cm::Log10({x, y}).Re), Bits(cm::exact::Multiply(accurate, log10e).hi))
                << std::hexfloat << x << " " << y;
            cm::dd::PairBound fast;
            if (!cm::dd::LogModulusFast(x, y, fast) || !cm::dd::RoundsSame(fast.v, fast.err)) {
                ++slow;
                continue;
            }
            // The bound is far below an ulp of ln|z| outside the unit region:
            // widened 1024 times, so that the region's near misses are found.
            if (cm::dd::RoundsSame(fast.v, 1024 * fast.err)) continue;
            ++hard;  // barely passing
            mpfr_set_d(a, x, MPFR_RNDN);
            mpfr_set_d(b, y, MPFR_RNDN);
            mpfr_hypot(r, a, b, MPFR_RNDN);
            mpfr_log(r, r, MPFR_RNDN);
            accuracy::ComparePartAgainst(stats, fast.v.hi, r, {x, y}, {0, 0});
        }
        std::printf("  LogMod %-9s accurate route for %6.3f%% of %d; %d barely passing: max %.6f ulp\n",
                    region < 3 ? kRegions[region].name : "unit", 100.0 * slow / kSamples, kSamples, hard, stats.max);
        EXPECT_GT(hard, 0);  // few in the large region, whose logarithms have exponents to spare
        EXPECT_LE(stats.max, 0.5);
    }
    mpfr_clears(a, b, r, static_cast<mpfr_ptr>(nullptr));
}

}  // namespace
