// The two routes of the hyperbolic tangent (Tangent.cpp, built twice,
// Variants.h), for tests: the fast one gives its result and true only where
// the accurate one rounds to the same bits. Both take finite x and y; tan z
// is -i tanh(iz) through either.
#pragma once

#include "Complex.h"

#define CM_DECLARE_TANGENT_ROUTES(ns)                                             \
    namespace cm::ns {                                                            \
    /* widen multiplies the fast route's error bounds (tests find with it the  */ \
    /* arguments where its rounding test barely passes).                       */ \
    bool TanhFastRoute(Complex z, double widen, Complex& out) noexcept;           \
    Complex TanhAccurateRoute(Complex z) noexcept;                                \
    }

CM_DECLARE_TANGENT_ROUTES(split)
CM_DECLARE_TANGENT_ROUTES(fused)

#undef CM_DECLARE_TANGENT_ROUTES
