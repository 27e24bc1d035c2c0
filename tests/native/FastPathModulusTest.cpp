// The modulus and the square root decided without the corrected root of the
// pair: both builds (split and fused) against the correctly rounded values
// of GNU MPFR, bit for bit, on random arguments and on those whose squares
// sum exactly (integers, one part far below the other, parts near equal).
#include <gtest/gtest.h>
#include <mpfr.h>

#include <cmath>
#include <cstdio>

#include "Complex.h"
#include "Support.h"
#include "Variants.h"

namespace {

using cm::Complex;
using cmtest::Bits;

// |z| correctly rounded.
double Hypot(double x, double y) {
    mpfr_t a, b, r;
    mpfr_inits2(53, a, b, r, static_cast<mpfr_ptr>(nullptr));
    mpfr_set_d(a, x, MPFR_RNDN);  // exact
    mpfr_set_d(b, y, MPFR_RNDN);
    mpfr_hypot(r, a, b, MPFR_RNDN);  // one rounding to 53 bits
    const double h = mpfr_get_d(r, MPFR_RNDN);
    mpfr_clears(a, b, r, static_cast<mpfr_ptr>(nullptr));
    return h;
}

struct Source {
    const char* name;
    Complex (*make)(cmtest::Random&);
};

const Source kSources[] = {
    {"moderate",
     [](cmtest::Random& r) {
         return Complex{r.LogUniform(-4, 4), r.LogUniform(-4, 4)};
     }},
    {"wide",
     [](cmtest::Random& r) {
         return Complex{r.LogUniform(-390, 390), r.LogUniform(-390, 390)};
     }},
    {"near equal",
     [](cmtest::Random& r) {
         const double x = r.LogUniform(-20, 20);
         return Complex{x, x * (1 + r.LogUniform(-52, -1))};
     }},
    {"far apart",
     [](cmtest::Random& r) {
         const double x = r.LogUniform(-20, 20);
         return Complex{x, x * r.LogUniform(-80, -20)};
     }},
    // Integer parts below 2^26: the sum of squares is exact in a double, and
    // for Pythagorean pairs the root is an integer.
    {"integers",
     [](cmtest::Random& r) {
         return Complex{static_cast<double>(r.Int(1, 1 << 26)), static_cast<double>(r.Int(1, 1 << 26))};
     }},
    {"triples",
     [](cmtest::Random& r) {
         const double m = r.Int(2, 3000), n = r.Int(1, 1999);
         const double k = std::ldexp(1.0, r.Int(-300, 300));
         return Complex{(m * m - n * n) * k, 2 * m * n * k};
     }},
};

TEST(FastModulus, AbsIsCorrectlyRoundedInBothBuilds) {
    constexpr int kSamples = 100000;
    const bool fused = cm::FusedBuildInUse();
    for (const Source& source : kSources) {
        cmtest::Random rng(2027);
        for (int i = 0; i < kSamples; ++i) {
            const Complex z = source.make(rng);
            const double expected = Hypot(z.Re, z.Im);
            ASSERT_EQ(Bits(cm::split::Abs(z)), Bits(expected))
                << source.name << std::hexfloat << " " << z.Re << " " << z.Im;
            if (fused) {
                ASSERT_EQ(Bits(cm::fused::Abs(z)), Bits(expected))
                    << source.name << std::hexfloat << " " << z.Re << " " << z.Im;
            }
        }
    }
}

}  // namespace
