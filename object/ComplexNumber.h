// A ComplexNumber: one immutable complex value on the heap, free-threaded.
//
// Its reference count is atomic, and each live object holds one count of the
// server's lock, so the DLL stays loaded under it; making and freeing one
// takes no lock beyond those two atomic steps.
#pragma once

#include <windows.h>
#include <oaidl.h>

#include "Complex.h"
#include "ComplexMath_h.h"
#include "InterfaceTable.h"
#include "TypeInfoCache.h"

namespace cm {

class ComplexNumber final : public IComplexNumber, public ISupportErrorInfo {
public:
    static constexpr DWORD_PTR PrimaryOffset = 0;
    static constexpr DWORD_PTR ErrorInfoOffset = sizeof(void*);
    static const InterfaceTableEntry InterfaceTable[];

    // A new object with one reference, handed to *result; E_OUTOFMEMORY and
    // nothing written when it cannot be made.
    static HRESULT Create(Complex value, IDispatch** result) noexcept;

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

    HRESULT STDMETHODCALLTYPE get_Re(double* result) noexcept override;
    HRESULT STDMETHODCALLTYPE get_Im(double* result) noexcept override;
    HRESULT STDMETHODCALLTYPE get_Text(BSTR* result) noexcept override;

private:
    explicit ComplexNumber(Complex value) noexcept;
    ~ComplexNumber();

    LONG RefCount = 1;
    const Complex Value;
};

// The holder of IComplexNumber's type information.
extern TypeInfoCache ComplexNumberTypeInfo;

inline constexpr wchar_t CalculatorProgId[] = L"ComplexMath.Calculator";

}  // namespace cm
