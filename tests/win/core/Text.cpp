// The text form as the cross-built core runs it in a host: the same texts
// and bit-exact round trips under the x87 precision controls that hosts set
// (24 bits in Direct3D hosts, 53 in most others, 64 in a mingw-w64 main),
// since the standard library's conversions are not built with SSE2 only.
#include <cstdint>
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "Guarded.h"
#include "Text.h"
#include "X87Precision.h"

namespace {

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

bool Same(double a, double b) {
    return (a != a && b != b) || Bits(a) == Bits(b);
}

using cmtest::X87Precision;

std::string Format(cm::Complex z) {
    char buffer[cm::kMaxComplexText];
    return std::string(buffer, cm::FormatComplex(z, buffer));
}

TEST(Text, SameUnderEveryPrecisionControl) {
    for (int bits : {24, 53, 64}) {
        SCOPED_TRACE(bits);
        X87Precision precision(bits);
        EXPECT_EQ(Format({-2.5e-7, 1e300}), "-2.5e-7+1e+300i");
        EXPECT_EQ(Format({0.1, -1.0 / 3}), "0.1-0.3333333333333333i");
        EXPECT_EQ(Format({5e-324, 1.7976931348623157e308}), "5e-324+1.7976931348623157e+308i");
        char buffer[cm::kMaxComplexText];
        EXPECT_EQ(std::string(buffer, cm::FormatComplex({1.0 / 3, -2.0 / 3}, buffer, 3, 'j')), "0.333-0.667j");
        EXPECT_EQ(std::string(buffer, cm::FormatComplex({0.1, 5e-324}, buffer, 17, 'i')),
                  "0.10000000000000001+4.9406564584124654e-324i");
        for (const char* text : {"(3,4)", "(3+4j)", "3+4I"}) {
            cm::Complex z{0, 0};
            EXPECT_TRUE(cm::ParseComplex(text, z) && z.Re == 3 && z.Im == 4) << text;
        }
        uint64_t state = 0x243F6A8885A308D3ull;
        auto next = [&state] {
            state ^= state << 13;
            state ^= state >> 7;
            state ^= state << 17;
            return state;
        };
        int failures = 0;
        for (int i = 0; i < 200000 && failures < 5; ++i) {
            // Half of the parts short decimals, where a fast path of the
            // reader computes in floating point.
            const uint64_t r = next();
            const double re = (r & 1) ? static_cast<double>(static_cast<int32_t>(r >> 32)) / 1000 : FromBits(r);
            const cm::Complex z{re, FromBits(next())};
            const std::string text = Format(z);
            cm::Complex back{7, 7};
            if (!cm::ParseComplex(text, back) || !Same(back.Re, z.Re) || !Same(back.Im, z.Im)) {
                ++failures;
                ADD_FAILURE() << '"' << text << "\" did not read back";
            }
        }
    }
}

// Under a host's trapping environment (inexact and invalid unmasked on both
// units, 24-bit precision): the right values, no trap, also for a signalling
// NaN, and the environment as it was, no flag raised in it. No floating-point
// work of the test's own meanwhile.
TEST(Text, LeavesTheCallersEnvironment) {
    cmtest::FailOnFaults();  // a trap ends the program with a line, not a hang
    unsigned short control, trapping, controlAfter, status;
    unsigned mxcsr, trappingMxcsr, mxcsrAfter;
    __asm__ volatile("fnstcw %0" : "=m"(control));
    __asm__ volatile("stmxcsr %0" : "=m"(mxcsr));
    trapping = static_cast<unsigned short>(control & ~0x0321);
    trappingMxcsr = (mxcsr & ~0x1080u) & ~0x3Fu;
    cm::Complex z{7, 7}, signalling{FromBits(0x7FF0000000000001ull), 1};
    char buffer[cm::kMaxComplexText], nan[cm::kMaxComplexText];
    __asm__ volatile("fnclex\n\tfldcw %0\n\tldmxcsr %1" : : "m"(trapping), "m"(trappingMxcsr) : "memory");
    const bool read = cm::ParseComplex("0.1-4.328810333824956e+31i", z);
    const std::size_t length = cm::FormatComplex(z, buffer);
    const std::size_t nanLength = cm::FormatComplex(signalling, nan);
    __asm__ volatile("fnstcw %0\n\tfnstsw %1\n\tstmxcsr %2"
                     : "=m"(controlAfter), "=m"(status), "=m"(mxcsrAfter)
                     :
                     : "memory");
    const unsigned quiet = mxcsr & ~0x3Fu;
    __asm__ volatile("fnclex\n\tfldcw %0\n\tldmxcsr %1" : : "m"(control), "m"(quiet) : "memory");

    ASSERT_TRUE(read);
    EXPECT_EQ(Bits(z.Re), Bits(0.1));
    EXPECT_EQ(Bits(z.Im), Bits(-4.328810333824956e+31));
    EXPECT_EQ(std::string(buffer, length), "0.1-4.328810333824956e+31i");
    EXPECT_EQ(std::string(nan, nanLength), "nan+i");
    EXPECT_EQ(controlAfter, trapping);
    EXPECT_EQ(status & 0x3F, 0) << "x87 flags raised";
    EXPECT_EQ(mxcsrAfter, trappingMxcsr) << "MXCSR changed or flags raised";
}

}  // namespace
