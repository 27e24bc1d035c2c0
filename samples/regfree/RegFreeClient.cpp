// RegFreeClient: uses ComplexMath with nothing in the registry. Its
// application manifest (bound in as a resource) names the side-by-side
// assembly ComplexMath.Server, whose manifest lies beside ComplexMath.dll in
// this program's folder; the platform then finds the class, its ProgIDs and
// its type library through the program's activation context.
//
// Creates the object by class id and by ProgID, calls it early-bound and
// late-bound (IDispatch, which loads the type library), and prints the
// results. Exit code 0 when every step gave the expected result.
#include <windows.h>

#include <objbase.h>

#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "ComplexMath_h.h"

namespace {

int Failures = 0;

void Check(const char* what, HRESULT hr, bool right = true) {
    if (FAILED(hr) || !right) ++Failures;
    std::printf("  %-42s %s (0x%08lX)\n", what,
                FAILED(hr) ? "failed"
                : right    ? "ok"
                           : "wrong result",
                static_cast<unsigned long>(hr));
}

// Early-bound: (3+4i) * (1-2i) = 11-2i, |3+4i| = 5.
void EarlyBound(IComplexMath* math) {
    Complex a{3, 4}, b{1, -2}, product{};
    HRESULT hr = math->Multiply(&a, &b, &product);
    Check("early-bound Multiply((3,4), (1,-2)) = (11,-2)", hr, product.Re == 11 && product.Im == -2);
    double modulus = 0;
    hr = math->Abs(&a, &modulus);
    Check("early-bound Abs((3,4)) = 5", hr, modulus == 5);
}

HRESULT Call(IDispatch* dispatch, const wchar_t* name, VARIANT* args, UINT count, VARIANT* result) {
    DISPID id = 0;
    LPOLESTR names[] = {const_cast<LPOLESTR>(name)};
    HRESULT hr = dispatch->GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, &id);
    if (FAILED(hr)) return hr;
    DISPPARAMS params{args, nullptr, count, 0};
    return dispatch->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, &params, result, nullptr, nullptr);
}

// Late-bound, as a script would: Make(3, 4) gives a record, Abs of it 5.
void LateBound(IUnknown* object) {
    IDispatch* dispatch = nullptr;
    HRESULT hr = object->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&dispatch));
    if (FAILED(hr)) {
        Check("IDispatch", hr);
        return;
    }
    VARIANT args[2];
    VariantInit(&args[0]);
    VariantInit(&args[1]);
    args[1].vt = VT_R8;  // arguments go last to first
    args[1].dblVal = 3;
    args[0].vt = VT_R8;
    args[0].dblVal = 4;
    VARIANT made;
    VariantInit(&made);
    hr = Call(dispatch, L"Make", args, 2, &made);
    Check("late-bound Make(3, 4) is a record", hr, made.vt == VT_RECORD);
    if (SUCCEEDED(hr) && made.vt == VT_RECORD) {
        VARIANT modulus;
        VariantInit(&modulus);
        hr = Call(dispatch, L"Abs", &made, 1, &modulus);
        Check("late-bound Abs(Make(3, 4)) = 5", hr, modulus.vt == VT_R8 && modulus.dblVal == 5);
        VariantClear(&modulus);
    }
    VariantClear(&made);
    dispatch->Release();
}

void Use(const char* how, const CLSID& clsid) {
    std::printf("%s\n", how);
    IComplexMath* math = nullptr;
    const HRESULT hr =
        CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IComplexMath, reinterpret_cast<void**>(&math));
    Check("CoCreateInstance", hr);
    if (FAILED(hr)) return;
    EarlyBound(math);
    LateBound(math);
    math->Release();
}

}  // namespace

int main() {
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    Use("by class id", CLSID_ComplexMath);
    for (const wchar_t* progId : {L"ComplexMath.ComplexMath", L"ComplexMath.ComplexMath.1"}) {
        CLSID clsid{};
        const HRESULT hr = CLSIDFromProgID(progId, &clsid);
        std::printf("by ProgID %ls\n", progId);
        Check("CLSIDFromProgID", hr);
        if (FAILED(hr)) continue;
        // Wine 8 answers from the activation context with a class id of its
        // own making (another on every run), which its CoCreateInstance
        // accepts: shown, not held against the manifest.
        if (std::memcmp(&clsid, &CLSID_ComplexMath, sizeof clsid) != 0) {
            wchar_t text[40];
            StringFromGUID2(clsid, text, 40);
            std::printf("  note: the platform gave the class id %ls, not the class's own\n", text);
        }
        Use("  then", clsid);
    }
    CoUninitialize();
    std::printf(Failures == 0 ? "all ok\n" : "%d failures\n", Failures);
    return Failures == 0 ? 0 : 1;
}
