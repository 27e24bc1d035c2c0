// CalculatorClient: creates the registered ComplexMath.Calculator by its
// ProgID and computes with it early-bound: the roots of z^2 + 2z + 5 and the
// impedance of a series RLC circuit, each result a ComplexNumber whose parts
// are read as numbers; then a malformed text, whose error object says what
// was wrong.
//
// Exit code 0 when every call gave what it should.
#include <windows.h>

#include <objbase.h>
#include <oleauto.h>

#include <cmath>
#include <cstdio>
#include <initializer_list>

#include "ComplexMath_h.h"

namespace {

int Failures = 0;

// A VARIANT operand: a number, a text or an object, owned by the caller.
VARIANT Number(double x) {
    VARIANT v;
    VariantInit(&v);
    V_VT(&v) = VT_R8;
    V_R8(&v) = x;
    return v;
}

VARIANT Value(IDispatch* z) {
    VARIANT v;
    VariantInit(&v);
    V_VT(&v) = VT_DISPATCH;
    V_DISPATCH(&v) = z;
    return v;
}

struct Parts {
    double Re = 0, Im = 0;
};

// The parts and text of a result, printed; the result is released.
Parts Show(const char* what, HRESULT hr, IDispatch* z) {
    Parts parts;
    IComplexNumber* number = nullptr;
    if (FAILED(hr) || z == nullptr ||
        FAILED(z->QueryInterface(IID_IComplexNumber, reinterpret_cast<void**>(&number)))) {
        ++Failures;
        std::printf("  %-22s failed: 0x%08lX\n", what, static_cast<unsigned long>(hr));
        if (z != nullptr) z->Release();
        return parts;
    }
    BSTR text = nullptr;
    number->get_Re(&parts.Re);
    number->get_Im(&parts.Im);
    number->get_Text(&text);
    std::printf("  %-22s = %ls  (Re %.17g, Im %.17g)\n", what, text != nullptr ? text : L"", parts.Re, parts.Im);
    SysFreeString(text);
    number->Release();
    z->Release();
    return parts;
}

void Expect(const char* what, double got, double expected) {
    if (std::fabs(got - expected) <= 1e-12 * std::fabs(expected) || got == expected) return;
    ++Failures;
    std::printf("  FAIL %s = %.17g, expected %.17g\n", what, got, expected);
}

}  // namespace

int main() {
    CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    CLSID clsid;
    ICalculator* calc = nullptr;
    HRESULT hr = CLSIDFromProgID(L"ComplexMath.Calculator", &clsid);
    if (SUCCEEDED(hr))
        hr = CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_ICalculator, reinterpret_cast<void**>(&calc));
    if (FAILED(hr)) {
        std::fprintf(stderr, "cannot create ComplexMath.Calculator: 0x%08lX\n", static_cast<unsigned long>(hr));
        CoUninitialize();
        return 1;
    }
    std::printf("ComplexMath.Calculator, %d-bit client\n", static_cast<int>(8 * sizeof(void*)));

    // The roots of z^2 + 2z + 5: (-2 +- Sqrt(4 - 20)) / 2 = -1 +- 2i.
    IDispatch *root = nullptr, *sum = nullptr, *difference = nullptr, *z = nullptr;
    hr = calc->Sqrt(Number(4 - 20), &root);
    if (SUCCEEDED(hr)) hr = calc->Add(Number(-2), Value(root), &sum);
    if (SUCCEEDED(hr)) hr = calc->Subtract(Number(-2), Value(root), &difference);
    if (root != nullptr) root->Release();
    IDispatch *r1 = nullptr, *r2 = nullptr;
    if (SUCCEEDED(hr)) hr = calc->Divide(Value(sum), Number(2), &r1);
    const Parts first = Show("root 1 of z^2+2z+5", hr, r1);
    if (SUCCEEDED(hr)) hr = calc->Divide(Value(difference), Number(2), &r2);
    const Parts second = Show("root 2 of z^2+2z+5", hr, r2);
    if (sum != nullptr) sum->Release();
    if (difference != nullptr) difference->Release();
    Expect("Re(root 1)", first.Re, -1);
    Expect("Im(root 1)", first.Im, 2);
    Expect("Re(root 2)", second.Re, -1);
    Expect("Im(root 2)", second.Im, -2);

    // The impedance of R = 100 ohm, L = 0.1 H, C = 10 uF in series at 50 Hz.
    const double omega = 2 * 3.14159265358979323846 * 50, R = 100, L = 0.1, C = 10e-6;
    IDispatch *inductive = nullptr, *capacitive = nullptr, *admittance = nullptr, *partial = nullptr;
    hr = calc->Make(0, omega * L, &inductive);
    if (SUCCEEDED(hr)) hr = calc->Make(0, omega * C, &admittance);
    if (SUCCEEDED(hr)) hr = calc->Divide(Number(1), Value(admittance), &capacitive);
    if (SUCCEEDED(hr)) hr = calc->Add(Number(R), Value(inductive), &partial);
    if (SUCCEEDED(hr)) hr = calc->Add(Value(partial), Value(capacitive), &z);
    for (IDispatch* p : {inductive, capacitive, admittance, partial})
        if (p != nullptr) p->Release();
    const Parts impedance = Show("impedance at 50 Hz", hr, z);
    Expect("Re(Z)", impedance.Re, R);
    Expect("Im(Z)", impedance.Im, omega * L - 1 / (omega * C));

    // A malformed text: the call fails and the thread's error object says why.
    VARIANT text;
    V_VT(&text) = VT_BSTR;
    V_BSTR(&text) = SysAllocString(L"3+4k");
    IDispatch* refused = nullptr;
    hr = calc->Add(text, Number(1), &refused);
    VariantClear(&text);
    IErrorInfo* error = nullptr;
    BSTR description = nullptr;
    if (hr == DISP_E_TYPEMISMATCH && GetErrorInfo(0, &error) == S_OK && error != nullptr &&
        SUCCEEDED(error->GetDescription(&description))) {
        std::printf("  refused as expected: 0x%08lX %ls\n", static_cast<unsigned long>(hr), description);
    } else {
        ++Failures;
        std::printf("  FAIL the malformed text gave 0x%08lX\n", static_cast<unsigned long>(hr));
    }
    SysFreeString(description);
    if (error != nullptr) error->Release();
    if (refused != nullptr) refused->Release();

    calc->Release();
    CoUninitialize();
    return Failures == 0 ? 0 : 1;
}
