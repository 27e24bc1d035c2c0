// The fast routes of Pow and Log2 against their accurate routes and GNU MPC.
// The fast route may answer only where the accurate route rounds to the
// same bits; where its rounding test barely passes (it fails with the bound
// widened), next to a rounding boundary, its result is also the exact value
// correctly rounded. The share of arguments left to the accurate route is
// printed per function and region. Also the signs of Pow's zero parts at
// integer exponents, against GNU MPC's.
#include <gtest/gtest.h>
#include <mpc.h>

#include <cmath>
#include <cstdio>
#include <vector>

#include "Accuracy.h"
#include "Complex.h"
#include "PowerRoutes.h"
#include "Support.h"
#include "Variants.h"

namespace {

using cm::Complex;
using cmtest::Bits;

enum class Shape { Plain, Unit, RealBase, Axes };

struct Region {
    const char* name;
    double zLo, zHi, wLo, wHi;  // log2 of the magnitudes of the parts of z and of w
    Shape shape;
};

// The benchmark's parts, wider ones, exponents that take |w ln z| towards
// the fast route's end (700), bases near the unit circle, whose ln|z| is
// small, positive real bases (x + i0 or x - i0), half of them with real
// exponents, and bases on either axis, with either sign of the zero.
const Region kRegions[] = {{"moderate", -4, 4, -4, 4, Shape::Plain},       {"wide", -30, 30, -10, 3, Shape::Plain},
                           {"large", -4, 4, 4, 7.5, Shape::Plain},         {"unit", 0, 0, -2, 6, Shape::Unit},
                           {"real base", -30, 30, -6, 4, Shape::RealBase}, {"axes", -30, 30, -6, 4, Shape::Axes}};

Complex Base(cmtest::Random& rng, const Region& r) {
    if (r.shape == Shape::Unit) {  // |z| = 1 + d, 2^-40 <= |d| < 2^-3
        const double x = rng.Uniform(-1, 1);
        const double y = std::sqrt(1 - x * x) * (1 + rng.LogUniform(-40, -3));
        return {x, rng.Uniform() < 0.5 ? y : -y};
    }
    if (r.shape == Shape::RealBase) return {std::fabs(rng.LogUniform(r.zLo, r.zHi)), rng.Coin() ? 0.0 : -0.0};
    if (r.shape == Shape::Axes) {
        const double v = rng.LogUniform(r.zLo, r.zHi), zero = rng.Coin() ? 0.0 : -0.0;
        return rng.Coin() ? Complex{v, zero} : Complex{zero, v};
    }
    return {rng.LogUniform(r.zLo, r.zHi), rng.LogUniform(r.zLo, r.zHi)};
}

Complex Exponent(cmtest::Random& rng, const Region& r) {
    const Complex w{rng.LogUniform(r.wLo, r.wHi), rng.LogUniform(r.wLo, r.wHi)};
    if (r.shape != Shape::Plain && r.shape != Shape::Unit && rng.Coin()) return {w.Re, rng.Coin() ? 0.0 : -0.0};
    return w;
}

bool SameBits(Complex a, Complex b) {
    return Bits(a.Re) == Bits(b.Re) && Bits(a.Im) == Bits(b.Im);
}

// Pow or Log2 (w unused) through one build's routes.
struct Routes {
    bool (*pow)(Complex, Complex, double, Complex&) noexcept;
    Complex (*powAccurate)(Complex, Complex) noexcept;
    bool (*log2)(Complex, double, Complex&) noexcept;
    Complex (*log2Accurate)(Complex) noexcept;
};
const Routes kSplit{cm::split::PowFast, cm::split::PowAccurate, cm::split::Log2Fast, cm::split::Log2Accurate};
const Routes kFused{cm::fused::PowFast, cm::fused::PowAccurate, cm::fused::Log2Fast, cm::fused::Log2Accurate};

bool Fast(const Routes& r, bool log2, Complex z, Complex w, Complex& out, double widen = 1) {
    return log2 ? r.log2(z, widen, out) : r.pow(z, w, widen, out);
}
Complex Accurate(const Routes& r, bool log2, Complex z, Complex w) {
    return log2 ? r.log2Accurate(z) : r.powAccurate(z, w);
}

void Exact(bool log2, Complex z, Complex w, mpc_t r) {
    mpc_t a, b;
    mpc_init2(a, 300);
    mpc_init2(b, 300);
    mpc_set_d_d(a, z.Re, z.Im, MPC_RNDNN);
    if (log2) {
        mpc_log(r, a, MPC_RNDNN);
        mpfr_t ln2;
        mpfr_init2(ln2, 300);
        mpfr_const_log2(ln2, MPFR_RNDN);
        mpc_div_fr(r, r, ln2, MPC_RNDNN);
        mpfr_clear(ln2);
    } else {
        mpc_set_d_d(b, w.Re, w.Im, MPC_RNDNN);
        mpc_pow(r, a, b, MPC_RNDNN);
    }
    mpc_clear(a);
    mpc_clear(b);
}

const char* Name(bool log2) {
    return log2 ? "Log2" : "Pow";
}

TEST(FastPowerRoute, SameBitsAsTheAccurateRoute) {
    constexpr int kSamples = 100000;
    const bool fused = cm::FusedBuildInUse();
    for (const bool log2 : {false, true}) {
        for (const Region& region : kRegions) {
            cmtest::Random rng(20261220);
            int slow = 0, outside = 0;
            for (int i = 0; i < kSamples; ++i) {
                const Complex z = Base(rng, region), w = Exponent(rng, region);
                const Complex accurate = Accurate(kSplit, log2, z, w);
                if (fused) {
                    ASSERT_TRUE(SameBits(Accurate(kFused, log2, z, w), accurate));
                }
                Complex fast;
                const bool answered = Fast(kSplit, log2, z, w, fast);
                if (answered) {
                    ASSERT_TRUE(SameBits(fast, accurate))
                        << Name(log2) << " " << std::hexfloat << z.Re << " " << z.Im << " " << w.Re << " " << w.Im;
                }
                if (fused) {
                    Complex f;
                    if (Fast(kFused, log2, z, w, f)) {
                        ASSERT_TRUE(SameBits(f, accurate)) << Name(log2);
                    }
                }
                if (!answered) {
                    ++slow;
                    // With no bound the test fails only outside the fast route's range.
                    if (!Fast(kSplit, log2, z, w, fast, 0)) ++outside;
                }
                // The public function gives the routes' bits.
                const Complex public_ = log2 ? cm::Log2(z) : cm::Pow(z, w);
                ASSERT_TRUE(SameBits(public_, accurate)) << Name(log2);
            }
            std::printf(
                "  %-4s %-9s accurate route for %6.3f%% of %d: %6.3f%% outside the range, %6.3f%% by the test\n",
                Name(log2), region.name, 100.0 * slow / kSamples, kSamples, 100.0 * outside / kSamples,
                100.0 * (slow - outside) / kSamples);
        }
    }
}

// Arguments where the test passes with its bound and fails with the bound
// 16 times wider: values within about 2^-7 ulp of a rounding boundary. Both
// routes agree, and the result is the exact value correctly rounded (the
// bound covers the fast route's distance to the exact value too).
TEST(FastPowerRoute, BarelyPassingArgumentsAreCorrectlyRounded) {
    constexpr double kWiden = 16;
    const Routes& routes = cm::FusedBuildInUse() ? kFused : kSplit;
    mpc_t exact;
    mpc_init2(exact, 300);
    for (const bool log2 : {false, true}) {
        for (const Region& region : kRegions) {
            cmtest::Random rng(7);
            std::vector<std::pair<Complex, Complex>> hard;
            for (int i = 0; i < 400000 && hard.size() < 100; ++i) {
                const Complex z = Base(rng, region), w = Exponent(rng, region);
                Complex fast, wide;
                if (Fast(routes, log2, z, w, fast) && !Fast(routes, log2, z, w, wide, kWiden)) hard.push_back({z, w});
            }
            ASSERT_GE(hard.size(), 20u) << Name(log2) << " " << region.name;
            accuracy::Stats re, im;
            for (const auto& [z, w] : hard) {
                Complex fast;
                ASSERT_TRUE(Fast(routes, log2, z, w, fast));
                ASSERT_TRUE(SameBits(fast, Accurate(routes, log2, z, w))) << Name(log2);
                Exact(log2, z, w, exact);
                accuracy::ComparePartAgainst(re, fast.Re, mpc_realref(exact), z, w);
                accuracy::ComparePartAgainst(im, fast.Im, mpc_imagref(exact), z, w);
            }
            std::printf("  %-4s %-9s %zu barely passing arguments: max %.6f / %.6f ulp\n", Name(log2), region.name,
                        hard.size(), re.max, im.max);
            EXPECT_LE(re.max, 0.5) << Name(log2) << " " << region.name;
            EXPECT_LE(im.max, 0.5) << Name(log2) << " " << region.name;
        }
    }
    mpc_clear(exact);
}

// LogBase with a positive real base: the fast route against the accurate
// one, the public function against both, and against MPC: correctly rounded
// where the test barely passes, and within a hair of it everywhere (the
// accurate pairs carry 2^-100).
TEST(FastPowerRoute, LogBaseRealBase) {
    constexpr int kSamples = 20000;
    constexpr double kWiden = 16;
    mpc_t a, r;
    mpfr_t lb;
    mpc_init2(a, 300);
    mpc_init2(r, 300);
    mpfr_init2(lb, 300);
    for (const Region& region : kRegions) {
        cmtest::Random rng(31);
        int slow = 0, hard = 0;
        accuracy::Stats all, edge;
        for (int i = 0; i < kSamples; ++i) {
            const Complex z = Base(rng, region);
            // Bases across the range, and near 1, whose logarithm is small.
            const double b = i % 4 == 3 ? 1 + rng.LogUniform(-50, -2) : std::fabs(rng.LogUniform(-30, 30));
            const Complex accurate = cm::LogBaseRealAccurate(z, b);
            ASSERT_TRUE(SameBits(cm::LogBase(z, {b, 0}), accurate)) << std::hexfloat << z.Re << " " << z.Im << " " << b;
            Complex fast;
            const bool answered = cm::LogBaseRealFast(z, b, 1, fast);
            if (answered) {
                ASSERT_TRUE(SameBits(fast, accurate)) << std::hexfloat << z.Re << " " << z.Im << " " << b;
            } else {
                ++slow;
            }
            mpc_set_d_d(a, z.Re, z.Im, MPC_RNDNN);
            mpc_log(r, a, MPC_RNDNN);
            mpfr_set_d(lb, b, MPFR_RNDN);
            mpfr_log(lb, lb, MPFR_RNDN);
            mpc_div_fr(r, r, lb, MPC_RNDNN);
            accuracy::ComparePartAgainst(all, accurate.Re, mpc_realref(r), z, {b, 0});
            accuracy::ComparePartAgainst(all, accurate.Im, mpc_imagref(r), z, {b, 0});
            Complex wide;
            if (answered && !cm::LogBaseRealFast(z, b, kWiden, wide)) {
                ++hard;
                accuracy::ComparePartAgainst(edge, fast.Re, mpc_realref(r), z, {b, 0});
                accuracy::ComparePartAgainst(edge, fast.Im, mpc_imagref(r), z, {b, 0});
            }
        }
        std::printf("  LogBase %-9s accurate route for %6.3f%% of %d; max %.6f ulp; %d barely passing: max %.6f ulp\n",
                    region.name, 100.0 * slow / kSamples, kSamples, all.max, hard, edge.max);
        EXPECT_GE(hard, 20);
        EXPECT_LE(edge.max, 0.5);
        EXPECT_LE(all.max, 0.5001);
    }
    mpc_clear(a);
    mpc_clear(r);
    mpfr_clear(lb);
}

// Whole logarithms come out whole: each part is rounded once from the pairs'
// quotient (the rounded logarithms' quotient gives 3.0000000000000004 for
// LogBase(125, 5)); a zero keeps the sign IEEE division gives it.
TEST(FastPowerRoute, LogBaseExactValues) {
    struct Case {
        Complex z;
        double b;
        Complex expected;
    };
    const Case cases[] = {
        {{125, 0}, 5, {3, 0}},       {{243, 0}, 3, {5, 0}},       {{0x1p-30, 0}, 0x1p-10, {3, -0.0}},
        {{0.25, 0}, 0.5, {2, -0.0}}, {{0.25, -0.0}, 0.5, {2, 0}}, {{1e-300, -0.0}, 1e100, {-3, -0.0}},
        {{1, 0}, 3, {0, 0}},         {{1, 0}, 0.5, {-0.0, -0.0}},
    };
    for (const Case& c : cases) {
        const Complex r = cm::LogBase(c.z, {c.b, 0});
        EXPECT_TRUE(SameBits(r, c.expected)) << std::hexfloat << "LogBase((" << c.z.Re << ", " << c.z.Im << "), " << c.b
                                             << ") = (" << r.Re << ", " << r.Im << ")";
    }
}

// Bases on both axes with both signs of their zero part, and bases whose
// powers cancel exactly to a zero part: each zero part has MPC's sign, and
// MPC's zeros are ours.
TEST(PowerZeros, SignOfTheExactValuesDirectionAsMpcGivesIt) {
    std::vector<Complex> bases;
    for (const double m : {0.7, -0.7, 3.0, -3.0, 0x1p-300, 1.0, -1.0})
        for (const double zero : {0.0, -0.0}) {
            bases.push_back({m, zero});
            bases.push_back({zero, m});
        }
    for (const double re : {1.0, -1.0, 2.0})
        for (const double im : {1.0, -1.0, -2.0}) bases.push_back({re, im});
    mpc_t a, b, r;
    mpc_init2(a, 53);
    mpc_init2(b, 53);
    mpc_init2(r, 53);
    int zeros = 0;
    // Whole exponents within the exact multiplication's 64 and beyond, and
    // halves, which turn a base on the negative real axis by quarter turns;
    // real exponents on the positive real axis.
    std::vector<double> exponents;
    for (int n = -200; n <= 200; ++n)
        if (n != 0) exponents.push_back(n);
    for (int n = -21; n <= 20; ++n) exponents.push_back(n + 0.5);
    for (const double a : {0.3, -0.3, 1e10 + 0.5, -7.25}) exponents.push_back(a);
    for (const Complex z : bases) {
        for (const double n : exponents) {
            // Off the axes, exact multiplication stops at 64: beyond, e^(w ln z)
            // leaves 2^-100 of the angle where the exact part is zero.
            if (z.Re != 0 && z.Im != 0 && std::fabs(n) > 64) continue;
            const Complex w{n, 0.0};
            const Complex ours = cm::Pow(z, w);
            mpc_set_d_d(a, z.Re, z.Im, MPC_RNDNN);
            mpc_set_d_d(b, w.Re, w.Im, MPC_RNDNN);
            mpc_pow(r, a, b, MPC_RNDNN);
            const double re = mpfr_get_d(mpc_realref(r), MPFR_RNDN), im = mpfr_get_d(mpc_imagref(r), MPFR_RNDN);
            for (const auto& [o, e] : {std::pair{ours.Re, re}, std::pair{ours.Im, im}}) {
                if (o != 0 && e != 0) continue;
                ++zeros;
                EXPECT_EQ(Bits(o), Bits(e)) << std::hexfloat << "(" << z.Re << ", " << z.Im << ")^" << n << " gives ("
                                            << ours.Re << ", " << ours.Im << "), MPC (" << re << ", " << im << ")";
            }
        }
    }
    mpc_clear(a);
    mpc_clear(b);
    mpc_clear(r);
    EXPECT_GT(zeros, 2000);
}

}  // namespace
