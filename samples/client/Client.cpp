// ComplexMathClient: obtains the ComplexMath object and prints a few results.
//
//   ComplexMathClient            loads ComplexMath.dll beside it, through its exports
//   ComplexMathClient /progid    creates the registered object by its ProgID
#include <windows.h>
#include <objbase.h>

#include <cstdio>
#include <cstring>

#include "ComplexMath_h.h"

namespace {

using GetClassObjectFn = HRESULT(WINAPI*)(REFCLSID, REFIID, void**);

HRESULT FromExports(IComplexMath** math) {
    HMODULE dll = LoadLibraryW(L"ComplexMath.dll");
    if (dll == nullptr) return HRESULT_FROM_WIN32(GetLastError());
    auto getClassObject =
        reinterpret_cast<GetClassObjectFn>(reinterpret_cast<void*>(GetProcAddress(dll, "DllGetClassObject")));
    if (getClassObject == nullptr) return HRESULT_FROM_WIN32(GetLastError());
    IClassFactory* factory = nullptr;
    HRESULT hr = getClassObject(CLSID_ComplexMath, IID_IClassFactory, reinterpret_cast<void**>(&factory));
    if (FAILED(hr)) return hr;
    hr = factory->CreateInstance(nullptr, IID_IComplexMath, reinterpret_cast<void**>(math));
    factory->Release();
    return hr;
}

HRESULT FromProgId(IComplexMath** math) {
    CLSID clsid;
    HRESULT hr = CLSIDFromProgID(L"ComplexMath.ComplexMath", &clsid);
    if (FAILED(hr)) return hr;
    return CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IComplexMath, reinterpret_cast<void**>(math));
}

void Row(const char* what, const Complex& z) { std::printf("  %-22s = (%.17g, %.17g)\n", what, z.Re, z.Im); }
void Row(const char* what, double x) { std::printf("  %-22s = %.17g\n", what, x); }

}  // namespace

int main(int argc, char** argv) {
    const bool byProgId = argc > 1 && std::strcmp(argv[1], "/progid") == 0;
    CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    IComplexMath* math = nullptr;
    const HRESULT hr = byProgId ? FromProgId(&math) : FromExports(&math);
    if (FAILED(hr)) {
        std::fprintf(stderr, "cannot create ComplexMath: 0x%08lX\n", static_cast<unsigned long>(hr));
        CoUninitialize();
        return 1;
    }
    std::printf("ComplexMath, %d-bit client, object from %s\n", static_cast<int>(8 * sizeof(void*)),
                byProgId ? "its ProgID" : "the DLL's exports");

    Complex a{}, b{}, r{};
    double x = 0;
    math->Make(3, 4, &a);
    math->Make(1, -2, &b);
    Row("a", a);
    Row("b", b);
    math->Add(&a, &b, &r), Row("a + b", r);
    math->Multiply(&a, &b, &r), Row("a * b", r);
    math->Divide(&a, &b, &r), Row("a / b", r);
    math->Norm(&a, &x), Row("norm(a)", x);
    math->Abs(&a, &x), Row("abs(a)", x);
    math->Sqrt(&a, &r), Row("sqrt(a)", r);
    math->Exp(&b, &r), Row("exp(b)", r);
    math->Log(&a, &r), Row("log(a)", r);
    math->Polar(2, 0.5, &r), Row("polar(2, 0.5)", r);
    Complex big{1e200, 1e200};
    math->Multiply(&big, &big, &r), Row("(1e200+1e200i)^2", r);
    Complex zero{0, 0};
    math->Divide(&a, &zero, &r), Row("a / 0", r);

    math->Release();
    CoUninitialize();
    return 0;
}
