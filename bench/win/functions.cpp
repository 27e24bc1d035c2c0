// The DLL's complex functions against their peers in the same process, on
// the same inputs: mingw-w64's C99 <complex.h> functions (and the
// compiler's complex multiply and divide, GCC's __muldc3/__divdc3) and
// std::complex<double>. The DLL is called early-bound through IComplexMath,
// as a C++ client calls it. Ratios are DLL time over peer time: below 1 the
// DLL is faster. The core's function called directly (linked in, not
// through the DLL) shows what the call through the interface adds.
//
// Usage: tools/run-win-bench <tree> functions [--x87=53]
//   --x87=53 runs under the 53-bit x87 precision control that Windows hosts
//   use; by default a mingw-w64 program runs with 64 bits.
#include <windows.h>

#include <cmath>
#include <complex>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "Complex.h"
#include "ComplexMath_h.h"
#include "Harness.h"

// The C99 functions, declared with GCC's complex type: in C++ <complex.h>
// is <complex>.
extern "C" {
double cabs(__complex__ double);
double carg(__complex__ double);
__complex__ double csqrt(__complex__ double);
__complex__ double clog(__complex__ double);
__complex__ double clog10(__complex__ double);
__complex__ double cexp(__complex__ double);
__complex__ double ccos(__complex__ double);
__complex__ double ccosh(__complex__ double);
__complex__ double csin(__complex__ double);
__complex__ double csinh(__complex__ double);
}

// The C runtime DLL's own entries, which the core calls (math/LibM.h).
extern "C" {
extern double (*__MINGW_IMP_SYMBOL(sin))(double);
extern double (*__MINGW_IMP_SYMBOL(cos))(double);
}

namespace {

using C99 = __complex__ double;
using Std = std::complex<double>;

constexpr size_t kInputs = 1024;  // a power of two, small enough to stay in cache
constexpr long kIterations = 200000;

// Moderate operands, the same for every contender: parts in (-8, 8), from a
// fixed linear congruential sequence.
C99 ToC99(const ::Complex& z) {
    C99 c;
    __real__ c = z.Re;
    __imag__ c = z.Im;
    return c;
}

struct Contenders {
    const char* Name;
    double Dll, Core, C99, Std;
};

void Print(const Contenders& c) {
    const double fastest = std::min(c.C99, c.Std);
    std::printf("%-9s %9.2f %9.2f %9.2f %9.2f   %6.2f %6.2f   %6.2f   %6.2f\n", c.Name, c.Dll, c.Core, c.C99, c.Std,
                c.Dll / c.C99, c.Dll / c.Std, c.Dll / fastest, c.Core / fastest);
}

cm::Complex ToCore(const ::Complex& z) {
    return {z.Re, z.Im};
}

}  // namespace

int main(int argc, char** argv) {
    bench::PrecisionFromArguments(argc, argv);
    IComplexMath* math = bench::CreateObject();
    if (math == nullptr) {
        std::fprintf(stderr, "ComplexMath.dll not found beside the program\n");
        return 1;
    }
    const std::vector<::Complex> a = bench::Inputs(1, kInputs), b = bench::Inputs(2, kInputs);
    std::vector<C99> a99, b99;
    std::vector<Std> aStd, bStd;
    std::vector<cm::Complex> aCore, bCore;
    for (size_t i = 0; i < kInputs; ++i) {
        aCore.push_back(ToCore(a[i]));
        bCore.push_back(ToCore(b[i]));
        a99.push_back(ToC99(a[i]));
        b99.push_back(ToC99(b[i]));
        aStd.emplace_back(a[i].Re, a[i].Im);
        bStd.emplace_back(b[i].Re, b[i].Im);
    }

    // Each body runs n calls over the inputs and keeps every result alive.
    auto unary = [&](HRESULT (STDMETHODCALLTYPE IComplexMath::*method)(::Complex*, ::Complex*)) {
        return bench::NsPerOp(
            [&](long n) {
                for (long i = 0; i < n; ++i) {
                    ::Complex z = a[static_cast<size_t>(i) & (kInputs - 1)], r;
                    (math->*method)(&z, &r);
                    bench::Keep(r);
                }
            },
            kIterations);
    };
    auto real = [&](HRESULT (STDMETHODCALLTYPE IComplexMath::*method)(::Complex*, double*)) {
        return bench::NsPerOp(
            [&](long n) {
                for (long i = 0; i < n; ++i) {
                    ::Complex z = a[static_cast<size_t>(i) & (kInputs - 1)];
                    double r;
                    (math->*method)(&z, &r);
                    bench::Keep(r);
                }
            },
            kIterations);
    };
    auto binary = [&](HRESULT (STDMETHODCALLTYPE IComplexMath::*method)(::Complex*, ::Complex*, ::Complex*)) {
        return bench::NsPerOp(
            [&](long n) {
                for (long i = 0; i < n; ++i) {
                    const size_t k = static_cast<size_t>(i) & (kInputs - 1);
                    ::Complex x = a[k], y = b[k], r;
                    (math->*method)(&x, &y, &r);
                    bench::Keep(r);
                }
            },
            kIterations);
    };
    auto peer = [&](auto f, const auto& inputs) {
        return bench::NsPerOp(
            [&](long n) {
                for (long i = 0; i < n; ++i) {
                    auto r = f(inputs[static_cast<size_t>(i) & (kInputs - 1)]);
                    bench::Keep(r);
                }
            },
            kIterations);
    };
    auto peer2 = [&](auto f, const auto& x, const auto& y) {
        return bench::NsPerOp(
            [&](long n) {
                for (long i = 0; i < n; ++i) {
                    const size_t k = static_cast<size_t>(i) & (kInputs - 1);
                    auto r = f(x[k], y[k]);
                    bench::Keep(r);
                }
            },
            kIterations);
    };

    const Contenders rows[] = {
        {"Abs", real(&IComplexMath::Abs), peer([](cm::Complex z) { return cm::Abs(z); }, aCore),
         peer([](C99 z) { return cabs(z); }, a99), peer([](Std z) { return std::abs(z); }, aStd)},
        {"Arg", real(&IComplexMath::Arg), peer([](cm::Complex z) { return cm::Arg(z); }, aCore),
         peer([](C99 z) { return carg(z); }, a99), peer([](Std z) { return std::arg(z); }, aStd)},
        {"Sqrt", unary(&IComplexMath::Sqrt), peer([](cm::Complex z) { return cm::Sqrt(z); }, aCore),
         peer([](C99 z) { return csqrt(z); }, a99), peer([](Std z) { return std::sqrt(z); }, aStd)},
        {"Log", unary(&IComplexMath::Log), peer([](cm::Complex z) { return cm::Log(z); }, aCore),
         peer([](C99 z) { return clog(z); }, a99), peer([](Std z) { return std::log(z); }, aStd)},
        {"Log10", unary(&IComplexMath::Log10), peer([](cm::Complex z) { return cm::Log10(z); }, aCore),
         peer([](C99 z) { return clog10(z); }, a99), peer([](Std z) { return std::log10(z); }, aStd)},
        {"Exp", unary(&IComplexMath::Exp), peer([](cm::Complex z) { return cm::Exp(z); }, aCore),
         peer([](C99 z) { return cexp(z); }, a99), peer([](Std z) { return std::exp(z); }, aStd)},
        {"Cos", unary(&IComplexMath::Cos), peer([](cm::Complex z) { return cm::Cos(z); }, aCore),
         peer([](C99 z) { return ccos(z); }, a99), peer([](Std z) { return std::cos(z); }, aStd)},
        {"Cosh", unary(&IComplexMath::Cosh), peer([](cm::Complex z) { return cm::Cosh(z); }, aCore),
         peer([](C99 z) { return ccosh(z); }, a99), peer([](Std z) { return std::cosh(z); }, aStd)},
        {"Sin", unary(&IComplexMath::Sin), peer([](cm::Complex z) { return cm::Sin(z); }, aCore),
         peer([](C99 z) { return csin(z); }, a99), peer([](Std z) { return std::sin(z); }, aStd)},
        {"Sinh", unary(&IComplexMath::Sinh), peer([](cm::Complex z) { return cm::Sinh(z); }, aCore),
         peer([](C99 z) { return csinh(z); }, a99), peer([](Std z) { return std::sinh(z); }, aStd)},
        {"Multiply", binary(&IComplexMath::Multiply),
         peer2(
             [](cm::Complex x, cm::Complex y) {
                 cm::MultiplyAssign(x, y);
                 return x;
             },
             aCore, bCore),
         peer2([](C99 x, C99 y) { return x * y; }, a99, b99), peer2([](Std x, Std y) { return x * y; }, aStd, bStd)},
        {"Divide", binary(&IComplexMath::Divide),
         peer2(
             [](cm::Complex x, cm::Complex y) {
                 cm::DivideAssign(x, y);
                 return x;
             },
             aCore, bCore),
         peer2([](C99 x, C99 y) { return x / y; }, a99, b99), peer2([](Std x, Std y) { return x / y; }, aStd, bStd)},
    };

    unsigned short cw;
    __asm__ volatile("fnstcw %0" : "=m"(cw));
    std::printf("ComplexMath.dll (%d-bit) against mingw-w64 C99 <complex.h> and std::complex<double>\n",
                static_cast<int>(sizeof(void*) * 8));
    std::printf("%zu moderate operands, parts in (-8, 8); x87 control word %04x; ns per call, median of 9 batches\n\n",
                kInputs, cw);
    std::printf("%-9s %9s %9s %9s %9s   %6s %6s   %6s   %6s\n", "function", "DLL", "core", "C99", "std", "/C99", "/std",
                "/best", "core/best");
    for (const Contenders& c : rows) Print(c);

    // Where the exponential family's time goes: one sine and one cosine.
    std::vector<double> angles;
    for (const ::Complex& z : a) angles.push_back(z.Im);
    const double runtime =
        peer([](double y) { return __MINGW_IMP_SYMBOL(sin)(y) + __MINGW_IMP_SYMBOL(cos)(y); }, angles);
    const double linked = peer([](double y) { return std::sin(y) + std::cos(y); }, angles);
    std::printf("\nsin + cos of one argument: C runtime DLL %.2f ns, mingw-w64's static ones %.2f ns\n", runtime,
                linked);
    math->Release();
    return 0;
}
