// What an early-bound call through the DLL costs over calling the numerical
// core directly in the same process: Add, Multiply and Divide through
// IComplexMath (a virtual stdcall into ComplexMath.dll that copies the
// operands, computes and stores the record) against cm::Add,
// cm::MultiplyAssign and cm::DivideAssign linked in (an ordinary call, not
// inlined), on the same operands.
//
// Usage: tools/run-win-bench <tree> call [--x87=53]
#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "Complex.h"
#include "ComplexMath_h.h"
#include "Harness.h"

namespace {

constexpr size_t kInputs = 1024;
constexpr long kIterations = 1000000;

}  // namespace

int main(int argc, char** argv) {
    bench::PrecisionFromArguments(argc, argv);
    IComplexMath* math = bench::CreateObject();
    if (math == nullptr) {
        std::fprintf(stderr, "ComplexMath.dll not found beside the program\n");
        return 1;
    }
    const std::vector<::Complex> a = bench::Inputs(1, kInputs), b = bench::Inputs(2, kInputs);
    std::vector<cm::Complex> aCore, bCore;
    for (size_t i = 0; i < kInputs; ++i) {
        aCore.push_back({a[i].Re, a[i].Im});
        bCore.push_back({b[i].Re, b[i].Im});
    }

    using Method = HRESULT (STDMETHODCALLTYPE IComplexMath::*)(::Complex*, ::Complex*, ::Complex*);
    auto throughDll = [&](Method method) {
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
    auto direct = [&](auto op) {
        return bench::NsPerOp(
            [&](long n) {
                for (long i = 0; i < n; ++i) {
                    const size_t k = static_cast<size_t>(i) & (kInputs - 1);
                    cm::Complex r = op(aCore[k], bCore[k]);
                    bench::Keep(r);
                }
            },
            kIterations);
    };

    struct Row {
        const char* Name;
        double Dll, Core;
    };
    const Row rows[] = {
        {"Add", throughDll(&IComplexMath::Add), direct([](cm::Complex x, cm::Complex y) { return cm::Add(x, y); })},
        {"Multiply", throughDll(&IComplexMath::Multiply), direct([](cm::Complex x, cm::Complex y) {
             cm::MultiplyAssign(x, y);
             return x;
         })},
        {"Divide", throughDll(&IComplexMath::Divide), direct([](cm::Complex x, cm::Complex y) {
             cm::DivideAssign(x, y);
             return x;
         })},
    };

    unsigned short cw;
    __asm__ volatile("fnstcw %0" : "=m"(cw));
    std::printf("Early-bound call through ComplexMath.dll (%d-bit) against the core linked in\n",
                static_cast<int>(sizeof(void*) * 8));
    std::printf("%zu operand pairs, parts in (-8, 8); x87 control word %04x; ns per call, median of 9 batches\n\n",
                kInputs, cw);
    std::printf("%-9s %9s %9s   %6s\n", "operation", "DLL", "core", "ratio");
    for (const Row& r : rows) std::printf("%-9s %9.2f %9.2f   %6.2f\n", r.Name, r.Dll, r.Core, r.Dll / r.Core);
    math->Release();
    return 0;
}
