// ToComplexArray against a plain memcpy of the same bytes, from 1e3 to 1e7
// doubles. The conversion's own work is one memcpy (the layout of the doubles
// and of the records is the same); what it adds is the record description's
// lookup and the platform's allocation of the new array, which touches fresh
// pages. So two baselines: memcpy into a buffer already touched, and memcpy
// into a freshly allocated one (the least any call that returns new memory
// can cost).
//
// Usage: bench_array [--registered]   (--registered registers ComplexMathLib
// from the DLL for the run and unregisters it at the end; by default nothing
// is registered and the description comes from the DLL's own type library).
#include <windows.h>

#include <oaidl.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <string>
#include <vector>

#include "ComplexMath_h.h"
#include "Harness.h"

namespace {

// The median of `samples` timings, each of `batch` calls of op(i) with
// after(i) run untimed once the batch is done; in ns per call.
template <typename Op, typename After>
double MedianNs(int samples, int batch, Op op, After after) {
    std::vector<double> ns;
    for (int s = -1; s < samples; ++s) {  // the first batch warms up
        const double start = bench::Now();
        for (int i = 0; i < batch; ++i) op(i);
        const double elapsed = bench::Now() - start;
        for (int i = 0; i < batch; ++i) after(i);
        if (s >= 0) ns.push_back(elapsed / batch);
    }
    std::nth_element(ns.begin(), ns.begin() + samples / 2, ns.end());
    return ns[samples / 2];
}

struct Sizes {
    double Memcpy, Fresh, Convert, Cycle;
};

Sizes Measure(IComplexMath* math, size_t count) {
    const size_t bytes = (count / 2) * 16;
    // Batches of at least ~1 ms of copying, holding at most ~64 MB of results.
    const int batch = static_cast<int>(std::clamp<size_t>((size_t{64} << 20) / (bytes + 1), 1, 256));
    const int samples = count >= 5000000 ? 5 : 9;

    SAFEARRAY* doubles = SafeArrayCreateVector(VT_R8, 0, static_cast<ULONG>(count));
    double* data = nullptr;
    SafeArrayAccessData(doubles, reinterpret_cast<void**>(&data));
    for (size_t i = 0; i < count; ++i) data[i] = static_cast<double>(i) * 0.5 - 3.0;
    SafeArrayUnaccessData(doubles);
    VARIANT input;
    V_VT(&input) = VT_ARRAY | VT_R8;
    V_ARRAY(&input) = doubles;

    Sizes r{};
    std::vector<char> warm(bytes + 1, 1);
    r.Memcpy = MedianNs(
        samples, batch,
        [&](int) {
            std::memcpy(warm.data(), data, bytes);
            bench::Keep(warm[0]);
        },
        [](int) {});

    std::vector<void*> fresh(batch);
    r.Fresh = MedianNs(
        samples, batch,
        [&](int i) {
            fresh[i] = std::malloc(bytes + 1);
            std::memcpy(fresh[i], data, bytes);
        },
        [&](int i) { std::free(fresh[i]); });

    std::vector<VARIANT> results(batch);
    for (VARIANT& v : results) VariantInit(&v);
    r.Convert = MedianNs(
        samples, batch,
        [&](int i) {
            if (FAILED(math->ToComplexArray(input, &results[i]))) std::abort();
        },
        [&](int i) { VariantClear(&results[i]); });
    r.Cycle = MedianNs(
        samples, batch,
        [&](int i) {
            if (FAILED(math->ToComplexArray(input, &results[i]))) std::abort();
            VariantClear(&results[i]);
        },
        [](int) {});

    SafeArrayDestroy(doubles);
    return r;
}

// Registered for the run when asked; the prefix is left unregistered.
class Registration {
public:
    explicit Registration(bool wanted) {
        if (!wanted) return;
        const std::wstring dll = bench::Beside(L"ComplexMath.dll");
        ITypeLib* library = nullptr;
        if (FAILED(LoadTypeLibEx(dll.c_str(), REGKIND_NONE, &library))) return;
        TLIBATTR* attributes = nullptr;
        library->GetLibAttr(&attributes);
        locale_ = attributes->lcid;
        system_ = attributes->syskind;
        library->ReleaseTLibAttr(attributes);
        std::wstring path = dll;
        active_ = SUCCEEDED(RegisterTypeLib(library, path.data(), nullptr));
        library->Release();
    }
    ~Registration() {
        if (active_) UnRegisterTypeLib(LIBID_ComplexMathLib, 1, 0, locale_, system_);
    }
    bool Active() const { return active_; }

private:
    bool active_ = false;
    LCID locale_ = 0;
    SYSKIND system_ = SYS_WIN32;
};

}  // namespace

int main(int argc, char** argv) {
    bool registered = false;
    for (int i = 1; i < argc; ++i) registered = registered || std::strcmp(argv[i], "--registered") == 0;
    CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    int status = 0;
    {
        Registration registration(registered);
        IComplexMath* math = bench::CreateObject();
        if (math == nullptr || registered != registration.Active()) {
            std::fprintf(stderr, "cannot load the DLL or register its type library\n");
            return 1;
        }
        std::printf("ToComplexArray, %d-bit, type library %s\n", static_cast<int>(sizeof(void*) * 8),
                    registered ? "registered" : "not registered (the DLL's own)");

        const Sizes headline = Measure(math, 2000000);
        bench::Row("memcpy 16 MB, touched buffer", headline.Memcpy, headline.Memcpy);
        bench::Row("malloc + memcpy 16 MB", headline.Fresh, headline.Memcpy);
        bench::Row("ToComplexArray 2e6 doubles", headline.Convert, headline.Memcpy);
        bench::Row("ToComplexArray + VariantClear", headline.Cycle, headline.Memcpy);

        std::printf("\n%9s %12s %12s %12s %12s %9s %9s\n", "doubles", "memcpy us", "fresh us", "convert us",
                    "+clear us", "/memcpy", "/fresh");
        for (size_t count : {1000, 10000, 100000, 1000000, 2000000, 10000000}) {
            const Sizes s = Measure(math, count);
            std::printf("%9zu %12.1f %12.1f %12.1f %12.1f %9.2f %9.2f\n", count, s.Memcpy / 1e3, s.Fresh / 1e3,
                        s.Convert / 1e3, s.Cycle / 1e3, s.Convert / s.Memcpy, s.Convert / s.Fresh);
        }
        math->Release();
    }
    CoUninitialize();
    return status;
}
