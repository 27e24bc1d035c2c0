// Every method copies its operands, computes, then writes its whole result:
// a result pointer may designate an operand. A null pointer argument gets
// E_POINTER and nothing is written.
#include "ComplexMathObject.h"

#include "Complex.h"
#include "ExceptionGuard.h"
#include "server/Module.h"

namespace cm {

// Having no data is what lets AddRef and Release count on the module alone.
static_assert(sizeof(ComplexMathObject) == 2 * sizeof(void*), "two entry points and no data");
// Load and Store copy field by field between the two types; this stops the build if one of them
// grows and the other does not.
static_assert(sizeof(::Complex) == sizeof(cm::Complex), "the record is the core's value");

const InterfaceTableEntry ComplexMathObject::InterfaceTable[] = {
    {&IID_IComplexMath, PrimaryOffset, OffsetEntry},
    {&IID_IDispatch, PrimaryOffset, OffsetEntry},
    {&IID_ISupportErrorInfo, ErrorInfoOffset, OffsetEntry},
    {nullptr, 0, nullptr},
};

const IID* const ErrorInfoIids[1] = {&IID_IComplexMath};

namespace {

inline cm::Complex Load(const ::Complex* p) noexcept { return {p->Re, p->Im}; }

inline void Store(::Complex* p, cm::Complex v) noexcept {
    p->Re = v.Re;
    p->Im = v.Im;
}

// The return code speaks only of the pointers: a NaN or infinity from op is stored like any other
// value, with S_OK.
template <typename Operation>
HRESULT Unary(::Complex* a, ::Complex* result, Operation op) noexcept {
    if (a == nullptr || result == nullptr) return E_POINTER;
    Store(result, op(Load(a)));
    return S_OK;
}

template <typename Operation>
HRESULT ToReal(::Complex* a, double* result, Operation op) noexcept {
    if (a == nullptr || result == nullptr) return E_POINTER;
    const double value = op(Load(a));
    *result = value;
    return S_OK;
}

// Example with result pointing at a, for (1, 2) times (3, 4): both operands are loaded, op gives
// (-5, 10), and only then is a overwritten. Writing Re into a first would spoil the imaginary
// part: -5*4 + 2*3 = -14 instead of 10.
template <typename Operation>
HRESULT Binary(::Complex* a, ::Complex* b, ::Complex* result, Operation op) noexcept {
    if (a == nullptr || b == nullptr || result == nullptr) return E_POINTER;
    Store(result, op(Load(a), Load(b)));
    return S_OK;
}

}  // namespace

HRESULT ComplexMathObject::QueryInterface(REFIID iid, void** result) noexcept {
    return LookupInterface(this, InterfaceTable, iid, result);
}

// The object has no count of its own: a reference is a count on the module, which keeps
// ModuleInUse true while a client holds one. The number returned is therefore the module's whole
// lock count, not this object's references.
ULONG ComplexMathObject::AddRef() noexcept { return static_cast<ULONG>(Lock()); }

// Reaching 0 deletes nothing; it only removes the lock count's part in keeping the module in use.
ULONG ComplexMathObject::Release() noexcept { return static_cast<ULONG>(Unlock()); }

HRESULT ComplexMathObject::InterfaceSupportsErrorInfo(REFIID iid) noexcept {
    for (const IID* supported : ErrorInfoIids) {
        if (SameGuid(*supported, iid)) return S_OK;
    }
    // S_FALSE is a success code, so a caller must compare with S_OK rather than use SUCCEEDED.
    return S_FALSE;
}

HRESULT ComplexMathObject::Make(double re, double im, ::Complex* result) noexcept {
    if (result == nullptr) return E_POINTER;
    Store(result, {re, im});
    return S_OK;
}

HRESULT ComplexMathObject::Add(::Complex* a, ::Complex* b, ::Complex* result) noexcept {
    // The prefix is needed here and in the methods below: inside the class a bare Add names the
    // method, not the core's function.
    return Binary(a, b, result, cm::Add);
}

HRESULT ComplexMathObject::Subtract(::Complex* a, ::Complex* b, ::Complex* result) noexcept {
    return Binary(a, b, result, cm::Subtract);
}

HRESULT ComplexMathObject::Multiply(::Complex* a, ::Complex* b, ::Complex* result) noexcept {
    return Binary(a, b, result, [](cm::Complex l, cm::Complex r) {
        // The product replaces the left operand, which is the lambda's own copy, so the caller's a
        // changes only when result points to it.
        MultiplyAssign(l, r);
        return l;
    });
}

HRESULT ComplexMathObject::Divide(::Complex* a, ::Complex* b, ::Complex* result) noexcept {
    return Binary(a, b, result, [](cm::Complex l, cm::Complex r) {
        // A zero divisor is not singled out: whatever DivideAssign leaves in l is stored, with
        // S_OK.
        DivideAssign(l, r);
        return l;
    });
}

HRESULT ComplexMathObject::Abs(::Complex* a, double* result) noexcept { return ToReal(a, result, cm::Abs); }

HRESULT ComplexMathObject::Arg(::Complex* a, double* result) noexcept { return ToReal(a, result, cm::Arg); }

HRESULT ComplexMathObject::Norm(::Complex* a, double* result) noexcept { return ToReal(a, result, cm::Norm); }

HRESULT ComplexMathObject::Conj(::Complex* a, ::Complex* result) noexcept { return Unary(a, result, cm::Conj); }

HRESULT ComplexMathObject::Sqrt(::Complex* a, ::Complex* result) noexcept { return Unary(a, result, cm::Sqrt); }

HRESULT ComplexMathObject::Polar(double rho, double theta, ::Complex* result) noexcept {
    if (result == nullptr) return E_POINTER;
    Store(result, cm::Polar(rho, theta));
    return S_OK;
}

HRESULT ComplexMathObject::Cos(::Complex* a, ::Complex* result) noexcept { return Unary(a, result, cm::Cos); }

HRESULT ComplexMathObject::Cosh(::Complex* a, ::Complex* result) noexcept { return Unary(a, result, cm::Cosh); }

HRESULT ComplexMathObject::Sin(::Complex* a, ::Complex* result) noexcept { return Unary(a, result, cm::Sin); }

HRESULT ComplexMathObject::Sinh(::Complex* a, ::Complex* result) noexcept { return Unary(a, result, cm::Sinh); }

HRESULT ComplexMathObject::Exp(::Complex* a, ::Complex* result) noexcept { return Unary(a, result, cm::Exp); }

// The one guarded method: a trap raised while the logarithm is computed (an
// unmasked inexact trap fires for almost any operand) gives E_FAIL, nothing
// written, and the caller's floating-point control and status as they were.
HRESULT ComplexMathObject::Log(::Complex* a, ::Complex* result) noexcept {
    if (a == nullptr || result == nullptr) return E_POINTER;
    // Captures the pointers, not the values, so that the load and the store also run inside the
    // guard.
    auto body = [a, result] {
        const cm::Complex value = cm::Log(Load(a));
        // The x87 unit reports an unmasked exception at its next waiting instruction, not at the
        // one that caused it. Raising it here keeps a late trap from firing after the store or
        // outside the guard.
        RaisePendingX87Exceptions();
        Store(result, value);
    };
    return RunGuarded(body);
}

HRESULT ComplexMathObject::Log10(::Complex* a, ::Complex* result) noexcept { return Unary(a, result, cm::Log10); }

}  // namespace cm
