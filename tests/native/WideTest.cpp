// The rounding of a scaled pair, (hi + lo)*2^n to double: one rounding also
// below the normal range, where lo decides the ties that hi alone sits on;
// and the pairs with exponents of their own that carry it.
#include "Exact.h"
#include "TestSupport.h"

namespace cmtest {
namespace {

using cm::exact::Pair;

TEST(RoundScaled, OneRoundingAtTheEdgesOfTheRange) {
    constexpr double tiny = 0x1p-80;  // a lower half far below hi's last place
    struct Case {
        Pair p;
        int n;
        double expected;
    };
    const Case cases[] = {
        {{1, 0}, 0, 1},
        {{1, 0}, -1022, kMinNormal},
        {{0x1.fffffffffffffp+0, 0}, 1023, kMax},
        {{1, 0}, 1024, kInf},
        {{-1, 0}, 1024, -kInf},
        {{1, 0}, -1074, kMinSubnormal},
        // Exactly half the smallest subnormal: the tie goes to the even 0,
        // unless lo puts the value above or below the midpoint.
        {{1, 0}, -1075, 0},
        {{1, tiny}, -1075, kMinSubnormal},
        {{1, -tiny}, -1075, 0},
        {{-1, -tiny}, -1075, -kMinSubnormal},
        {{-1, 0}, -1075, -0.0},
        // 1.5 subnormal units: the tie goes to the even 2, lo below it to 1.
        {{1.5, 0}, -1074, 2 * kMinSubnormal},
        {{1.5, -tiny}, -1074, kMinSubnormal},
        {{1.5, tiny}, -1074, 2 * kMinSubnormal},
        // 2.5 units: even 2, or 3 with lo above.
        {{1.25, 0}, -1073, 2 * kMinSubnormal},
        {{1.25, tiny}, -1073, 3 * kMinSubnormal},
        // Not a tie: lo cannot move it.
        {{1.75, -tiny}, -1074, 2 * kMinSubnormal},
        // Rounding up to the smallest normal.
        {{0x1.fffffffffffffp+0, 0}, -1023, kMinNormal},
        {{1, 0}, -1200, 0},
        {{-0.0, 0}, 5, -0.0},
    };
    for (const Case& c : cases) {
        EXPECT_SAME(cm::exact::RoundScaled(c.p, c.n), c.expected)
            << Show(c.p.hi) << " " << Show(c.p.lo) << " n " << c.n;
    }
}

TEST(Wide, ProductsAndSumsBeyondTheRange) {
    using namespace cm::exact;
    // 2^-1074 * 2^1074 * 3 = 3, through exponents no double holds.
    const Wide a = WideOf(kMinSubnormal), b = WideOf(0x1p1000), c = WideOf(0x1p74 * 3);
    EXPECT_SAME(Round(Multiply(Multiply(a, b), c)), 3.0);
    // (1e300 * 1e300) / 1e300 = 1e300 exactly, the product never rounded.
    EXPECT_SAME(Round(Divide(Multiply(WideOf(1e300), WideOf(1e300)), WideOf(1e300))), 1e300);
    // x*x - x*x cancels to zero; beside 2^1000 a 1 is far below the pair and dropped.
    const Wide big = Multiply(WideOf(1e200), WideOf(1e200));
    EXPECT_EQ(Add(big, Multiply(WideOf(-1e200), WideOf(1e200))).m.hi, 0.0);
    EXPECT_SAME(Round(Add(WideOf(0x1p1000), WideOf(1))), 0x1p1000);
    // A subnormal keeps every bit.
    EXPECT_SAME(Round(WideOf(-3e-320)), -3e-320);
}

}  // namespace
}  // namespace cmtest
