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

Description& InvokeOf(const TypeInfoCache& cache, Description& text, DISPID id) noexcept {
    for (LONG i = 0; i < cache.NameCount; ++i) {
        const NameCacheEntry& entry = cache.NameCache[i];
        if (entry.DispId == id && entry.Name != nullptr) return text << L"Invoke of " << entry.Name << L": ";
    }
    return text << L"Invoke of the member with dispatch id " << id << L": ";
}

HRESULT PlatformInvokeFailure(const TypeInfoCache& cache, DISPID id, HRESULT failure) noexcept {
    Description text;
    InvokeOf(cache, text, id).Code(failure);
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

// The type information makes the call; where it cannot convert a record
// (E_NOTIMPL, as under Wine), the class converts it from the same
// description, and that member's later calls are converted at once. A
// runtime that converts records never reaches the conversion.
//
// The thread's error object is cleared before the call, so that a failing
// method's own description is the one found afterwards and a success leaves
// none. The platform fills an exception record of ours, so that the method's
// description reaches the caller and the thread alike.
HRESULT DispatchInvoke(TypeInfoCache& cache, IUnknown* instance, DISPID id, LCID locale, WORD flags, DISPPARAMS* params,
                       VARIANT* result, EXCEPINFO* exception, UINT* argError, UnusableArgument unusable) noexcept {
    if (const HRESULT refused = RefuseDisagreeingParameters(cache, params); FAILED(refused)) return refused;
    ITypeInfo* typeInfo = nullptr;
    if (const HRESULT hr = LoadedOrLoad(cache, locale, typeInfo); typeInfo == nullptr)
        return TypeLibraryFailure(cache, L"Invoke", hr);
    if (const HRESULT refused = RefuseArgumentCount(cache, id, flags, *params); FAILED(refused)) return refused;
    const ConvertedCalls* conversion = cache.Conversion;
    // A converted call clears the error object itself, right before the method.
    if (conversion == nullptr || !conversion->PlatformRefuses(cache, id)) {
        ClearError();
        EXCEPINFO platformException = {};
        const HRESULT hr = typeInfo->Invoke(instance, id, flags, params, result, &platformException, argError);
        // A failed member leaves no result, but the type information has
        // already typed the caller's (empty) result as an interface pointer:
        // empty again.
        if (FAILED(hr) && result != nullptr && V_VT(result) == VT_DISPATCH && V_DISPATCH(result) == nullptr)
            VariantInit(result);
        if (hr == DISP_E_EXCEPTION) {
            // The type information reports a failing member through EXCEPINFO
            // only; a late-bound caller also learns which argument it could
            // not use.
            if (unusable != nullptr && platformException.scode == DISP_E_TYPEMISMATCH && argError != nullptr &&
                params->cArgs > 0)
                *argError = UnusableArgumentIndex(id, *params, unusable);
            return PassException(cache, platformException, exception, id);
        }
        ClearException(platformException);
        if (hr != E_NOTIMPL || conversion == nullptr) return FAILED(hr) ? PlatformInvokeFailure(cache, id, hr) : hr;
        conversion->NotePlatformRefuses(cache, id);
    }
    return conversion->Invoke(cache, instance, id, flags, params, result, exception, argError);
}

UINT UnusableArgumentIndex(DISPID id, const DISPPARAMS& params, UnusableArgument unusable) noexcept {
    if (unusable != nullptr) {
        for (UINT k = params.cArgs; k-- > 0;) {
            if (unusable(id, params.rgvarg[k])) return k;
        }
    }
    return params.cArgs - 1;  // rgvarg holds the arguments last first
}

void ClearException(EXCEPINFO& exception) noexcept {
    SysFreeString(exception.bstrSource);
    SysFreeString(exception.bstrDescription);
    SysFreeString(exception.bstrHelpFile);
    exception = {};
}

// The thread's error object was cleared before the call, so one found now is
// the failing method's own; it stays the thread's. A method that set none
// (or whose object the platform took into the record) is described by the
// record, else by the system's text for its code.
HRESULT PassException(const TypeInfoCache& cache, EXCEPINFO& record, EXCEPINFO* exception, DISPID id) noexcept {
    const HRESULT failure = record.scode != 0 ? record.scode : E_FAIL;
    IErrorInfo* info = nullptr;
    BSTR source = nullptr;
    BSTR description = nullptr;
    if (GetErrorInfo(0, &info) == S_OK && info != nullptr) {
        info->GetSource(&source);
        info->GetDescription(&description);
        SetErrorInfo(0, info);
        info->Release();
    } else if (record.bstrDescription != nullptr && SysStringLen(record.bstrDescription) > 0) {
        description = record.bstrDescription;
        record.bstrDescription = nullptr;
        ReportError(failure, *cache.InterfaceId, cache.ErrorSource, description);
    } else {
        Description text;
        InvokeOf(cache, text, id) << L"the method failed: ";
        text.Code(failure);
        ReportError(failure, *cache.InterfaceId, cache.ErrorSource, text.Text());
        description = SysAllocString(text.Text());
    }
    ClearException(record);
    if (exception == nullptr) {
        SysFreeString(source);
        SysFreeString(description);
        return DISP_E_EXCEPTION;
    }
    *exception = {};
    exception->scode = failure;
    exception->bstrSource = source != nullptr ? source : SysAllocString(cache.ErrorSource);
    exception->bstrDescription = description;
    return DISP_E_EXCEPTION;
}

HRESULT MemberException(const TypeInfoCache& cache, HRESULT failure, EXCEPINFO* exception, DISPID id) noexcept {
    EXCEPINFO record = {};
    record.scode = failure;
    return PassException(cache, record, exception, id);
}

}  // namespace cm
