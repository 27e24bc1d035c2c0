// What the thread's error object costs under the platform, against an
// early-bound Add: clearing it (with none set, and with one to release),
// reading it back, and making and setting a new one. Decides which
// successful methods can afford to clear a stale error object.
//
// Usage: tools/run-win-bench <tree> errorinfo
#include <windows.h>
#include <oleauto.h>

#include <cstdio>
#include <vector>

#include "ComplexMath_h.h"
#include "Harness.h"

namespace {

constexpr long kIterations = 1000000;
constexpr size_t kInputs = 1024;

// Returns one reference that the caller must release, or null on failure. Releasing create leaves
// the object alive through info.
IErrorInfo* MakeErrorInfo() {
    ICreateErrorInfo* create = nullptr;
    IErrorInfo* info = nullptr;
    if (FAILED(CreateErrorInfo(&create))) return nullptr;
    create->SetDescription(const_cast<LPOLESTR>(L"a stale description"));
    create->QueryInterface(IID_IErrorInfo, reinterpret_cast<void**>(&info));
    create->Release();
    return info;
}

}  // namespace

int main(int argc, char** argv) {
    bench::PrecisionFromArguments(argc, argv);
    CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    IComplexMath* math = bench::CreateObject();
    if (math == nullptr) {
        std::fprintf(stderr, "ComplexMath.dll not found beside the program\n");
        return 1;
    }
    const std::vector<::Complex> a = bench::Inputs(1, kInputs), b = bench::Inputs(2, kInputs);

    const double add = bench::NsPerOp(
        [&](long n) {
            for (long i = 0; i < n; ++i) {
                // The mask does the work of i % 1024 and needs a power of two: i = 1025 gives 1.
                const size_t k = static_cast<size_t>(i) & (kInputs - 1);
                ::Complex x = a[k], y = b[k], r;
                math->Add(&x, &y, &r);
                bench::Keep(r);
            }
        },
        kIterations);
    // The error object is per-thread state, so the order of these loops matters. The first pass
    // here clears whatever is set, and the rest find nothing.
    const double clearNone = bench::NsPerOp(
        [](long n) {
            for (long i = 0; i < n; ++i) SetErrorInfo(0, nullptr);
        },
        kIterations);
    IErrorInfo* stale = MakeErrorInfo();
    const double clearHeld = bench::NsPerOp(
        [stale](long n) {
            for (long i = 0; i < n; ++i) {
                SetErrorInfo(0, stale);  // takes a reference of its own
                SetErrorInfo(0, nullptr);
            }
        },
        kIterations);
    const double setOnly = bench::NsPerOp(
        [stale](long n) {
            // From the second pass on, each set also drops the reference the thread already held.
            // The object survives on main's own reference and is still set when the loop ends.
            for (long i = 0; i < n; ++i) SetErrorInfo(0, stale);
        },
        kIterations);
    const double read = bench::NsPerOp(
        [](long n) {
            for (long i = 0; i < n; ++i) {
                IErrorInfo* info = nullptr;
                // GetErrorInfo hands over the thread's reference and leaves none set, so the first
                // read collects the object left by the loop before and later ones get null.
                GetErrorInfo(0, &info);
                if (info != nullptr) info->Release();
            }
        },
        kIterations);
    const double report = bench::NsPerOp(
        [](long n) {
            for (long i = 0; i < n; ++i) {
                IErrorInfo* info = MakeErrorInfo();
                // The thread keeps its reference after the Release below, so the next pass's set
                // frees this object and the figure includes that.
                SetErrorInfo(0, info);
                if (info != nullptr) info->Release();
            }
        },
        kIterations / 10);
    // Drops the thread's last reference before COM is shut down.
    SetErrorInfo(0, nullptr);
    if (stale != nullptr) stale->Release();

    std::printf("ratios against an early-bound Add\n");
    bench::Row("IComplexMath::Add", add, add);
    bench::Row("SetErrorInfo(0, null), none set", clearNone, add);
    // The loop timed a set and a clear together, so the set is taken off: 50 ns for the pair and
    // 30 ns for a set would give 20 ns.
    bench::Row("SetErrorInfo(0, null), after a set", clearHeld - setOnly, add);
    bench::Row("SetErrorInfo(0, info), one held", setOnly, add);
    bench::Row("GetErrorInfo, none set", read, add);
    bench::Row("CreateErrorInfo + SetErrorInfo", report, add);
    math->Release();
    CoUninitialize();
    return 0;
}
