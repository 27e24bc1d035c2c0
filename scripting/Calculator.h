// The Calculator: IComplexMath's operations for scripts. Each complex operand
// is a VARIANT (see Operands.h), each complex result a new ComplexNumber, and
// every result is the one IComplexMath gives for the same values: both call
// the same functions of the numerical core.
//
// A heap object without data, free-threaded, with an atomic reference count;
// each live one holds one count of the server's lock. A failing member sets
// the thread's error object (source ComplexMath.Calculator, IID_ICalculator);
// a succeeding one leaves none behind. Late-bound calls go through the
// platform's type information, except the listed members' plain method
// calls, which Invoke makes itself (the same answers at a fifth of the cost
// under Wine).
#pragma once

#include <windows.h>

#include <oaidl.h>

#include "com/AutomationObject.h"
#include "Complex.h"
#include "ComplexMath_h.h"
#include "com/InterfaceTable.h"
#include "com/TypeInfoCache.h"

namespace cm {

// The holder of ICalculator's type information.
extern TypeInfoCache CalculatorTypeInfo;

class Calculator final : public AutomationObject<Calculator, ICalculator, IID_ICalculator, CalculatorTypeInfo> {
public:
    static const InterfaceTableEntry InterfaceTable[];

    // A new Calculator, queried for iid.
    static HRESULT CreateInstance(REFIID iid, void** result) noexcept;

    HRESULT STDMETHODCALLTYPE Invoke(DISPID id, REFIID iid, LCID locale, WORD flags, DISPPARAMS* params,
                                     VARIANT* result, EXCEPINFO* exception, UINT* argError) noexcept override;

    using UnaryFunction = Complex (*)(Complex);
    using BinaryFunction = Complex (*)(Complex, Complex);
    using RealFunction = double (*)(Complex);

    // The members that apply one core function to their VARIANT operands, one
    // line each: name, dispatch id (as in the interface description), the
    // function. The list declares them here and gives late-bound calls their
    // direct route (Calculator.cpp). GUARDED: as UNARY, and a trap that the
    // caller unmasked gives E_FAIL, as IComplexMath's Log does.
#define CM_CALCULATOR_MEMBERS(BINARY, REAL, UNARY, GUARDED) \
    BINARY(Add, 2, cm::Add)                                 \
    BINARY(Subtract, 3, cm::Subtract)                       \
    BINARY(Multiply, 4, Product)                            \
    BINARY(Divide, 5, Quotient)                             \
    REAL(Abs, 6, cm::Abs)                                   \
    REAL(Arg, 7, cm::Arg)                                   \
    REAL(Norm, 8, cm::Norm)                                 \
    UNARY(Conj, 9, cm::Conj)                                \
    UNARY(Sqrt, 10, cm::Sqrt)                               \
    UNARY(Cos, 12, cm::Cos)                                 \
    UNARY(Cosh, 13, cm::Cosh)                               \
    UNARY(Sin, 14, cm::Sin)                                 \
    UNARY(Sinh, 15, cm::Sinh)                               \
    UNARY(Exp, 16, cm::Exp)                                 \
    GUARDED(Log, 17, cm::Log)                               \
    UNARY(Log10, 18, cm::Log10)                             \
    UNARY(Tan, 21, cm::Tan)                                 \
    UNARY(Tanh, 22, cm::Tanh)                               \
    UNARY(Asin, 23, cm::Asin)                               \
    UNARY(Acos, 24, cm::Acos)                               \
    UNARY(Atan, 25, cm::Atan)                               \
    UNARY(Asinh, 26, cm::Asinh)                             \
    UNARY(Acosh, 27, cm::Acosh)                             \
    UNARY(Atanh, 28, cm::Atanh)                             \
    BINARY(Pow, 29, cm::Pow)                                \
    UNARY(Proj, 30, cm::Proj)                               \
    UNARY(Log2, 31, cm::Log2)

#define CM_CALCULATOR_BINARY(Name, Id, Function)                                                 \
    HRESULT STDMETHODCALLTYPE Name(VARIANT a, VARIANT b, IDispatch** result) noexcept override { \
        return Binary(L"Calculator." #Name, a, b, result, Function);                             \
    }
#define CM_CALCULATOR_REAL(Name, Id, Function)                                    \
    HRESULT STDMETHODCALLTYPE Name(VARIANT a, double* result) noexcept override { \
        return Real(L"Calculator." #Name, a, result, Function);                   \
    }
#define CM_CALCULATOR_UNARY(Name, Id, Function)                                       \
    HRESULT STDMETHODCALLTYPE Name(VARIANT a, IDispatch** result) noexcept override { \
        return Unary(L"Calculator." #Name, a, result, Function);                      \
    }
#define CM_CALCULATOR_GUARDED(Name, Id, Function)                                     \
    HRESULT STDMETHODCALLTYPE Name(VARIANT a, IDispatch** result) noexcept override { \
        return Guarded(L"Calculator." #Name, a, result, Function);                    \
    }

    CM_CALCULATOR_MEMBERS(CM_CALCULATOR_BINARY, CM_CALCULATOR_REAL, CM_CALCULATOR_UNARY, CM_CALCULATOR_GUARDED)

#undef CM_CALCULATOR_GUARDED
#undef CM_CALCULATOR_UNARY
#undef CM_CALCULATOR_BINARY
#undef CM_CALCULATOR_REAL

    HRESULT STDMETHODCALLTYPE Make(double re, double im, IDispatch** result) noexcept override;
    HRESULT STDMETHODCALLTYPE Polar(double rho, double theta, IDispatch** result) noexcept override;
    HRESULT STDMETHODCALLTYPE ToComplexArray(VARIANT values, VARIANT* result) noexcept override;
    HRESULT STDMETHODCALLTYPE Parse(BSTR text, IDispatch** result) noexcept override;

private:
    friend AutomationObject;

    Calculator() noexcept = default;
    ~Calculator() = default;

    static Complex Product(Complex a, Complex b) noexcept;
    static Complex Quotient(Complex a, Complex b) noexcept;

    static HRESULT Unary(const wchar_t* method, const VARIANT& a, IDispatch** result, UnaryFunction f) noexcept;
    static HRESULT Guarded(const wchar_t* method, const VARIANT& a, IDispatch** result, UnaryFunction f) noexcept;
    static HRESULT Binary(const wchar_t* method, const VARIANT& a, const VARIANT& b, IDispatch** result,
                          BinaryFunction f) noexcept;
    static HRESULT Real(const wchar_t* method, const VARIANT& a, double* result, RealFunction f) noexcept;

    // A late-bound call of a listed member, made here; false when id names
    // none or the argument count does not fit it.
    static bool CallDirect(DISPID id, const DISPPARAMS& params, VARIANT* result, HRESULT& hr) noexcept;
};

}  // namespace cm
