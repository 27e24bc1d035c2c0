// IDispatch for the interfaces whose every member the platform's type
// information can call (Automation types only, no records): the three
// operations after GetTypeInfoCount, over a holder of its own (TypeInfoCache),
// which loads once per process and is released at tear-down.
#pragma once

#include <windows.h>

#include <oaidl.h>

#include "ErrorInfo.h"
#include "TypeInfoCache.h"

namespace cm {

// What every Invoke checks before the platform's Invoke reads DISPPARAMS,
// which it trusts: counts and arrays that disagree (a null params included)
// get E_INVALIDARG, more positional arguments than any function of the id
// that the flags call takes DISP_E_BADPARAMCOUNT, an id that no function
// the flags call has DISP_E_MEMBERNOTFOUND; each with the class's error
// object and nothing else written. S_OK when
// the call may go on. RefuseArgumentCount needs the loaded holder.
HRESULT RefuseDisagreeingParameters(const TypeInfoCache& cache, const DISPPARAMS* params) noexcept;
HRESULT RefuseArgumentCount(const TypeInfoCache& cache, DISPID id, WORD flags, const DISPPARAMS& params) noexcept;

// The IDispatch operations of every class, each failure described on the
// class's error object.
HRESULT DispatchGetTypeInfoCount(const TypeInfoCache& cache, UINT* count) noexcept;
HRESULT DispatchGetTypeInfo(TypeInfoCache& cache, LCID locale, ITypeInfo** result) noexcept;
// Names spelled as in the library come from the cache; any other sends the
// request to the type information.
HRESULT DispatchGetIDsOfNames(TypeInfoCache& cache, LPOLESTR* names, UINT count, LCID locale, DISPID* ids) noexcept;

// A failure the platform's Invoke answered without calling the member,
// described on the class's error object as "Invoke of Name: <the code's text>".
HRESULT PlatformInvokeFailure(const TypeInfoCache& cache, DISPID id, HRESULT failure) noexcept;

// The type library that cannot be loaded, for the operation that needed it.
HRESULT TypeLibraryFailure(const TypeInfoCache& cache, const wchar_t* operation, HRESULT failure) noexcept;

// "Invoke of Name: ", or for an id no function has, "Invoke of the member
// with dispatch id N: ".
Description& InvokeOf(const TypeInfoCache& cache, Description& text, DISPID id) noexcept;

// Every class's Invoke after its own fast path: the checks above, then the
// type information makes the call on instance, the interface the holder
// describes, or the class's conversion (cache.Conversion) where the platform
// cannot. When the member failed with DISP_E_TYPEMISMATCH, argError names
// the first argument that unusable (if given) says is unusable, counted as
// rgvarg counts, or else the first argument.
using UnusableArgument = bool (*)(DISPID member, const VARIANT& argument);
HRESULT DispatchInvoke(TypeInfoCache& cache, IUnknown* instance, DISPID id, LCID locale, WORD flags, DISPPARAMS* params,
                       VARIANT* result, EXCEPINFO* exception, UINT* argError,
                       UnusableArgument unusable = nullptr) noexcept;

// The index (as rgvarg counts) of the first argument that unusable refuses,
// in the caller's order; the first argument when it refuses none.
UINT UnusableArgumentIndex(DISPID id, const DISPPARAMS& params, UnusableArgument unusable) noexcept;

// A method that failed inside a late-bound call: its error object (or,
// lacking one, the record's description or the system's text for its code)
// fills the caller's exception record, if any, and stays the thread's. Frees
// what the record held. Returns DISP_E_EXCEPTION. MemberException does the
// same for a failure code the class's own call path met.
HRESULT PassException(const TypeInfoCache& cache, EXCEPINFO& record, EXCEPINFO* exception, DISPID id) noexcept;
HRESULT MemberException(const TypeInfoCache& cache, HRESULT failure, EXCEPINFO* exception, DISPID id) noexcept;
void ClearException(EXCEPINFO& exception) noexcept;

}  // namespace cm
