// Late binding. Placeholder until the type-information holder lands.
#include "ComplexMathObject.h"

namespace cm {

HRESULT ComplexMathObject::GetTypeInfoCount(UINT* count) noexcept {
    if (count == nullptr) return E_POINTER;
    *count = 0;
    return S_OK;
}

HRESULT ComplexMathObject::GetTypeInfo(UINT, LCID, ITypeInfo** result) noexcept {
    if (result == nullptr) return E_POINTER;
    *result = nullptr;
    return E_NOTIMPL;
}

HRESULT ComplexMathObject::GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) noexcept { return E_NOTIMPL; }

HRESULT ComplexMathObject::Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) noexcept {
    return E_NOTIMPL;
}

}  // namespace cm
