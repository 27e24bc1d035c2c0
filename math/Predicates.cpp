// Equality and classification of complex values, from the parts' bit
// patterns (Classify) or IEEE comparison: nothing is raised, the x87
// precision control plays no part.
#include "Complex.h"

namespace cm {

bool Equals(Complex a, Complex b) noexcept {
    return a.Re == b.Re && a.Im == b.Im;
}

bool IsNaN(Complex z) noexcept {
    return Classify(z.Re) == NaN || Classify(z.Im) == NaN;
}

bool IsInfinite(Complex z) noexcept {
    return Classify(z.Re) == Infinite || Classify(z.Im) == Infinite;
}

bool IsFinite(Complex z) noexcept {
    return Classify(z.Re) <= Zero && Classify(z.Im) <= Zero;
}

}  // namespace cm
