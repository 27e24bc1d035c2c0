// The largest error in ULP per function and result part, against GNU MPC,
// of ours, glibc's C99 functions (the benchmark's peers) and
// std::complex<double>, over the same random arguments with parts of
// magnitude 2^-8 to 2^8 and either sign. Prints one line per function:
//   function <TAB> ours <TAB> C99 <TAB> std::complex
// (each the larger of the two parts' maxima; "-" where there is no such
// function). Read by docs/charts/make-charts.py.
//
// Usage: peer_accuracy [samples per function, default 20000]
#include <mpc.h>

#include <cmath>
#include <complex>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <vector>

#include "Accuracy.h"
#include "Complex.h"
#include "native_peers.h"

namespace {

using cm::Complex;
using Std = std::complex<double>;

struct Row {
    const char* name;
    int (*exact)(mpc_ptr, mpc_srcptr, mpc_rnd_t);  // unary; null for the binary ones
    int (*exact2)(mpc_ptr, mpc_srcptr, mpc_srcptr, mpc_rnd_t);
    Complex (*ours)(Complex);
    Complex (*ours2)(Complex, Complex);
    PeerUnary c99;
    PeerBinary c992;
    Std (*std1)(const Std&);
    Std (*std2)(const Std&, const Std&);
};

Complex OurMul(Complex a, Complex b) {
    cm::MultiplyAssign(a, b);
    return a;
}
Complex OurDiv(Complex a, Complex b) {
    cm::DivideAssign(a, b);
    return a;
}
Std StdMul(const Std& a, const Std& b) {
    return a * b;
}
Std StdDiv(const Std& a, const Std& b) {
    return a / b;
}
Std StdSqrt(const Std& a) {
    return std::sqrt(a);
}
Std StdExp(const Std& a) {
    return std::exp(a);
}
Std StdLog(const Std& a) {
    return std::log(a);
}
Std StdLog10(const Std& a) {
    return std::log10(a);
}
Std StdCos(const Std& a) {
    return std::cos(a);
}
Std StdCosh(const Std& a) {
    return std::cosh(a);
}
Std StdSin(const Std& a) {
    return std::sin(a);
}
Std StdSinh(const Std& a) {
    return std::sinh(a);
}
Std StdTan(const Std& a) {
    return std::tan(a);
}
Std StdTanh(const Std& a) {
    return std::tanh(a);
}
Std StdAsin(const Std& a) {
    return std::asin(a);
}
Std StdAcos(const Std& a) {
    return std::acos(a);
}
Std StdAtan(const Std& a) {
    return std::atan(a);
}
Std StdAsinh(const Std& a) {
    return std::asinh(a);
}
Std StdAcosh(const Std& a) {
    return std::acosh(a);
}
Std StdAtanh(const Std& a) {
    return std::atanh(a);
}

const Row kRows[] = {
    {"Multiply", nullptr, mpc_mul, nullptr, OurMul, nullptr, PeerMultiply, nullptr, StdMul},
    {"Divide", nullptr, mpc_div, nullptr, OurDiv, nullptr, PeerDivide, nullptr, StdDiv},
    {"Sqrt", mpc_sqrt, nullptr, cm::Sqrt, nullptr, PeerCsqrt, nullptr, StdSqrt, nullptr},
    {"Exp", mpc_exp, nullptr, cm::Exp, nullptr, PeerCexp, nullptr, StdExp, nullptr},
    {"Log", mpc_log, nullptr, cm::Log, nullptr, PeerClog, nullptr, StdLog, nullptr},
    {"Log10", mpc_log10, nullptr, cm::Log10, nullptr, PeerClog10, nullptr, StdLog10, nullptr},
    {"Cos", mpc_cos, nullptr, cm::Cos, nullptr, PeerCcos, nullptr, StdCos, nullptr},
    {"Cosh", mpc_cosh, nullptr, cm::Cosh, nullptr, PeerCcosh, nullptr, StdCosh, nullptr},
    {"Sin", mpc_sin, nullptr, cm::Sin, nullptr, PeerCsin, nullptr, StdSin, nullptr},
    {"Sinh", mpc_sinh, nullptr, cm::Sinh, nullptr, PeerCsinh, nullptr, StdSinh, nullptr},
    {"Tan", mpc_tan, nullptr, cm::Tan, nullptr, PeerCtan, nullptr, StdTan, nullptr},
    {"Tanh", mpc_tanh, nullptr, cm::Tanh, nullptr, PeerCtanh, nullptr, StdTanh, nullptr},
    {"Asin", mpc_asin, nullptr, cm::Asin, nullptr, PeerCasin, nullptr, StdAsin, nullptr},
    {"Acos", mpc_acos, nullptr, cm::Acos, nullptr, PeerCacos, nullptr, StdAcos, nullptr},
    {"Atan", mpc_atan, nullptr, cm::Atan, nullptr, PeerCatan, nullptr, StdAtan, nullptr},
    {"Asinh", mpc_asinh, nullptr, cm::Asinh, nullptr, PeerCasinh, nullptr, StdAsinh, nullptr},
    {"Acosh", mpc_acosh, nullptr, cm::Acosh, nullptr, PeerCacosh, nullptr, StdAcosh, nullptr},
    {"Atanh", mpc_atanh, nullptr, cm::Atanh, nullptr, PeerCatanh, nullptr, StdAtanh, nullptr},
};

double Part(std::mt19937_64& rng) {
    std::uniform_real_distribution<double> e(-8, 8);
    return (rng() & 1 ? -1 : 1) * std::exp2(e(rng));
}

}  // namespace

int main(int argc, char** argv) {
    const int n = argc > 1 ? std::atoi(argv[1]) : 20000;
    mpc_t z, w, exact;
    mpc_init2(z, 53);
    mpc_init2(w, 53);
    mpc_init2(exact, 160);
    for (const Row& row : kRows) {
        std::mt19937_64 rng(20261220);
        std::vector<Complex> a(n), b(n), peer(n);
        for (int i = 0; i < n; ++i) {
            a[i] = {Part(rng), Part(rng)};
            b[i] = {Part(rng), Part(rng)};
        }
        if (row.c99)
            row.c99(&a[0].Re, &peer[0].Re, n);
        else
            row.c992(&a[0].Re, &b[0].Re, &peer[0].Re, n);
        accuracy::Stats ours, c99, std_;
        for (int i = 0; i < n; ++i) {
            mpc_set_d_d(z, a[i].Re, a[i].Im, MPC_RNDNN);
            mpc_set_d_d(w, b[i].Re, b[i].Im, MPC_RNDNN);
            Complex mine;
            Std theirs;
            if (row.exact) {
                row.exact(exact, z, MPC_RNDNN);
                mine = row.ours(a[i]);
                theirs = row.std1(Std(a[i].Re, a[i].Im));
            } else {
                row.exact2(exact, z, w, MPC_RNDNN);
                mine = row.ours2(a[i], b[i]);
                theirs = row.std2(Std(a[i].Re, a[i].Im), Std(b[i].Re, b[i].Im));
            }
            for (int part = 0; part < 2; ++part) {
                mpfr_srcptr e = part == 0 ? mpc_realref(exact) : mpc_imagref(exact);
                accuracy::ComparePartAgainst(ours, part == 0 ? mine.Re : mine.Im, e, a[i], b[i]);
                accuracy::ComparePartAgainst(c99, part == 0 ? peer[i].Re : peer[i].Im, e, a[i], b[i]);
                accuracy::ComparePartAgainst(std_, part == 0 ? theirs.real() : theirs.imag(), e, a[i], b[i]);
            }
        }
        std::printf("%s\t%.3g\t%.3g\t%.3g\n", row.name, ours.max, c99.max, std_.max);
    }
    mpc_clear(z);
    mpc_clear(w);
    mpc_clear(exact);
}
