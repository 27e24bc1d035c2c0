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
    .ErrorSource = ComplexMathProgId,
    .BuildPlans = BuildMemberPlans,
    .ReleasePlans = ReleaseMemberPlans,
};

namespace {

[[gnu::noinline, gnu::cold]] HRESULT LoadFailure(const wchar_t* operation, HRESULT failure) noexcept {
    Description text;
    text << operation << L": the type library ComplexMathLib 1.0 cannot be loaded: ";
    text.Code(failure);
    return ComplexMathError(failure, text.Text());
}

[[gnu::noinline, gnu::cold]] HRESULT NamesFailure(HRESULT failure, LPOLESTR* names, UINT count) noexcept {
    Description text;
    text << L"GetIDsOfNames: ";
    if (failure == DISP_E_UNKNOWNNAME) {
        text << L"IComplexMath has no member";
        if (count > 1) text << L" or parameter";
        text << L" named";
        for (UINT i = 0; i < count && i < 8; ++i) text << (i == 0 ? L" '" : L", '") << names[i] << L"'";
    } else {
        text.Code(failure);
    }
    return ComplexMathError(failure, text.Text());
}

[[gnu::noinline, gnu::cold]] HRESULT PlatformInvokeFailure(DISPID id, HRESULT failure) noexcept {
    Description text;
    const wchar_t* name = MemberName(id);
    if (name != nullptr) {
        text << L"Invoke of " << name << L": ";
    } else {
        text << L"Invoke of the member with dispatch id " << id << L": ";
    }
    text.Code(failure);
    return ComplexMathError(failure, text.Text());
}

}  // namespace

HRESULT ComplexMathObject::GetTypeInfoCount(UINT* count) noexcept {
    if (count == nullptr) return ComplexMathError(E_POINTER, L"GetTypeInfoCount: the count pointer is null");
    *count = 1;
    return S_OK;
}

// Every index names the interface's type information.
HRESULT ComplexMathObject::GetTypeInfo(UINT, LCID locale, ITypeInfo** result) noexcept {
    if (result == nullptr) return ComplexMathError(E_POINTER, L"GetTypeInfo: the result pointer is null");
    TypeInfoCache& cache = ComplexMathTypeInfo;
    ITypeInfo* typeInfo = nullptr;
    const HRESULT hr = LoadedOrLoad(cache, locale, typeInfo);
    *result = typeInfo;
    if (typeInfo == nullptr) return LoadFailure(L"GetTypeInfo", hr);
    typeInfo->AddRef();
    ClearError();
    return S_OK;
}

// Each name is looked up in the cache; a name it lacks sends the whole request
// to the type information, after which later names are still taken from the
// cache. Parameter names are not cached. Only a request that reached the
// type information clears the thread's error object on success: the cached
// path calls nothing that could leave one, and is cheaper than the clear.
HRESULT ComplexMathObject::GetIDsOfNames(REFIID, LPOLESTR* names, UINT count, LCID locale, DISPID* ids) noexcept {
    TypeInfoCache& cache = ComplexMathTypeInfo;
    ITypeInfo* typeInfo = nullptr;
    if (const HRESULT hr = LoadedOrLoad(cache, locale, typeInfo); typeInfo == nullptr)
        return LoadFailure(L"GetIDsOfNames", hr);
    if (count > 0 && (names == nullptr || ids == nullptr)) {
        return ComplexMathError(E_POINTER, names == nullptr ? L"GetIDsOfNames: the array of names is null"
                                                            : L"GetIDsOfNames: the array for the ids is null");
    }
    HRESULT hr = S_OK;
    bool asked = false;
    for (UINT i = 0; i < count; ++i) {
        if (const NameCacheEntry* entry = FindCachedName(cache, names[i])) {
            ids[i] = entry->DispId;
            continue;
        }
        hr = typeInfo->GetIDsOfNames(names, count, ids);
        if (FAILED(hr)) return NamesFailure(hr, names, count);
        asked = true;
    }
    if (asked) ClearError();
    return hr;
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
        return LoadFailure(L"Invoke", hr);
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
        if (hr != E_NOTIMPL) return FAILED(hr) ? PlatformInvokeFailure(id, hr) : hr;
        NotePlatformRefuses(cache, id);
    }
    return InvokeFromDescription(cache, instance, id, flags, params, result, exception, argError);
}

}  // namespace cm
