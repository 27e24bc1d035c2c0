// The two routes of Pow and Log2 (Power.cpp, built twice, Variants.h), for
// the tests: the fast one gives its result and true only where the accurate
// one is certain to round to the same bits. Both take the arguments that
// remain once the special values are decided: finite z and w, z nonzero, w
// not zero and not a real integer up to 64 (Pow); finite nonzero z (Log2).
// widen multiplies the fast route's error bounds (tests find with it the
// arguments where the rounding test barely passes).
#pragma once

#include "Complex.h"

#define CM_DECLARE_POWER_ROUTES(ns)                                          \
    namespace cm::ns {                                                       \
    bool PowFast(Complex z, Complex w, double widen, Complex& out) noexcept; \
    Complex PowAccurate(Complex z, Complex w) noexcept;                      \
    bool Log2Fast(Complex z, double widen, Complex& out) noexcept;           \
    Complex Log2Accurate(Complex z) noexcept;                                \
    }

CM_DECLARE_POWER_ROUTES(split)
CM_DECLARE_POWER_ROUTES(fused)

#undef CM_DECLARE_POWER_ROUTES

namespace cm {
// log_b z for a positive real base b other than 1 and z with two finite
// nonzero parts (LogBase.cpp, one build).
bool LogBaseRealFast(Complex z, double b, double widen, Complex& out) noexcept;
Complex LogBaseRealAccurate(Complex z, double b) noexcept;
}  // namespace cm
