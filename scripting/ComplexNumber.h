// A ComplexNumber: one immutable complex value on the heap, free-threaded.
//
// Its reference count is atomic. Making and freeing one takes no lock and no
// shared cache line: the memory comes from the thread's pool and the object
// counts on the thread's slot (module/ThreadSlots.h), which DllCanUnloadNow
// adds up, so the DLL stays loaded under it.
#pragma once

#include <windows.h>

#include <oaidl.h>

#include <cstddef>
#include <new>

#include "Complex.h"
#include "ComplexMath_h.h"
#include "com/AutomationObject.h"
#include "com/InterfaceTable.h"
#include "com/TypeInfoCache.h"

namespace cm {

// The holder of IComplexNumber's type information.
extern TypeInfoCache ComplexNumberTypeInfo;

class ComplexNumber final
    : public AutomationObject<ComplexNumber, IComplexNumber, IID_IComplexNumber, ComplexNumberTypeInfo> {
public:
    static const InterfaceTableEntry InterfaceTable[];

    // A new object with one reference, handed to *result; E_OUTOFMEMORY and
    // nothing written when it cannot be made.
    static HRESULT Create(Complex value, IDispatch** result) noexcept;

    // The value of object when it is a ComplexNumber of this module, found
    // without a call; false for anything else (which may still answer
    // QueryInterface for IComplexNumber).
    static bool ValueOf(IUnknown* object, Complex& value) noexcept;

    HRESULT STDMETHODCALLTYPE Invoke(DISPID id, REFIID iid, LCID locale, WORD flags, DISPPARAMS* params,
                                     VARIANT* result, EXCEPINFO* exception, UINT* argError) noexcept override;

    HRESULT STDMETHODCALLTYPE get_Re(double* result) noexcept override;
    HRESULT STDMETHODCALLTYPE get_Im(double* result) noexcept override;
    HRESULT STDMETHODCALLTYPE get_Text(BSTR* result) noexcept override;

private:
    friend AutomationObject;

    explicit ComplexNumber(Complex value) noexcept;
    ~ComplexNumber() = default;

    // Counted with its memory, in operator new and delete.
    static void CountLive(LONG) noexcept {}

    static void* operator new(std::size_t size, const std::nothrow_t&) noexcept;
    static void operator delete(void* memory) noexcept;

    const Complex Value;
};

inline constexpr wchar_t CalculatorProgId[] = L"ComplexMath.Calculator";

}  // namespace cm
