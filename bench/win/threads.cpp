// Throughput from a free-threaded client as threads are added, in millions
// of calls per second over all threads (medians of 5 runs):
//  - late-bound Calculator.Add of two ComplexNumber values, every thread with
//    its own Calculator and operands (goal: 8 threads >= 5.6 times one);
//  - the same with one Calculator and one pair of operands shared by all
//    (goal: never below one thread);
//  - early-bound IComplexMath::Multiply, for scale.
// Each thread makes its calls between one start and one finish signal.
//
// Usage: tools/run-win-bench <tree> threads [max threads, default 14]
#include <windows.h>

#include <oaidl.h>
#include <oleauto.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "ComplexMath_h.h"
#include "Harness.h"

namespace {

constexpr long kCalls = 200000;  // per thread and run

enum class Work { OwnAdd, SharedAdd, Multiply };

// The objects main makes once and lends to the threads. They are borrowed without AddRef, which
// holds because Throughput waits for its threads before it returns and main releases them only
// after the last row.
struct Shared {
    ICalculator* Calculator;
    IDispatch* A;
    IDispatch* B;
    IComplexMath* Math;
};

struct Job {
    Work What;
    const Shared* Common;
    HANDLE Start;
    HRESULT Result;
};

// The caller owns the returned reference and must release it: Run does so for its own pair, main
// for the shared one.
IDispatch* Number(ICalculator* calculator, double re, double im) {
    IDispatch* value = nullptr;
    calculator->Make(re, im, &value);
    return value;
}

HRESULT AddLateBound(IDispatch* calculator, IDispatch* a, IDispatch* b, long calls) {
    VARIANT args[2];
    V_VT(&args[0]) = VT_DISPATCH;  // last argument first
    V_DISPATCH(&args[0]) = b;
    V_VT(&args[1]) = VT_DISPATCH;
    V_DISPATCH(&args[1]) = a;
    // Both arguments are positional, with no named ones. The same block serves every call, and the
    // caller keeps its references to a and b, so args is not cleared.
    DISPPARAMS params = {args, nullptr, 2, 0};
    for (long i = 0; i < calls; ++i) {
        VARIANT result;
        VariantInit(&result);
        const HRESULT hr =
            calculator->Invoke(2, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, &params, &result, nullptr, nullptr);
        if (FAILED(hr)) return hr;
        // Releases the returned value inside the timed loop: results do not pile up over 200000
        // calls, and giving them back counts in the measured rate.
        VariantClear(&result);
    }
    return S_OK;
}

DWORD WINAPI Run(void* argument) {
    auto& job = *static_cast<Job*>(argument);
    CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    ICalculator* own = nullptr;
    IDispatch *a = nullptr, *b = nullptr;
    if (job.What == Work::OwnAdd) {
        own = bench::CreateFromDll<ICalculator>(CLSID_Calculator, IID_ICalculator);
        a = Number(own, 1.5, -2.25);
        b = Number(own, 0.75, 3.0);
    }
    WaitForSingleObject(job.Start, INFINITE);
    switch (job.What) {
        case Work::OwnAdd:
            job.Result = AddLateBound(own, a, b, kCalls);
            break;
        case Work::SharedAdd:
            job.Result = AddLateBound(job.Common->Calculator, job.Common->A, job.Common->B, kCalls);
            break;
        case Work::Multiply: {
            ::Complex x = {1.5, -2.25}, y = {0.75, 3.0}, r;
            for (long i = 0; i < kCalls; ++i) {
                job.Common->Math->Multiply(&x, &y, &r);
                bench::Keep(r);
            }
            job.Result = S_OK;
            break;
        }
    }
    // own is set for OwnAdd only, and a and b are made along with it. They must go before
    // CoUninitialize ends this thread's use of COM.
    if (own != nullptr) {
        a->Release();
        b->Release();
        own->Release();
    }
    CoUninitialize();
    return 0;
}

// Millions of calls per second over `threads` threads, the median of 5 runs.
double Throughput(Work what, const Shared& common, int threads) {
    std::vector<double> runs;
    for (int run = 0; run < 5; ++run) {
        // A manual-reset event: one SetEvent lets all the threads go, and it stays signalled for
        // one that reaches the wait late.
        HANDLE start = CreateEventW(nullptr, TRUE, FALSE, nullptr);
        // The vector gets its full size here and must not grow afterwards, since each thread holds
        // a pointer to its element. Result starts as E_FAIL, so a job counts as failed until its
        // thread stores something else.
        std::vector<Job> jobs(threads, Job{what, &common, start, E_FAIL});
        std::vector<HANDLE> handles;
        for (Job& job : jobs) handles.push_back(CreateThread(nullptr, 0, Run, &job, 0, nullptr));
        Sleep(50);  // every thread made its objects and waits
        const double begin = bench::Now();
        SetEvent(start);
        // The finish signal is the end of the threads themselves, so elapsed also covers their
        // releases and CoUninitialize. One wait takes at most 64 handles; the largest count main
        // uses is 14.
        WaitForMultipleObjects(static_cast<DWORD>(handles.size()), handles.data(), TRUE, INFINITE);
        const double elapsed = bench::Now() - begin;
        for (HANDLE h : handles) CloseHandle(h);
        CloseHandle(start);
        for (const Job& job : jobs) {
            if (FAILED(job.Result)) {
                std::printf("a call failed: 0x%08lx\n", static_cast<unsigned long>(job.Result));
                std::exit(1);
            }
        }
        // The factor 1e3 gives millions per second when elapsed is in nanoseconds: 8 threads make
        // 1600000 calls, and 40000000 ns for them yields 40.
        runs.push_back(1e3 * static_cast<double>(kCalls) * threads / elapsed);
    }
    // Only the middle value has to be in its place: for 41, 38, 40, 44 and 39, index 2 receives
    // 40. The index goes with the 5 runs above and must change with them.
    std::nth_element(runs.begin(), runs.begin() + 2, runs.end());
    return runs[2];
}

}  // namespace

int main(int argc, char** argv) {
    // A limit of 6 keeps the counts 1, 2 and 4. Text that is not a number becomes 0, which leaves
    // the table without columns.
    const int most = argc > 1 ? std::atoi(argv[1]) : 14;
    // The benchmark threads join the same multithreaded apartment, so they can use the interface
    // pointers made here directly, without marshaling.
    CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    Shared common = {};
    common.Calculator = bench::CreateFromDll<ICalculator>(CLSID_Calculator, IID_ICalculator);
    common.Math = bench::CreateObject();
    if (common.Calculator == nullptr || common.Math == nullptr) {
        std::printf("cannot create the objects\n");
        return 1;
    }
    common.A = Number(common.Calculator, 1.5, -2.25);
    common.B = Number(common.Calculator, 0.75, 3.0);
    std::printf("%d-bit; millions of calls per second over all threads\n\n", static_cast<int>(sizeof(void*) * 8));
    std::vector<int> counts;
    for (int t : {1, 2, 4, 8, 14}) {
        if (t <= most) counts.push_back(t);
    }
    std::printf("%-46s", "threads");
    for (int t : counts) std::printf("%8d", t);
    std::printf("%10s\n", "8 vs 1");
    const struct {
        const char* Name;
        Work What;
    } rows[] = {
        {"Calculator.Add late-bound, own objects", Work::OwnAdd},
        {"Calculator.Add late-bound, shared objects", Work::SharedAdd},
        {"IComplexMath::Multiply early-bound", Work::Multiply},
    };
    for (const auto& row : rows) {
        std::printf("%-46s", row.Name);
        double one = 0, eight = 0;
        for (int t : counts) {
            const double rate = Throughput(row.What, common, t);
            if (t == 1) one = rate;
            if (t == 8) eight = rate;
            std::printf("%8.1f", rate);
        }
        // eight stays 0 when the limit is below 8, and the ratio is then left out. Whenever 8 is
        // measured, 1 was measured before it, so one is set: 5.0 and 30.0 print 6.00x.
        if (eight > 0) std::printf("%9.2fx", eight / one);
        std::printf("\n");
    }
    common.A->Release();
    common.B->Release();
    common.Calculator->Release();
    common.Math->Release();
    CoUninitialize();
    return 0;
}
