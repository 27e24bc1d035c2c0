// Shared helpers of the native tests: the one comparator for special values,
// printing, and running a check under each x87 precision control.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <initializer_list>
#include <limits>
#include <ostream>
#include <string>

#include "Complex.h"
#include "Support.h"

namespace cm {

// gtest prints values through this.
inline void PrintTo(const Complex& z, std::ostream* os) {
    char buffer[96];
    std::snprintf(buffer, sizeof buffer, "(%a, %a)", z.Re, z.Im);
    *os << buffer;
}

}  // namespace cm

namespace cmtest {

using cm::Complex;

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kMax = std::numeric_limits<double>::max();
constexpr double kMinNormal = std::numeric_limits<double>::min();
constexpr double kMinSubnormal = std::numeric_limits<double>::denorm_min();

// The comparator of every special-value check: a NaN matches any NaN (sign
// and payload ignored); otherwise the bit patterns must be equal, so +0 and
// -0 differ.
inline bool Same(double a, double b) { return (std::isnan(a) && std::isnan(b)) || Bits(a) == Bits(b); }
inline bool Same(Complex a, Complex b) { return Same(a.Re, b.Re) && Same(a.Im, b.Im); }

inline std::string Show(double x) {
    char buffer[48];
    std::snprintf(buffer, sizeof buffer, "%a", x);
    return buffer;
}
inline std::string Show(Complex z) { return "(" + Show(z.Re) + ", " + Show(z.Im) + ")"; }

template <typename T>
::testing::AssertionResult SameValue(const char* actual_text, const char* expected_text, T actual, T expected) {
    if (Same(actual, expected)) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << actual_text << " is " << Show(actual) << ", expected " << expected_text
                                         << " = " << Show(expected);
}

// Distance in units in the last place: the number of doubles between a and b
// (+0 and -0 one point; NaN only matches NaN).
inline uint64_t UlpDistance(double a, double b) {
    if (std::isnan(a) || std::isnan(b)) return std::isnan(a) && std::isnan(b) ? 0 : UINT64_MAX;
    auto ordinal = [](double x) {
        const int64_t bits = static_cast<int64_t>(Bits(x));
        return bits < 0 ? -(bits & INT64_MAX) : bits;
    };
    const int64_t x = ordinal(a), y = ordinal(b);
    return x > y ? static_cast<uint64_t>(x) - static_cast<uint64_t>(y)
                 : static_cast<uint64_t>(y) - static_cast<uint64_t>(x);
}

#define EXPECT_SAME(actual, expected) EXPECT_PRED_FORMAT2(::cmtest::SameValue, actual, expected)
#define ASSERT_SAME(actual, expected) ASSERT_PRED_FORMAT2(::cmtest::SameValue, actual, expected)

// Runs body under the given x87 precision controls.
inline void UnderPrecisions(std::initializer_list<Precision> precisions, const std::function<void()>& body) {
    for (Precision p : precisions) {
        SCOPED_TRACE(p == Precision::Extended ? "x87 64-bit precision"
                     : p == Precision::Double ? "x87 53-bit precision"
                                              : "x87 24-bit precision");
        ScopedPrecision scope(p);
        body();
#ifndef CM_TEST_X87
        break;
#endif
    }
}

// Runs body under each precision control the core must hold its results in.
inline void UnderEachPrecision(const std::function<void()>& body) {
    UnderPrecisions({Precision::Extended, Precision::Double}, body);
}

// The same with the 24-bit control too: for the functions whose results do
// not depend on the precision control at all.
inline void UnderEveryPrecision(const std::function<void()>& body) {
    UnderPrecisions({Precision::Extended, Precision::Double, Precision::Single}, body);
}

}  // namespace cmtest
