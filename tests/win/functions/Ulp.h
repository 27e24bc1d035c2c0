// Distance between two doubles in units in the last place: the number of
// doubles from one to the other (+0 and -0 count as one point; an infinity
// is one step past the largest double).
#pragma once

#include <cstdint>
#include <cstring>

namespace ulptest {

inline int64_t Ordinal(double x) {
    int64_t bits;
    std::memcpy(&bits, &x, sizeof bits);
    return bits < 0 ? -(bits & INT64_MAX) : bits;
}

// NaN against anything but a NaN is as far as can be; two NaNs agree.
inline uint64_t Distance(double a, double b) {
    if (a != a || b != b) return (a != a && b != b) ? 0 : UINT64_MAX;
    const int64_t x = Ordinal(a), y = Ordinal(b);
    // Unsigned: the true difference can exceed INT64_MAX but not 2^64.
    return x > y ? static_cast<uint64_t>(x) - static_cast<uint64_t>(y)
                 : static_cast<uint64_t>(y) - static_cast<uint64_t>(x);
}

}  // namespace ulptest
