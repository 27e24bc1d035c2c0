// The inverse functions' two routes (Inverse.cpp, built twice, Variants.h):
// each part is the fast pair rounded where its rounding test passes and the
// accurate route's elsewhere, the same bits either way. Tests reach both here.
#pragma once

#include <cstdint>

#include "Complex.h"

namespace cm {

namespace detail {
enum class Inverse : uint8_t { Asin, Acos, Atan, Asinh, Acosh, Atanh };
// The part from atan2 (Re of asin, acos, atan; Im of their hyperbolic
// twins) and the part from ln.
inline constexpr unsigned kAnglePart = 1, kLogPart = 2;
struct InverseRoute {
    double widen = 1;       // multiplies the fast bounds
    bool accurate = false;  // every part by the accurate route
    unsigned slow = 0;      // the parts that took the accurate route: kAnglePart, kLogPart
};
}  // namespace detail

namespace split {
Complex InverseBy(detail::Inverse f, Complex z, detail::InverseRoute& route) noexcept;
}
namespace fused {
Complex InverseBy(detail::Inverse f, Complex z, detail::InverseRoute& route) noexcept;
}

}  // namespace cm
