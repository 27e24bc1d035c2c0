// The public products, quotients, norm, modulus, tangent, inverse and power
// functions: the fused build where the processor has FMA, the split one
// elsewhere (Variants.h).
// Both give the same bits; only the time differs.
#include "Variants.h"
#include "RouteCounts.h"
// After Variants.h, which renames their inline helpers in the fused build.
#include "DoubleDouble.h"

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

namespace {

// The two builds of the tangent, inverse and power functions agree while
// every exact product among their double-double steps has a low part in the
// normal range and operands below the splitter's overflow (2^996). Parts
// that are zero or between 2^-120 and 2^120 keep every step there with a
// wide margin; other arguments (tiny, huge, infinite, NaN) take the split
// build, whose bits are the same as before (counted as "split build" where
// the processor has FMA).
bool Moderate(double v) noexcept {
    const double a = __builtin_fabs(v);
    return a == 0 || (a >= 0x1p-120 && a <= 0x1p120);
}
bool Moderate(Complex z) noexcept {
    return Moderate(z.Re) && Moderate(z.Im);
}

}  // namespace

Complex Tan(Complex z) noexcept {
    if (kFused && Moderate(z)) return fused::Tan(z);
    if (kFused) CM_COUNT_ROUTE("Tan split build");
    return split::Tan(z);
}
Complex Tanh(Complex z) noexcept {
    if (kFused && Moderate(z)) return fused::Tanh(z);
    if (kFused) CM_COUNT_ROUTE("Tanh split build");
    return split::Tanh(z);
}
Complex Asin(Complex z) noexcept {
    if (kFused && Moderate(z)) return fused::Asin(z);
    if (kFused) CM_COUNT_ROUTE("Asin split build");
    return split::Asin(z);
}
Complex Acos(Complex z) noexcept {
    if (kFused && Moderate(z)) return fused::Acos(z);
    if (kFused) CM_COUNT_ROUTE("Acos split build");
    return split::Acos(z);
}
Complex Atan(Complex z) noexcept {
    if (kFused && Moderate(z)) return fused::Atan(z);
    if (kFused) CM_COUNT_ROUTE("Atan split build");
    return split::Atan(z);
}
Complex Asinh(Complex z) noexcept {
    if (kFused && Moderate(z)) return fused::Asinh(z);
    if (kFused) CM_COUNT_ROUTE("Asinh split build");
    return split::Asinh(z);
}
Complex Acosh(Complex z) noexcept {
    if (kFused && Moderate(z)) return fused::Acosh(z);
    if (kFused) CM_COUNT_ROUTE("Acosh split build");
    return split::Acosh(z);
}
Complex Atanh(Complex z) noexcept {
    if (kFused && Moderate(z)) return fused::Atanh(z);
    if (kFused) CM_COUNT_ROUTE("Atanh split build");
    return split::Atanh(z);
}
Complex Log2(Complex z) noexcept {
    if (kFused && Moderate(z)) return fused::Log2(z);
    if (kFused) CM_COUNT_ROUTE("Log2 split build");
    return split::Log2(z);
}
Complex Pow(Complex z, Complex w) noexcept {
    if (kFused && Moderate(z) && Moderate(w)) return fused::Pow(z, w);
    if (kFused) CM_COUNT_ROUTE("Pow split build");
    return split::Pow(z, w);
}

}  // namespace cm

// The fused build of the angle kernel (DoubleDouble.cpp), declared here,
// where the names are the split build's.
namespace cm::dd_fused {
double Arg(double y, double x) noexcept;
}  // namespace cm::dd_fused

namespace cm {

// atan2(Im, Re) with C99's special values (signed zeros, infinities, NaNs),
// from the project's own kernel: the same bits in every host. The fused
// build for every argument: its fast route answers only where the accurate
// pair rounds alike, and that pair's exact products are exact in both
// builds (both parts scaled so that the larger lies in [1, 2)).
double Arg(Complex z) noexcept {
    return kFused ? dd_fused::Arg(z.Im, z.Re) : dd::Arg(z.Im, z.Re);
}

}  // namespace cm
