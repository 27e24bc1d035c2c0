// The C99 peers: compiled as C, so the operators follow C's rules for
// _Complex double (Annex G: the inline fast path, then __muldc3/__divdc3).
#define _GNU_SOURCE  // clog10
#include "native_peers.h"

#include <complex.h>
#include <math.h>

static double complex Load(const double* p) {
    return CMPLX(p[0], p[1]);
}
// z arrives by value, so the result is complete before p is overwritten, and p may point at the
// operand it came from.
static void Store(double* p, double complex z) {
    p[0] = creal(z);
    p[1] = cimag(z);
}

void PeerMultiply(const double* a, const double* b, double* out, size_t n) {
    for (size_t i = 0; i < n; ++i) Store(out + 2 * i, Load(a + 2 * i) * Load(b + 2 * i));
}
void PeerDivide(const double* a, const double* b, double* out, size_t n) {
    for (size_t i = 0; i < n; ++i) Store(out + 2 * i, Load(a + 2 * i) / Load(b + 2 * i));
}

// No header declares these runtime functions, so the prototypes stand here. Each takes the real
// and imaginary parts of the left operand, then those of the right.
double complex __muldc3(double a, double b, double c, double d);
double complex __divdc3(double a, double b, double c, double d);

void PeerMuldc3(const double* a, const double* b, double* out, size_t n) {
    for (size_t i = 0; i < n; ++i) Store(out + 2 * i, __muldc3(a[2 * i], a[2 * i + 1], b[2 * i], b[2 * i + 1]));
}
void PeerDivdc3(const double* a, const double* b, double* out, size_t n) {
    for (size_t i = 0; i < n; ++i) Store(out + 2 * i, __divdc3(a[2 * i], a[2 * i + 1], b[2 * i], b[2 * i + 1]));
}
void PeerNormMuldc3(const double* in, double* out, size_t n) {
    // Negating the second imaginary part forms the conjugate, so the real part is re*re + im*im:
    // (3, 4) gives 9 + 16 = 25. The imaginary part is computed too, then dropped.
    for (size_t i = 0; i < n; ++i) out[i] = creal(__muldc3(in[2 * i], in[2 * i + 1], in[2 * i], -in[2 * i + 1]));
}
void PeerHypot(const double* in, double* out, size_t n) {
    for (size_t i = 0; i < n; ++i) out[i] = hypot(in[2 * i], in[2 * i + 1]);
}

// Output advances by one double per value here, but by two in CM_PEER_UNARY; the wrong macro for a
// function would misplace its results.
#define CM_PEER_REAL(name, f)                                        \
    void name(const double* in, double* out, size_t n) {             \
        for (size_t i = 0; i < n; ++i) out[i] = f(Load(in + 2 * i)); \
    }
#define CM_PEER_UNARY(name, f)                                                  \
    void name(const double* in, double* out, size_t n) {                        \
        for (size_t i = 0; i < n; ++i) Store(out + 2 * i, f(Load(in + 2 * i))); \
    }

CM_PEER_REAL(PeerCabs, cabs)
CM_PEER_REAL(PeerCarg, carg)
CM_PEER_UNARY(PeerCsqrt, csqrt)
CM_PEER_UNARY(PeerClog, clog)
CM_PEER_UNARY(PeerClog10, clog10)
CM_PEER_UNARY(PeerCexp, cexp)
CM_PEER_UNARY(PeerCcos, ccos)
CM_PEER_UNARY(PeerCcosh, ccosh)
CM_PEER_UNARY(PeerCsin, csin)
CM_PEER_UNARY(PeerCsinh, csinh)

void PeerPolar(const double* in, double* out, size_t n) {
    for (size_t i = 0; i < n; ++i) {
        const double rho = in[2 * i], theta = in[2 * i + 1];
        // The sine and cosine are two separate real calls, and rho is not checked for a negative
        // value.
        Store(out + 2 * i, CMPLX(rho * cos(theta), rho * sin(theta)));
    }
}

CM_PEER_UNARY(PeerCtan, ctan)
CM_PEER_UNARY(PeerCtanh, ctanh)
CM_PEER_UNARY(PeerCasin, casin)
CM_PEER_UNARY(PeerCacos, cacos)
CM_PEER_UNARY(PeerCatan, catan)
CM_PEER_UNARY(PeerCasinh, casinh)
CM_PEER_UNARY(PeerCacosh, cacosh)
CM_PEER_UNARY(PeerCatanh, catanh)
CM_PEER_UNARY(PeerCproj, cproj)

void PeerCpow(const double* a, const double* b, double* out, size_t n) {
    // n may be 1: the PowInt benchmark calls this once per element, with offset pointers and a
    // two-double exponent of its own.
    for (size_t i = 0; i < n; ++i) Store(out + 2 * i, cpow(Load(a + 2 * i), Load(b + 2 * i)));
}

void PeerClog2(const double* in, double* out, size_t n) {
    // M_LN2 is real, so each part is divided by it separately, with no complex division: z = 2
    // gives (1, 0).
    for (size_t i = 0; i < n; ++i) Store(out + 2 * i, clog(Load(in + 2 * i)) / M_LN2);
}
