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
//
// Every function member, predicate, Make, Polar, Parse and Format also takes
// arrays (read by the
// one array reader, ArrayOperands.h): the result is an array of the first
// array operand's shape and bounds, a single operand combined with every
// element, an Empty element giving Empty. The members appended with a VARIANT
// result do so early- and late-bound; the older ones, whose declared result
// is one object or number, late-bound, where the result is a VARIANT anyway.
// A refusal the member never sees (a wrong argument count, an argument the
// platform cannot convert) is described as the member's own are.
#pragma once

#include <windows.h>

#include <oaidl.h>

#include <cstddef>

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
#define CM_FUNCTION(Name, Id, Function, Help)                                         \
    HRESULT STDMETHODCALLTYPE Name(VARIANT a, VARIANT* result) noexcept override {    \
        const VARIANT* operands[] = {&a};                                             \
        return Cellwise(L"Calculator." #Name, Cells::Of(Function), operands, result); \
    }
#define CM_FUNCTION2(Name, Id, Function, Help, First, Second)                                          \
    HRESULT STDMETHODCALLTYPE Name(VARIANT First, VARIANT Second, VARIANT* result) noexcept override { \
        const VARIANT* operands[] = {&First, &Second};                                                 \
        return Cellwise(L"Calculator." #Name, Cells::Of(Function), operands, result);                  \
    }
#define CM_PREDICATE CM_FUNCTION
#define CM_COMPARISON(Name, Id, Function, Help) CM_FUNCTION2(Name, Id, Function, Help, a, b)
#define CM_FORMAT(Name, Id, Help) \
    HRESULT STDMETHODCALLTYPE Name(VARIANT z, VARIANT digits, VARIANT suffix, VARIANT* result) noexcept override;
#define CM_VARARG(Name, Id, Function, Help)                                                  \
    HRESULT STDMETHODCALLTYPE Name(SAFEARRAY* operands, VARIANT* result) noexcept override { \
        return Fold(L"Calculator." #Name, operands, result, Function);                       \
    }
#include "CalculatorMembers.h"

    // How a member that takes arrays computes each element of its result.
    struct Cells {
        enum Form { Complex1, Complex2, Real1, Boolean1, Boolean2, Text1, Pair2 };
        Form Kind;
        UnaryFunction Unary = nullptr;
        BinaryFunction Binary = nullptr;
        RealFunction Real = nullptr;
        bool (*Test)(Complex) = nullptr;
        bool (*Compare)(Complex, Complex) = nullptr;
        Complex (*Pair)(double, double) = nullptr;  // Pair2: two numbers (Make, Polar)
        bool Guarded = false;                       // a trap the caller unmasked gives E_FAIL (Log)
        int Digits = 0;                             // Text1: as FormatComplex takes them
        char Unit = 'i';

        static Cells Of(UnaryFunction f) noexcept { return {.Kind = Complex1, .Unary = f}; }
        static Cells Of(BinaryFunction f) noexcept { return {.Kind = Complex2, .Binary = f}; }
        static Cells Of(RealFunction f) noexcept { return {.Kind = Real1, .Real = f}; }
        static Cells Of(bool (*f)(Complex)) noexcept { return {.Kind = Boolean1, .Test = f}; }
        static Cells Of(bool (*f)(Complex, Complex)) noexcept { return {.Kind = Boolean2, .Compare = f}; }
        static Cells Of(Complex (*f)(double, double)) noexcept { return {.Kind = Pair2, .Pair = f}; }
    };
    using FoldFunction = Complex (*)(const Complex*, std::size_t);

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

    // The member's result for its operands (caller's order), each a single
    // value or an array: one value, or an array of the first array's shape.
    template <std::size_t N>
    static HRESULT Cellwise(const wchar_t* method, const Cells& how, const VARIANT* (&operands)[N],
                            VARIANT* result) noexcept {
        return Cellwise(method, how, operands, N, result);
    }
    static HRESULT Cellwise(const wchar_t* method, const Cells& how, const VARIANT* const* operands, UINT count,
                            VARIANT* result) noexcept;
    // Any number of operands, arrays among them flattened, Empty elements left out.
    static HRESULT Fold(const wchar_t* method, SAFEARRAY* operands, VARIANT* result, FoldFunction f) noexcept;
    static HRESULT Fold(const wchar_t* method, const VARIANT* const* operands, UINT count, VARIANT* result,
                        FoldFunction f) noexcept;
    // The same for a late-bound call's arguments (rgvarg, last first).
    static HRESULT FoldArguments(const wchar_t* method, const VARIANT* args, UINT count, VARIANT* result,
                                 FoldFunction f) noexcept;
    static HRESULT Formatted(const VARIANT& z, const VARIANT& digits, const VARIANT& suffix, VARIANT* result) noexcept;
    // Format's digits and suffix, read; a failure with the refusal reported.
    static HRESULT FormatOptions(const VARIANT& digits, const VARIANT& suffix, Cells& how) noexcept;

    // A late-bound call of a member with VARIANT operands, made here; false
    // when id names none or the argument count does not fit it.
    static bool CallDirect(DISPID id, const DISPPARAMS& params, VARIANT* result, HRESULT& hr) noexcept;
};

}  // namespace cm
