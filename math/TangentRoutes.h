// The routes of the hyperbolic tangent, cotangent, secant and cosecant (Tangent.cpp, built
// twice, Variants.h). For tests, each function's two routes: the fast one
// gives its result and true only where the accurate one rounds to the same
// bits; both take finite x and y (tan z = -i tanh(iz) and cot z = i coth(iz)
// through either). widen multiplies the fast route's error bounds (tests
// find with it the arguments where its rounding test barely passes).
#pragma once

#include "Complex.h"

#define CM_DECLARE_TANGENT_ROUTES(ns)                                   \
    namespace cm::ns {                                                  \
    bool TanhFastRoute(Complex z, double widen, Complex& out) noexcept; \
    Complex TanhAccurateRoute(Complex z) noexcept;                      \
    bool CothFastRoute(Complex z, double widen, Complex& out) noexcept; \
    Complex CothAccurateRoute(Complex z) noexcept;                      \
    bool CothWithinRange(Complex z, Complex& out) noexcept;             \
    bool SechFastRoute(Complex z, double widen, Complex& out) noexcept; \
    Complex SechAccurateRoute(Complex z) noexcept;                      \
    bool CschFastRoute(Complex z, double widen, Complex& out) noexcept; \
    Complex CschAccurateRoute(Complex z) noexcept;                      \
    bool SechWithinRange(Complex z, Complex& out) noexcept;             \
    bool CschWithinRange(Complex z, Complex& out) noexcept;             \
    }

CM_DECLARE_TANGENT_ROUTES(split)
CM_DECLARE_TANGENT_ROUTES(fused)

#undef CM_DECLARE_TANGENT_ROUTES

// CothWithinRange: coth z correctly rounded for 2^-400 <= |x| < 400 and a
// finite y, through the fast route where it answers; false elsewhere (out
// then untouched). SechWithinRange and CschWithinRange the same for
// 2^-400 <= |x| < 20 and 2^-400 <= |y| finite.
