#include "TypeInfoDispatch.h"

#include "ErrorInfo.h"

namespace cm {

namespace {

// Counts and arrays of DISPPARAMS that disagree; null when they agree.
const wchar_t* DisagreeingParameters(const DISPPARAMS* params) noexcept {
    if (params == nullptr) return L"Invoke: the DISPPARAMS pointer is null";
    if (params->cArgs > 0 && params->rgvarg == nullptr)
        return L"Invoke: DISPPARAMS counts arguments but has no argument array";
    if (params->cNamedArgs > 0 && params->rgdispidNamedArgs == nullptr)
        return L"Invoke: DISPPARAMS counts named arguments but has no array of their dispatch ids";
    if (params->cNamedArgs > params->cArgs) return L"Invoke: DISPPARAMS counts more named arguments than arguments";
    return nullptr;
}

}  // namespace

HRESULT RefuseDisagreeingParameters(const TypeInfoCache& cache, const DISPPARAMS* params) noexcept {
    const wchar_t* disagreement = DisagreeingParameters(params);
    if (disagreement == nullptr) return S_OK;
    return ReportError(E_INVALIDARG, *cache.InterfaceId, cache.ErrorSource, disagreement);
}

HRESULT RefuseArgumentCount(const TypeInfoCache& cache, DISPID id, WORD flags, const DISPPARAMS& params) noexcept {
    if (cache.NameCache == nullptr) return S_OK;  // nothing to tell by: the platform answers
    const NameCacheEntry* member = nullptr;
    LONG most = -2;  // no function of the id is called by these flags
    LONG fewest = 0x7FFF;
    for (LONG i = 0; i < cache.NameCount; ++i) {
        const NameCacheEntry& entry = cache.NameCache[i];
        if (entry.DispId != id) continue;
        if (member == nullptr || member->Name == nullptr) member = &entry;
        if ((entry.InvokeKind & flags) == 0) continue;
        if (entry.MostArguments < 0) return S_OK;
        if (entry.MostArguments > most) most = entry.MostArguments;
        if (entry.FewestArguments < fewest) fewest = entry.FewestArguments;
    }
    if (most >= 0 && params.cArgs <= static_cast<ULONG>(most)) return S_OK;
    Description text;
    text << L"Invoke of ";
    if (member != nullptr && member->Name != nullptr) {
        text << member->Name;
    } else {
        text << L"the member with dispatch id " << id;
    }
    text << L": ";
    // A member these flags do not call gets the platform's answer from here:
    // its Invoke walks every argument the count claims before it looks.
    if (most < 0) {
        text.Code(DISP_E_MEMBERNOTFOUND);
        return ReportError(DISP_E_MEMBERNOTFOUND, *cache.InterfaceId, cache.ErrorSource, text.Text());
    }
    text << params.cArgs << (params.cArgs == 1 ? L" argument given, " : L" arguments given, ");
    if (most > fewest) text << L"at most ";
    text << most << L" expected";
    return ReportError(DISP_E_BADPARAMCOUNT, *cache.InterfaceId, cache.ErrorSource, text.Text());
}

HRESULT TypeLibraryFailure(const TypeInfoCache& cache, const wchar_t* operation, HRESULT failure) noexcept {
    Description text;
    text << operation << L": the type library ComplexMathLib " << cache.MajorVersion << L"." << cache.MinorVersion
         << L" cannot be loaded: ";
    text.Code(failure);
    return ReportError(failure, *cache.InterfaceId, cache.ErrorSource, text.Text());
}

HRESULT PlatformInvokeFailure(const TypeInfoCache& cache, DISPID id, HRESULT failure) noexcept {
    Description text;
    const NameCacheEntry* member = nullptr;
    for (LONG i = 0; i < cache.NameCount && member == nullptr; ++i) {
        if (cache.NameCache[i].DispId == id && cache.NameCache[i].Name != nullptr) member = &cache.NameCache[i];
    }
    if (member != nullptr) {
        text << L"Invoke of " << member->Name << L": ";
    } else {
        text << L"Invoke of the member with dispatch id " << id << L": ";
    }
    text.Code(failure);
    return ReportError(failure, *cache.InterfaceId, cache.ErrorSource, text.Text());
}

namespace {

[[gnu::noinline, gnu::cold]] HRESULT NamesFailure(const TypeInfoCache& cache, HRESULT failure, LPOLESTR* names,
                                                  UINT count) noexcept {
    Description text;
    text << L"GetIDsOfNames: ";
    if (failure == DISP_E_UNKNOWNNAME) {
        text << cache.InterfaceName << L" has no member";
        if (count > 1) text << L" or parameter";
        text << L" named";
        for (UINT i = 0; i < count && i < 8; ++i) text << (i == 0 ? L" '" : L", '") << names[i] << L"'";
    } else {
        text.Code(failure);
    }
    return ReportError(failure, *cache.InterfaceId, cache.ErrorSource, text.Text());
}

}  // namespace

HRESULT DispatchGetTypeInfoCount(const TypeInfoCache& cache, UINT* count) noexcept {
    if (count == nullptr)
        return ReportError(E_POINTER, *cache.InterfaceId, cache.ErrorSource,
                           L"GetTypeInfoCount: the count pointer is null");
    *count = 1;
    return S_OK;
}

// Every index names the interface's type information.
HRESULT DispatchGetTypeInfo(TypeInfoCache& cache, LCID locale, ITypeInfo** result) noexcept {
    if (result == nullptr)
        return ReportError(E_POINTER, *cache.InterfaceId, cache.ErrorSource,
                           L"GetTypeInfo: the result pointer is null");
    ITypeInfo* typeInfo = nullptr;
    const HRESULT hr = LoadedOrLoad(cache, locale, typeInfo);
    *result = typeInfo;
    if (typeInfo == nullptr) return TypeLibraryFailure(cache, L"GetTypeInfo", hr);
    typeInfo->AddRef();
    ClearError();
    return S_OK;
}

// Each name is looked up in the cache; a name it lacks sends the whole request
// to the type information, after which later names are still taken from the
// cache. Parameter names are not cached. Only a request that reached the
// type information clears the thread's error object on success: the cached
// path calls nothing that could leave one, and is cheaper than the clear.
HRESULT DispatchGetIDsOfNames(TypeInfoCache& cache, LPOLESTR* names, UINT count, LCID locale, DISPID* ids) noexcept {
    ITypeInfo* typeInfo = nullptr;
    if (const HRESULT hr = LoadedOrLoad(cache, locale, typeInfo); typeInfo == nullptr)
        return TypeLibraryFailure(cache, L"GetIDsOfNames", hr);
    if (count > 0 && (names == nullptr || ids == nullptr)) {
        return ReportError(E_POINTER, *cache.InterfaceId, cache.ErrorSource,
                           names == nullptr ? L"GetIDsOfNames: the array of names is null"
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
        if (FAILED(hr)) return NamesFailure(cache, hr, names, count);
        asked = true;
    }
    if (asked) ClearError();
    return hr;
}

HRESULT DispatchInvoke(TypeInfoCache& cache, void* instance, DISPID id, LCID locale, WORD flags, DISPPARAMS* params,
                       VARIANT* result, EXCEPINFO* exception, UINT* argError, UnusableArgument unusable) noexcept {
    if (const HRESULT refused = RefuseDisagreeingParameters(cache, params); FAILED(refused)) return refused;
    ITypeInfo* typeInfo = nullptr;
    if (const HRESULT hr = LoadedOrLoad(cache, locale, typeInfo); typeInfo == nullptr)
        return TypeLibraryFailure(cache, L"Invoke", hr);
    if (const HRESULT refused = RefuseArgumentCount(cache, id, flags, *params); FAILED(refused)) return refused;
    const HRESULT hr = typeInfo->Invoke(instance, id, flags, params, result, exception, argError);
    // A failed member leaves no result, but the type information has already
    // typed the caller's (empty) result as an interface pointer: empty again.
    if (FAILED(hr) && result != nullptr && V_VT(result) == VT_DISPATCH && V_DISPATCH(result) == nullptr)
        VariantInit(result);
    // The type information reports a failing member through EXCEPINFO only;
    // a late-bound caller also learns which argument it could not use.
    if (hr == DISP_E_EXCEPTION && exception != nullptr && exception->scode == DISP_E_TYPEMISMATCH &&
        argError != nullptr && params->cArgs > 0 && params->rgvarg != nullptr)
        *argError = UnusableArgumentIndex(id, *params, unusable);
    if (FAILED(hr) && hr != DISP_E_EXCEPTION) return PlatformInvokeFailure(cache, id, hr);
    return hr;
}

UINT UnusableArgumentIndex(DISPID id, const DISPPARAMS& params, UnusableArgument unusable) noexcept {
    if (unusable != nullptr) {
        for (UINT k = params.cArgs; k-- > 0;) {
            if (unusable(id, params.rgvarg[k])) return k;
        }
    }
    return params.cArgs - 1;  // rgvarg holds the arguments last first
}

HRESULT MemberException(HRESULT failure, EXCEPINFO* exception) noexcept {
    if (exception == nullptr) return DISP_E_EXCEPTION;
    *exception = {};
    exception->scode = failure;
    IErrorInfo* error = nullptr;
    if (GetErrorInfo(0, &error) == S_OK && error != nullptr) {
        error->GetSource(&exception->bstrSource);
        error->GetDescription(&exception->bstrDescription);
        error->GetHelpFile(&exception->bstrHelpFile);
        error->GetHelpContext(&exception->dwHelpContext);
        error->Release();
    }
    return DISP_E_EXCEPTION;
}

}  // namespace cm
