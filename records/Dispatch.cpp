// Late binding: the four IDispatch operations of IComplexMath, answered by the
// type information of the registered library, which one holder loads on first
// use and keeps until the module is torn down.
//
// After the first successful load no operation here takes a lock: the holder
// is read through an acquire load of TypeInfo, stored last with release.
#include "ComplexMathObject.h"
#include "MemberPlans.h"
#include "com/ErrorInfo.h"
#include "com/TypeInfoCache.h"
#include "com/TypeInfoDispatch.h"
#include "module/Module.h"

namespace cm {

TypeInfoCache ComplexMathTypeInfo = {
    .InterfaceId = &IID_IComplexMath,
    .LibraryIdRef = &LIBID_ComplexMathLib,
    .MajorVersion = 1,
    .MinorVersion = 0,
    .InterfaceName = L"IComplexMath",
    .ErrorSource = ComplexMathProgId,
    .BuildPlans = BuildMemberPlans,
    .ReleasePlans = ReleaseMemberPlans,
};

HRESULT ComplexMathObject::GetTypeInfoCount(UINT* count) noexcept {
    return DispatchGetTypeInfoCount(ComplexMathTypeInfo, count);
}

HRESULT ComplexMathObject::GetTypeInfo(UINT, LCID locale, ITypeInfo** result) noexcept {
    return DispatchGetTypeInfo(ComplexMathTypeInfo, locale, result);
}

HRESULT ComplexMathObject::GetIDsOfNames(REFIID, LPOLESTR* names, UINT count, LCID locale, DISPID* ids) noexcept {
    return DispatchGetIDsOfNames(ComplexMathTypeInfo, names, count, locale, ids);
}

// The type information makes the call; where it cannot convert a record
// (E_NOTIMPL, as under Wine), the call is converted here from the same
// description, and that member's later calls are converted here at once. A
// runtime that converts records never reaches the fallback.
//
// DISPPARAMS whose counts and arrays disagree are refused before anything
// else, and more arguments than the member takes once its description is
// loaded: the platform's Invoke reads through them unchecked. The thread's
// error object is cleared before the call, so that a failing method's own
// description is the one found afterwards and a success leaves none.
HRESULT ComplexMathObject::Invoke(DISPID id, REFIID, LCID locale, WORD flags, DISPPARAMS* params, VARIANT* result,
                                  EXCEPINFO* exception, UINT* argError) noexcept {
    TypeInfoCache& cache = ComplexMathTypeInfo;
    if (const HRESULT refused = RefuseDisagreeingParameters(cache, params); FAILED(refused)) return refused;
    ITypeInfo* typeInfo = nullptr;
    if (const HRESULT hr = LoadedOrLoad(cache, locale, typeInfo); typeInfo == nullptr)
        return TypeLibraryFailure(cache, L"Invoke", hr);
    if (const HRESULT refused = RefuseArgumentCount(cache, id, flags, *params); FAILED(refused)) return refused;
    ClearError();
    IComplexMath* instance = this;
    if (!PlatformRefuses(cache, id)) {
        // The platform fills an exception record of ours, so that the
        // method's description reaches the caller and the thread alike.
        EXCEPINFO platformException = {};
        const HRESULT hr = typeInfo->Invoke(instance, id, flags, params, result, &platformException, argError);
        if (hr == DISP_E_EXCEPTION) return PassException(platformException, exception, id);
        ClearException(platformException);
        if (hr != E_NOTIMPL) return FAILED(hr) ? PlatformInvokeFailure(cache, id, hr) : hr;
        NotePlatformRefuses(cache, id);
    }
    return InvokeFromDescription(cache, instance, id, flags, params, result, exception, argError);
}

}  // namespace cm
