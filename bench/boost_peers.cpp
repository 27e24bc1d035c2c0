// Boost.Math's peers (boost_peers.h), compiled apart from the benchmark so
// that each loop is a call away, like the C99 peers.
#include "boost_peers.h"

#if CM_HAVE_BOOST_MATH
#include <boost/math/complex.hpp>
#include <boost/math/special_functions/hypot.hpp>
#include <complex>

namespace {

using StdComplex = std::complex<double>;

// F is a template argument, not a run-time pointer, so each instantiation gets its own loop with
// the callee known at compile time. n counts complex values, so both arrays hold 2n doubles, real
// part first.
template <StdComplex (*F)(const StdComplex&)>
void Apply(const double* in, double* out, size_t n) {
    for (size_t i = 0; i < n; ++i) {
        // Both parts are read and the result is finished before either output is written, so out
        // may be the same array as in.
        const StdComplex w = F(StdComplex(in[2 * i], in[2 * i + 1]));
        out[2 * i] = w.real();
        out[2 * i + 1] = w.imag();
    }
}

}  // namespace

void PeerBoostHypot(const double* in, double* out, size_t n) {
    // Two doubles go in and one comes out, so out needs only n elements: the pair (3, 4) at in[2i]
    // becomes 5 at out[i].
    for (size_t i = 0; i < n; ++i) out[i] = boost::math::hypot(in[2 * i], in[2 * i + 1]);
}
void PeerBoostAsin(const double* in, double* out, size_t n) {
    Apply<boost::math::asin<double>>(in, out, n);
}
void PeerBoostAcos(const double* in, double* out, size_t n) {
    Apply<boost::math::acos<double>>(in, out, n);
}
void PeerBoostAtan(const double* in, double* out, size_t n) {
    Apply<boost::math::atan<double>>(in, out, n);
}
void PeerBoostAsinh(const double* in, double* out, size_t n) {
    Apply<boost::math::asinh<double>>(in, out, n);
}
void PeerBoostAcosh(const double* in, double* out, size_t n) {
    Apply<boost::math::acosh<double>>(in, out, n);
}
void PeerBoostAtanh(const double* in, double* out, size_t n) {
    Apply<boost::math::atanh<double>>(in, out, n);
}
#endif
