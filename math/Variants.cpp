// The public products, quotients, norm and modulus functions: the fused
// build where the processor has FMA, the split one elsewhere (Variants.h).
// Both give the same bits; only the time differs.
#include "LibM.h"
#include "Variants.h"

namespace cm {
namespace {

// Read once at load; a call before that takes the split build, which gives
// the same result.
const bool kFused = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("fma") != 0;
}();

}  // namespace

bool FusedBuildInUse() noexcept {
    return kFused;
}

void MultiplyAssign(Complex& left, Complex right) noexcept {
    kFused ? fused::MultiplyAssign(left, right) : split::MultiplyAssign(left, right);
}
void DivideAssign(Complex& left, Complex right) noexcept {
    kFused ? fused::DivideAssign(left, right) : split::DivideAssign(left, right);
}
double Norm(Complex a) noexcept {
    return kFused ? fused::Norm(a) : split::Norm(a);
}
double ScaledModulus(Complex z, int32_t& e) noexcept {
    return kFused ? fused::ScaledModulus(z, e) : split::ScaledModulus(z, e);
}
double Abs(Complex z) noexcept {
    return kFused ? fused::Abs(z) : split::Abs(z);
}
Complex Sqrt(Complex z) noexcept {
    return kFused ? fused::Sqrt(z) : split::Sqrt(z);
}
Complex Log(Complex z) noexcept {
    return kFused ? fused::Log(z) : split::Log(z);
}
Complex Log10(Complex z) noexcept {
    return kFused ? fused::Log10(z) : split::Log10(z);
}

// The library's special cases (signed zeros, infinities, NaNs) pass through.
double Arg(Complex z) noexcept {
    return libm::Atan2(z.Im, z.Re);
}

}  // namespace cm
