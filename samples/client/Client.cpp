// ComplexMathClient: obtains the ComplexMath object and prints a few results.
//
//   ComplexMathClient            loads ComplexMath.dll beside it, through its exports
//   ComplexMathClient /progid    creates the registered object by its ProgID (CoCreateInstance)
//   ComplexMathClient /clsid     creates the registered object by its class id
//
// Exit code 0 when the object was created and every call succeeded.
#include <windows.h>

#include <objbase.h>

#include <cstdio>
#include <cstring>

#include "ComplexMath_h.h"

namespace {

using GetClassObjectFn = HRESULT(WINAPI*)(REFCLSID, REFIID, void**);

// The class factory comes straight from DllGetClassObject, so no registration is read. The DLL is
// left loaded on success because the returned object's code and function table live in it.
HRESULT FromExports(IComplexMath** math) {
    HMODULE dll = LoadLibraryW(L"ComplexMath.dll");
    if (dll == nullptr) return HRESULT_FROM_WIN32(GetLastError());
    auto getClassObject =
        reinterpret_cast<GetClassObjectFn>(reinterpret_cast<void*>(GetProcAddress(dll, "DllGetClassObject")));
    if (getClassObject == nullptr) return HRESULT_FROM_WIN32(GetLastError());
    IClassFactory* factory = nullptr;
    HRESULT hr = getClassObject(CLSID_ComplexMath, IID_IClassFactory, reinterpret_cast<void**>(&factory));
    if (FAILED(hr)) return hr;
    // The factory is released whether or not it made the object: an object that was made holds its
    // own reference.
    hr = factory->CreateInstance(nullptr, IID_IComplexMath, reinterpret_cast<void**>(math));
    factory->Release();
    return hr;
}

// Both forms end in the same CoCreateInstance; a ProgID only adds the lookup that overwrites
// clsid. As an in-process server, the registered DLL must have the client's bitness.
HRESULT FromRegistration(bool byProgId, IComplexMath** math) {
    CLSID clsid = CLSID_ComplexMath;
    if (byProgId) {
        const HRESULT hr = CLSIDFromProgID(L"ComplexMath.ComplexMath", &clsid);
        if (FAILED(hr)) return hr;
    }
    return CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IComplexMath, reinterpret_cast<void**>(math));
}

// The file that the object's code comes from: which DLL the registration named.
void ServerFile(IUnknown* object, char* file, DWORD size) {
    // A COM object begins with the pointer to its function table, whose first slot is
    // QueryInterface. That function's address lies inside the module that implements it, which is
    // enough to find the file.
    void* code = (*reinterpret_cast<void***>(object))[0];
    HMODULE owner = nullptr;
    file[0] = '\0';
    // With the reference count unchanged, there is no FreeLibrary to pair with this call. If the
    // lookup fails, file stays the empty string set above.
    if (GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                           static_cast<LPCSTR>(code), &owner)) {
        GetModuleFileNameA(owner, file, size);
    }
}

int Failures = 0;

// The type of the third argument picks the overload. Only a failed HRESULT counts in Failures; the
// value itself is printed and not compared with an expected one.
void Row(const char* what, HRESULT hr, const Complex& z) {
    if (FAILED(hr)) {
        ++Failures;
        std::printf("  %-20s failed: 0x%08lX\n", what, static_cast<unsigned long>(hr));
        return;
    }
    std::printf("  %-20s = (%.17g, %.17g)\n", what, z.Re, z.Im);
}

void Row(const char* what, HRESULT hr, double x) {
    if (FAILED(hr)) {
        ++Failures;
        std::printf("  %-20s failed: 0x%08lX\n", what, static_cast<unsigned long>(hr));
        return;
    }
    std::printf("  %-20s = %.17g\n", what, x);
}

}  // namespace

int main(int argc, char** argv) {
    const char* mode = argc > 1 ? argv[1] : "";
    const bool byProgId = std::strcmp(mode, "/progid") == 0;
    const bool byClassId = std::strcmp(mode, "/clsid") == 0;
    // An empty argument is treated like none and takes the exports route. Other unknown text ends
    // with exit code 2, apart from the 1 of a failed creation or call.
    if (!byProgId && !byClassId && mode[0] != '\0') {
        std::fprintf(stderr, "usage: ComplexMathClient [/progid | /clsid]\n");
        return 2;
    }
    CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    IComplexMath* math = nullptr;
    HRESULT hr = byProgId || byClassId ? FromRegistration(byProgId, &math) : FromExports(&math);
    if (FAILED(hr)) {
        std::fprintf(stderr, "cannot create ComplexMath: 0x%08lX\n", static_cast<unsigned long>(hr));
        CoUninitialize();
        return 1;
    }
    char server[MAX_PATH];
    ServerFile(math, server, MAX_PATH);
    const char* from = byProgId ? "its ProgID" : byClassId ? "its class id" : "the DLL's exports";
    std::printf("ComplexMath, %d-bit client, object from %s\n  server: %s\n", static_cast<int>(8 * sizeof(void*)), from,
                server);

    // With a = 3+4i and b = 1-2i the exact answers are easy to check by eye: a + b = (4, 2), a * b
    // = (11, -2), a / b = (-1, 2), norm 25, modulus 5, square root (2, 1).
    Complex a{}, b{}, r{};
    double x = 0;
    hr = math->Make(3, 4, &a);
    Row("a", hr, a);
    hr = math->Make(1, -2, &b);
    Row("b", hr, b);
    hr = math->Add(&a, &b, &r);
    Row("a + b", hr, r);
    hr = math->Multiply(&a, &b, &r);
    Row("a * b", hr, r);
    hr = math->Divide(&a, &b, &r);
    Row("a / b", hr, r);
    hr = math->Norm(&a, &x);
    Row("norm(a)", hr, x);
    hr = math->Abs(&a, &x);
    Row("abs(a)", hr, x);
    hr = math->Sqrt(&a, &r);
    Row("sqrt(a)", hr, r);
    hr = math->Exp(&b, &r);
    Row("exp(b)", hr, r);
    hr = math->Log(&a, &r);
    Row("log(a)", hr, r);
    hr = math->Polar(2, 0.5, &r);
    Row("polar(2, 0.5)", hr, r);
    // The exact square is 2e400 i, beyond the largest double of about 1.8e308, so this row shows
    // how Multiply answers on overflow.
    Complex big{1e200, 1e200};
    hr = math->Multiply(&big, &big, &r);
    Row("(1e200+1e200i)^2", hr, r);
    Complex zero{0, 0};
    hr = math->Divide(&a, &zero, &r);
    Row("a / 0", hr, r);

    // The object must go before CoUninitialize, which may unload the DLL that holds its Release.
    math->Release();
    CoUninitialize();
    return Failures == 0 ? 0 : 1;
}
