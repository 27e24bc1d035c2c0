// The products, quotients, norm and modulus functions are built twice from
// the same sources (Products.cpp, Modulus.cpp): `split`, whose exact products
// use Dekker's split and run on any x86 with SSE2, and `fused`, compiled for
// the FMA instruction. Exact.h makes both give the same bits; the public
// functions (Dispatch.cpp) take the fused build where the processor has it.
//
// Operands by reference: a copy made on the way in (16 bytes loaded at once
// from what the caller stored in halves) would stall the 32-bit call.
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

#define CM_DECLARE_VARIANT(ns)                                  \
    namespace cm::ns {                                          \
    void MultiplyAssign(Complex& left, const Complex& right) noexcept; \
    void DivideAssign(Complex& left, const Complex& right) noexcept;   \
    double Norm(const Complex& a) noexcept;                            \
    double ScaledModulus(const Complex& z, int32_t& e) noexcept;       \
    double Abs(const Complex& z) noexcept;                             \
    Complex Sqrt(const Complex& z) noexcept;                           \
    Complex Log(const Complex& z) noexcept;                            \
    Complex Log10(const Complex& z) noexcept;                          \
    }

CM_DECLARE_VARIANT(split)
CM_DECLARE_VARIANT(fused)

#undef CM_DECLARE_VARIANT

namespace cm {
// True where the fused build runs (the processor and the system support FMA).
bool FusedBuildInUse() noexcept;
}  // namespace cm
