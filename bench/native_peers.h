// The C99 peers of the benchmark: glibc's <complex.h> functions and the C
// operators on _Complex double, each applied over an array. Complex values
// are two doubles, real part first, as in cm::Complex.
#pragma once

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef void (*PeerUnary)(const double* in, double* out, size_t n);
typedef void (*PeerBinary)(const double* a, const double* b, double* out, size_t n);
typedef void (*PeerReal)(const double* in, double* out, size_t n);  // one double out per value

void PeerMultiply(const double* a, const double* b, double* out, size_t n);
void PeerDivide(const double* a, const double* b, double* out, size_t n);
void PeerCabs(const double* in, double* out, size_t n);
// The out-of-line calls of the C runtime: libgcc's __muldc3 and __divdc3,
// which C code compiled without -ffast-math reaches for every product and
// quotient of _Complex double whose inline result is a NaN (here called for
// every one), hypot for the modulus, and the real part of __muldc3(z, conj z)
// for the norm, which C has no function for.
void PeerMuldc3(const double* a, const double* b, double* out, size_t n);
void PeerDivdc3(const double* a, const double* b, double* out, size_t n);
void PeerNormMuldc3(const double* in, double* out, size_t n);
void PeerHypot(const double* in, double* out, size_t n);
void PeerCarg(const double* in, double* out, size_t n);
void PeerCsqrt(const double* in, double* out, size_t n);
void PeerClog(const double* in, double* out, size_t n);
void PeerClog10(const double* in, double* out, size_t n);
void PeerCexp(const double* in, double* out, size_t n);
void PeerCcos(const double* in, double* out, size_t n);
void PeerCcosh(const double* in, double* out, size_t n);
void PeerCsin(const double* in, double* out, size_t n);
void PeerCsinh(const double* in, double* out, size_t n);
void PeerCtan(const double* in, double* out, size_t n);
void PeerCtanh(const double* in, double* out, size_t n);
void PeerCasin(const double* in, double* out, size_t n);
void PeerCacos(const double* in, double* out, size_t n);
void PeerCatan(const double* in, double* out, size_t n);
void PeerCasinh(const double* in, double* out, size_t n);
void PeerCacosh(const double* in, double* out, size_t n);
void PeerCatanh(const double* in, double* out, size_t n);
void PeerCproj(const double* in, double* out, size_t n);
void PeerCpow(const double* a, const double* b, double* out, size_t n);
// clog(z)/ln 2: C has no base-2 complex logarithm.
void PeerClog2(const double* in, double* out, size_t n);
// rho*cos(theta) + i*rho*sin(theta), as a C99 user writes the polar form.
void PeerPolar(const double* in, double* out, size_t n);

#ifdef __cplusplus
}
#endif
