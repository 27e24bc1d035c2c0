// A small timing harness for benchmarks under Wine: the median of several
// timed batches, in nanoseconds per operation, and ratios between them.
#pragma once

#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "ComplexMath_h.h"

namespace bench {

inline double Now() {
    static const double period = [] {
        LARGE_INTEGER f;
        QueryPerformanceFrequency(&f);
        return 1e9 / static_cast<double>(f.QuadPart);
    }();
    LARGE_INTEGER t;
    QueryPerformanceCounter(&t);
    return static_cast<double>(t.QuadPart) * period;
}

// Runs body(iterations) in batches; returns the median ns per iteration.
template <typename Body>
double NsPerOp(Body body, long iterations, int batches = 9) {
    body(iterations / 10 + 1);  // warm up
    std::vector<double> samples;
    for (int b = 0; b < batches; ++b) {
        const double start = Now();
        body(iterations);
        samples.push_back((Now() - start) / static_cast<double>(iterations));
    }
    std::nth_element(samples.begin(), samples.begin() + batches / 2, samples.end());
    return samples[batches / 2];
}

// The full path of a file next to the benchmark program.
inline std::wstring Beside(const wchar_t* name) {
    wchar_t path[MAX_PATH];
    const DWORD n = GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring dir(path, n);
    dir.resize(dir.find_last_of(L"\\/") + 1);
    return dir + name;
}

// An object of class clsid from the DLL beside the program, queried for iid
// through the DLL's exports only, as a client without registration obtains
// it; null if that fails.
template <class Interface>
inline Interface* CreateFromDll(const CLSID& clsid, const IID& iid) {
    HMODULE dll = LoadLibraryW(Beside(L"ComplexMath.dll").c_str());
    if (dll == nullptr) return nullptr;
    using GetClassObjectFn = HRESULT(WINAPI*)(const CLSID*, const IID*, void**);
    auto getClassObject =
        reinterpret_cast<GetClassObjectFn>(reinterpret_cast<void*>(GetProcAddress(dll, "DllGetClassObject")));
    if (getClassObject == nullptr) return nullptr;
    IClassFactory* factory = nullptr;
    Interface* object = nullptr;
    if (FAILED(getClassObject(&clsid, &IID_IClassFactory, reinterpret_cast<void**>(&factory)))) return nullptr;
    factory->CreateInstance(nullptr, iid, reinterpret_cast<void**>(&object));
    factory->Release();
    return object;
}

inline IComplexMath* CreateObject() {
    return CreateFromDll<IComplexMath>(CLSID_ComplexMath, IID_IComplexMath);
}

// --x87=53 sets the x87 precision control that Windows hosts run with
// (a mingw-w64 program's main starts with 64 bits).
inline void PrecisionFromArguments(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--x87=53") == 0) {
            unsigned short cw;
            __asm__ volatile("fnstcw %0" : "=m"(cw));
            cw = static_cast<unsigned short>((cw & ~0x300) | 0x200);
            __asm__ volatile("fldcw %0" : : "m"(cw));
        }
    }
}

// count operands with parts uniform in (-8, 8), the same for every seed on every run.
inline std::vector<::Complex> Inputs(uint64_t seed, size_t count) {
    std::vector<::Complex> v(count);
    auto next = [&seed] {
        seed = seed * 6364136223846793005ull + 1442695040888963407ull;
        return static_cast<double>(seed >> 11) * 0x1p-53 * 16 - 8;
    };
    for (::Complex& z : v) z = {next(), next()};
    return v;
}

// Keeps the optimiser from dropping a computed value.
template <typename T>
inline void Keep(const T& value) {
    __asm__ volatile("" : : "g"(&value) : "memory");
}

inline void Row(const char* name, double ns, double baseline) {
    std::printf("%-34s %10.2f ns   ratio %6.2f\n", name, ns, ns / baseline);
}

}  // namespace bench
