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

#include "Complex.h"
#include "ComplexMath_h.h"
#include "com/AutomationObject.h"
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

    // The members, from their one table (resources/CalculatorMembers.h):
    // those that apply a core function are written here, the others in
    // Calculator.cpp.
#define CM_PAIR(Name, Id, Function, Help, First, Second)                                                \
    HRESULT STDMETHODCALLTYPE Name(double First, double Second, IDispatch** result) noexcept override { \
        return Pair(L"Calculator." #Name, First, Second, result, Function);                             \
    }
#define CM_BINARY(Name, Id, Function, Help)                                                      \
    HRESULT STDMETHODCALLTYPE Name(VARIANT a, VARIANT b, IDispatch** result) noexcept override { \
        return Binary(L"Calculator." #Name, a, b, result, Function);                             \
    }
#define CM_REAL(Name, Id, Function, Help)                                         \
    HRESULT STDMETHODCALLTYPE Name(VARIANT a, double* result) noexcept override { \
        return Real(L"Calculator." #Name, a, result, Function);                   \
    }
#define CM_UNARY(Name, Id, Function, Help)                                            \
    HRESULT STDMETHODCALLTYPE Name(VARIANT a, IDispatch** result) noexcept override { \
        return Unary(L"Calculator." #Name, a, result, Function);                      \
    }
#define CM_GUARDED(Name, Id, Function, Help)                                          \
    HRESULT STDMETHODCALLTYPE Name(VARIANT a, IDispatch** result) noexcept override { \
        return Guarded(L"Calculator." #Name, a, result, Function);                    \
    }
#define CM_ARRAY(Name, Id, Help) HRESULT STDMETHODCALLTYPE Name(VARIANT values, VARIANT* result) noexcept override;
#define CM_TEXT(Name, Id, Help) HRESULT STDMETHODCALLTYPE Name(BSTR text, IDispatch** result) noexcept override;
#include "CalculatorMembers.h"

private:
    friend AutomationObject;

    Calculator() noexcept = default;
    ~Calculator() = default;

    using PairFunction = Complex (*)(double, double);

    static Complex Rectangular(double re, double im) noexcept;
    static Complex Product(Complex a, Complex b) noexcept;
    static Complex Quotient(Complex a, Complex b) noexcept;

    static HRESULT Unary(const wchar_t* method, const VARIANT& a, IDispatch** result, UnaryFunction f) noexcept;
    static HRESULT Guarded(const wchar_t* method, const VARIANT& a, IDispatch** result, UnaryFunction f) noexcept;
    static HRESULT Binary(const wchar_t* method, const VARIANT& a, const VARIANT& b, IDispatch** result,
                          BinaryFunction f) noexcept;
    static HRESULT Real(const wchar_t* method, const VARIANT& a, double* result, RealFunction f) noexcept;
    static HRESULT Pair(const wchar_t* method, double first, double second, IDispatch** result,
                        PairFunction f) noexcept;

    // A late-bound call of a member with VARIANT operands, made here; false
    // when id names none or the argument count does not fit it.
    static bool CallDirect(DISPID id, const DISPPARAMS& params, VARIANT* result, HRESULT& hr) noexcept;
};

}  // namespace cm
