// The Calculator over arrays under Wine: one late-bound call with an array
// of 100,000 numbers against a script-style loop of one late-bound call per
// element, for Sqrt, Sec and Add (an array and one number). Each figure is
// nanoseconds per element, the result freed. The goal: the array call's time
// per element at most twice the in-process core's time for the function
// plus the making and freeing of one ComplexNumber.
//
// Usage: tools/run-win-bench <tree> elementwise [--x87=53]
#include <windows.h>

#include <oaidl.h>
#include <oleauto.h>

#include <cstdio>
#include <vector>

#include "Complex.h"
#include "ComplexMath_h.h"
#include "Harness.h"

namespace {

constexpr long kElements = 100000;

VARIANT Number(double x) {
    VARIANT v;
    VariantInit(&v);
    V_VT(&v) = VT_R8;
    V_R8(&v) = x;
    return v;
}

HRESULT Late(IDispatch* dispatch, DISPID id, DISPPARAMS& params) {
    VARIANT result;
    VariantInit(&result);
    const HRESULT hr =
        dispatch->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, &params, &result, nullptr, nullptr);
    bench::Keep(result);
    VariantClear(&result);
    return hr;
}

}  // namespace

int main(int argc, char** argv) {
    bench::PrecisionFromArguments(argc, argv);
    CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    ICalculator* calc = bench::CreateFromDll<ICalculator>(CLSID_Calculator, IID_ICalculator);
    if (calc == nullptr) {
        std::printf("cannot create the Calculator\n");
        return 1;
    }
    // A column of a sheet: 100,000 numbers from 0.5 up, as VARIANTs.
    SAFEARRAYBOUND bound = {static_cast<ULONG>(kElements), 1};
    SAFEARRAY* column = SafeArrayCreate(VT_VARIANT, 1, &bound);
    std::vector<VARIANT> cells(kElements);
    {
        VARIANT* data = nullptr;
        SafeArrayAccessData(column, reinterpret_cast<void**>(&data));
        for (long i = 0; i < kElements; ++i) data[i] = cells[i] = Number(0.5 + i * 1e-3);
        SafeArrayUnaccessData(column);
    }
    VARIANT array;
    V_VT(&array) = VT_ARRAY | VT_VARIANT;
    V_ARRAY(&array) = column;

    std::printf("%d-bit; ns per element, %ld elements\n\n", static_cast<int>(sizeof(void*) * 8), kElements);
    const double make = bench::NsPerOp(
        [&](long count) {
            for (long i = 0; i < count; ++i) {
                IDispatch* r = nullptr;
                calc->Make(1, 2, &r);
                r->Release();
            }
        },
        kElements, 5);
    std::printf("%-44s %8.1f\n", "ComplexNumber made and freed", make);
    // The same for 100,000 values alive at once, as an array's result holds them.
    std::vector<IDispatch*> batch(kElements);
    const double makeBatch = bench::NsPerOp(
        [&](long count) {
            for (long i = 0; i < count; ++i) calc->Make(1, 2, &batch[i]);
            for (long i = 0; i < count; ++i) batch[i]->Release();
        },
        kElements, 5);
    std::printf("%-44s %8.1f\n", "ComplexNumber made and freed, 100,000 alive", makeBatch);

    struct Member {
        const char* Name;
        DISPID Id;
        cm::Complex (*Core)(cm::Complex);
        bool WithNumber;  // Add: the array and one number
    };
    const Member members[] = {
        {"Sqrt", 10, [](cm::Complex z) { return cm::Sqrt(z); }, false},
        {"Sec", 32, [](cm::Complex z) { return cm::Sec(z); }, false},
        {"Add", 2, [](cm::Complex z) { return cm::Add(z, {2, 0}); }, true},
        {"Abs", 6, [](cm::Complex z) { return cm::Complex{cm::Abs(z), 0}; }, false},  // numbers out: no objects made
    };
    bool met = true;
    for (const Member& m : members) {
        const double core = bench::NsPerOp(
            [&](long count) {
                for (long i = 0; i < count; ++i) bench::Keep(m.Core({V_R8(&cells[i % kElements]), 0.0}));
            },
            kElements, 5);
        VARIANT two = Number(2);
        VARIANT arguments[2] = {two, array};  // last first
        DISPPARAMS arrayCall = {m.WithNumber ? arguments : arguments + 1, nullptr, m.WithNumber ? 2u : 1u, 0};
        const double whole = bench::NsPerOp([&](long) { Late(calc, m.Id, arrayCall); }, 1, 5) / kElements;
        const double loop = bench::NsPerOp(
            [&](long count) {
                for (long i = 0; i < count; ++i) {
                    VARIANT one[2] = {two, cells[i % kElements]};
                    DISPPARAMS params = {m.WithNumber ? one : one + 1, nullptr, m.WithNumber ? 2u : 1u, 0};
                    Late(calc, m.Id, params);
                }
            },
            kElements, 5);
        const double goal = 2 * (core + make);
        met = met && whole <= goal;
        std::printf("%-5s core %6.1f   array call %6.1f   one call per element %6.1f   goal %6.1f   %s\n", m.Name,
                    core, whole, loop, goal, whole <= goal ? "met" : "NOT met");
    }
    SafeArrayDestroy(column);
    calc->Release();
    CoUninitialize();
    return met ? 0 : 1;
}
