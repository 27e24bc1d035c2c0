// The Calculator: IComplexMath's operations for scripts. Each complex operand
// is a VARIANT (see Operands.h), each complex result a new ComplexNumber, and
// every result is the one IComplexMath gives for the same values: both call
// the same functions of the numerical core.
//
// A heap object without data, free-threaded, with an atomic reference count;
// each live one holds one count of the server's lock. A failing member sets
// the thread's error object (source ComplexMath.Calculator, IID_ICalculator);
// a succeeding one leaves none behind.
#pragma once

#include <windows.h>

#include <oaidl.h>

#include "Complex.h"
#include "ComplexMath_h.h"
#include "InterfaceTable.h"
#include "TypeInfoCache.h"

namespace cm {

class Calculator final : public ICalculator, public ISupportErrorInfo {
public:
    static constexpr DWORD_PTR PrimaryOffset = 0;
    static constexpr DWORD_PTR ErrorInfoOffset = sizeof(void*);
    static const InterfaceTableEntry InterfaceTable[];

    // A new Calculator, queried for iid.
    static HRESULT CreateInstance(REFIID iid, void** result) noexcept;

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** result) noexcept override;
    ULONG STDMETHODCALLTYPE AddRef() noexcept override;
    ULONG STDMETHODCALLTYPE Release() noexcept override;

    HRESULT STDMETHODCALLTYPE InterfaceSupportsErrorInfo(REFIID iid) noexcept override;

    HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) noexcept override;
    HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT index, LCID locale, ITypeInfo** result) noexcept override;
    HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID iid, LPOLESTR* names, UINT count, LCID locale,
                                            DISPID* ids) noexcept override;
    HRESULT STDMETHODCALLTYPE Invoke(DISPID id, REFIID iid, LCID locale, WORD flags, DISPPARAMS* params,
                                     VARIANT* result, EXCEPINFO* exception, UINT* argError) noexcept override;

    using UnaryFunction = Complex (*)(Complex);
    using BinaryFunction = Complex (*)(Complex, Complex);
    using RealFunction = double (*)(Complex);

    // One member per line: its name, and the core function it applies.
#define CM_CALCULATOR_UNARY(Name, Function)                                           \
    HRESULT STDMETHODCALLTYPE Name(VARIANT a, IDispatch** result) noexcept override { \
        return Unary(L"Calculator." #Name, a, result, Function);                      \
    }
#define CM_CALCULATOR_BINARY(Name, Function)                                                     \
    HRESULT STDMETHODCALLTYPE Name(VARIANT a, VARIANT b, IDispatch** result) noexcept override { \
        return Binary(L"Calculator." #Name, a, b, result, Function);                             \
    }
#define CM_CALCULATOR_REAL(Name, Function)                                        \
    HRESULT STDMETHODCALLTYPE Name(VARIANT a, double* result) noexcept override { \
        return Real(L"Calculator." #Name, a, result, Function);                   \
    }

    CM_CALCULATOR_BINARY(Add, cm::Add)
    CM_CALCULATOR_BINARY(Subtract, cm::Subtract)
    CM_CALCULATOR_BINARY(Multiply, Product)
    CM_CALCULATOR_BINARY(Divide, Quotient)
    CM_CALCULATOR_REAL(Abs, cm::Abs)
    CM_CALCULATOR_REAL(Arg, cm::Arg)
    CM_CALCULATOR_REAL(Norm, cm::Norm)
    CM_CALCULATOR_UNARY(Conj, cm::Conj)
    CM_CALCULATOR_UNARY(Sqrt, cm::Sqrt)
    CM_CALCULATOR_UNARY(Cos, cm::Cos)
    CM_CALCULATOR_UNARY(Cosh, cm::Cosh)
    CM_CALCULATOR_UNARY(Sin, cm::Sin)
    CM_CALCULATOR_UNARY(Sinh, cm::Sinh)
    CM_CALCULATOR_UNARY(Exp, cm::Exp)
    CM_CALCULATOR_UNARY(Log10, cm::Log10)

#undef CM_CALCULATOR_UNARY
#undef CM_CALCULATOR_BINARY
#undef CM_CALCULATOR_REAL

    HRESULT STDMETHODCALLTYPE Make(double re, double im, IDispatch** result) noexcept override;
    HRESULT STDMETHODCALLTYPE Polar(double rho, double theta, IDispatch** result) noexcept override;
    HRESULT STDMETHODCALLTYPE Log(VARIANT a, IDispatch** result) noexcept override;
    HRESULT STDMETHODCALLTYPE ToComplexArray(VARIANT values, VARIANT* result) noexcept override;
    HRESULT STDMETHODCALLTYPE Parse(BSTR text, IDispatch** result) noexcept override;

private:
    Calculator() noexcept;
    ~Calculator();

    static Complex Product(Complex a, Complex b) noexcept;
    static Complex Quotient(Complex a, Complex b) noexcept;

    static HRESULT Unary(const wchar_t* method, const VARIANT& a, IDispatch** result, UnaryFunction f) noexcept;
    static HRESULT Binary(const wchar_t* method, const VARIANT& a, const VARIANT& b, IDispatch** result,
                          BinaryFunction f) noexcept;
    static HRESULT Real(const wchar_t* method, const VARIANT& a, double* result, RealFunction f) noexcept;

    LONG RefCount = 1;
};

// The holder of ICalculator's type information.
extern TypeInfoCache CalculatorTypeInfo;

}  // namespace cm
