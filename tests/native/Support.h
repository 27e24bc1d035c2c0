// Helpers shared by the native tests and the accuracy report, free of any
// test framework: bit patterns, x87 precision control, a deterministic generator.
#pragma once

#include <bit>
#include <cmath>
#include <cstdint>

#if defined(__x86_64__) || defined(__i386__)
#include <fpu_control.h>
#define CM_TEST_X87 1
#endif

namespace cmtest {

inline uint64_t Bits(double x) { return std::bit_cast<uint64_t>(x); }
inline double FromBits(uint64_t b) { return std::bit_cast<double>(b); }

// x87 precision control: the extended 64-bit mantissa of a native program,
// the 53-bit mantissa that Windows hosts run with and the 24-bit one that
// Direct3D sets (the 15-bit exponent stays).
enum class Precision { Extended, Double, Single };

class ScopedPrecision {
public:
    explicit ScopedPrecision(Precision p) {
#ifdef CM_TEST_X87
        _FPU_GETCW(saved_);
        fpu_control_t cw =
            static_cast<fpu_control_t>((saved_ & ~_FPU_EXTENDED) | (p == Precision::Extended ? _FPU_EXTENDED
                                                                    : p == Precision::Double ? _FPU_DOUBLE
                                                                                             : _FPU_SINGLE));
        _FPU_SETCW(cw);
#else
        (void)p;
#endif
    }
    ~ScopedPrecision() {
#ifdef CM_TEST_X87
        _FPU_SETCW(saved_);
#endif
    }
    ScopedPrecision(const ScopedPrecision&) = delete;
    ScopedPrecision& operator=(const ScopedPrecision&) = delete;

private:
#ifdef CM_TEST_X87
    fpu_control_t saved_;
#endif
};

// SplitMix64: fixed seeds keep every run the same.
class Random {
public:
    explicit Random(uint64_t seed) : state_(seed) {}
    uint64_t Next() {
        uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    // Uniform in [0, 1).
    double Uniform() { return static_cast<double>(Next() >> 11) * 0x1p-53; }
    double Uniform(double lo, double hi) { return lo + (hi - lo) * Uniform(); }
    int Int(int lo, int hi) { return lo + static_cast<int>(Next() % static_cast<uint64_t>(hi - lo + 1)); }
    bool Coin() { return (Next() & 1) != 0; }
    // Random sign and a magnitude log-uniform in [2^lo, 2^hi).
    double LogUniform(double lo, double hi) {
        const double m = std::exp2(Uniform(lo, hi));
        return Coin() ? -m : m;
    }

private:
    uint64_t state_;
};

}  // namespace cmtest
