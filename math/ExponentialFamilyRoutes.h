// The exponential family's two routes (ExponentialFamily.cpp): the fast one
// (ExponentialFamilyFast.cpp, built twice like the kernels it calls, Variants.h)
// gives its result and true only where the accurate one is certain to round
// to the same bits. Nothing here depends on the build's renamed helpers.
#pragma once

#include <cstdint>

#include "Complex.h"

namespace cm {

// Below this magnitude of x the power of two of e^x stays within 2^+-256:
// with multipliers of at least 2^-511 every product is normal.
inline constexpr double kExpShortWay = 0x1.6p+7;  // 176 < 256*ln2 - 1
// B: from here on e^-|x| is dropped beside e^|x| in cosh and sinh:
// e^-2B = 2^-63.5 no longer changes e^B/2 as a double, and e^B/2 is finite.
inline constexpr double kHyperbolicLarge = 0x1.6p+4;  // 22

namespace detail {
enum class Family : uint8_t { Exp, Cos, Cosh, Sin, Sinh, Polar };  // Polar: (rho, theta)
// widen multiplies the fast route's error bounds (tests find with it the
// arguments where its rounding test barely passes).
bool FastRoute(Family f, Complex z, Complex& out, double widen = 1) noexcept;
Complex AccurateRoute(Family f, Complex z) noexcept;
}  // namespace detail

}  // namespace cm

// Each function's whole route in each build (ExponentialFamilyFast.cpp): the
// fast one, the accurate one where it does not answer.
#define CM_FAMILY_ROUTES(ns)                               \
    namespace cm::ns {                                     \
    Complex ExpRoute(Complex z) noexcept;                  \
    Complex CosRoute(Complex z) noexcept;                  \
    Complex CoshRoute(Complex z) noexcept;                 \
    Complex SinRoute(Complex z) noexcept;                  \
    Complex SinhRoute(Complex z) noexcept;                 \
    Complex PolarRoute(double rho, double theta) noexcept; \
    }
CM_FAMILY_ROUTES(split)
CM_FAMILY_ROUTES(fused)
#undef CM_FAMILY_ROUTES
