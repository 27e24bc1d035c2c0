/*
 * Carries a script's call from the dispatch entry to a complex-number function and back, as an
 * object, a number, a Boolean, a text or an array. Invoke checks the argument count, tries
 * CallDirect, and leaves what that declines to the type information. The work itself lies in
 * shared helpers: Unary, Binary, Real, Guarded and Pair for single values, Cellwise for work
 * element by element, Fold for any number of operands. They read and check the operands first,
 * then compute, then make the result. A refusal sets an error description and returns its HRESULT,
 * which Invoke turns into an exception; a success clears the thread's error object.
 */
#include "Calculator.h"

#include <initializer_list>
#include <new>
#include <string_view>
#include <utility>
#include <vector>

#include "ArrayOperands.h"
#include "ComplexNumber.h"
#include "Operands.h"
#include "com/ArrayDescriptor.h"
#include "com/AutomationHandles.h"
#include "com/ErrorInfo.h"
#include "com/ExceptionGuard.h"
#include "com/TypeInfoDispatch.h"
#include "module/Module.h"

namespace cm {

// Shared by both routes of Invoke: DispatchInvoke makes the platform's calls with it, and
// MemberException gets it for the refusals of either route.
TypeInfoCache CalculatorTypeInfo = {
    .InterfaceId = &IID_ICalculator,
    .LibraryIdRef = &LIBID_ComplexMathLib,
    .MajorVersion = 1,
    .MinorVersion = 0,
    .InterfaceName = L"ICalculator",
    .ErrorSource = CalculatorProgId,
};

// ICalculator and IDispatch share one offset because a pointer to the first also serves as the
// second; ISupportErrorInfo is a separate base with its own offset. The row of nulls ends the
// table.
const InterfaceTableEntry Calculator::InterfaceTable[] = {
    {&IID_ICalculator, PrimaryOffset, OffsetEntry},
    {&IID_IDispatch, PrimaryOffset, OffsetEntry},
    {&IID_ISupportErrorInfo, ErrorInfoOffset, OffsetEntry},
    {nullptr, 0, nullptr},
};

namespace {

// The refusals with a text of their own end here, so they carry the same interface and source. The
// callers return what ReportError gives back as the member's result, so the description and the
// code leave together.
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

// Positions count from 1 in the order the script wrote the operands, not in the reversed order of
// rgvarg. The status decides the wording, so pass the one that ReadOperand returned for this same
// operand.
HRESULT BadOperand(const wchar_t* method, unsigned position, const VARIANT& operand, OperandStatus status) noexcept {
    Description text;
    DescribeOperand(text, method, position, operand, status);
    return Fail(DISP_E_TYPEMISMATCH, text.Text());
}

// The result as a new ComplexNumber; the thread keeps no error object.
HRESULT Deliver(const wchar_t* method, Complex value, IDispatch** result) noexcept {
    // Whatever stops Create is reported as a lack of memory. The error object is cleared only
    // after success, so that a caller who looks at it next does not find the refusal of an earlier
    // call.
    if (FAILED(ComplexNumber::Create(value, result))) return OutOfMemory(method);
    ClearError();
    return S_OK;
}

// Declared ahead because CallDirect needs it to choose between the single-value route and
// Cellwise; the definition stands with the other array helpers further down.
bool MayBeArray(const VARIANT& operand) noexcept;

// Parse over an array: each element read as every operand is.
Complex Identity(Complex z) noexcept {
    // Lets Parse use Cellwise like a member with a function: the reading of the elements is the
    // whole work, and the computing step hands the values on unchanged.
    return z;
}

// Sum and Product take up to this many operands in one call (arrays among
// them count as one each): more than any script passes.
constexpr UINT kMostOperands = 32767;

// For a late-bound caller: whether an argument is one no member can use.
bool Unusable(DISPID, const VARIANT& argument) noexcept {
    // The id plays no part, since the test is the same for whichever member is called. The value
    // read is thrown away; only the status counts.
    Complex ignored;
    return ReadOperand(argument, ignored) != OperandStatus::Read;
}

}  // namespace

HRESULT Calculator::CreateInstance(REFIID iid, void** result) noexcept {
    if (result == nullptr) return E_POINTER;
    *result = nullptr;
    // The new object starts with one reference, held here. QueryInterface adds the caller's, and
    // the Release below drops the first one, so a refused interface destroys the object instead of
    // leaking it.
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
namespace {

// What each member takes, for the refusals of calls that the member itself
// never sees: a wrong argument count, an argument the platform cannot convert.
struct MemberArguments {
    // The rows come from the same member list that CallDirect expands into its switch, with the
    // macros defined differently there. A new kind of member therefore needs a look at both sets
    // of macros.
    DISPID Id;
    const wchar_t* Name;
    // Both ends are allowed counts; equal values mean a fixed count, and WrongCount then prints a
    // single number.
    UINT Fewest, Most;
    const wchar_t* Noun;  // "operands", "numbers", ...: what the arguments are
    // In the member's order, first parameter first. Unused places stay null, which is where
    // WrongCount stops listing.
    const wchar_t* Parameters[3];
};

// clang-format off
constexpr MemberArguments kMemberArguments[] = {
#define CM_PAIR(Name, Id, Function, Help, First, Second) {Id, L"Calculator." #Name, 2, 2, L"numbers", {L## #First, L## #Second}},
#define CM_BINARY(Name, Id, Function, Help) {Id, L"Calculator." #Name, 2, 2, L"operands", {L"a", L"b"}},
#define CM_REAL(Name, Id, Function, Help) {Id, L"Calculator." #Name, 1, 1, L"operand", {L"a"}},
#define CM_UNARY CM_REAL
#define CM_GUARDED CM_REAL
#define CM_ARRAY(Name, Id, Help) {Id, L"Calculator." #Name, 1, 1, L"array", {L"values"}},
#define CM_TEXT(Name, Id, Help) {Id, L"Calculator." #Name, 1, 1, L"text", {L"text"}},
#define CM_FUNCTION CM_REAL
#define CM_FUNCTION2(Name, Id, Function, Help, First, Second) {Id, L"Calculator." #Name, 2, 2, L"operands", {L## #First, L## #Second}},
#define CM_PREDICATE CM_REAL
#define CM_COMPARISON CM_BINARY
#define CM_FORMAT(Name, Id, Help) {Id, L"Calculator." #Name, 1, 3, L"arguments", {L"z", L"digits", L"suffix"}},
#define CM_VARARG(Name, Id, Function, Help) {Id, L"Calculator." #Name, 0, kMostOperands, L"operands", {L"operands"}},
#include "CalculatorMembers.h"
};
// clang-format on

const MemberArguments* ArgumentsOf(DISPID id) noexcept {
    // Null for an unknown id tells Invoke to skip its count check and to return the platform's
    // answer as it comes.
    for (const MemberArguments& member : kMemberArguments) {
        if (member.Id == id) return &member;
    }
    return nullptr;  // an unknown id
}

// "Calculator.Add takes 2 operands (a, b); 1 was given".
HRESULT WrongCount(const MemberArguments& member, UINT given) noexcept {
    // A range is printed where the two counts differ. For Format with no arguments, Fewest 1 and
    // Most 3 give "Calculator.Format takes 1 to 3 arguments (z, digits, suffix); none was given".
    Description text;
    text << member.Name << L" takes " << member.Fewest;
    if (member.Most != member.Fewest) text << L" to " << member.Most;
    text << L" ";
    // The noun as the count wants it: "1 operand", "2 operands".
    const std::wstring_view noun(member.Noun);
    if (member.Most == 1 && noun.back() == L's') {
        // The buffer starts as zeros and at most 15 of its 16 places are filled, so the text stays
        // terminated.
        wchar_t singular[16] = {};
        noun.substr(0, noun.size() - 1).copy(singular, 15);
        text << singular;
    } else if (member.Most != 1 && noun.back() != L's') {
        text << member.Noun << L"s";
    } else {
        text << member.Noun;
    }
    text << L" (";
    // Bounded by the three places of Parameters as well as by Most, because a member with any
    // number of operands has a Most of 32767 but a single name in the table.
    for (UINT p = 0; p < member.Most && p < 3 && member.Parameters[p] != nullptr; ++p)
        text << (p == 0 ? L"" : L", ") << member.Parameters[p];
    text << L"); ";
    if (given == 0) {
        text << L"none was given";
    } else {
        text << given << (given == 1 ? L" was given" : L" were given");
    }
    return Fail(DISP_E_BADPARAMCOUNT, text.Text());
}

// An argument the platform could not convert to the parameter's type (the
// numbers of Make and Polar, Parse's text), or one it found missing.
HRESULT Unconverted(const MemberArguments& member, HRESULT failure, const DISPPARAMS& params, UINT argError) noexcept {
    Description text;
    text << member.Name << L": ";
    // The index counts in rgvarg's order, last argument first. Invoke passes the largest UINT when
    // the platform named no argument, and that is never below cArgs, so it reads as unknown.
    bool known = argError < params.cArgs && params.rgvarg != nullptr;
    UINT position = 0;  // from 0, in the member's order
    if (!known && params.cNamedArgs == 0 && params.rgvarg != nullptr) {
        // The platform did not say which: the first that does not convert.
        const VARTYPE wanted = std::wstring_view(member.Noun) == L"numbers" ? VT_R8 : VT_BSTR;
        // Tried in the member's order, so the first argument at fault from the script's view is
        // the one named: with two arguments, p = 0 looks at rgvarg[1] and p = 1 at rgvarg[0].
        // Named arguments are left out of this search because their place in rgvarg does not give
        // their parameter.
        for (UINT p = 0; p < params.cArgs && !known; ++p) {
            VARIANT converted;
            VariantInit(&converted);
            // The conversion goes into a separate VARIANT, so the caller's argument stays as it
            // was for the description below. What a successful try allocated is freed by the
            // VariantClear at the end of the round.
            if (FAILED(VariantChangeType(&converted, &params.rgvarg[params.cArgs - 1 - p], 0, wanted))) {
                argError = params.cArgs - 1 - p;
                known = true;
            }
            VariantClear(&converted);
        }
    }
    if (known) {
        // Named arguments stand first in rgvarg, and their ids are the parameter positions counted
        // from 0. The others are reversed: of two unnamed arguments, index 0 is position 2 - 1 - 0
        // = 1, the second parameter.
        position = argError < params.cNamedArgs && params.rgdispidNamedArgs != nullptr
                       ? static_cast<UINT>(params.rgdispidNamedArgs[argError])
                       : params.cArgs - 1 - argError;
    }
    // Also catches an id that is no parameter position: a negative one such as DISPID_PROPERTYPUT
    // becomes a huge UINT in the cast and must not index Parameters. The text then gives the bare
    // code instead of a name.
    if (!known || position >= member.Most) {
        text << L"an argument cannot be used: ";
        text.Code(failure);
        return Fail(failure, text.Text());
    }
    const VARIANT& argument = Unwrapped(params.rgvarg[argError]);
    text << member.Parameters[position] << L" is ";
    AppendKindAndText(text, argument);
    const std::wstring_view noun(member.Noun);
    // Tested before the noun, because an overflowing argument may well be a number; calling it
    // "not a number" would mislead.
    if (failure == DISP_E_OVERFLOW) {
        text << L", beyond the range of a number";
    } else if (noun == L"numbers") {
        text << L", not a number";
    } else if (noun == L"text") {
        text << L", not a text";
    } else {
        text << L", not what it takes";
    }
    return Fail(failure, text.Text());
}

// The failures the platform's Invoke answers for the member, which the
// script engines show only as their own generic messages unless they come
// as an exception with an EXCEPINFO.
bool DescribedAsException(HRESULT hr) noexcept {
    // Failures not listed here, such as an unknown member, go back to the caller unchanged, since
    // they say something about the call and not about a member's arguments.
    return hr == DISP_E_BADPARAMCOUNT || hr == DISP_E_TYPEMISMATCH || hr == DISP_E_OVERFLOW ||
           hr == DISP_E_PARAMNOTFOUND || hr == DISP_E_BADVARTYPE;
}

}  // namespace

// The listed members are called here, without the type information: each
// takes its VARIANT operands as they come, which is all the platform's Invoke
// would do for them, and under Wine that Invoke costs five times the call.
// Everything else (named arguments, property access, the members with other
// parameter types, unknown ids) goes to the type information. Every refusal
// of a member's call, the platform's included, reaches the caller as
// DISP_E_EXCEPTION with an EXCEPINFO whose scode is the specific code.
HRESULT Calculator::Invoke(DISPID id, REFIID, LCID locale, WORD flags, DISPPARAMS* params, VARIANT* result,
                           EXCEPINFO* exception, UINT* argError) noexcept {
    // Stays null unless the call is a well-formed method call to a listed member. The last lines
    // of this function rely on that: a member that is not null also means that params is not null.
    const MemberArguments* member = nullptr;
    // The method bit is tested alone because script engines often set the property-get bit with
    // it. A null rgvarg is accepted only with a count of 0, and the named arguments must fit
    // within the count and have their ids.
    if (params != nullptr && (flags & DISPATCH_METHOD) != 0 && (params->rgvarg != nullptr || params->cArgs == 0) &&
        params->cNamedArgs <= params->cArgs && (params->rgdispidNamedArgs != nullptr || params->cNamedArgs == 0)) {
        member = ArgumentsOf(id);
        // Done before either route, so a wrong count gets the same text from both, and the cases
        // of CallDirect can count on Fewest and Most having been checked for the listed members.
        // Named arguments are included in cArgs.
        if (member != nullptr && (params->cArgs < member->Fewest || params->cArgs > member->Most))
            return MemberException(CalculatorTypeInfo, WrongCount(*member, params->cArgs), exception, id);
    }
    // Named arguments would have to be sorted into their parameters first, which the direct cases
    // do not do: they take args by place alone.
    if (params != nullptr && params->cNamedArgs == 0 && (flags & DISPATCH_METHOD) != 0 &&
        (params->rgvarg != nullptr || params->cArgs == 0)) {
        HRESULT hr = S_OK;
        // True means that the call was dealt with and hr holds its outcome, good or bad. False
        // means that nothing was computed and result was not touched, so the platform can start
        // afresh.
        if (CallDirect(id, *params, result, hr)) {
            if (SUCCEEDED(hr)) return hr;
            // The member's refusal names the operand only in its text, so the index for the caller
            // is found by testing the arguments again.
            if (hr == DISP_E_TYPEMISMATCH && argError != nullptr)
                *argError = UnusableArgumentIndex(id, *params, Unusable);
            return MemberException(CalculatorTypeInfo, hr, exception, id);
        }
    }
    // A local place with a value the platform would not give as an index. It lets Unconverted know
    // whether an argument was named even when the caller passed no argError, and keeps the
    // caller's own variable untouched when none was.
    UINT platformArgError = static_cast<UINT>(-1);
    const HRESULT hr = DispatchInvoke(CalculatorTypeInfo, static_cast<ICalculator*>(this), id, locale, flags, params,
                                      result, exception, &platformArgError, Unusable);
    if (argError != nullptr && platformArgError != static_cast<UINT>(-1)) *argError = platformArgError;
    // Success, property access, unknown ids and failures that are not about arguments leave here
    // as the platform answered them. The rest get the member's own description.
    if (member == nullptr || !DescribedAsException(hr)) return hr;
    return MemberException(CalculatorTypeInfo, Unconverted(*member, hr, *params, platformArgError), exception, id);
}

// Answers false for a call that it leaves to the type information, before anything is computed.
// Otherwise it answers true with the outcome in hr, and result is written only on success.
bool Calculator::CallDirect(DISPID id, const DISPPARAMS& params, VARIANT* result, HRESULT& hr) noexcept {
    const VARIANT* const args = params.rgvarg;  // last first
    const UINT count = params.cArgs;
    IDispatch* object = nullptr;
    double real = 0;
    // Says which of the three locals holds the result when the switch is done. The object is the
    // default, so the cases for complex results need not set it.
    enum { Object, Number, Variant } form = Object;
    VARIANT variant;  // the members whose result is a VARIANT: one value or an array
    VariantInit(&variant);
    // An array operand of a member whose declared result is one value: the
    // late-bound caller receives the array.
    auto cellwise = [&](const wchar_t* method, Cells how, std::initializer_list<const VARIANT*> operands) {
        // One operand that may be an array is enough to send all of them to Cellwise, which also
        // takes single values beside it. With none, false leaves the case to its single-value
        // helper.
        for (const VARIANT* operand : operands) {
            if (!MayBeArray(*operand)) continue;
            hr = Cellwise(method, how, operands.begin(), static_cast<UINT>(operands.size()), &variant);
            form = Variant;
            return true;
        }
        return false;
    };
    switch (id) {
// rgvarg runs backwards, so the first operand is args[1] and the second args[0]; swapping them
// would turn a - b into b - a. The count is tested again here because args is indexed without
// further checks.
#define CM_BINARY(Name, Id, Function, Help)                                                   \
    case Id:                                                                                  \
        if (count != 2) return false;                                                         \
        if (cellwise(L"Calculator." #Name, Cells::Of(Function), {&args[1], &args[0]})) break; \
        hr = Binary(L"Calculator." #Name, args[1], args[0], &object, Function);               \
        break;
// When cellwise took the call, the break comes before the line that sets Number, so the Variant
// that cellwise set stays in force.
#define CM_REAL(Name, Id, Function, Help)                                           \
    case Id:                                                                        \
        if (count != 1) return false;                                               \
        if (cellwise(L"Calculator." #Name, Cells::Of(Function), {&args[0]})) break; \
        hr = Real(L"Calculator." #Name, args[0], &real, Function);                  \
        form = Number;                                                              \
        break;
#define CM_UNARY(Name, Id, Function, Help)                                          \
    case Id:                                                                        \
        if (count != 1) return false;                                               \
        if (cellwise(L"Calculator." #Name, Cells::Of(Function), {&args[0]})) break; \
        hr = Unary(L"Calculator." #Name, args[0], &object, Function);               \
        break;
// The flag makes Cellwise compute under the same floating-point guard that Guarded uses for a
// single value, so a trap is refused the same way for arrays.
#define CM_GUARDED(Name, Id, Function, Help)                            \
    case Id: {                                                          \
        if (count != 1) return false;                                   \
        Cells how = Cells::Of(Function);                                \
        how.Guarded = true;                                             \
        if (cellwise(L"Calculator." #Name, how, {&args[0]})) break;     \
        hr = Guarded(L"Calculator." #Name, args[0], &object, Function); \
        break;                                                          \
    }
// These go to Cellwise even for a single value, because their result is a VARIANT in both cases:
// one value in, one value out, or an array for an array.
#define CM_FUNCTION(Name, Id, Function, Help)                                         \
    case Id: {                                                                        \
        if (count != 1) return false;                                                 \
        const VARIANT* operands[] = {&args[0]};                                       \
        hr = Cellwise(L"Calculator." #Name, Cells::Of(Function), operands, &variant); \
        form = Variant;                                                               \
        break;                                                                        \
    }
#define CM_FUNCTION2(Name, Id, Function, Help, First, Second)                         \
    case Id: {                                                                        \
        if (count != 2) return false;                                                 \
        const VARIANT* operands[] = {&args[1], &args[0]};                             \
        hr = Cellwise(L"Calculator." #Name, Cells::Of(Function), operands, &variant); \
        form = Variant;                                                               \
        break;                                                                        \
    }
#define CM_PREDICATE CM_FUNCTION
#define CM_COMPARISON(Name, Id, Function, Help) CM_FUNCTION2(Name, Id, Function, Help, a, b)
// No count test: FoldArguments works for any count, 0 included, and Invoke has already held the
// count against Most.
#define CM_VARARG(Name, Id, Function, Help)                                        \
    case Id:                                                                       \
        hr = FoldArguments(L"Calculator." #Name, args, count, &variant, Function); \
        form = Variant;                                                            \
        break;
// Two single values are declined on purpose: the platform converts them to the doubles that the
// member declares. Only a call with an array operand is answered here, element by element.
#define CM_PAIR(Name, Id, Function, Help, First, Second)                                                            \
    case Id:                                                                                                        \
        /* Arrays of numbers: the late-bound caller receives an array of values. */                                 \
        if (count != 2 || !cellwise(L"Calculator." #Name, Cells::Of(Function), {&args[1], &args[0]})) return false; \
        break;
// A single text is declined and reaches Parse through the platform, which converts the argument to
// a BSTR. For an array, Cellwise reads each element as an operand and Identity passes its value
// on.
#define CM_TEXT(Name, Id, Help)                                                                           \
    case Id:                                                                                              \
        /* An array of texts: the late-bound caller receives an array of values. */                       \
        if (count != 1 || !cellwise(L"Calculator." #Name, Cells::Of(Identity), {&args[0]})) return false; \
        break;
// Trailing arguments left out are replaced by the VARIANT that Automation uses for an omitted
// optional one. With two arguments z is args[1], digits is args[0] and suffix is missing; with
// three they are args[2], args[1] and args[0].
#define CM_FORMAT(Name, Id, Help)                                                                             \
    case Id: {                                                                                                \
        if (count < 1 || count > 3) return false;                                                             \
        VARIANT missing;                                                                                      \
        V_VT(&missing) = VT_ERROR;                                                                            \
        V_ERROR(&missing) = DISP_E_PARAMNOTFOUND;                                                             \
        hr = Formatted(args[count - 1], count > 1 ? args[count - 2] : missing, count > 2 ? args[0] : missing, \
                       &variant);                                                                             \
        form = Variant;                                                                                       \
        break;                                                                                                \
    }
#include "CalculatorMembers.h"
        // An id without a case above is not an error yet: the type information may still know it.
        default:
            return false;
    }
    if (FAILED(hr)) return true;
    // The caller wants no result, but the member has run in full, so its refusals were still
    // reported. What it made belongs to this function and must be released here.
    if (result == nullptr) {
        if (object != nullptr) object->Release();
        VariantClear(&variant);
        return true;
    }
    // VariantInit and not VariantClear: result is an out parameter that may hold anything on
    // entry, and clearing it could free memory through a stray pointer.
    VariantInit(result);
    switch (form) {
        case Number:
            V_VT(result) = VT_R8;
            V_R8(result) = real;
            break;
        case Object:
            V_VT(result) = VT_DISPATCH;
            V_DISPATCH(result) = object;
            break;
        // A plain copy of the bits moves the ownership of the array, object or text into result.
        // The local must not be cleared afterwards, or the caller would hold freed memory.
        case Variant:
            *result = variant;
            break;
    }
    return true;
}

// The parameters are copies, so the assigning form can work in place without changing the caller's
// values. This gives the operation the shape that Binary and Cellwise take as a function.
Complex Calculator::Product(Complex a, Complex b) noexcept {
    MultiplyAssign(a, b);
    return a;
}

Complex Calculator::Quotient(Complex a, Complex b) noexcept {
    DivideAssign(a, b);
    return a;
}

// The place for the result is checked first, then the operand; f runs only on a value that was
// read. Nothing is written to result before Deliver.
HRESULT Calculator::Unary(const wchar_t* method, const VARIANT& a, IDispatch** result, UnaryFunction f) noexcept {
    if (result == nullptr) return NoPlace(method);
    Complex value;
    if (const OperandStatus status = ReadOperand(a, value); status != OperandStatus::Read)
        return BadOperand(method, 1, a, status);
    return Deliver(method, f(value), result);
}

// The operands are read from left to right, so when both are unusable the refusal names operand 1.
// Both are read before f runs.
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

// The result is a plain double, so there is no object to make and Deliver is not used; the error
// object has to be cleared here instead.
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

// The numbers come in as doubles, so there is no operand to read or refuse. A missing place for
// the result and a lack of memory are the two failures left.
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
    // An x87 exception stays pending until a later floating-point instruction raises it. Raising
    // it as the last step inside the body makes it surface under the guard; without that it could
    // strike after RunGuarded had returned, in code that does not expect it.
    auto body = [&value, f] {
        value = f(value);
        RaisePendingX87Exceptions();
    };
    // The value may be half-written or still the operand after a trap, so it is dropped here and
    // does not reach Deliver.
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
    // A null BSTR counts as a text of length 0. The length is passed along everywhere because a
    // BSTR may contain zero characters, at which a search for the end would stop too early.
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

// Used for an argument that is no array and for a typed array whose elements are not numbers,
// since in both cases the argument as a whole is of the wrong kind.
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

// The index is the script's own, lower bound included. A null element stands for a hole, which has
// no kind to describe.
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
    // The argument is unwrapped once, and both the reading and the tests of its type below use the
    // result; with the outer VARIANT the test for a typed array could look at the wrong type.
    const VARIANT& values = Unwrapped(argument);
    ArrayElements elements;
    Description refusal;
    // One dimension at most, because the numbers are taken as a plain sequence of pairs. An array
    // without elements is accepted and gives an empty list.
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
            // In a typed array the element type belongs to the whole array, so the refusal
            // describes the argument and not one element. An array of VARIANTs or a script's array
            // can hold a single wrong element, and for those the index is named.
            if (V_VT(&element) != VT_VARIANT && (V_VT(&values) & VT_TYPEMASK) != VT_VARIANT &&
                (V_VT(&values) & VT_ARRAY) != 0)
                return NotAnArray(values);  // a typed array of other elements
            // With a lower bound of 1, the element at i = 2 is reported as element 3, the index
            // the script would use for it.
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
        // ReadNumbers may throw from its vector, and an exception must not cross the COM boundary,
        // so it is caught here.
        if (const HRESULT hr = ReadNumbers(values, numbers); FAILED(hr)) return hr;
    } catch (...) {  // the vector's bad_alloc or length_error: nothing else throws
        return OutOfMemory(ArrayMethod);
    }
    // The numbers are taken in pairs of real and imaginary part: 1, 2, 3, 4, 5 gives a count of 2,
    // with (1, 2) and (3, 4) as the results. One number or none gives an array of no elements.
    const ULONG count = static_cast<ULONG>(numbers.size() / 2);  // an odd last number is not used
    OwnedArray target(SafeArrayCreateVector(VT_VARIANT, 0, count));
    if (target.Get() == nullptr) return OutOfMemory(ArrayMethod);
    {
        // The inner block ends the life of filling before the array is detached and handed to the
        // caller.
        ArrayData filling(target.Get());
        if (FAILED(filling.Result())) return OutOfMemory(ArrayMethod);
        auto* elements = static_cast<VARIANT*>(filling.Data());
        for (ULONG i = 0; i < count; ++i) {
            IDispatch* number = nullptr;
            // The array still owns what was made so far, and frees it on the way out.
            if (FAILED(ComplexNumber::Create({numbers[2 * i], numbers[2 * i + 1]}, &number)))
                return OutOfMemory(ArrayMethod);
            // The type is set only once the object exists. Until then the element is Empty, as
            // SafeArrayCreateVector left it, so freeing a partly filled array finds nothing but
            // finished objects and Empty elements.
            V_VT(&elements[i]) = VT_DISPATCH;
            V_DISPATCH(&elements[i]) = number;
        }
    }
    VariantInit(result);
    V_VT(result) = VT_ARRAY | VT_VARIANT;
    // Detach gives up the ownership, so target does not destroy the array when it goes out of
    // scope.
    V_ARRAY(result) = target.Detach();
    ClearError();
    return S_OK;
}

}  // namespace cm

// ---------------------------------------------------------------------------
// Members over arrays: every operand a single value or an array (read by the
// one array reader), the result one value or an array of the first array's
// shape. Everything is read and computed before any result is made, so a
// refusal leaves nothing behind.

namespace cm {

namespace {

// Whether an operand that ReadOperand refuses may be an array: a SAFEARRAY,
// or an object other than a ComplexNumber (a JScript array).
bool MayBeArray(const VARIANT& operand) noexcept {
    // Only a first sorting: an object of another kind also passes, and ArrayElements::Read then
    // decides with NotAnArray. A null object or a null reference to one does not pass.
    const VARIANT& v = Unwrapped(operand);
    const VARTYPE type = V_VT(&v);
    // The bit is tested alone, so arrays of whatever element type, passed by value or by
    // reference, all count.
    if ((type & VT_ARRAY) != 0) return true;
    IDispatch* object = type == VT_DISPATCH                                                ? V_DISPATCH(&v)
                        : type == (VT_DISPATCH | VT_BYREF) && V_DISPATCHREF(&v) != nullptr ? *V_DISPATCHREF(&v)
                                                                                           : nullptr;
    Complex ignored;
    return object != nullptr && !ComplexNumber::ValueOf(object, ignored);
}

// A blank cell of a spreadsheet range and a hole in a script's array are treated alike: Cellwise
// leaves the result empty there, and Fold passes over them.
bool IsEmpty(const VARIANT& element) noexcept {
    const VARTYPE type = V_VT(&Unwrapped(element));
    return type == VT_EMPTY || IsHole(element);
}

// One operand of a member over arrays: a value, or an array's elements.
struct Operand {
    // Value counts when IsArray is false, Elements when it is true. The elements may be views into
    // the argument, so an Operand must not outlive the argument it was read from.
    Complex Value{0, 0};
    ArrayElements Elements;
    bool IsArray = false;
};

// Make's and Polar's operands are numbers.
HRESULT NotANumberOperand(const wchar_t* method, unsigned position, const VARIANT& operand) noexcept {
    Description text;
    text << method << L": operand " << position << L" is ";
    AppendKindAndText(text, operand);
    text << L", not a number or an array of numbers";
    return Fail(DISP_E_TYPEMISMATCH, text.Text());
}

HRESULT NotANumberElement(const wchar_t* method, unsigned position, const Operand& operand, ULONG index) noexcept {
    Description text;
    text << method << L": operand " << position << L", element ";
    // The index is a position in memory order; DescribeIndex turns it into the indices that the
    // script would write, such as (2, 3).
    operand.Elements.Shape().DescribeIndex(text, index);
    text << L", is ";
    const VARIANT& element = Unwrapped(operand.Elements[index]);
    AppendKindAndText(text, element);
    text << L", not a number";
    return Fail(DISP_E_TYPEMISMATCH, text.Text());
}

// An operand of a member over arrays: a value (a number where numbersOnly,
// as Make and Polar take), or an array.
HRESULT ReadCellOperand(const wchar_t* method, unsigned position, const VARIANT& argument, Operand& operand,
                        bool numbersOnly = false) noexcept {
    // ReadNumber answers only yes or no, so this starting value is what lets a refused number go
    // on to the array test below.
    OperandStatus status = OperandStatus::WrongType;
    if (numbersOnly) {
        // Only the real part is written; the imaginary part keeps its initial 0, and Compute reads
        // just Re for these members.
        if (ReadNumber(argument, operand.Value.Re)) return S_OK;
    } else {
        status = ReadOperand(argument, operand.Value);
        if (status == OperandStatus::Read) return S_OK;
    }
    // A text that was recognised but malformed is refused at once with its own status. Only an
    // operand of the wrong type is worth reading as an array.
    if (status == OperandStatus::WrongType && MayBeArray(argument)) {
        Description why;
        switch (operand.Elements.Read(argument, 2, why)) {
            case ArrayRead::Read:
                operand.IsArray = true;
                return S_OK;
            case ArrayRead::OutOfMemory:
                return OutOfMemory(method);
            case ArrayRead::Refused: {
                Description text;
                text << method << L": operand " << position << L" is an array that cannot be read: " << why.Text();
                return Fail(DISP_E_TYPEMISMATCH, text.Text());
            }
            // An object that is no array after all falls through to the refusal for ordinary
            // operands, which describes it by its kind.
            case ArrayRead::NotAnArray:
                break;
        }
    }
    if (numbersOnly) return NotANumberOperand(method, position, argument);
    return BadOperand(method, position, argument, status);
}

HRESULT BadElement(const wchar_t* method, unsigned position, const Operand& operand, ULONG index,
                   OperandStatus status) noexcept {
    const VARIANT& element = operand.Elements[index];
    Description text;
    text << method << L": operand " << position << L", element ";
    operand.Elements.Shape().DescribeIndex(text, index);
    if (status == OperandStatus::MalformedText) {
        const VARIANT& v = Unwrapped(element);
        // The text is held directly or by reference. A null reference becomes a null BSTR, which
        // SysStringLen counts as 0, so the refusal quotes an empty text instead of following a
        // null pointer.
        const BSTR value = V_VT(&v) == VT_BSTR ? V_BSTR(&v) : V_BSTRREF(&v) != nullptr ? *V_BSTRREF(&v) : nullptr;
        text << L", ";
        AppendQuoted(text, value, SysStringLen(value));
        text << L", is not a complex number";
        AppendRefusal(text, value, SysStringLen(value));
    } else {
        text << L", is ";
        AppendKind(text, element);
        text << L", not a ComplexNumber, a Complex, a number, a text or Empty";
    }
    return Fail(DISP_E_TYPEMISMATCH, text.Text());
}

// One element's result, before it is made into a VARIANT.
struct Cell {
    // For results that are not complex, only Re carries the value: the real number itself, or 1
    // and 0 for true and false. Value is not set by Compute when Empty is true.
    Complex Value;
    bool Empty;
};

HRESULT MakeCell(const wchar_t* method, const Calculator::Cells& how, const Cell& cell, VARIANT& out) noexcept {
    // Set to Empty before anything can fail, so that after a failure out owns nothing. When out is
    // an element of the result array it was Empty already, so nothing is lost.
    VariantInit(&out);
    if (cell.Empty) return S_OK;
    switch (how.Kind) {
        case Calculator::Cells::Complex1:
        case Calculator::Cells::Complex2:
        case Calculator::Cells::Pair2: {
            IDispatch* number = nullptr;
            if (FAILED(ComplexNumber::Create(cell.Value, &number))) return OutOfMemory(method);
            V_VT(&out) = VT_DISPATCH;
            V_DISPATCH(&out) = number;
            return S_OK;
        }
        case Calculator::Cells::Real1:
            V_VT(&out) = VT_R8;
            V_R8(&out) = cell.Value.Re;
            return S_OK;
        case Calculator::Cells::Boolean1:
        case Calculator::Cells::Boolean2:
            V_VT(&out) = VT_BOOL;
            // Automation's true is -1, so the test is translated to VARIANT_TRUE; storing 1 would
            // give a Boolean that compares unequal to True in a script.
            V_BOOL(&out) = cell.Value.Re != 0 ? VARIANT_TRUE : VARIANT_FALSE;
            return S_OK;
        case Calculator::Cells::Text1: {
            char narrow[kMaxComplexText];
            // The text is formatted with narrow characters and widened one by one.
            // SysAllocStringLen with a null source reserves the length and adds the terminator
            // itself, and the cast to unsigned char keeps a character above 127 from turning into
            // a negative value.
            const std::size_t length = FormatComplex(cell.Value, narrow, how.Digits, how.Unit);
            BSTR text = SysAllocStringLen(nullptr, static_cast<UINT>(length));
            if (text == nullptr) return OutOfMemory(method);
            for (std::size_t i = 0; i < length; ++i) text[i] = static_cast<unsigned char>(narrow[i]);
            V_VT(&out) = VT_BSTR;
            V_BSTR(&out) = text;
            return S_OK;
        }
    }
    return S_OK;
}

// The function of one element; results that are not complex travel in Re.
Complex Compute(const Calculator::Cells& how, const Complex* values) noexcept {
    // Kind decides which function of how is called and how many of the values are read: two for
    // Complex2, Boolean2 and Pair2, otherwise one. No VARIANT or object is made here, so a trap in
    // the middle of an array leaves nothing to free.
    switch (how.Kind) {
        case Calculator::Cells::Complex1:
            return how.Unary(values[0]);
        case Calculator::Cells::Complex2:
            return how.Binary(values[0], values[1]);
        case Calculator::Cells::Real1:
            return {how.Real(values[0]), 0};
        case Calculator::Cells::Boolean1:
            return {how.Test(values[0]) ? 1.0 : 0.0, 0};
        case Calculator::Cells::Boolean2:
            return {how.Compare(values[0], values[1]) ? 1.0 : 0.0, 0};
        // The value passes through unchanged because MakeCell does the formatting, where a lack of
        // memory can be reported.
        case Calculator::Cells::Text1:
            return values[0];
        case Calculator::Cells::Pair2:
            return how.Pair(values[0].Re, values[1].Re);
    }
    return values[0];
}

HRESULT TrapRefusal(const wchar_t* method) noexcept {
    Description text;
    text << method << L": the computation raised a floating-point exception that the caller unmasked";
    return Fail(E_FAIL, text.Text());
}

}  // namespace

HRESULT Calculator::Cellwise(const wchar_t* method, const Cells& how, const VARIANT* const* arguments, UINT count,
                             VARIANT* result) noexcept {
    if (result == nullptr) return NoPlace(method);
    constexpr UINT kMost = 2;
    // Keeps the loops below within the fixed array of operands, whatever count the caller passed.
    if (count == 0 || count > kMost) return E_INVALIDARG;  // the table's kinds take one or two
    Operand operands[kMost];
    const Operand* shaped = nullptr;
    unsigned shapedPosition = 0;
    // The first array gives the result its shape and lower bounds. A later array only has to match
    // it as SameCountsAs sees it, and a single value fits any shape.
    for (UINT k = 0; k < count; ++k) {
        if (const HRESULT hr = ReadCellOperand(method, k + 1, *arguments[k], operands[k], how.Kind == Cells::Pair2);
            FAILED(hr))
            return hr;
        if (!operands[k].IsArray) continue;
        if (shaped == nullptr) {
            shaped = &operands[k];
            shapedPosition = k + 1;
        } else if (!shaped->Elements.Shape().SameCountsAs(operands[k].Elements.Shape())) {
            Description text;
            text << method << L": operand " << shapedPosition << L" has ";
            shaped->Elements.Shape().Describe(text);
            text << L" and operand " << k + 1 << L" has ";
            operands[k].Elements.Shape().Describe(text);
            text << L"; arrays of different shapes cannot be combined";
            return Fail(E_INVALIDARG, text.Text());
        }
    }
    // Every element read first; then computed, under the guard where the member has one.
    const ULONG n = shaped == nullptr ? 1 : shaped->Elements.Count();
    std::vector<Cell> cells;
    std::vector<Complex> values;
    try {
        cells.resize(n);
        // The operands of one element lie side by side: with two operands, element 3 has its
        // values at 6 and 7. Compute relies on this layout, as it receives just the address of the
        // first.
        values.resize(static_cast<size_t>(n) * count);
    } catch (...) {
        return OutOfMemory(method);
    }
    for (ULONG i = 0; i < n; ++i) {
        cells[i].Empty = false;
        for (UINT k = 0; k < count; ++k) {
            const Operand& operand = operands[k];
            Complex& value = values[static_cast<size_t>(i) * count + k];
            // A single value is repeated for each element, so adding 10 to the array 1, 2, 3
            // combines 10 with each of the three.
            if (!operand.IsArray) {
                value = operand.Value;
                continue;
            }
            const VARIANT& element = operand.Elements[i];
            // One blank element is enough to leave the result blank at that place. The loop still
            // goes on to the other operand, so an unusable element there is refused and not hidden
            // by the blank.
            if (IsEmpty(element)) {
                cells[i].Empty = true;
                continue;
            }
            if (how.Kind == Cells::Pair2) {
                if (!ReadNumber(element, value.Re)) return NotANumberElement(method, k + 1, operand, i);
                continue;
            }
            const OperandStatus status = ReadOperand(element, value);
            if (status != OperandStatus::Read) return BadElement(method, k + 1, operand, i, status);
        }
    }
    // Blank cells are skipped, since their values were not all read. For a guarded member the
    // pending x87 exceptions are raised inside the body, so that one left by the last element is
    // still caught.
    auto compute = [&] {
        for (ULONG i = 0; i < n; ++i) {
            if (!cells[i].Empty) cells[i].Value = Compute(how, &values[static_cast<size_t>(i) * count]);
        }
        if (how.Guarded) RaisePendingX87Exceptions();
    };
    if (how.Guarded) {
        if (FAILED(RunGuarded(compute))) return TrapRefusal(method);
    } else {
        compute();
    }
    // Made in a local first, so that result stays unwritten if memory runs out for the object or
    // the text.
    if (shaped == nullptr) {
        VARIANT single;
        if (const HRESULT hr = MakeCell(method, how, cells[0], single); FAILED(hr)) return hr;
        *result = single;
        ClearError();
        return S_OK;
    }
    // The result array holds VARIANTs whatever the element type of the input was, because a blank
    // place needs Empty beside objects, numbers, Booleans or texts. Position i in memory is the
    // same element in both arrays.
    OwnedArray target(CreateResultArray(shaped->Elements.Shape()));
    if (target.Get() == nullptr) return OutOfMemory(method);
    {
        ArrayData filling(target.Get());
        if (FAILED(filling.Result())) return OutOfMemory(method);
        auto* elements = static_cast<VARIANT*>(filling.Data());
        for (ULONG i = 0; i < n; ++i) {
            // The array owns what was made so far, and frees it on the way out.
            if (const HRESULT hr = MakeCell(method, how, cells[i], elements[i]); FAILED(hr)) return hr;
        }
    }
    VariantInit(result);
    V_VT(result) = VT_ARRAY | VT_VARIANT;
    V_ARRAY(result) = target.Detach();
    ClearError();
    return S_OK;
}

HRESULT Calculator::FoldArguments(const wchar_t* method, const VARIANT* args, UINT count, VARIANT* result,
                                  FoldFunction f) noexcept {
    std::vector<const VARIANT*> operands;
    try {
        // With three arguments this collects args[2], args[1], args[0], the script's own order, so
        // that a refusal's position matches what the script wrote. Only pointers are kept; the
        // VARIANTs stay the caller's.
        for (UINT k = 0; k < count; ++k) operands.push_back(&args[count - 1 - k]);  // rgvarg: last first
    } catch (...) {
        return OutOfMemory(method);
    }
    return Fold(method, operands.data(), count, result, f);
}

HRESULT Calculator::Fold(const wchar_t* method, SAFEARRAY* operands, VARIANT* result, FoldFunction f) noexcept {
    if (result == nullptr) return NoPlace(method);
    // A null array means a call without operands. It goes on with a count of 0, and f then decides
    // what the result of nothing is.
    if (operands == nullptr) return Fold(method, nullptr, 0, result, f);
    // Wraps the array just for the reader and does not own it, so it is not cleared; clearing it
    // would destroy the caller's array.
    VARIANT all;
    V_VT(&all) = VT_ARRAY | VT_VARIANT;
    V_ARRAY(&all) = operands;
    ArrayElements elements;
    Description why;
    if (elements.Read(all, 1, why) != ArrayRead::Read) {
        Description text;
        text << method << L": the operands cannot be read: " << why.Text();
        return Fail(E_INVALIDARG, text.Text());
    }
    std::vector<const VARIANT*> pointers;
    try {
        // The pointers lead into elements, which therefore has to live until the call below
        // returns. Each element becomes an operand of its own and may in turn be an array.
        for (ULONG i = 0; i < elements.Count(); ++i) pointers.push_back(&elements[i]);
    } catch (...) {
        return OutOfMemory(method);
    }
    return Fold(method, pointers.data(), static_cast<UINT>(pointers.size()), result, f);
}

HRESULT Calculator::Fold(const wchar_t* method, const VARIANT* const* arguments, UINT count, VARIANT* result,
                         FoldFunction f) noexcept {
    if (result == nullptr) return NoPlace(method);
    std::vector<Complex> values;
    try {
        // Single values and array elements are joined in one list in the order of the operands: 1,
        // then an array of 2, blank and 3, then 4 gives the values 1, 2, 3, 4. The shapes need not
        // match, as nothing is paired up.
        for (UINT k = 0; k < count; ++k) {
            Operand operand;
            if (const HRESULT hr = ReadCellOperand(method, k + 1, *arguments[k], operand); FAILED(hr)) return hr;
            if (!operand.IsArray) {
                values.push_back(operand.Value);
                continue;
            }
            for (ULONG i = 0; i < operand.Elements.Count(); ++i) {
                const VARIANT& element = operand.Elements[i];
                if (IsEmpty(element)) continue;  // a blank cell adds nothing
                Complex value;
                const OperandStatus status = ReadOperand(element, value);
                if (status != OperandStatus::Read) return BadElement(method, k + 1, operand, i, status);
                values.push_back(value);
            }
        }
    } catch (...) {
        return OutOfMemory(method);
    }
    IDispatch* number = nullptr;
    // f receives the whole list at once. With no operands, or with nothing but blank elements, the
    // count is 0 and the pointer may be null, so f must not read through it then.
    if (FAILED(ComplexNumber::Create(f(values.data(), values.size()), &number))) return OutOfMemory(method);
    VariantInit(result);
    V_VT(result) = VT_DISPATCH;
    V_DISPATCH(result) = number;
    ClearError();
    return S_OK;
}

// Fills in Digits and Unit and leaves the rest of how alone. A value of the wrong type gives
// DISP_E_TYPEMISMATCH, one of the right type but outside the allowed choices E_INVALIDARG.
HRESULT Calculator::FormatOptions(const VARIANT& digitsArgument, const VARIANT& suffixArgument, Cells& how) noexcept {
    constexpr wchar_t method[] = L"Calculator.Format";
    const VARIANT& digits = Unwrapped(digitsArgument);
    const VARIANT& suffix = Unwrapped(suffixArgument);
    auto missing = [](const VARIANT& v) {
        // An omitted optional argument arrives as this error value; Empty is taken the same way,
        // so a script can pass an unset variable or a blank cell for the default.
        return V_VT(&v) == VT_EMPTY || (V_VT(&v) == VT_ERROR && V_ERROR(&v) == DISP_E_PARAMNOTFOUND);
    };
    how.Digits = 0;
    if (!missing(digits)) {
        double number = 0;
        if (!ReadNumber(digits, number)) {
            Description text;
            text << method << L": digits is ";
            AppendKindAndText(text, digits);
            text << L", not a whole number from 1 to 17";
            return Fail(DISP_E_TYPEMISMATCH, text.Text());
        }
        // The range is tested first because casting a huge number or a NaN to int is undefined.
        // Written as a negation, the test also refuses a NaN, for which both comparisons are
        // false. 2.5 passes the range but becomes 2 in the cast, differs from it, and is refused.
        if (!(number >= 1 && number <= 17) || number != static_cast<double>(static_cast<int>(number))) {
            Description text;
            text << method << L": digits must be a whole number from 1 to 17 (significant digits)";
            return Fail(E_INVALIDARG, text.Text());
        }
        how.Digits = static_cast<int>(number);
    }
    how.Unit = 'i';
    if (!missing(suffix)) {
        const BSTR text = V_VT(&suffix) == VT_BSTR ? V_BSTR(&suffix) : nullptr;
        if (V_VT(&suffix) != VT_BSTR) {
            Description description;
            description << method << L": suffix is ";
            AppendKind(description, suffix);
            description << L", not the text \"i\" or \"j\"";
            return Fail(DISP_E_TYPEMISMATCH, description.Text());
        }
        // The length is tested before the first character is read, so a null BSTR, which has
        // length 0, is refused without being followed.
        if (SysStringLen(text) != 1 || (text[0] != L'i' && text[0] != L'j')) {
            Description description;
            description << method << L": suffix is ";
            AppendQuoted(description, text, SysStringLen(text));
            description << L"; \"i\" or \"j\" was expected";
            return Fail(E_INVALIDARG, description.Text());
        }
        // Narrowing loses nothing here, as the character can only be i or j by now.
        how.Unit = static_cast<char>(text[0]);
    }
    return S_OK;
}

// The entry through the interface, with the arguments by value; CallDirect goes to Formatted
// without it, so both share the same checks.
HRESULT Calculator::Format(VARIANT z, VARIANT digits, VARIANT suffix, VARIANT* result) noexcept {
    return Formatted(z, digits, suffix, result);
}

HRESULT Calculator::Formatted(const VARIANT& z, const VARIANT& digits, const VARIANT& suffix,
                              VARIANT* result) noexcept {
    constexpr wchar_t method[] = L"Calculator.Format";
    if (result == nullptr) return NoPlace(method);
    Cells how{.Kind = Cells::Text1};
    // The options are checked before z is read, so a wrong digits or suffix is the one reported
    // even if z cannot be used either.
    if (const HRESULT hr = FormatOptions(digits, suffix, how); FAILED(hr)) return hr;
    const VARIANT* operands[] = {&z};
    // z may be a single value or an array: Cellwise returns one text for the first, and for the
    // second an array of texts with blank elements left Empty.
    return Cellwise(method, how, operands, result);
}

}  // namespace cm
