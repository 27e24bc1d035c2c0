// Native benchmark: every function of the core against glibc's <complex.h>
// functions (C99 _Complex double, bench/native_peers.c), std::complex<double>
// and Boost.Math's complex functions where it has them (bench/boost_peers.cpp),
// on the same arguments in the same run; the products, quotients, norm and
// modulus also against the C runtime's out-of-line calls (__muldc3, __divdc3,
// hypot: column "libcall"). Each benchmark applies its function to one array of
// arguments; times are per call. The closing table gives ours / fastest of
// the C99, std::complex and Boost peers for each function, and ours / each
// peer.
//
// Run: build/native/bench/native_bench --benchmark_repetitions=10
//        --benchmark_enable_random_interleaving=true --benchmark_report_aggregates_only=true
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "Complex.h"
#include "boost_peers.h"
#include "native_peers.h"

namespace {

using cm::Complex;
using StdComplex = std::complex<double>;

constexpr size_t kCount = 1024;

// SplitMix64, fixed seed.
uint64_t Next(uint64_t& s) {
    uint64_t z = (s += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

// Parts with random signs and magnitudes log-uniform in [2^-4, 2^4): every
// branch of the methods that moderate arguments reach (the sinh polynomial
// and the rational exponential included).
struct Arguments {
    std::vector<Complex> a, b;
    std::vector<StdComplex> sa, sb;
    std::vector<Complex> polar;  // (rho, theta) with rho >= 0, which std::polar asks for
    Arguments() {
        uint64_t s = 20261220;
        auto part = [&] {
            const double u = static_cast<double>(Next(s) >> 11) * 0x1p-53;
            const double m = std::exp2(-4 + 8 * u);
            return (Next(s) & 1) != 0 ? -m : m;
        };
        for (size_t i = 0; i < kCount; ++i) {
            a.push_back({part(), part()});
            b.push_back({part(), part()});
        }
        for (size_t i = 0; i < kCount; ++i) {
            sa.emplace_back(a[i].Re, a[i].Im);
            sb.emplace_back(b[i].Re, b[i].Im);
            polar.push_back({std::fabs(a[i].Re), a[i].Im});
        }
    }
};

const Arguments& Args() {
    static const Arguments args;
    return args;
}

// One benchmark: body(out) runs the function over the whole array.
template <typename Body>
void Run(benchmark::State& state, Body body) {
    for (auto _ : state) {
        body();
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * kCount));
}

std::vector<Complex> gOut(kCount);
std::vector<StdComplex> gStdOut(kCount);
std::vector<double> gReal(kCount);

void Register(const std::string& function, const std::string& who, std::function<void()> body) {
    benchmark::RegisterBenchmark((function + "/" + who).c_str(), [body](benchmark::State& state) {
        Run(state, body);
    })->ComputeStatistics("min", [](const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); });
}

// log z/ln 2 with std::complex, which has no base-2 logarithm.
StdComplex Log2OfStd(StdComplex z) {
    return std::log(z) / 0.69314718055994530942;
}

// Every loop runs over raw pointers captured at registration, the same shape
// for ours and the peers.
void RegisterAll() {
    const Arguments& g = Args();
    const Complex* a = g.a.data();
    const Complex* b = g.b.data();
    const Complex* polar = g.polar.data();
    const StdComplex* sa = g.sa.data();
    const StdComplex* sb = g.sb.data();
    Complex* out = gOut.data();
    StdComplex* sout = gStdOut.data();
    double* real = gReal.data();
    const double* ra = &a->Re;
    const double* rb = &b->Re;
    double* rout = &out->Re;

    Register("Multiply", "ours", [=] {
        for (size_t i = 0; i < kCount; ++i) {
            Complex z = a[i];
            cm::MultiplyAssign(z, b[i]);
            out[i] = z;
        }
    });
    Register("Multiply", "C99", [=] { PeerMultiply(ra, rb, rout, kCount); });
    Register("Multiply", "std::complex", [=] {
        for (size_t i = 0; i < kCount; ++i) sout[i] = sa[i] * sb[i];
    });
    Register("Multiply", "libcall", [=] { PeerMuldc3(ra, rb, rout, kCount); });

    Register("Divide", "ours", [=] {
        for (size_t i = 0; i < kCount; ++i) {
            Complex z = a[i];
            cm::DivideAssign(z, b[i]);
            out[i] = z;
        }
    });
    Register("Divide", "C99", [=] { PeerDivide(ra, rb, rout, kCount); });
    Register("Divide", "std::complex", [=] {
        for (size_t i = 0; i < kCount; ++i) sout[i] = sa[i] / sb[i];
    });
    Register("Divide", "libcall", [=] { PeerDivdc3(ra, rb, rout, kCount); });

    // Real-valued: Norm (the C library has none), Abs, Arg.
    Register("Norm", "ours", [=] {
        for (size_t i = 0; i < kCount; ++i) real[i] = cm::Norm(a[i]);
    });
    Register("Norm", "std::complex", [=] {
        for (size_t i = 0; i < kCount; ++i) real[i] = std::norm(sa[i]);
    });
    Register("Norm", "libcall", [=] { PeerNormMuldc3(ra, real, kCount); });
    Register("Abs", "ours", [=] {
        for (size_t i = 0; i < kCount; ++i) real[i] = cm::Abs(a[i]);
    });
    Register("Abs", "C99", [=] { PeerCabs(ra, real, kCount); });
    Register("Abs", "std::complex", [=] {
        for (size_t i = 0; i < kCount; ++i) real[i] = std::abs(sa[i]);
    });
    Register("Abs", "libcall", [=] { PeerHypot(ra, real, kCount); });
#if CM_HAVE_BOOST_MATH
    Register("Abs", "Boost", [=] { PeerBoostHypot(ra, real, kCount); });
#endif
    Register("Arg", "ours", [=] {
        for (size_t i = 0; i < kCount; ++i) real[i] = cm::Arg(a[i]);
    });
    Register("Arg", "C99", [=] { PeerCarg(ra, real, kCount); });
    Register("Arg", "std::complex", [=] {
        for (size_t i = 0; i < kCount; ++i) real[i] = std::arg(sa[i]);
    });

#define CM_BENCH_UNARY(Name, ours, peer, stdf)                     \
    Register(#Name, "ours", [=] {                                  \
        for (size_t i = 0; i < kCount; ++i) out[i] = ours(a[i]);   \
    });                                                            \
    Register(#Name, "C99", [=] { peer(ra, rout, kCount); });       \
    Register(#Name, "std::complex", [=] {                          \
        for (size_t i = 0; i < kCount; ++i) sout[i] = stdf(sa[i]); \
    });

    CM_BENCH_UNARY(Sqrt, cm::Sqrt, PeerCsqrt, std::sqrt)
    CM_BENCH_UNARY(Log, cm::Log, PeerClog, std::log)
    CM_BENCH_UNARY(Log10, cm::Log10, PeerClog10, std::log10)
    CM_BENCH_UNARY(Exp, cm::Exp, PeerCexp, std::exp)
    CM_BENCH_UNARY(Cos, cm::Cos, PeerCcos, std::cos)
    CM_BENCH_UNARY(Cosh, cm::Cosh, PeerCcosh, std::cosh)
    CM_BENCH_UNARY(Sin, cm::Sin, PeerCsin, std::sin)
    CM_BENCH_UNARY(Sinh, cm::Sinh, PeerCsinh, std::sinh)
    CM_BENCH_UNARY(Tan, cm::Tan, PeerCtan, std::tan)
    CM_BENCH_UNARY(Tanh, cm::Tanh, PeerCtanh, std::tanh)
    CM_BENCH_UNARY(Asin, cm::Asin, PeerCasin, std::asin)
    CM_BENCH_UNARY(Acos, cm::Acos, PeerCacos, std::acos)
    CM_BENCH_UNARY(Atan, cm::Atan, PeerCatan, std::atan)
    CM_BENCH_UNARY(Asinh, cm::Asinh, PeerCasinh, std::asinh)
    CM_BENCH_UNARY(Acosh, cm::Acosh, PeerCacosh, std::acosh)
    CM_BENCH_UNARY(Atanh, cm::Atanh, PeerCatanh, std::atanh)
    CM_BENCH_UNARY(Proj, cm::Proj, PeerCproj, std::proj)
    CM_BENCH_UNARY(Log2, cm::Log2, PeerClog2, Log2OfStd)
#undef CM_BENCH_UNARY

#if CM_HAVE_BOOST_MATH
    Register("Asin", "Boost", [=] { PeerBoostAsin(ra, rout, kCount); });
    Register("Acos", "Boost", [=] { PeerBoostAcos(ra, rout, kCount); });
    Register("Atan", "Boost", [=] { PeerBoostAtan(ra, rout, kCount); });
    Register("Asinh", "Boost", [=] { PeerBoostAsinh(ra, rout, kCount); });
    Register("Acosh", "Boost", [=] { PeerBoostAcosh(ra, rout, kCount); });
    Register("Atanh", "Boost", [=] { PeerBoostAtanh(ra, rout, kCount); });
#endif

    // Pow: z = a, w = b.
    Register("Pow", "ours", [=] {
        for (size_t i = 0; i < kCount; ++i) out[i] = cm::Pow(a[i], b[i]);
    });
    Register("Pow", "C99", [=] { PeerCpow(ra, rb, rout, kCount); });
    Register("Pow", "std::complex", [=] {
        for (size_t i = 0; i < kCount; ++i) sout[i] = std::pow(sa[i], sb[i]);
    });
    // Integer powers: z^k for k = 2..9 by the same arguments.
    Register("PowInt", "ours", [=] {
        for (size_t i = 0; i < kCount; ++i) out[i] = cm::Pow(a[i], {static_cast<double>(2 + (i & 7)), 0.0});
    });
    Register("PowInt", "C99", [=] {
        for (size_t i = 0; i < kCount; ++i) {
            const double k[2] = {static_cast<double>(2 + (i & 7)), 0.0};
            PeerCpow(ra + 2 * i, k, rout + 2 * i, 1);
        }
    });
    Register("PowInt", "std::complex", [=] {
        for (size_t i = 0; i < kCount; ++i) sout[i] = std::pow(sa[i], static_cast<int>(2 + (i & 7)));
    });

    // Polar: rho = |Re|, theta = Im of the same arguments.
    Register("Polar", "ours", [=] {
        for (size_t i = 0; i < kCount; ++i) out[i] = cm::Polar(polar[i].Re, polar[i].Im);
    });
    Register("Polar", "C99", [=] { PeerPolar(&polar->Re, rout, kCount); });
    Register("Polar", "std::complex", [=] {
        for (size_t i = 0; i < kCount; ++i) sout[i] = std::polar(polar[i].Re, polar[i].Im);
    });
}

// Console output as usual, and the time per call of every run kept for the table.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        // With --benchmark_repetitions the fastest repetition ("min") stands
        // for the function: the least disturbed by whatever else the machine runs.
        for (const Run& run : runs) {
            const std::string& name = run.run_name.function_name;
            const double t = run.GetAdjustedRealTime() / static_cast<double>(kCount);
            if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "min")
                minima_[name] = t;
            else if (run.run_type == Run::RT_Iteration && minima_.count(name) == 0)
                times_[name] = t;
        }
        for (const auto& [name, t] : minima_) times_[name] = t;
        ConsoleReporter::ReportRuns(runs);
    }
    void PrintTable() const {
        std::map<std::string, std::map<std::string, double>> byFunction;
        std::vector<std::string> order;
        for (const auto& [name, t] : times_) {
            const size_t slash = name.find('/');
            const std::string f = name.substr(0, slash), who = name.substr(slash + 1);
            byFunction[f][who] = t;
        }
        std::printf("\n%-9s %8s %8s %8s %8s %8s   %-8s %6s %6s %6s %7s\n", "function", "ours", "C99", "std", "Boost",
                    "libcall", "fastest", "/C99", "/std", "/Boost", "/libcall");
        std::printf("%-9s %44s   %s\n", "", "(ns per call)", "(ours / fastest of C99, std, Boost; ours / each)");
        const char* functions[] = {"Multiply", "Divide", "Norm",  "Abs",   "Arg",   "Sqrt", "Log",  "Log10", "Exp",
                                   "Cos",      "Cosh",   "Sin",   "Sinh",  "Polar", "Tan",  "Tanh", "Asin",  "Acos",
                                   "Atan",     "Asinh",  "Acosh", "Atanh", "Proj",  "Log2", "Pow",  "PowInt"};
        for (const char* f : functions) {
            const auto it = byFunction.find(f);
            if (it == byFunction.end()) continue;
            const auto& m = it->second;
            auto get = [&](const char* who) {
                const auto i = m.find(who);
                return i == m.end() ? -1.0 : i->second;
            };
            const double ours = get("ours"), c = get("C99"), s = get("std::complex"), boost = get("Boost"),
                         call = get("libcall");
            double fastest = -1;
            for (const double t : {c, s, boost})
                if (t > 0 && (fastest < 0 || t < fastest)) fastest = t;
            auto cell = [](double t, int width) {
                if (t < 0)
                    std::printf(" %*s", width, "-");
                else
                    std::printf(" %*.2f", width, t);
            };
            auto ratio = [&](double peer, int width) { cell(ours > 0 && peer > 0 ? ours / peer : -1, width); };
            std::printf("%-9s", f);
            for (const double t : {ours, c, s, boost, call}) cell(t, 8);
            std::printf("  ");
            ratio(fastest, 8);
            ratio(c, 6);
            ratio(s, 6);
            ratio(boost, 6);
            ratio(call, 7);
            std::printf("\n");
        }
    }

private:
    std::map<std::string, double> times_, minima_;
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    RegisterAll();
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.PrintTable();
    benchmark::Shutdown();
    return 0;
}
