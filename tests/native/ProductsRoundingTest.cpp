// Products, quotients and norms where rounding is hardest: products that
// cancel to a few units of the last place (Re and Im in turn), norms with one
// square far below the other, quotients whose numerator cancels. Each part
// must be the exact value rounded to nearest (MPFR, bit for bit), in the
// split build and, where the processor has FMA, in the fused build.
#include <gtest/gtest.h>
#include <mpfr.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <ostream>
#include <string>

#include "Support.h"
#include "Variants.h"

namespace {

using cm::Complex;
using cmtest::Bits;
using cmtest::Random;

constexpr int kSamples = 100000;

// a*b + c*d, or a*b - c*d, rounded once (MPFR's fused forms are exact
// before their one rounding).
double RoundedSumOfProducts(double a, double b, double c, double d, bool subtract) {
    mpfr_t r, x, y, z, w;
    mpfr_inits2(53, r, x, y, z, w, static_cast<mpfr_ptr>(nullptr));
    mpfr_set_d(x, a, MPFR_RNDN);
    mpfr_set_d(y, b, MPFR_RNDN);
    mpfr_set_d(z, c, MPFR_RNDN);
    mpfr_set_d(w, d, MPFR_RNDN);
    subtract ? mpfr_fmms(r, x, y, z, w, MPFR_RNDN) : mpfr_fmma(r, x, y, z, w, MPFR_RNDN);
    const double v = mpfr_get_d(r, MPFR_RNDN);
    mpfr_clears(r, x, y, z, w, static_cast<mpfr_ptr>(nullptr));
    return v;
}

// (a*b + c*d) / (e^2 + f^2) rounded once: numerator and divisor exact at
// 2200 bits (ample for parts within 2^-200..2^201), then one division.
double RoundedQuotient(double a, double b, double c, double d, double e, double f) {
    mpfr_t n, q, x, y, z, w;
    mpfr_inits2(2200, n, q, static_cast<mpfr_ptr>(nullptr));
    mpfr_inits2(53, x, y, z, w, static_cast<mpfr_ptr>(nullptr));
    mpfr_set_d(x, a, MPFR_RNDN);
    mpfr_set_d(y, b, MPFR_RNDN);
    mpfr_set_d(z, c, MPFR_RNDN);
    mpfr_set_d(w, d, MPFR_RNDN);
    mpfr_fmma(n, x, y, z, w, MPFR_RNDN);
    mpfr_set_d(x, e, MPFR_RNDN);
    mpfr_set_d(y, f, MPFR_RNDN);
    mpfr_fmma(q, x, x, y, y, MPFR_RNDN);
    mpfr_t r;
    mpfr_init2(r, 53);
    mpfr_div(r, n, q, MPFR_RNDN);
    const double v = mpfr_get_d(r, MPFR_RNDN);
    mpfr_clears(n, q, x, y, z, w, r, static_cast<mpfr_ptr>(nullptr));
    return v;
}

// 1 <= |x| < 2 scaled by 2^k, random sign.
double Part(Random& r, int lo, int hi) {
    return std::ldexp(1 + r.Uniform(), r.Int(lo, hi)) * (r.Coin() ? -1 : 1);
}

// q*(1 + a few ulps): a product that almost cancels against the one it was made from.
double Nudged(Random& r, double q) {
    uint64_t b = Bits(q);
    b += static_cast<uint64_t>(r.Int(-3, 3));
    return cmtest::FromBits(b);
}

struct Build {
    const char* name;
    void (*multiply)(Complex&, cm::ComplexIn) noexcept;
    void (*divide)(Complex&, cm::ComplexIn) noexcept;
    double (*norm)(cm::ComplexIn) noexcept;
};

const Build kBuilds[] = {{"split", cm::split::MultiplyAssign, cm::split::DivideAssign, cm::split::Norm},
                         {"fused", cm::fused::MultiplyAssign, cm::fused::DivideAssign, cm::fused::Norm}};

void PrintTo(const Build& b, std::ostream* os) {
    *os << b.name;
}

class Products : public ::testing::TestWithParam<Build> {
protected:
    void SetUp() override {
        if (std::string(GetParam().name) == "fused" && !cm::FusedBuildInUse()) GTEST_SKIP() << "no FMA";
    }
};

TEST_P(Products, CancellingProductsRoundOnce) {
    Random r(20261220);
    for (int i = 0; i < kSamples; ++i) {
        const double ar = Part(r, -100, 100), br = Part(r, -100, 100), x = Part(r, -100, 100);
        // Re = ar*br - ai*bi with ai*bi within a few ulps of ar*br, or
        // Im = ai*br + ar*bi with ar*bi close to -ai*br.
        const bool cancelRe = r.Coin();
        Complex a{ar, x}, b{br, 0};
        if (cancelRe)
            b.Im = Nudged(r, ar * br / x);
        else
            b.Im = Nudged(r, -x * br / ar);
        Complex z = a;
        GetParam().multiply(z, b);
        const double re = RoundedSumOfProducts(a.Re, b.Re, a.Im, b.Im, true);
        const double im = RoundedSumOfProducts(a.Im, b.Re, a.Re, b.Im, false);
        ASSERT_EQ(Bits(z.Re), Bits(re)) << std::hexfloat << a.Re << " " << a.Im << " " << b.Re << " " << b.Im;
        ASSERT_EQ(Bits(z.Im), Bits(im)) << std::hexfloat << a.Re << " " << a.Im << " " << b.Re << " " << b.Im;
    }
}

TEST_P(Products, NormsWithOneSmallSquareRoundOnce) {
    Random r(20261221);
    for (int i = 0; i < kSamples; ++i) {
        const double re = Part(r, -100, 100), im = re * Part(r, -60, -1);
        const double v = RoundedSumOfProducts(re, re, im, im, false);
        for (const Complex z : {Complex{re, im}, Complex{im, -re}})
            ASSERT_EQ(Bits(GetParam().norm(z)), Bits(v)) << std::hexfloat << z.Re << " " << z.Im;
    }
}

TEST_P(Products, QuotientsWithCancellingNumeratorsRoundOnce) {
    Random r(20261222);
    for (int i = 0; i < kSamples; ++i) {
        const double br = Part(r, -60, 60), bi = Part(r, -60, 60), ar = Part(r, -60, 60);
        const double ai = Nudged(r, ar * br / bi);  // Im = ai*br - ar*bi nearly cancels
        Complex z{ar, ai};
        GetParam().divide(z, {br, bi});
        ASSERT_EQ(Bits(z.Re), Bits(RoundedQuotient(ar, br, ai, bi, br, bi))) << std::hexfloat << ar << " " << ai;
        ASSERT_EQ(Bits(z.Im), Bits(RoundedQuotient(ai, br, -ar, bi, br, bi))) << std::hexfloat << ar << " " << ai;
    }
}

INSTANTIATE_TEST_SUITE_P(Builds, Products, ::testing::ValuesIn(kBuilds),
                         [](const ::testing::TestParamInfo<Build>& info) { return std::string(info.param.name); });

}  // namespace
