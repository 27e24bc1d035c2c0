// The largest error in ULP per function and result part, against GNU MPC,
// of ours, glibc's C99 functions (the benchmark's peers),
// std::complex<double> and, where its headers are installed, Boost.Math
// (its inverse circular and hyperbolic functions), over the same random
// arguments with parts of magnitude 2^-8 to 2^8 and either sign. Prints a
// header line and one line per function:
//   function <TAB> ours <TAB> C99 <TAB> std::complex [<TAB> Boost]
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

#if CM_WITH_BOOST_MATH
#include <boost/math/complex.hpp>
// Becomes a lambda without captures, which converts to the plain function pointer that Row::boost
// holds.
#define CM_BOOST(f) [](const Std& a) { return boost::math::f(a); }
#else
// Keeps the rows of kRows the same in both builds; each boost field is then null, and main skips
// the Boost calls.
#define CM_BOOST(f) nullptr
#endif

namespace {

using cm::Complex;
using Std = std::complex<double>;
using Exact1 = int (*)(mpc_ptr, mpc_srcptr, mpc_rnd_t);
using Exact2 = int (*)(mpc_ptr, mpc_srcptr, mpc_srcptr, mpc_rnd_t);
using Std1 = Std (*)(const Std&);

// A unary function, or a binary one where exact2 is set.
struct Row {
    const char* name;
    // Null in the binary rows, as are ours, c99, std1 and boost. main tests only exact2 before
    // calling through either set, so a new row must fill one set completely.
    Exact1 exact;
    Complex (*ours)(Complex);
    // Unlike the other pointers, called once per row on whole arrays: input, output, number of
    // complex values.
    PeerUnary c99;
    Std1 std1;
    Std1 boost;  // null where Boost.Math has no such function
    // The defaults from here on let a unary row end after its boost entry.
    Exact2 exact2 = nullptr;
    Complex (*ours2)(Complex, Complex) = nullptr;
    PeerBinary c992 = nullptr;
    Std (*std2)(const Std&, const Std&) = nullptr;
};

// The std functions are overloaded templates, so each is wrapped in a lambda that fixes the double
// version and yields a pointer.
const Row kRows[] = {
    {"Multiply", nullptr, nullptr, nullptr, nullptr, nullptr, mpc_mul,
     [](Complex a, Complex b) {
         // Overwrites its left operand; a is a by-value copy, so the caller's sample stays as it
         // was for the later comparisons.
         cm::MultiplyAssign(a, b);
         return a;
     },
     PeerMultiply, [](const Std& a, const Std& b) { return a * b; }},
    {"Divide", nullptr, nullptr, nullptr, nullptr, nullptr, mpc_div,
     [](Complex a, Complex b) {
         cm::DivideAssign(a, b);
         return a;
     },
     PeerDivide, [](const Std& a, const Std& b) { return a / b; }},
    {"Sqrt", mpc_sqrt, cm::Sqrt, PeerCsqrt, [](const Std& a) { return std::sqrt(a); }, nullptr},
    {"Exp", mpc_exp, cm::Exp, PeerCexp, [](const Std& a) { return std::exp(a); }, nullptr},
    {"Log", mpc_log, cm::Log, PeerClog, [](const Std& a) { return std::log(a); }, nullptr},
    {"Log10", mpc_log10, cm::Log10, PeerClog10, [](const Std& a) { return std::log10(a); }, nullptr},
    {"Cos", mpc_cos, cm::Cos, PeerCcos, [](const Std& a) { return std::cos(a); }, nullptr},
    {"Cosh", mpc_cosh, cm::Cosh, PeerCcosh, [](const Std& a) { return std::cosh(a); }, nullptr},
    {"Sin", mpc_sin, cm::Sin, PeerCsin, [](const Std& a) { return std::sin(a); }, nullptr},
    {"Sinh", mpc_sinh, cm::Sinh, PeerCsinh, [](const Std& a) { return std::sinh(a); }, nullptr},
    {"Tan", mpc_tan, cm::Tan, PeerCtan, [](const Std& a) { return std::tan(a); }, nullptr},
    {"Tanh", mpc_tanh, cm::Tanh, PeerCtanh, [](const Std& a) { return std::tanh(a); }, nullptr},
    {"Asin", mpc_asin, cm::Asin, PeerCasin, [](const Std& a) { return std::asin(a); }, CM_BOOST(asin)},
    {"Acos", mpc_acos, cm::Acos, PeerCacos, [](const Std& a) { return std::acos(a); }, CM_BOOST(acos)},
    {"Atan", mpc_atan, cm::Atan, PeerCatan, [](const Std& a) { return std::atan(a); }, CM_BOOST(atan)},
    {"Asinh", mpc_asinh, cm::Asinh, PeerCasinh, [](const Std& a) { return std::asinh(a); }, CM_BOOST(asinh)},
    {"Acosh", mpc_acosh, cm::Acosh, PeerCacosh, [](const Std& a) { return std::acosh(a); }, CM_BOOST(acosh)},
    {"Atanh", mpc_atanh, cm::Atanh, PeerCatanh, [](const Std& a) { return std::atanh(a); }, CM_BOOST(atanh)},
};

double Part(std::mt19937_64& rng) {
    // Drawing the exponent uniformly gives each binade the same weight: e = 3 gives 8, e = -8
    // gives 1/256. A uniform draw of the value itself would seldom produce small parts.
    std::uniform_real_distribution<double> e(-8, 8);
    return (rng() & 1 ? -1 : 1) * std::exp2(e(rng));
}

// The two overloads share one index, 0 for real and 1 for imaginary, so main's loop over the parts
// treats Complex and Std alike.
double PartOf(Complex z, int part) {
    return part == 0 ? z.Re : z.Im;
}
double PartOf(Std z, int part) {
    return part == 0 ? z.real() : z.imag();
}

}  // namespace

int main(int argc, char** argv) {
    const int n = argc > 1 ? std::atoi(argv[1]) : 20000;
    mpc_t z, w, exact;
    // 53 bits hold any double argument exactly, so the reference is computed from the same input
    // as the measured functions.
    mpc_init2(z, 53);
    mpc_init2(w, 53);
    // 107 bits more than a double, so the reference's own rounding is negligible beside one ULP of
    // the results.
    mpc_init2(exact, 160);
    std::printf("function\tours\tC99\tstd::complex%s\n", CM_WITH_BOOST_MATH ? "\tBoost" : "");
    for (const Row& row : kRows) {
        // Seeded anew for each row, so every function sees the same arguments and adding or moving
        // a row changes no other row's figures.
        std::mt19937_64 rng(20261220);
        std::vector<Complex> a(n), b(n), peer(n);
        for (int i = 0; i < n; ++i) {
            a[i] = {Part(rng), Part(rng)};
            // Drawn for unary rows too, which keeps the sequence of a identical in all rows.
            b[i] = {Part(rng), Part(rng)};
        }
        // The C99 results are computed in one batch before the loop, passing each array as
        // consecutive Re, Im doubles; this relies on Complex being exactly two doubles.
        if (row.exact2)
            row.c992(&a[0].Re, &b[0].Re, &peer[0].Re, n);
        else
            row.c99(&a[0].Re, &peer[0].Re, n);
        // Declared per row, so no maximum carries over from the function before.
        accuracy::Stats ours, c99, std_, boost;
        for (int i = 0; i < n; ++i) {
            mpc_set_d_d(z, a[i].Re, a[i].Im, MPC_RNDNN);
            mpc_set_d_d(w, b[i].Re, b[i].Im, MPC_RNDNN);
            const Std sa(a[i].Re, a[i].Im), sb(b[i].Re, b[i].Im);
            Complex mine;
            Std theirs, boosts;
            if (row.exact2) {
                row.exact2(exact, z, w, MPC_RNDNN);
                mine = row.ours2(a[i], b[i]);
                theirs = row.std2(sa, sb);
            } else {
                row.exact(exact, z, MPC_RNDNN);
                mine = row.ours(a[i]);
                theirs = row.std1(sa);
                // Without a Boost function boosts is not assigned; the same test guards its
                // comparison below.
                if (row.boost) boosts = row.boost(sa);
            }
            // Both parts feed the same statistics, which makes each printed maximum the larger of
            // the two.
            for (int part = 0; part < 2; ++part) {
                // Points into exact without copying, so it must be used before the next sample
                // overwrites that value.
                mpfr_srcptr e = part == 0 ? mpc_realref(exact) : mpc_imagref(exact);
                accuracy::ComparePartAgainst(ours, PartOf(mine, part), e, a[i], b[i]);
                accuracy::ComparePartAgainst(c99, PartOf(peer[i], part), e, a[i], b[i]);
                accuracy::ComparePartAgainst(std_, PartOf(theirs, part), e, a[i], b[i]);
                if (row.boost) accuracy::ComparePartAgainst(boost, PartOf(boosts, part), e, a[i], b[i]);
            }
        }
        std::printf("%s\t%.3g\t%.3g\t%.3g", row.name, ours.max, c99.max, std_.max);
        // Used here as an ordinary expression, so the macro must be defined as a number even in a
        // build without Boost. The condition matches the header line's, keeping the columns
        // aligned.
        if (CM_WITH_BOOST_MATH) {
            if (row.boost)
                std::printf("\t%.3g", boost.max);
            else
                std::printf("\t-");
        }
        std::printf("\n");
    }
    mpc_clear(z);
    mpc_clear(w);
    mpc_clear(exact);
}
