// Negate, Reciprocal, the reciprocal circular and hyperbolic functions,
// LogBase and the predicates: special values bit-exactly (signed zeros,
// infinities, NaN-ness), exact cases, and the symmetries of each function by
// loops over random arguments.
#include <cmath>
#include <vector>

#include "TestSupport.h"

namespace cmtest {
namespace {

using namespace cm;

constexpr double N = kNaN;
constexpr double I = kInf;

struct Case {
    Complex z, expected;
};

using Unary = Complex (*)(Complex) noexcept;

void CheckTable(const char* name, Unary f, const std::vector<Case>& cases) {
    UnderEveryPrecision([&] {
        for (const Case& c : cases) EXPECT_SAME(f(c.z), c.expected) << name << Show(c.z);
    });
}

TEST(Negate, FlipsEverySign) {
    CheckTable("Negate", Negate,
               {
                   {{0, 0}, {-0.0, -0.0}},
                   {{-0.0, 0}, {0, -0.0}},
                   {{3, -4}, {-3, 4}},
                   {{I, -I}, {-I, I}},
                   {{N, 1}, {N, -1}},
               });
}

TEST(Reciprocal, SpecialAndExactValues) {
    CheckTable("Reciprocal", Reciprocal,
               {
                   // A zero imaginary part: the real reciprocal, and the zero turned.
                   {{3, 0}, {1.0 / 3, -0.0}},
                   {{3, -0.0}, {1.0 / 3, 0}},
                   {{-4, 0}, {-0.25, -0.0}},
                   {{0, 0}, {I, -0.0}},
                   {{0, -0.0}, {I, 0}},
                   {{-0.0, 0}, {-I, -0.0}},
                   {{-0.0, -0.0}, {-I, 0}},
                   {{I, 0}, {0, -0.0}},
                   {{-I, -0.0}, {-0.0, 0}},
                   {{N, 0}, {N, -0.0}},
                   {{kMinSubnormal, 0}, {I, -0.0}},
                   // A zero real part.
                   {{0, 2}, {0, -0.5}},
                   {{-0.0, 2}, {-0.0, -0.5}},
                   {{0, -0.25}, {0, 4}},
                   {{0, I}, {0, -0.0}},
                   {{-0.0, -I}, {-0.0, 0}},
                   {{0, N}, {0, N}},
                   // Complex infinities, NaN beside them included: zeros.
                   {{I, 2}, {0, -0.0}},
                   {{-I, -2}, {-0.0, 0}},
                   {{2, -I}, {0, 0}},
                   {{I, I}, {0, -0.0}},
                   {{I, N}, {0, -0.0}},
                   {{N, -I}, {0, 0}},
                   // NaN beside a finite nonzero part.
                   {{N, 2}, {N, N}},
                   {{2, N}, {N, N}},
                   {{N, N}, {N, N}},
                   // Exact quotients, in and far beyond the moderate range.
                   {{3, 4}, {0.12, -0.16}},
                   {{1, 1}, {0.5, -0.5}},
                   {{-1, 1}, {-0.5, -0.5}},
                   {{0x1p600, 0x1p600}, {0x1p-601, -0x1p-601}},
                   {{0x1p-1020, -0x1p-1020}, {0x1p1019, 0x1p1019}},
                   {{0x1p-1070, -0x1p-1070}, {I, I}},  // 2^1069 overflows
                   {{0x1p1023, 0x1p1023}, {0x1p-1024, -0x1p-1024}},
                   {{0x1p-600, 0x1p600}, {0, -0x1p-600}},  // Re = 2^-1800 rounds to 0
               });
}

// The reciprocal of a NaN-free value with an infinite part is the zero of
// its real part's sign and the opposite of its imaginary part's: the table
// above pins the NaN case, whose zero follows the NaN's sign bit.
TEST(Reciprocal, IsItsOwnInverseOnExactValues) {
    for (const Complex z : {Complex{2, 0}, Complex{0, -4}, Complex{0x1p-1000, 0}, Complex{1, 1}, Complex{-8, 8}})
        EXPECT_SAME(Reciprocal(Reciprocal(z)), z) << Show(z);
}

TEST(Sech, SpecialValues) {
    CheckTable("Sech", Sech,
               {
                   {{0, 0}, {1, -0.0}},    {{0, -0.0}, {1, 0}},  {{-0.0, 0}, {1, 0}},    {{-0.0, -0.0}, {1, -0.0}},
                   {{I, 0}, {0, -0.0}},    {{I, -0.0}, {0, 0}},  {{-I, 0}, {0, 0}},      {{I, 1}, {0, -0.0}},
                   {{I, 2}, {-0.0, -0.0}}, {{I, -2}, {-0.0, 0}}, {{-I, 1}, {0, 0}},      {{I, I}, {0, -0.0}},
                   {{I, N}, {0, -0.0}},    {{0, I}, {N, -0.0}},  {{0, N}, {N, -0.0}},    {{1, I}, {N, N}},
                   {{1, N}, {N, N}},       {{N, 0}, {N, -0.0}},  {{N, -0.0}, {N, 0}},    {{N, 1}, {N, N}},
                   {{N, N}, {N, N}},       {{N, I}, {N, N}},     {{1000, 0}, {0, -0.0}}, {{-1000, 1}, {0, 0}},
               });
}

TEST(Csch, SpecialValues) {
    CheckTable(
        "Csch", Csch,
        {
            {{0, 0}, {I, -0.0}},        {{0, -0.0}, {I, 0}},     {{-0.0, 0}, {-I, -0.0}}, {{-0.0, -0.0}, {-I, 0}},
            {{I, 0}, {0, -0.0}},        {{I, -0.0}, {0, 0}},     {{-I, 0}, {-0.0, -0.0}}, {{I, 1}, {0, -0.0}},
            {{I, 2}, {-0.0, -0.0}},     {{-I, 1}, {-0.0, -0.0}}, {{I, I}, {0, -0.0}},     {{I, N}, {0, -0.0}},
            {{0, I}, {0, N}},           {{-0.0, N}, {-0.0, N}},  {{1, I}, {N, N}},        {{1, N}, {N, N}},
            {{N, 0}, {N, -0.0}},        {{N, 1}, {N, N}},        {{N, N}, {N, N}},        {{1000, 0}, {0, -0.0}},
            {{-1000, 0}, {-0.0, -0.0}},
        });
}

TEST(Sec, SpecialValues) {
    // sec(x + iy) = sech(-y + ix).
    CheckTable("Sec", Sec,
               {
                   {{0, 0}, {1, 0}},
                   {{-0.0, 0}, {1, -0.0}},
                   {{0, -0.0}, {1, -0.0}},
                   {{-0.0, -0.0}, {1, 0}},
                   {{0, I}, {0, 0}},
                   {{0, -I}, {0, -0.0}},
                   {{1, I}, {0, 0}},
                   {{2, I}, {-0.0, 0}},
                   {{I, 0}, {N, 0}},
                   {{I, 1}, {N, N}},
                   {{N, 0}, {N, 0}},
                   {{N, 1}, {N, N}},
                   {{I, I}, {0, -0.0}},
                   {{N, I}, {0, -0.0}},
                   {{0, 1000}, {0, 0}},
               });
}

TEST(Csc, SpecialValues) {
    CheckTable("Csc", Csc,
               {
                   {{0, 0}, {I, -0.0}},
                   {{0, -0.0}, {I, 0}},
                   {{-0.0, 0}, {-I, -0.0}},
                   {{-0.0, -0.0}, {-I, 0}},
                   {{0, I}, {0, -0.0}},
                   {{0, -I}, {0, 0}},
                   {{1, I}, {0, -0.0}},
                   {{I, 0}, {N, -0.0}},
                   {{I, -0.0}, {N, 0}},
                   {{I, 1}, {N, N}},
                   {{N, 0}, {N, -0.0}},
                   {{N, 1}, {N, N}},
                   {{I, I}, {0, -0.0}},
               });
}

TEST(Cot, SpecialValues) {
    CheckTable("Cot", Cot,
               {
                   {{0, 0}, {I, -0.0}},
                   {{0, -0.0}, {I, 0}},
                   {{-0.0, 0}, {-I, -0.0}},
                   {{-0.0, -0.0}, {-I, 0}},
                   {{0, I}, {0, -1}},
                   {{1, I}, {0, -1}},
                   {{-1, -I}, {-0.0, 1}},
                   {{I, 0}, {N, -0.0}},
                   {{I, 1}, {N, N}},
                   {{N, 0}, {N, -0.0}},
                   {{N, 1}, {N, N}},
                   {{1, 400}, {0, -1}},
               });
}

TEST(Coth, SpecialValues) {
    CheckTable("Coth", Coth,
               {
                   {{0, 0}, {I, -0.0}},
                   {{0, -0.0}, {I, 0}},
                   {{-0.0, 0}, {-I, -0.0}},
                   {{-0.0, -0.0}, {-I, 0}},
                   {{I, 0}, {1, -0.0}},
                   {{I, 1}, {1, -0.0}},
                   {{I, 2}, {1, 0}},
                   {{-I, 1}, {-1, -0.0}},
                   {{I, I}, {1, -0.0}},
                   {{I, N}, {1, -0.0}},
                   {{0, I}, {0, N}},
                   {{0, N}, {0, N}},
                   {{1, I}, {N, N}},
                   {{N, 0}, {N, -0.0}},
                   {{N, 1}, {N, N}},
                   {{400, 1}, {1, -0.0}},
               });
}

// Each function's parity and conjugate symmetry, bit for bit.
// Correctly rounded (mpmath, 400 bits) where 1/tanh z, each of its parts
// rounded first, was one ulp off in both parts; in the four quadrants, and
// for cot through cot w = i coth(iw).
TEST(Coth, CorrectlyRounded) {
    const std::vector<Case> cases = {
        {{0x1.3c4bc20945877p-1, 0x1.c69bac6d71401p-4}, {0x1.c4f9efc49a9fcp+0, -0x1.fa9f9bf5ac081p-3}},
        {{0x1.44f7f8a0b948dp+3, 0x1.f5b0cac13e475p+2}, {0x1.ffffffe60ddf3p-1, -0x1.9067bc221d9b3p-34}},
        {{0x1.4e99f033b5615p+0, -0x1.06a24a2f23bdcp+3}, {0x1.c80295b255246p-1, -0x1.5cd0aaada4571p-4}},
        {{0x1.b445cd23d2f5cp+3, 0x1.59d4a8ba42504p-4}, {0x1.00000000031e9p+0, -0x1.104bdf52ee73p-41}},
        {{0x1.4ba71c64a905p+2, -0x1.2acae305e3b08p+2}, {0x1.fff7c354bedc5p-1, 0x1.71ffb7f0b2dcbp-18}},
        {{0x1.93fc3fed43c9ap+3, 0x1.7ab0e87607278p+1}, {0x1.00000000163a7p+0, 0x1.10bbe11407a08p-37}},
    };
    UnderEveryPrecision([&] {
        for (const Case& c : cases)
            for (double sx : {1.0, -1.0})
                for (double sy : {1.0, -1.0}) {
                    const Complex z{sx * c.z.Re, sy * c.z.Im}, w{sx * c.expected.Re, sy * c.expected.Im};
                    EXPECT_SAME(Coth(z), w) << "Coth" << Show(z);
                    EXPECT_SAME(Cot({z.Im, -z.Re}), (Complex{-w.Im, w.Re})) << "Cot" << Show({z.Im, -z.Re});
                }
    });
}

// Correctly rounded (mpmath, 400 bits) where the quotient of the real
// functions' products was an ulp off in both parts; in the four quadrants
// (sech is even, csch odd, both conjugate-symmetric), and for sec and csc
// through sec w = sech(iw), csc w = i csch(iw).
TEST(SechAndCsch, CorrectlyRounded) {
    const std::vector<Case> sech = {
        {{0x1.93e1a0660a8fep+3, -0x1.3d7e668d89176p-3}, {0x1.b5bc7ad8bec33p-18, 0x1.11a3591254941p-20}},
        {{0x1.6cb9c682b9df3p+2, -0x1.0d6cfe98b1efcp+2}, {-0x1.a70687aab35eap-9, -0x1.80c5694bf7edbp-8}},
        {{0x1.90e8ebf5d2e57p+3, 0x1.4e71610548b75p+2}, {0x1.dd72a411d686bp-19, 0x1.a7838bc664358p-18}},
    };
    const std::vector<Case> csch = {
        {{0x1.06a26a05c1a0dp+0, 0x1.3fe9fd29254c4p-3}, {0x1.995c70e9194efp-1, -0x1.4dee36ed42ec3p-3}},
        {{0x1.6cb9c682b9df3p+2, -0x1.0d6cfe98b1efcp+2}, {-0x1.a7017ea0fefabp-9, -0x1.80c540a9b528cp-8}},
        {{0x1.90e8ebf5d2e57p+3, 0x1.4e71610548b75p+2}, {0x1.dd72a41168fefp-19, 0x1.a7838bc662836p-18}},
    };
    UnderEveryPrecision([&] {
        for (double sx : {1.0, -1.0})
            for (double sy : {1.0, -1.0}) {
                for (const Case& c : sech) {
                    const Complex z{sx * c.z.Re, sy * c.z.Im}, w{c.expected.Re, sx * sy * c.expected.Im};
                    EXPECT_SAME(Sech(z), w) << "Sech" << Show(z);
                    EXPECT_SAME(Sec({z.Im, -z.Re}), w) << "Sec" << Show({z.Im, -z.Re});
                }
                for (const Case& c : csch) {
                    const Complex z{sx * c.z.Re, sy * c.z.Im}, w{sx * c.expected.Re, sy * c.expected.Im};
                    EXPECT_SAME(Csch(z), w) << "Csch" << Show(z);
                    EXPECT_SAME(Csc({z.Im, -z.Re}), (Complex{-w.Im, w.Re})) << "Csc" << Show({z.Im, -z.Re});
                }
            }
    });
}

TEST(ReciprocalFunctions, SymmetriesHoldBitForBit) {
    struct Symmetry {
        const char* name;
        Unary f;
        bool odd;
    };
    const Symmetry all[] = {{"Sec", Sec, false},   {"Csc", Csc, true},   {"Cot", Cot, true},
                            {"Sech", Sech, false}, {"Csch", Csch, true}, {"Coth", Coth, true}};
    Random random(18);
    for (const Symmetry& s : all) {
        for (int i = 0; i < 2000; ++i) {
            const double scale = i % 2 == 0 ? 8 : 30;
            const Complex z{random.LogUniform(-30, scale), random.LogUniform(-30, scale)};
            const Complex w = s.f(z);
            EXPECT_SAME(s.f(Conj(z)), Conj(w)) << s.name << Show(z);
            const Complex negated = s.f(Negate(z));
            EXPECT_SAME(negated, s.odd ? Negate(w) : w) << s.name << Show(z);
        }
    }
}

TEST(LogBase, SpecialAndExactValues) {
    struct BinaryCase {
        Complex z, base, expected;
    };
    const std::vector<BinaryCase> cases = {
        {{8, 0}, {2, 0}, {3, 0}},
        {{1000, 0}, {10, 0}, {3, 0}},
        {{1000, 0}, {10, -0.0}, {3, 0}},
        {{0.01, 0}, {10, 0}, {-2, 0}},
        // ln b of the double nearest e is 1 - 1.96e-17: i pi / ln b rounds
        // above pi (mpmath: 3.14159265358979340554...).
        {{-1, 0}, {0x1.5bf0a8b145769p+1, 0}, {0, 0x1.921fb54442d19p+1}},
        // Exact powers of the base give their exponent, which one rounding
        // of each logarithm before the quotient missed.
        {{9, 0}, {3, 0}, {2, 0}},
        {{0x1p-1000, 0}, {0.5, 0}, {1000, -0.0}},
        {{-125, 0}, {5, 0}, {3, 0x1.f3b50b532649dp+0}},  // Im pi / ln 5 (mpmath)
        {{1, 0}, {1, 0}, {N, N}},                     // ln 1 = 0: 0/0 in each part
        {{2, 0}, {1, 0}, {I, N}},
        {{0, 0}, {4, 0}, {-I, 0}},
        {{0, 0}, {0.25, 0}, {I, -0.0}},
        {{N, 0}, {4, 0}, {N, N}},
        {{4, 0}, {N, 0}, {N, N}},
        {{I, 0}, {4, 0}, {I, 0}},
        // A complex base: the core's quotient of the logarithms.
        {{-1, 0}, {-1, 0}, {1, 0}},  // i pi / i pi
        {{1, 0}, {-1, 0}, {0, 0}},
    };
    UnderEveryPrecision([&] {
        for (const BinaryCase& c : cases)
            EXPECT_SAME(LogBase(c.z, c.base), c.expected) << Show(c.z) << " base " << Show(c.base);
    });
    // Bases 2 and 10 are Log2 and Log10, bit for bit.
    Random random(10);
    for (int i = 0; i < 1000; ++i) {
        const Complex z{random.LogUniform(-60, 60), random.LogUniform(-60, 60)};
        EXPECT_SAME(LogBase(z, {2, 0}), Log2(z)) << Show(z);
        EXPECT_SAME(LogBase(z, {10, -0.0}), Log10(z)) << Show(z);
    }
}

TEST(Predicates, ClassifyEitherPart) {
    struct PredicateCase {
        Complex z;
        bool nan, infinite, finite;
    };
    const PredicateCase cases[] = {
        {{0, 0}, false, false, true},        {{-0.0, kMinSubnormal}, false, false, true},
        {{kMax, -kMax}, false, false, true}, {{I, 0}, false, true, false},
        {{0, -I}, false, true, false},       {{N, 0}, true, false, false},
        {{0, N}, true, false, false},        {{I, N}, true, true, false},
        {{N, -I}, true, true, false},        {{N, N}, true, false, false},
    };
    for (const PredicateCase& c : cases) {
        EXPECT_EQ(IsNaN(c.z), c.nan) << Show(c.z);
        EXPECT_EQ(IsInfinite(c.z), c.infinite) << Show(c.z);
        EXPECT_EQ(IsFinite(c.z), c.finite) << Show(c.z);
    }
}

TEST(Predicates, EqualsIsIeeeEqualityOfBothParts) {
    struct EqualsCase {
        Complex a, b;
        bool equal;
    };
    const EqualsCase cases[] = {
        {{1, 2}, {1, 2}, true},   {{0, 0}, {-0.0, -0.0}, true},
        {{I, -I}, {I, -I}, true}, {{1, 2}, {1, 2.0000000000000004}, false},
        {{1, 2}, {2, 1}, false},  {{N, 0}, {N, 0}, false},
        {{1, N}, {1, N}, false},  {{I, 0}, {-I, 0}, false},
    };
    for (const EqualsCase& c : cases) {
        EXPECT_EQ(Equals(c.a, c.b), c.equal) << Show(c.a) << Show(c.b);
        EXPECT_EQ(Equals(c.b, c.a), c.equal) << Show(c.b) << Show(c.a);
    }
}

}  // namespace
}  // namespace cmtest
