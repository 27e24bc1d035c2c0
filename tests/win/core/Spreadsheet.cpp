// The spreadsheet set of the cross-built core (Negate, Reciprocal, the
// reciprocal circular and hyperbolic functions, LogBase, Sum, Product) as a
// host runs it: the same bits under the 24- and 53-bit x87 precision
// controls as under 64-bit, for every pairing of special parts and for
// random finite arguments.
#include <cstdint>
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "Complex.h"
#include "X87Precision.h"

namespace {

// Calls each function in the table on one fixed list of arguments, first under 64-bit x87
// precision to store reference results, then under 24 and 53 bits to compare with them. Results
// are compared as bit patterns, which tells 0.0 from -0.0 and lets a NaN match itself, where ==
// would do neither. The order of the list matters, because second arguments are picked from it by
// position.
uint64_t Bits(double x) {
    uint64_t b;
    std::memcpy(&b, &x, 8);
    return b;
}

double FromBits(uint64_t b) {
    double x;
    std::memcpy(&x, &b, 8);
    return x;
}

using cmtest::X87Precision;

struct Function {
    // One signature serves all the functions, so those of one argument ignore the second. Sum and
    // Product get the three values a, b, a.
    const char* name;
    cm::Complex (*call)(cm::Complex, cm::Complex);
};

// clang-format off
const Function kFunctions[] = {
    {"Negate",     [](cm::Complex a, cm::Complex) { return cm::Negate(a); }},
    {"Reciprocal", [](cm::Complex a, cm::Complex) { return cm::Reciprocal(a); }},
    {"Sec",        [](cm::Complex a, cm::Complex) { return cm::Sec(a); }},
    {"Csc",        [](cm::Complex a, cm::Complex) { return cm::Csc(a); }},
    {"Cot",        [](cm::Complex a, cm::Complex) { return cm::Cot(a); }},
    {"Sech",       [](cm::Complex a, cm::Complex) { return cm::Sech(a); }},
    {"Csch",       [](cm::Complex a, cm::Complex) { return cm::Csch(a); }},
    {"Coth",       [](cm::Complex a, cm::Complex) { return cm::Coth(a); }},
    {"LogBase",    [](cm::Complex a, cm::Complex b) { return cm::LogBase(a, b); }},
    {"Sum",        [](cm::Complex a, cm::Complex b) { const cm::Complex z[] = {a, b, a}; return cm::Sum(z, 3); }},
    {"Product",    [](cm::Complex a, cm::Complex b) { const cm::Complex z[] = {a, b, a}; return cm::Product(z, 3); }},
};
// clang-format on

std::vector<cm::Complex> Arguments() {
    // Signed zeros, subnormals, the smallest normal number, values near overflow, infinities and a
    // NaN stand beside ordinary values. The 18 parts give 324 pairs.
    const double parts[] = {0.0,
                            -0.0,
                            0x1p-1074,
                            -3e-320,
                            0x1p-1022,
                            1e-300,
                            0.6,
                            -0.8,
                            1,
                            -1,
                            3,
                            25,
                            -710,
                            1e300,
                            -1.7976931348623157e308,
                            __builtin_inf(),
                            -__builtin_inf(),
                            __builtin_nan("")};
    std::vector<cm::Complex> arguments;
    for (double re : parts)
        for (double im : parts) arguments.push_back({re, im});
    // A fixed seed gives the same arguments on every run, so the index in a failure message can be
    // looked up again. It must not be zero, since the shifts and xors would then yield only zeros.
    uint64_t state = 0x9E3779B97F4A7C15ull;
    auto next = [&state] {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        return state;
    };
    for (int i = 0; i < 3000; ++i) {
        auto part = [&] {
            // Even entries scale a signed 32-bit integer by 2^-26, which gives values from -32 up
            // to just under 32.
            if (i % 2 == 0) return static_cast<double>(static_cast<int32_t>(next() >> 32)) * 0x1p-26;  // moderate
            for (;;) {
                const double x = FromBits(next());
                // For an infinity or a NaN the difference is NaN, so the test fails and another
                // pattern is drawn.
                if (x - x == 0) return x;  // finite
            }
        };
        // A braced list is evaluated from left to right, so the real part is always drawn first.
        arguments.push_back({part(), part()});
    }
    return arguments;
}

TEST(Spreadsheet, SameBitsUnderEveryPrecisionControl) {
    const std::vector<cm::Complex> arguments = Arguments();
    for (const Function& f : kFunctions) {
        std::vector<cm::Complex> reference;
        {
            // The inner block ends the 64-bit setting before the narrower ones are tried.
            X87Precision precision(64);
            // The second argument comes from the far end of the list: 0 goes with 3323, so each
            // special pair meets a random one. The loop below must pair them the same way.
            for (size_t i = 0; i < arguments.size(); ++i)
                reference.push_back(f.call(arguments[i], arguments[arguments.size() - 1 - i]));
        }
        for (int bits : {24, 53}) {
            int differing = 0;
            for (size_t i = 0; i < arguments.size(); ++i) {
                cm::Complex got;
                {
                    // Covers the call alone, so the comparison and the message run outside the
                    // narrowed setting.
                    X87Precision precision(bits);
                    got = f.call(arguments[i], arguments[arguments.size() - 1 - i]);
                }
                // The counter moves only when the bits differ. The first three differences are
                // reported one by one, and the check after the loop gives the total.
                if ((Bits(got.Re) != Bits(reference[i].Re) || Bits(got.Im) != Bits(reference[i].Im)) &&
                    ++differing <= 3)
                    ADD_FAILURE() << f.name << " of argument " << i << " differs under the " << bits << "-bit control";
            }
            EXPECT_EQ(differing, 0) << f.name << ", " << bits << "-bit control";
        }
    }
}

}  // namespace
