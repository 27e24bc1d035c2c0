/*
 * Wraps one complex value as a reference-counted COM object whose parts and text can be read.
 * Create hands the first reference to its caller, and the Release that brings the count to 0
 * deletes the object. The value is set on construction and no method here changes it, so the
 * getters take no lock. The dispatch methods hand their work to shared helpers, together with this
 * class's type information.
 */
#include "ComplexNumber.h"

#include <new>

#include "ErrorInfo.h"
#include "Text.h"
#include "TypeInfoDispatch.h"
#include "server/Module.h"

namespace cm {

TypeInfoCache ComplexNumberTypeInfo = {
    &IID_IComplexNumber, &LIBID_ComplexMathLib, 1, 0, nullptr, nullptr, 0, nullptr, 0, nullptr,
};

const InterfaceTableEntry ComplexNumber::InterfaceTable[] = {
    {&IID_IComplexNumber, PrimaryOffset, OffsetEntry},
    {&IID_IDispatch, PrimaryOffset, OffsetEntry},
    {&IID_ISupportErrorInfo, ErrorInfoOffset, OffsetEntry},
    {nullptr, 0, nullptr},
};

// Each live number holds one count on the module, given back by the destructor, so that
// ModuleInUse stays true while a client has one.
ComplexNumber::ComplexNumber(Complex value) noexcept : Value(value) { Lock(); }

ComplexNumber::~ComplexNumber() { Unlock(); }

// The result pointer must be valid, as it is not tested; when memory runs out, nothing is written
// to it.
HRESULT ComplexNumber::Create(Complex value, IDispatch** result) noexcept {
    auto* number = new (std::nothrow) ComplexNumber(value);
    if (number == nullptr) return E_OUTOFMEMORY;
    *result = static_cast<IComplexNumber*>(number);
    return S_OK;
}

HRESULT ComplexNumber::QueryInterface(REFIID iid, void** result) noexcept {
    return LookupInterface(this, InterfaceTable, iid, result);
}

ULONG ComplexNumber::AddRef() noexcept {
    // Relaxed order is enough: the caller already holds a reference, so the object cannot be
    // deleted meanwhile.
    return static_cast<ULONG>(__atomic_add_fetch(&RefCount, 1, __ATOMIC_RELAXED));
}

ULONG ComplexNumber::Release() noexcept {
    // Release order: every use of the object by this thread happens before
    // the thread that deletes it sees the count reach 0.
    const LONG count = __atomic_sub_fetch(&RefCount, 1, __ATOMIC_ACQ_REL);
    if (count == 0) delete this;
    // Returns the local copy, because RefCount is gone once the object is deleted.
    return static_cast<ULONG>(count);
}

HRESULT ComplexNumber::InterfaceSupportsErrorInfo(REFIID iid) noexcept {
    return SameGuid(iid, IID_IComplexNumber) ? S_OK : S_FALSE;
}

HRESULT ComplexNumber::GetTypeInfoCount(UINT* count) noexcept {
    if (count == nullptr) return E_POINTER;
    *count = 1;
    return S_OK;
}

HRESULT ComplexNumber::GetTypeInfo(UINT, LCID locale, ITypeInfo** result) noexcept {
    return DispatchGetTypeInfo(ComplexNumberTypeInfo, locale, result);
}

HRESULT ComplexNumber::GetIDsOfNames(REFIID, LPOLESTR* names, UINT count, LCID locale, DISPID* ids) noexcept {
    return DispatchGetIDsOfNames(ComplexNumberTypeInfo, names, count, locale, ids);
}

HRESULT ComplexNumber::Invoke(DISPID id, REFIID, LCID locale, WORD flags, DISPPARAMS* params, VARIANT* result,
                              EXCEPINFO* exception, UINT* argError) noexcept {
    // The type information describes IComplexNumber, so the helper must get that base's pointer.
    return DispatchInvoke(ComplexNumberTypeInfo, static_cast<IComplexNumber*>(this), id, locale, flags, params,
                          result, exception, argError);
}

HRESULT ComplexNumber::get_Re(double* result) noexcept {
    if (result == nullptr) return E_POINTER;
    *result = Value.Re;
    return S_OK;
}

HRESULT ComplexNumber::get_Im(double* result) noexcept {
    if (result == nullptr) return E_POINTER;
    *result = Value.Im;
    return S_OK;
}

HRESULT ComplexNumber::get_Text(BSTR* result) noexcept {
    if (result == nullptr) {
        return ReportError(E_POINTER, IID_IComplexNumber, CalculatorProgId,
                           L"ComplexNumber.Text: no place for the result (a null pointer)");
    }
    char narrow[kMaxComplexText];
    const std::size_t length = FormatComplex(Value, narrow);
    // With a null source the characters are left unset but the terminating null is in place, so
    // the loop below fills exactly length of them.
    BSTR text = SysAllocStringLen(nullptr, static_cast<UINT>(length));
    if (text == nullptr) {
        return ReportError(E_OUTOFMEMORY, IID_IComplexNumber, CalculatorProgId,
                           L"ComplexNumber.Text: not enough memory for the text");
    }
    // Going through unsigned char prevents sign extension: a byte 0xE9 becomes 0x00E9, not 0xFFE9.
    for (std::size_t i = 0; i < length; ++i) text[i] = static_cast<unsigned char>(narrow[i]);
    *result = text;
    return S_OK;
}

}  // namespace cm
