// Boost.Math's peers: the inverse circular and hyperbolic functions it has for
// std::complex<double> (boost/math/complex.hpp), and its hypot for Abs, each
// applied over an array in a file of its own, as the C99 peers are. Without
// Boost's headers the functions are absent and the table shows "-".
#pragma once

#include "native_peers.h"

#if CM_HAVE_BOOST_MATH
void PeerBoostHypot(const double* in, double* out, size_t n);
void PeerBoostAsin(const double* in, double* out, size_t n);
void PeerBoostAcos(const double* in, double* out, size_t n);
void PeerBoostAtan(const double* in, double* out, size_t n);
void PeerBoostAsinh(const double* in, double* out, size_t n);
void PeerBoostAcosh(const double* in, double* out, size_t n);
void PeerBoostAtanh(const double* in, double* out, size_t n);
#endif
