// Every method copies its operands, computes, then writes its whole result:
// a result pointer may designate an operand. A null pointer argument gets
// E_POINTER and nothing is written.
//
// A failure sets the thread's error object. Success leaves it alone: the
// methods here call nothing that sets or reads one, and clearing it would
// cost about half an Add under Wine.
#include "ComplexMathObject.h"

#include "Complex.h"
#include "com/ErrorInfo.h"
#include "com/ExceptionGuard.h"
#include "module/Module.h"

namespace cm {

// PrimaryOffset places IComplexMath one pointer after the object's start, which holds while the
// object is just its two function-table pointers: 16 bytes in a 64-bit build. A data member or a
// further interface base added to the class stops the build here.
static_assert(sizeof(ComplexMathObject) == 2 * sizeof(void*), "two entry points and no data");
// Only the size is compared. Load and Store move the two parts by name, so they do not depend on
// the order of the fields.
static_assert(sizeof(::Complex) == sizeof(cm::Complex), "the record is the core's value");

// IDispatch shares the offset of IComplexMath because IComplexMath derives from it. The first row
// must stay at PrimaryOffset, since Identity() returns that same entry point.
const InterfaceTableEntry ComplexMathObject::InterfaceTable[] = {
    {&IID_IComplexMath, PrimaryOffset, OffsetEntry},
    {&IID_IDispatch, PrimaryOffset, OffsetEntry},
    {&IID_ISupportErrorInfo, ErrorInfoOffset, OffsetEntry},
    {nullptr, 0, nullptr},
};

// This must name the IID that ComplexMathError reports under: a client asks
// InterfaceSupportsErrorInfo about an interface before it reads the error object.
const IID* const ErrorInfoIids[1] = {&IID_IComplexMath};

const wchar_t ComplexMathProgId[] = L"ComplexMath.ComplexMath";

HRESULT ComplexMathError(HRESULT failure, const wchar_t* description) noexcept {
    return ReportError(failure, IID_IComplexMath, ComplexMathProgId, description);
}

namespace {

// By dispatch id, as the type library numbers the members.
constexpr const wchar_t* MemberNames[] = {
    nullptr, L"Make",  L"Add", L"Subtract", L"Multiply", L"Divide", L"Abs", L"Arg", L"Norm",  L"Conj",
    L"Sqrt", L"Polar", L"Cos", L"Cosh",     L"Sin",      L"Sinh",   L"Exp", L"Log", L"Log10", L"ToComplexArray",
};

}  // namespace

// Ids start at 1, so entry 0 is a null filler. The table has 20 entries: id 19 gives
// ToComplexArray, while 0, 20 and negative ids such as DISPID_UNKNOWN give null.
const wchar_t* MemberName(DISPID id) noexcept {
    if (id <= 0 || id >= static_cast<DISPID>(sizeof MemberNames / sizeof MemberNames[0])) return nullptr;
    return MemberNames[id];
}

// The name arrays are static because the pointer returned to the caller outlives the call.
const wchar_t* ParameterName(DISPID id, unsigned position) noexcept {
    if (MemberName(id) == nullptr) return nullptr;
    const wchar_t* const* names;
    unsigned count;
    static constexpr const wchar_t* Make[] = {L"re", L"im"};
    static constexpr const wchar_t* Polar[] = {L"rho", L"theta"};
    static constexpr const wchar_t* Pair[] = {L"a", L"b"};
    static constexpr const wchar_t* Input[] = {L"input"};
    // These numbers are positions in MemberNames: 1 is Make, 11 Polar, 2 to 5 Add to Divide, 19
    // ToComplexArray. Renumbering the members means changing both places.
    if (id == 1) {
        names = Make, count = 2;
    } else if (id == 11) {
        names = Polar, count = 2;
    } else if (id >= 2 && id <= 5) {
        names = Pair, count = 2;
    } else if (id == 19) {
        names = Input, count = 1;
    } else {
        // Unknown ids have already returned, so this is left with the one-operand functions. They
        // borrow the first name of Pair: position 0 gives "a", position 1 gives null.
        names = Pair, count = 1;
    }
    return position < count ? names[position] : nullptr;
}

namespace {

// A null operand or result pointer: which one, in which method.
[[gnu::noinline, gnu::cold]] HRESULT NullPointer(const wchar_t* method, const wchar_t* which) noexcept {
    Description text;
    text << method << L": the " << which << L" is null";
    return ComplexMathError(E_POINTER, text.Text());
}

// Callers come here only after finding a null, so if both operands are good the result pointer is
// the null one. Only the first null is named: Add with b and result both null reports operand b.
// One-operand callers pass a twice, which keeps the text about b from being chosen.
HRESULT NullPointers(const wchar_t* method, const void* a, const void* b) noexcept {
    return NullPointer(method, a == nullptr   ? L"pointer to operand a"
                               : b == nullptr ? L"pointer to operand b"
                                              : L"result pointer");
}

inline cm::Complex Load(const ::Complex* p) noexcept {
    return {p->Re, p->Im};
}

// The value arrives by copy, so writing Re first cannot disturb the Im still to be written, even
// when p designates an operand.
inline void Store(::Complex* p, cm::Complex v) noexcept {
    p->Re = v.Re;
    p->Im = v.Im;
}

template <typename Operation>
HRESULT Unary(const wchar_t* method, ::Complex* a, ::Complex* result, Operation op) noexcept {
    if (a == nullptr || result == nullptr) return NullPointers(method, a, a);
    // Load and op both finish before Store writes, so Sqrt may put its result over its own
    // operand.
    Store(result, op(Load(a)));
    return S_OK;
}

template <typename Operation>
HRESULT ToReal(const wchar_t* method, ::Complex* a, double* result, Operation op) noexcept {
    if (a == nullptr || result == nullptr) return NullPointers(method, a, a);
    // The result may point at a->Re or a->Im, so the value is complete before the write.
    const double value = op(Load(a));
    *result = value;
    return S_OK;
}

template <typename Operation>
HRESULT Binary(const wchar_t* method, ::Complex* a, ::Complex* b, ::Complex* result, Operation op) noexcept {
    if (a == nullptr || b == nullptr || result == nullptr) return NullPointers(method, a, b);
    // Both operands are copied out first: in Add(&x, &y, &x) the sum uses the old x.
    Store(result, op(Load(a), Load(b)));
    return S_OK;
}

}  // namespace

// Both function tables lead to this one override, so a query through either entry point searches
// the same table from the same object start.
HRESULT ComplexMathObject::QueryInterface(REFIID iid, void** result) noexcept {
    return LookupInterface(this, InterfaceTable, iid, result);
}

// A reference to the object is a lock on the module, so each AddRef needs its Release or the
// module's count stays too high.
ULONG ComplexMathObject::AddRef() noexcept {
    return static_cast<ULONG>(Lock());
}

ULONG ComplexMathObject::Release() noexcept {
    return static_cast<ULONG>(Unlock());
}

HRESULT ComplexMathObject::InterfaceSupportsErrorInfo(REFIID iid) noexcept {
    for (const IID* supported : ErrorInfoIids) {
        if (SameGuid(*supported, iid)) return S_OK;
    }
    // S_FALSE is a success code, so a caller must compare with S_OK; SUCCEEDED would accept both
    // answers.
    return S_FALSE;
}

HRESULT ComplexMathObject::Make(double re, double im, ::Complex* result) noexcept {
    if (result == nullptr) return NullPointer(L"Make", L"result pointer");
    // The parts are stored as given, infinities and NaNs included.
    Store(result, {re, im});
    return S_OK;
}

HRESULT ComplexMathObject::Add(::Complex* a, ::Complex* b, ::Complex* result) noexcept {
    // The cm:: is needed: inside this method a bare Add would name the method itself, not the
    // core's function.
    return Binary(L"Add", a, b, result, cm::Add);
}

HRESULT ComplexMathObject::Subtract(::Complex* a, ::Complex* b, ::Complex* result) noexcept {
    return Binary(L"Subtract", a, b, result, cm::Subtract);
}

HRESULT ComplexMathObject::Multiply(::Complex* a, ::Complex* b, ::Complex* result) noexcept {
    // MultiplyAssign leaves the product in its left operand. Here that is the lambda's own copy,
    // so the caller's record a is not changed: (1+2i)(3+4i) returns -5+10i in l.
    return Binary(L"Multiply", a, b, result, [](cm::Complex l, cm::Complex r) {
        MultiplyAssign(l, r);
        return l;
    });
}

HRESULT ComplexMathObject::Divide(::Complex* a, ::Complex* b, ::Complex* result) noexcept {
    // The divisor is not tested for zero here. Whatever DivideAssign leaves in l is stored and the
    // method returns S_OK.
    return Binary(L"Divide", a, b, result, [](cm::Complex l, cm::Complex r) {
        DivideAssign(l, r);
        return l;
    });
}

HRESULT ComplexMathObject::Abs(::Complex* a, double* result) noexcept {
    return ToReal(L"Abs", a, result, cm::Abs);
}

HRESULT ComplexMathObject::Arg(::Complex* a, double* result) noexcept {
    return ToReal(L"Arg", a, result, cm::Arg);
}

HRESULT ComplexMathObject::Norm(::Complex* a, double* result) noexcept {
    return ToReal(L"Norm", a, result, cm::Norm);
}

HRESULT ComplexMathObject::Conj(::Complex* a, ::Complex* result) noexcept {
    return Unary(L"Conj", a, result, cm::Conj);
}

HRESULT ComplexMathObject::Sqrt(::Complex* a, ::Complex* result) noexcept {
    return Unary(L"Sqrt", a, result, cm::Sqrt);
}

HRESULT ComplexMathObject::Polar(double rho, double theta, ::Complex* result) noexcept {
    if (result == nullptr) return NullPointer(L"Polar", L"result pointer");
    // Rho and theta go to the core unchecked, a negative rho included.
    Store(result, cm::Polar(rho, theta));
    return S_OK;
}

HRESULT ComplexMathObject::Cos(::Complex* a, ::Complex* result) noexcept {
    return Unary(L"Cos", a, result, cm::Cos);
}

HRESULT ComplexMathObject::Cosh(::Complex* a, ::Complex* result) noexcept {
    return Unary(L"Cosh", a, result, cm::Cosh);
}

HRESULT ComplexMathObject::Sin(::Complex* a, ::Complex* result) noexcept {
    return Unary(L"Sin", a, result, cm::Sin);
}

HRESULT ComplexMathObject::Sinh(::Complex* a, ::Complex* result) noexcept {
    return Unary(L"Sinh", a, result, cm::Sinh);
}

HRESULT ComplexMathObject::Exp(::Complex* a, ::Complex* result) noexcept {
    return Unary(L"Exp", a, result, cm::Exp);
}

// The one guarded method: a trap raised while the logarithm is computed (an
// unmasked inexact trap fires for almost any operand) gives E_FAIL, nothing
// written, and the caller's floating-point control and status as they were.
HRESULT ComplexMathObject::Log(::Complex* a, ::Complex* result) noexcept {
    // The pointers are checked outside the guard, so a null argument gets E_POINTER and its own
    // description, not the text about a trap.
    if (a == nullptr || result == nullptr) return NullPointers(L"Log", a, a);
    // Unary is not used because a step has to come between computing the value and storing it.
    auto body = [a, result] {
        const cm::Complex value = cm::Log(Load(a));
        // The x87 unit reports an unmasked exception at a later floating-point instruction, not at
        // the one that caused it. Forcing it out here keeps it inside the guard and ahead of
        // Store, so the result stays unwritten.
        RaisePendingX87Exceptions();
        Store(result, value);
    };
    const HRESULT hr = RunGuarded(body);
    if (FAILED(hr)) {
        return ComplexMathError(hr,
                                L"Log: a floating-point exception was raised while the logarithm was computed (a "
                                L"trap the caller unmasked); nothing was written");
    }
    return hr;
}

HRESULT ComplexMathObject::Log10(::Complex* a, ::Complex* result) noexcept {
    return Unary(L"Log10", a, result, cm::Log10);
}

}  // namespace cm
