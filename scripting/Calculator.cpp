#include "Calculator.h"

#include <new>
#include <utility>
#include <vector>

#include "ComplexNumber.h"
#include "ArrayOperands.h"
#include "Operands.h"
#include "com/ArrayDescriptor.h"
#include "com/AutomationHandles.h"
#include "com/ErrorInfo.h"
#include "com/ExceptionGuard.h"
#include "com/TypeInfoDispatch.h"
#include "module/Module.h"

namespace cm {

TypeInfoCache CalculatorTypeInfo = {
    .InterfaceId = &IID_ICalculator,
    .LibraryIdRef = &LIBID_ComplexMathLib,
    .MajorVersion = 1,
    .MinorVersion = 0,
    .InterfaceName = L"ICalculator",
    .ErrorSource = CalculatorProgId,
};

const InterfaceTableEntry Calculator::InterfaceTable[] = {
    {&IID_ICalculator, PrimaryOffset, OffsetEntry},
    {&IID_IDispatch, PrimaryOffset, OffsetEntry},
    {&IID_ISupportErrorInfo, ErrorInfoOffset, OffsetEntry},
    {nullptr, 0, nullptr},
};

namespace {

HRESULT Fail(HRESULT failure, const wchar_t* description) noexcept {
    return ReportError(failure, IID_ICalculator, CalculatorProgId, description);
}

HRESULT NoPlace(const wchar_t* method) noexcept {
    Description text;
    text << method << L": no place for the result (a null pointer)";
    return Fail(E_POINTER, text.Text());
}

HRESULT OutOfMemory(const wchar_t* method) noexcept {
    Description text;
    text << method << L": not enough memory for the result";
    return Fail(E_OUTOFMEMORY, text.Text());
}

HRESULT BadOperand(const wchar_t* method, unsigned position, const VARIANT& operand, OperandStatus status) noexcept {
    Description text;
    DescribeOperand(text, method, position, operand, status);
    return Fail(DISP_E_TYPEMISMATCH, text.Text());
}

// The result as a new ComplexNumber; the thread keeps no error object.
HRESULT Deliver(const wchar_t* method, Complex value, IDispatch** result) noexcept {
    if (FAILED(ComplexNumber::Create(value, result))) return OutOfMemory(method);
    ClearError();
    return S_OK;
}

// For a late-bound caller: whether an argument is one no member can use.
bool Unusable(DISPID, const VARIANT& argument) noexcept {
    Complex ignored;
    return ReadOperand(argument, ignored) != OperandStatus::Read;
}

}  // namespace

HRESULT Calculator::CreateInstance(REFIID iid, void** result) noexcept {
    if (result == nullptr) return E_POINTER;
    *result = nullptr;
    auto* calculator = new (std::nothrow) Calculator;
    if (calculator == nullptr) return E_OUTOFMEMORY;
    const HRESULT hr = calculator->QueryInterface(iid, result);
    calculator->Release();  // the creation's own reference
    return hr;
}

// The listed members are called here, without the type information: each
// takes its VARIANT operands as they come, which is all the platform's Invoke
// would do for them, and under Wine that Invoke costs five times the call.
// Everything else (named arguments, property access, the members with other
// parameter types, unknown ids) goes to the type information.
HRESULT Calculator::Invoke(DISPID id, REFIID, LCID locale, WORD flags, DISPPARAMS* params, VARIANT* result,
                           EXCEPINFO* exception, UINT* argError) noexcept {
    if (params != nullptr && params->cNamedArgs == 0 && (flags & DISPATCH_METHOD) != 0 &&
        (params->rgvarg != nullptr || params->cArgs == 0)) {
        HRESULT hr = S_OK;
        if (CallDirect(id, *params, result, hr)) {
            if (SUCCEEDED(hr)) return hr;
            if (hr == DISP_E_TYPEMISMATCH && argError != nullptr)
                *argError = UnusableArgumentIndex(id, *params, Unusable);
            return MemberException(hr, exception);
        }
    }
    return DispatchInvoke(CalculatorTypeInfo, static_cast<ICalculator*>(this), id, locale, flags, params, result,
                          exception, argError, Unusable);
}

bool Calculator::CallDirect(DISPID id, const DISPPARAMS& params, VARIANT* result, HRESULT& hr) noexcept {
    const VARIANT* const args = params.rgvarg;  // last first
    const UINT count = params.cArgs;
    IDispatch* object = nullptr;
    double real = 0;
    bool isReal = false;
    switch (id) {
#define CM_BINARY(Name, Id, Function, Help)                                     \
    case Id:                                                                    \
        if (count != 2) return false;                                           \
        hr = Binary(L"Calculator." #Name, args[1], args[0], &object, Function); \
        break;
#define CM_REAL(Name, Id, Function, Help)                          \
    case Id:                                                       \
        if (count != 1) return false;                              \
        hr = Real(L"Calculator." #Name, args[0], &real, Function); \
        isReal = true;                                             \
        break;
#define CM_UNARY(Name, Id, Function, Help)                            \
    case Id:                                                          \
        if (count != 1) return false;                                 \
        hr = Unary(L"Calculator." #Name, args[0], &object, Function); \
        break;
#define CM_GUARDED(Name, Id, Function, Help)                            \
    case Id:                                                            \
        if (count != 1) return false;                                   \
        hr = Guarded(L"Calculator." #Name, args[0], &object, Function); \
        break;
#include "CalculatorMembers.h"
        default:
            return false;
    }
    if (FAILED(hr)) return true;
    if (result == nullptr) {
        if (object != nullptr) object->Release();
        return true;
    }
    VariantInit(result);
    if (isReal) {
        V_VT(result) = VT_R8;
        V_R8(result) = real;
    } else {
        V_VT(result) = VT_DISPATCH;
        V_DISPATCH(result) = object;
    }
    return true;
}

Complex Calculator::Product(Complex a, Complex b) noexcept {
    MultiplyAssign(a, b);
    return a;
}

Complex Calculator::Quotient(Complex a, Complex b) noexcept {
    DivideAssign(a, b);
    return a;
}

HRESULT Calculator::Unary(const wchar_t* method, const VARIANT& a, IDispatch** result, UnaryFunction f) noexcept {
    if (result == nullptr) return NoPlace(method);
    Complex value;
    if (const OperandStatus status = ReadOperand(a, value); status != OperandStatus::Read)
        return BadOperand(method, 1, a, status);
    return Deliver(method, f(value), result);
}

HRESULT Calculator::Binary(const wchar_t* method, const VARIANT& a, const VARIANT& b, IDispatch** result,
                           BinaryFunction f) noexcept {
    if (result == nullptr) return NoPlace(method);
    Complex left, right;
    if (const OperandStatus status = ReadOperand(a, left); status != OperandStatus::Read)
        return BadOperand(method, 1, a, status);
    if (const OperandStatus status = ReadOperand(b, right); status != OperandStatus::Read)
        return BadOperand(method, 2, b, status);
    return Deliver(method, f(left, right), result);
}

HRESULT Calculator::Real(const wchar_t* method, const VARIANT& a, double* result, RealFunction f) noexcept {
    if (result == nullptr) return NoPlace(method);
    Complex value;
    if (const OperandStatus status = ReadOperand(a, value); status != OperandStatus::Read)
        return BadOperand(method, 1, a, status);
    *result = f(value);
    ClearError();
    return S_OK;
}

Complex Calculator::Rectangular(double re, double im) noexcept {
    return {re, im};
}

HRESULT Calculator::Pair(const wchar_t* method, double first, double second, IDispatch** result,
                         PairFunction f) noexcept {
    if (result == nullptr) return NoPlace(method);
    return Deliver(method, f(first, second), result);
}

// As IComplexMath's Log: a trap the caller unmasked gives E_FAIL and no
// result, with the caller's floating-point state as it was.
HRESULT Calculator::Guarded(const wchar_t* method, const VARIANT& a, IDispatch** result, UnaryFunction f) noexcept {
    if (result == nullptr) return NoPlace(method);
    Complex value;
    if (const OperandStatus status = ReadOperand(a, value); status != OperandStatus::Read)
        return BadOperand(method, 1, a, status);
    auto body = [&value, f] {
        value = f(value);
        RaisePendingX87Exceptions();
    };
    if (FAILED(RunGuarded(body))) {
        Description text;
        text << method << L": the computation raised a floating-point exception that the caller unmasked";
        return Fail(E_FAIL, text.Text());
    }
    return Deliver(method, value, result);
}

HRESULT Calculator::Parse(BSTR text, IDispatch** result) noexcept {
    constexpr wchar_t method[] = L"Calculator.Parse";
    if (result == nullptr) return NoPlace(method);
    Complex value;
    const UINT length = SysStringLen(text);
    if (ReadText(text, length, value) != OperandStatus::Read) {
        Description description;
        description << method << L": ";
        AppendQuoted(description, text, length);
        description << L" is not a complex number";
        AppendRefusal(description, text, length);
        return Fail(DISP_E_TYPEMISMATCH, description.Text());
    }
    return Deliver(method, value, result);
}

namespace {

constexpr wchar_t ArrayMethod[] = L"Calculator.ToComplexArray";

HRESULT NotAnArray(const VARIANT& values) noexcept {
    Description text;
    text << ArrayMethod << L": the argument is ";
    AppendKind(text, values);
    text << L", not a one-dimensional VBScript array or a JScript array";
    return Fail(DISP_E_TYPEMISMATCH, text.Text());
}

HRESULT TooMany() noexcept {
    Description text;
    text << ArrayMethod << L": not enough memory for the numbers of the argument";
    return Fail(E_OUTOFMEMORY, text.Text());
}

HRESULT NotANumber(long index, const VARIANT* element) noexcept {
    Description text;
    text << ArrayMethod << L": element " << index << L" is ";
    if (element == nullptr) {
        text << L"missing";
    } else {
        AppendKind(text, *element);
    }
    text << L", not a number";
    return Fail(DISP_E_TYPEMISMATCH, text.Text());
}

// The numbers of a one-dimensional array of VARIANTs or of a numeric type,
// or of a script's array, through the one array reader.
HRESULT ReadNumbers(const VARIANT& argument, std::vector<double>& numbers) {
    const VARIANT& values = Unwrapped(argument);
    ArrayElements elements;
    Description refusal;
    switch (elements.Read(values, 1, refusal)) {
        case ArrayRead::Read:
            break;
        case ArrayRead::NotAnArray:
            return NotAnArray(values);
        case ArrayRead::OutOfMemory:
            return TooMany();
        case ArrayRead::Refused: {
            Description text;
            text << ArrayMethod
                 << L": the argument is an array, not a one-dimensional VBScript array or a JScript array: "
                 << refusal.Text();
            return Fail(DISP_E_TYPEMISMATCH, text.Text());
        }
    }
    const LONG lowerBound = elements.Shape().Bounds[0].lLbound;
    numbers.reserve(elements.Count());
    for (ULONG i = 0; i < elements.Count(); ++i) {
        double number;
        if (!ReadNumber(elements[i], number)) {
            const VARIANT& element = elements[i];
            if (V_VT(&element) != VT_VARIANT && (V_VT(&values) & VT_TYPEMASK) != VT_VARIANT &&
                (V_VT(&values) & VT_ARRAY) != 0)
                return NotAnArray(values);  // a typed array of other elements
            return NotANumber(lowerBound + static_cast<long>(i), IsHole(element) ? nullptr : &element);
        }
        numbers.push_back(number);
    }
    return S_OK;
}

}  // namespace

// Everything is read before anything is made: a refused element leaves no
// objects behind, and the result is written only when complete.
HRESULT Calculator::ToComplexArray(VARIANT values, VARIANT* result) noexcept {
    if (result == nullptr) return NoPlace(ArrayMethod);
    std::vector<double> numbers;
    try {
        if (const HRESULT hr = ReadNumbers(values, numbers); FAILED(hr)) return hr;
    } catch (...) {  // the vector's bad_alloc or length_error: nothing else throws
        return OutOfMemory(ArrayMethod);
    }
    const ULONG count = static_cast<ULONG>(numbers.size() / 2);  // an odd last number is not used
    OwnedArray target(SafeArrayCreateVector(VT_VARIANT, 0, count));
    if (target.Get() == nullptr) return OutOfMemory(ArrayMethod);
    {
        ArrayData filling(target.Get());
        if (FAILED(filling.Result())) return OutOfMemory(ArrayMethod);
        auto* elements = static_cast<VARIANT*>(filling.Data());
        for (ULONG i = 0; i < count; ++i) {
            IDispatch* number = nullptr;
            // The array still owns what was made so far, and frees it on the way out.
            if (FAILED(ComplexNumber::Create({numbers[2 * i], numbers[2 * i + 1]}, &number)))
                return OutOfMemory(ArrayMethod);
            V_VT(&elements[i]) = VT_DISPATCH;
            V_DISPATCH(&elements[i]) = number;
        }
    }
    VariantInit(result);
    V_VT(result) = VT_ARRAY | VT_VARIANT;
    V_ARRAY(result) = target.Detach();
    ClearError();
    return S_OK;
}

}  // namespace cm
