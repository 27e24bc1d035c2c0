// The one ComplexMath object of the process: two entry points and no data.
//
// Its reference count is the server module's lock count, so no Release ever
// destroys it; it lives inside the class object (server/ClassObject.h).
#pragma once

#include <oaidl.h>
#include <windows.h>

#include "ComplexMath_h.h"
#include "com/InterfaceTable.h"

namespace cm {

class ComplexMathObject final : public ISupportErrorInfo, public IComplexMath {
public:
    // Entry points by their offset from the object's start.
    static constexpr DWORD_PTR ErrorInfoOffset = 0;
    static constexpr DWORD_PTR PrimaryOffset = sizeof(void*);
    static const InterfaceTableEntry InterfaceTable[];

    // The identity entry point: the one the table's first row names.
    IUnknown* Identity() noexcept { return static_cast<IComplexMath*>(this); }

    // IUnknown, shared by both entry points.
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** result) noexcept override;
    ULONG STDMETHODCALLTYPE AddRef() noexcept override;
    ULONG STDMETHODCALLTYPE Release() noexcept override;

    // ISupportErrorInfo
    HRESULT STDMETHODCALLTYPE InterfaceSupportsErrorInfo(REFIID iid) noexcept override;

    // IDispatch (Dispatch.cpp)
    HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) noexcept override;
    HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT index, LCID locale, ITypeInfo** result) noexcept override;
    HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID iid, LPOLESTR* names, UINT count, LCID locale,
                                            DISPID* ids) noexcept override;
    HRESULT STDMETHODCALLTYPE Invoke(DISPID id, REFIID iid, LCID locale, WORD flags, DISPPARAMS* params,
                                     VARIANT* result, EXCEPINFO* exception, UINT* argError) noexcept override;

    // IComplexMath
    HRESULT STDMETHODCALLTYPE Make(double re, double im, ::Complex* result) noexcept override;
    HRESULT STDMETHODCALLTYPE Add(::Complex* a, ::Complex* b, ::Complex* result) noexcept override;
    HRESULT STDMETHODCALLTYPE Subtract(::Complex* a, ::Complex* b, ::Complex* result) noexcept override;
    HRESULT STDMETHODCALLTYPE Multiply(::Complex* a, ::Complex* b, ::Complex* result) noexcept override;
    HRESULT STDMETHODCALLTYPE Divide(::Complex* a, ::Complex* b, ::Complex* result) noexcept override;
    HRESULT STDMETHODCALLTYPE Abs(::Complex* a, double* result) noexcept override;
    HRESULT STDMETHODCALLTYPE Arg(::Complex* a, double* result) noexcept override;
    HRESULT STDMETHODCALLTYPE Norm(::Complex* a, double* result) noexcept override;
    HRESULT STDMETHODCALLTYPE Conj(::Complex* a, ::Complex* result) noexcept override;
    HRESULT STDMETHODCALLTYPE Sqrt(::Complex* a, ::Complex* result) noexcept override;
    HRESULT STDMETHODCALLTYPE Polar(double rho, double theta, ::Complex* result) noexcept override;
    HRESULT STDMETHODCALLTYPE Cos(::Complex* a, ::Complex* result) noexcept override;
    HRESULT STDMETHODCALLTYPE Cosh(::Complex* a, ::Complex* result) noexcept override;
    HRESULT STDMETHODCALLTYPE Sin(::Complex* a, ::Complex* result) noexcept override;
    HRESULT STDMETHODCALLTYPE Sinh(::Complex* a, ::Complex* result) noexcept override;
    HRESULT STDMETHODCALLTYPE Exp(::Complex* a, ::Complex* result) noexcept override;
    HRESULT STDMETHODCALLTYPE Log(::Complex* a, ::Complex* result) noexcept override;
    HRESULT STDMETHODCALLTYPE Log10(::Complex* a, ::Complex* result) noexcept override;
    // ComplexArray.cpp
    HRESULT STDMETHODCALLTYPE ToComplexArray(VARIANT input, VARIANT* result) noexcept override;
};

// The interface for which the object declares error-information support.
extern const IID* const ErrorInfoIids[1];

// Every failing method of IComplexMath returns through this: the thread's
// error object gets the description, the ProgID as its source and the
// interface's IID. Kept out of line, off the methods' fast paths.
extern const wchar_t ComplexMathProgId[];
HRESULT ComplexMathError(HRESULT failure, const wchar_t* description) noexcept;

// Names of IComplexMath's members by dispatch id, and of their parameters by
// position, for descriptions; null where there is none.
const wchar_t* MemberName(DISPID id) noexcept;
const wchar_t* ParameterName(DISPID id, unsigned position) noexcept;

}  // namespace cm
