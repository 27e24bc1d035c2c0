// The products, quotients, norm and modulus functions, the tangents, the
// inverse functions and the powers are built twice from the same sources
// (Products.cpp, Modulus.cpp, Tangent.cpp, Inverse.cpp, Power.cpp and the
// precise kernels they use): `split`, whose exact products
// use Dekker's split and run on any x86 with SSE2, and `fused`, compiled for
// the FMA instruction. Exact.h makes both give the same bits; the public
// functions (Variants.cpp) take the fused build where the processor has it.
//
// Operands as ComplexIn: by value where the calling convention passes them
// in registers (x86-64 outside Windows), by reference elsewhere, where a copy
// on the way in (16 bytes loaded at once from what the caller stored in
// halves) stalls the call.
//
// Included after the standard headers and before Bits.h, Exact.h and DoubleDouble.h: in the
// fused build their inline helpers are renamed, so that the linker can never
// hand a build without FMA a copy compiled with it.
#pragma once

#include <cstdint>

#include "Complex.h"
#include "ExponentialFamilyRoutes.h"

#if defined(CM_FUSED)
#define CM_VARIANT fused
#define exact exact_fused
#define fp fp_fused
#define dd dd_fused
#else
#define CM_VARIANT split
#endif

namespace cm {
#if defined(__x86_64__) && !defined(_WIN32)
using ComplexIn = Complex;
#else
using ComplexIn = const Complex&;
#endif
}  // namespace cm

#define CM_DECLARE_VARIANT(ns)                                                         \
    namespace cm::ns {                                                                 \
    void MultiplyAssign(Complex& left, ComplexIn right) noexcept;                      \
    void DivideAssign(Complex& left, ComplexIn right) noexcept;                        \
    double Norm(ComplexIn a) noexcept;                                                 \
    double ScaledModulus(ComplexIn z, int32_t& e) noexcept;                            \
    double Abs(ComplexIn z) noexcept;                                                  \
    Complex Sqrt(ComplexIn z) noexcept;                                                \
    Complex Log(ComplexIn z) noexcept;                                                 \
    Complex Log10(ComplexIn z) noexcept;                                               \
    Complex Tan(ComplexIn z) noexcept;                                                 \
    Complex Tanh(ComplexIn z) noexcept;                                                \
    Complex Asin(ComplexIn z) noexcept;                                                \
    Complex Acos(ComplexIn z) noexcept;                                                \
    Complex Atan(ComplexIn z) noexcept;                                                \
    Complex Asinh(ComplexIn z) noexcept;                                               \
    Complex Acosh(ComplexIn z) noexcept;                                               \
    Complex Atanh(ComplexIn z) noexcept;                                               \
    Complex Pow(ComplexIn z, ComplexIn w) noexcept;                                    \
    Complex Log2(ComplexIn z) noexcept;                                                \
    bool FamilyFast(detail::Family f, Complex z, double widen, Complex& out) noexcept; \
    }

CM_DECLARE_VARIANT(split)
CM_DECLARE_VARIANT(fused)

#undef CM_DECLARE_VARIANT

namespace cm {
// True where the fused build runs (the processor and the system support FMA).
bool FusedBuildInUse() noexcept;
}  // namespace cm
