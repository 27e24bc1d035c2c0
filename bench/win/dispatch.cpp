// Late binding under Wine, against the platform and against early binding:
//  1. GetIDsOfNames of a name the cache holds, against the type information's
//     own GetIDsOfNames for the same name (goal: at least 20 times faster);
//  2. a late-bound Invoke of Add against the early-bound call. Under Wine the
//     platform's Invoke refuses the record on the first call and the call is
//     converted here from then on; the refusal alone is a row of its own;
//  3. calls per second from 1, 2, 4 and 8 threads: late bound (no lock of ours
//     after the first load), early bound, and the platform operations that a
//     converted call cannot avoid, which show where the scaling stops.
//
// Registers ComplexMathLib from bin/ComplexMath.tlb for the run and
// unregisters it at the end: do not run it beside tests that register.
//
// Usage: tools/run-win-bench <tree> dispatch      (tree: e.g. dsp-win32)
#include <windows.h>

#include <oaidl.h>
#include <oleauto.h>

#include <atomic>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "ComplexMath_h.h"
#include "Harness.h"
#include "RecordGuid.h"

namespace {

// Add's two record arguments as rgvarg holds them, last first.
struct AddCall {
    ::Complex A = {1.5, -2.25}, B = {0.75, 3.0};
    // Each argument borrows its data: the record is A or B above, and the record description is
    // the caller's, stored without AddRef. They must not go to VariantClear, which would try to
    // free storage that this struct owns.
    VARIANT Args[2];
    // The pointer leads into this same object, so a copied AddCall would still pass the original's
    // Args. Build each one where it will stay.
    DISPPARAMS Params = {Args, nullptr, 2, 0};

    explicit AddCall(IRecordInfo* record) {
        for (int i = 0; i < 2; ++i) {
            VariantInit(&Args[i]);
            V_VT(&Args[i]) = VT_RECORD;
            V_RECORDINFO(&Args[i]) = record;
        }
        V_RECORD(&Args[0]) = &B;
        // Slot 1 must stay A: the Norm row passes &Args[1] as its single argument.
        V_RECORD(&Args[1]) = &A;
    }
};

// One late-bound call as a client makes it, freeing the result record.
inline HRESULT LateAdd(IDispatch* dispatch, AddCall& call) {
    VARIANT result;
    VariantInit(&result);
    // Member 2 is Add, the id that the refused row also uses. The VariantClear below is part of
    // the timed work, so late-bound figures include destroying the returned record.
    const HRESULT hr =
        dispatch->Invoke(2, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, &call.Params, &result, nullptr, nullptr);
    bench::Keep(result);
    VariantClear(&result);
    return hr;
}

// Calls per second from `threads` threads, each running op() callsEach times.
template <typename Op>
double CallsPerSecond(int threads, long callsEach, Op op) {
    // The workers count themselves in ready and spin on go, so thread creation, COM initialisation
    // and first-call work stay outside the measured time. They share op by reference, so it must
    // tolerate concurrent calls.
    std::atomic<int> ready{0};
    std::atomic<bool> go{false};
    std::atomic<long> failures{0};
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t) {
        workers.emplace_back([&] {
            CoInitializeEx(nullptr, COINIT_MULTITHREADED);
            op();  // warm
            ++ready;
            while (!go) YieldProcessor();
            // Counted locally and added to the atomic once, so the workers do not contend for one
            // counter inside the timed loop.
            long failed = 0;
            for (long i = 0; i < callsEach; ++i) failed += FAILED(op());
            failures += failed;
            CoUninitialize();
        });
    }
    while (ready < threads) YieldProcessor();
    // The clock is read before go is set, so no timed call can precede it, and again once the
    // slowest worker has joined.
    const double start = bench::Now();
    go = true;
    for (std::thread& w : workers) w.join();
    const double seconds = (bench::Now() - start) * 1e-9;
    if (failures != 0) std::printf("  (%ld failed calls)\n", failures.load());
    // Total calls over wall time: 8 threads at 100,000 calls taking 0.5 s give 1,600,000 per
    // second. Failed calls are counted in the rate too.
    return static_cast<double>(threads) * static_cast<double>(callsEach) / seconds;
}

template <typename Op>
void ThreadRow(const char* name, long callsEach, Op op) {
    std::printf("  %-34s", name);
    double single = 0;
    // The list must start with 1, because that run sets the divisor for the ratios. With 1,000,000
    // calls per second alone and 3,500,000 from four threads, the third column shows x3.50.
    for (int threads : {1, 2, 4, 8}) {
        const double rate = CallsPerSecond(threads, callsEach, op);
        if (threads == 1) single = rate;
        std::printf(" %9.0f (x%.2f)", rate, rate / single);
    }
    std::printf("\n");
}

}  // namespace

int main() {
    CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    const std::wstring tlb = bench::Beside(L"ComplexMath.tlb");
    ITypeLib* library = nullptr;
    // REGKIND_NONE loads without registering, so registration is a separate step, and the || skips
    // it when the load failed.
    if (FAILED(LoadTypeLibEx(tlb.c_str(), REGKIND_NONE, &library)) ||
        FAILED(RegisterTypeLib(library, const_cast<LPOLESTR>(tlb.c_str()), nullptr))) {
        std::printf("cannot register %ls\n", tlb.c_str());
        return 1;
    }
    TLIBATTR* attributes = nullptr;
    library->GetLibAttr(&attributes);
    // Copied because ReleaseTLibAttr gives the structure back, while its GUID, version, locale and
    // system kind are needed at the very end to undo the registration.
    const TLIBATTR libraryAttributes = *attributes;
    library->ReleaseTLibAttr(attributes);

    ITypeInfo* recordType = nullptr;
    IRecordInfo* record = nullptr;
    library->GetTypeInfoOfGuid(GUID_ComplexRecord, &recordType);
    GetRecordInfoFromTypeInfo(recordType, &record);

    IComplexMath* math = bench::CreateObject();
    ITypeInfo* info = nullptr;
    if (math == nullptr || record == nullptr || FAILED(math->GetTypeInfo(0, LOCALE_USER_DEFAULT, &info))) {
        std::printf("cannot create the object or load its type information\n");
        return 1;
    }

    std::printf("%d-bit, %u hardware threads\n\n", static_cast<int>(sizeof(void*) * 8),
                std::thread::hardware_concurrency());

    std::printf("GetIDsOfNames, one name (ratio: time against the type information's)\n");
    for (const wchar_t* spelled : {L"ToComplexArray", L"Add", L"Make"}) {
        LPOLESTR name = const_cast<LPOLESTR>(spelled);
        DISPID id = 0;
        const double platform = bench::NsPerOp(
            [&](long n) {
                for (long i = 0; i < n; ++i) info->GetIDsOfNames(&name, 1, &id), bench::Keep(id);
            },
            20000);
        const double cached = bench::NsPerOp(
            [&](long n) {
                for (long i = 0; i < n; ++i) math->GetIDsOfNames(IID_NULL, &name, 1, 0, &id), bench::Keep(id);
            },
            200000);
        char label[64];
        std::snprintf(label, sizeof label, "  %ls: type information", spelled);
        bench::Row(label, platform, platform);
        std::snprintf(label, sizeof label, "  %ls: name cache", spelled);
        bench::Row(label, cached, platform);
        std::printf("  %ls: the cache is %.1f times faster\n", spelled, platform / cached);
    }

    {
        const wchar_t* all[] = {L"Make", L"Add",  L"Subtract", L"Multiply", L"Divide", L"Abs", L"Arg",
                                L"Norm", L"Conj", L"Sqrt",     L"Polar",    L"Cos",    L"Cosh", L"Sin",
                                L"Sinh", L"Exp",  L"Log",      L"Log10",    L"ToComplexArray"};
        // This comes to 19, and i % count wraps, so call 19 is Make again. Both iteration counts
        // below are multiples of it: 38,000 calls are 2,000 passes over the table and 380,000 are
        // 20,000, which gives the names equal weight.
        constexpr long count = sizeof all / sizeof all[0];
        DISPID id = 0;
        const double platform = bench::NsPerOp(
            [&](long n) {
                for (long i = 0; i < n; ++i) {
                    LPOLESTR name = const_cast<LPOLESTR>(all[i % count]);
                    info->GetIDsOfNames(&name, 1, &id), bench::Keep(id);
                }
            },
            20 * count * 100);
        const double cached = bench::NsPerOp(
            [&](long n) {
                for (long i = 0; i < n; ++i) {
                    LPOLESTR name = const_cast<LPOLESTR>(all[i % count]);
                    math->GetIDsOfNames(IID_NULL, &name, 1, 0, &id), bench::Keep(id);
                }
            },
            200 * count * 100);
        bench::Row("  all 19 names in turn: type information", platform, platform);
        bench::Row("  all 19 names in turn: name cache", cached, platform);
        std::printf("  all 19 names in turn: the cache is %.1f times faster\n", platform / cached);
    }

    std::printf("\nAdd (ratio: time against the early-bound call)\n");
    AddCall call(record);
    const double early = bench::NsPerOp(
        [&](long n) {
            ::Complex r;
            for (long i = 0; i < n; ++i) math->Add(&call.A, &call.B, &r), bench::Keep(r);
        },
        1000000);
    // Uses the same object, member id and DISPPARAMS as LateAdd but goes directly to the type
    // information, which separates the refusal from the conversion that follows it.
    const double refused = bench::NsPerOp(
        [&](long n) {
            VARIANT result;
            VariantInit(&result);
            for (long i = 0; i < n; ++i) info->Invoke(math, 2, DISPATCH_METHOD, &call.Params, &result, nullptr, nullptr);
        },
        50000);
    const double late = bench::NsPerOp(
        [&](long n) {
            for (long i = 0; i < n; ++i) LateAdd(math, call);
        },
        50000);
    bench::Row("  early bound", early, early);
    bench::Row("  platform Invoke, refused", refused, early);
    bench::Row("  late bound (converted here)", late, early);

    std::printf("\nCalls per second (and against one thread) from       1, 2, 4 and 8 threads\n");
    ThreadRow("late-bound Add (a record result)", 100000, [&] {
        // Each worker gets its own argument set, built during its warming call and so outside the
        // timing. They all share record, which main releases only after the threads have joined.
        thread_local AddCall add(record);
        return LateAdd(math, add);
    });
    ThreadRow("late-bound Norm (a double result)", 100000, [&] {
        thread_local AddCall add(record);
        VARIANT result;
        VariantInit(&result);
        // The result is a plain double that owns nothing, so this row needs no VariantClear.
        DISPPARAMS one = {&add.Args[1], nullptr, 1, 0};
        return math->Invoke(8, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, &one, &result, nullptr, nullptr);
    });
    ThreadRow("early-bound Add", 2000000, [&] {
        ::Complex a = {1.5, -2.25}, b = {0.75, 3.0}, r;
        const HRESULT hr = math->Add(&a, &b, &r);
        bench::Keep(r);
        return hr;
    });
    std::printf("The platform's part of a converted call:\n");
    ThreadRow("DispCallFunc of GetTypeInfoCount", 100000, [&] {
        UINT count = 0;
        VARIANT arg, returned;
        V_VT(&arg) = VT_BYREF | VT_UI1;
        // DispCallFunc passes a VT_BYREF argument as its pointer, so the method receives &count.
        V_BYREF(&arg) = &count;
        VARTYPE type = V_VT(&arg);
        VARIANT* args[] = {&arg};
        // The second argument is a byte offset into the vtable. Slots 0 to 2 are IUnknown's, so 3
        // * sizeof(void*), 12 in 32-bit and 24 in 64-bit, selects GetTypeInfoCount.
        const HRESULT hr =
            DispCallFunc(math, 3 * sizeof(void*), CC_STDCALL, VT_ERROR, 1, &type, args, &returned);
        // There are two outcomes to check: whether DispCallFunc could make the call, and the
        // HRESULT that the method itself returned, delivered as VT_ERROR.
        return FAILED(hr) ? hr : V_ERROR(&returned);
    });
    ThreadRow("result record: create, then clear", 100000, [&] {
        ::Complex value = {1, 2};
        VARIANT result;
        V_VT(&result) = VT_RECORD;
        V_RECORD(&result) = nullptr;
        V_RECORDINFO(&result) = record;
        const HRESULT hr = record->RecordCreateCopy(&value, &V_RECORD(&result));
        // VariantClear destroys the copied record and also releases the IRecordInfo held in the
        // VARIANT. This AddRef balances that release; without it each call would use up a
        // reference that belongs to main.
        record->AddRef();
        VariantClear(&result);
        return hr;
    });

    info->Release();
    math->Release();
    record->Release();
    recordType->Release();
    library->Release();
    UnRegisterTypeLib(libraryAttributes.guid, libraryAttributes.wMajorVerNum, libraryAttributes.wMinorVerNum,
                      libraryAttributes.lcid, libraryAttributes.syskind);
    CoUninitialize();
    return 0;
}
