// Sum and Product of any number of operands: the special values, the exact
// rounding of Sum against MPFR's correctly rounded sum (any order, any
// cancellation, the whole range), and Product's stated bound against GNU MPC.
#include <mpc.h>
#include <mpfr.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "TestSupport.h"

namespace cmtest {
namespace {

using namespace cm;

constexpr double N = kNaN;
constexpr double I = kInf;

// The real parts as given, imaginary parts the same values negated and reversed.
Complex SumOfReals(std::vector<double> parts) {
    std::vector<Complex> operands;
    for (size_t i = 0; i < parts.size(); ++i) operands.push_back({parts[i], -parts[parts.size() - 1 - i]});
    return Sum(operands.data(), operands.size());
}

TEST(Sum, RoundsTheExactSumOnce) {
    struct Case {
        std::vector<double> parts;
        double expected;
    };
    const Case cases[] = {
        {{}, 0},
        {{3}, 3},
        {{1e308, 1e308, -1e308}, 1e308},                   // an intermediate overflow that cancels
        {{1, 1e-300, -1}, 1e-300},                         // an addend far below the others
        {{0x1p-1074, 0x1p-1074}, 0x1p-1073},               // subnormals, exactly
        {{0x1p-1022, -0x1p-1074}, 0x1p-1022 - 0x1p-1074},  // across the normal boundary
        {{1, 0x1p-53}, 1},                                 // a tie, to even
        {{1, 0x1p-53, 0x1p-106}, 1 + 0x1p-52},             // just above the tie
        {{1 + 0x1p-52, 0x1p-53}, 1 + 0x1p-51},             // a tie, to even upward
        {{0x1p-106, 1, 0x1p-53}, 1 + 0x1p-52},             // the same in another order
        {{kMax, 0x1p970}, I},                              // the tie at the top rounds to infinity
        {{kMax, 0x1p969}, kMax},
        {{-kMax, -kMax, kMax}, -kMax},
        {{kMax, kMax}, I},
        {{-kMax, -kMax}, -I},
        {{0.1, 0.2, -0.3}, 2.7755575615628914e-17},  // the exact residue of the doubles
        {{1e16, 1, -1e16}, 1},
        {{-0.0}, -0.0},
        {{-0.0, -0.0, -0.0}, -0.0},
        {{-0.0, 0}, 0},
        {{1, -1}, 0},
        {{-1, 1}, 0},
        {{I, 1e308, 1e308}, I},
        {{-I, -1}, -I},
        {{I, -I}, N},
        {{N, 1}, N},
        {{1, N, I}, N},
    };
    UnderEveryPrecision([&] {
        for (const Case& c : cases) {
            const Complex s = SumOfReals(c.parts);
            EXPECT_SAME(s.Re, c.expected) << c.parts.size() << " parts";
            // The negated parts: an exact zero is +0 there unless every part is -0, which none is.
            EXPECT_SAME(s.Im, c.expected == 0 ? 0.0 : -c.expected) << c.parts.size() << " parts";
        }
    });
}

// Random operands over the whole range and in clusters that cancel, in
// several orders: every part is MPFR's correctly rounded sum, bit for bit.
TEST(Sum, IsCorrectlyRoundedInAnyOrder) {
    Random random(1801);
    mpfr_t total;
    mpfr_init2(total, 64);
    for (int trial = 0; trial < 3000; ++trial) {
        const int n = random.Int(1, trial % 10 == 0 ? 400 : 12);
        std::vector<Complex> operands(n);
        const int kind = trial % 4;
        for (Complex& z : operands) {
            auto part = [&] {
                switch (kind) {
                    case 0:  // any finite value, subnormals included
                        for (;;) {
                            const double x = FromBits(random.Next());
                            if (std::isfinite(x)) return x;
                        }
                    case 1:
                        return random.LogUniform(-60, 60);
                    case 2:
                        return random.LogUniform(-1074, -1000);
                    default:
                        return random.LogUniform(1000, 1024);
                }
            };
            z = {part(), part()};
        }
        if (trial % 3 == 0) {  // cancel most of it: append the negations of some, shuffled
            const size_t half = operands.size() / 2;
            for (size_t i = 0; i < half; ++i) operands.push_back(Negate(operands[i]));
            for (size_t i = operands.size() - 1; i > 0; --i)
                std::swap(operands[i], operands[static_cast<size_t>(random.Int(0, static_cast<int>(i)))]);
        }
        auto exact = [&](bool re) {
            std::vector<mpfr_t> values(operands.size());
            std::vector<mpfr_ptr> pointers;
            for (size_t i = 0; i < operands.size(); ++i) {
                mpfr_init2(values[i], 53);
                mpfr_set_d(values[i], re ? operands[i].Re : operands[i].Im, MPFR_RNDN);
                pointers.push_back(values[i]);
            }
            mpfr_set_emin(-1073);  // the double format, subnormals included
            mpfr_set_emax(1024);
            mpfr_set_prec(total, 53);
            const int t = mpfr_sum(total, pointers.data(), pointers.size(), MPFR_RNDN);
            mpfr_subnormalize(total, t, MPFR_RNDN);
            const double result = mpfr_get_d(total, MPFR_RNDN);
            mpfr_set_emin(mpfr_get_emin_min());
            mpfr_set_emax(mpfr_get_emax_max());
            for (mpfr_t& v : values) mpfr_clear(v);
            return result;
        };
        const Complex ours = Sum(operands.data(), operands.size());
        // MPFR's exact zero is +0; the only -0 sum is of -0 parts alone, which these are not.
        EXPECT_SAME(ours.Re, exact(true)) << operands.size() << " operands, trial " << trial;
        EXPECT_SAME(ours.Im, exact(false)) << operands.size() << " operands, trial " << trial;
    }
    mpfr_clear(total);
}

TEST(Product, SpecialAndExactValues) {
    const Complex none = Product(nullptr, 0);
    EXPECT_SAME(none, (Complex{1, 0}));
    const Complex one[] = {{-0.0, N}};
    EXPECT_SAME(Product(one, 1), one[0]);
    const Complex exact[] = {{1, 1}, {1, 1}, {1, 1}, {1, 1}};  // (1+i)^4 = -4
    EXPECT_SAME(Product(exact, 4), (Complex{-4, 0}));
    // Two operands: Multiply bit for bit, special values included.
    const double parts[] = {0, -0.0, 1, -3, 1e300, kMinSubnormal, I, -I, N};
    UnderEveryPrecision([&] {
        for (double a : parts)
            for (double b : parts)
                for (double c : parts) {
                    const Complex operands[] = {{a, b}, {c, a}};
                    Complex expected = operands[0];
                    MultiplyAssign(expected, operands[1]);
                    EXPECT_SAME(Product(operands, 2), expected) << Show(operands[0]) << Show(operands[1]);
                }
    });
}

// The stated bound: normwise relative error at most (n - 1) 2^-53 (1 + n 2^-53).
TEST(Product, MeetsItsNormwiseBound) {
    Random random(1802);
    mpc_t exact, factor;
    mpc_init2(exact, 600);
    mpc_init2(factor, 53);
    mpfr_t error, norm;
    mpfr_inits2(128, error, norm, nullptr);
    double worst = 0;
    for (int trial = 0; trial < 2000; ++trial) {
        const int n = random.Int(2, 40);
        std::vector<Complex> operands(n);
        for (Complex& z : operands) z = {random.LogUniform(-8, 8), random.LogUniform(-8, 8)};
        const Complex ours = Product(operands.data(), operands.size());
        mpc_set_ui(exact, 1, MPC_RNDNN);
        for (const Complex& z : operands) {
            mpc_set_d_d(factor, z.Re, z.Im, MPC_RNDNN);
            mpc_mul(exact, exact, factor, MPC_RNDNN);  // 600 bits: exact for 40 factors
        }
        mpc_abs(norm, exact, MPFR_RNDN);
        mpc_set_d_d(factor, ours.Re, ours.Im, MPC_RNDNN);
        mpc_sub(exact, exact, factor, MPC_RNDNN);
        mpc_abs(error, exact, MPFR_RNDN);
        mpfr_div(error, error, norm, MPFR_RNDN);
        const double relative = mpfr_get_d(error, MPFR_RNDN) * 0x1p53;  // in units of 2^-53
        const double bound = (n - 1) * (1 + n * 0x1p-53);
        EXPECT_LE(relative, bound) << n << " operands, trial " << trial;
        worst = std::max(worst, relative / (n - 1));
    }
    std::printf("Product: worst normwise error %.3f (n - 1) 2^-53\n", worst);
    mpfr_clears(error, norm, nullptr);
    mpc_clear(exact);
    mpc_clear(factor);
}

}  // namespace
}  // namespace cmtest
