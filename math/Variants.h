// The products, quotients, norm and modulus functions are built twice from
// the same sources (Products.cpp, Modulus.cpp): `split`, whose exact products
// use Dekker's split and run on any x86 with SSE2, and `fused`, compiled for
// the FMA instruction. Exact.h makes both give the same bits; the public
// functions (Variants.cpp) take the fused build where the processor has it.
//
// Operands as ComplexIn: by value where the calling convention passes them
// in registers (x86-64 outside Windows), by reference elsewhere, where a copy
// on the way in (16 bytes loaded at once from what the caller stored in
// halves) stalls the call.
//
// Included after the standard headers and before Exact.h and LibM.h: in the
// fused build their inline helpers are renamed, so that the linker can never
// hand a build without FMA a copy compiled with it.
#pragma once

#include <cstdint>

#include "Complex.h"

#if defined(CM_FUSED)
#define CM_VARIANT fused
#define exact exact_fused
#define libm libm_fused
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

#define CM_DECLARE_VARIANT(ns)                                    \
    namespace cm::ns {                                            \
    void MultiplyAssign(Complex& left, ComplexIn right) noexcept; \
    void DivideAssign(Complex& left, ComplexIn right) noexcept;   \
    double Norm(ComplexIn a) noexcept;                            \
    double ScaledModulus(ComplexIn z, int32_t& e) noexcept;       \
    double Abs(ComplexIn z) noexcept;                             \
    Complex Sqrt(ComplexIn z) noexcept;                           \
    Complex Log(ComplexIn z) noexcept;                            \
    Complex Log10(ComplexIn z) noexcept;                          \
    }

CM_DECLARE_VARIANT(split)
CM_DECLARE_VARIANT(fused)

#undef CM_DECLARE_VARIANT

namespace cm {
// True where the fused build runs (the processor and the system support FMA).
bool FusedBuildInUse() noexcept;
}  // namespace cm
