/*
 * Answers IDispatch requests for whichever interface's TypeInfoCache the caller passes in. The
 * three Dispatch functions get the type information through LoadedOrLoad and return the load's
 * result when there is none. Names are tried in the cache first, while calls go to the type
 * information's own Invoke. UnusableArgumentIndex refines a type-mismatch answer, and
 * MemberException turns a failure code and the thread's error object into an exception record.
 */
#include "TypeInfoDispatch.h"

namespace cm {

HRESULT DispatchGetTypeInfo(TypeInfoCache& cache, LCID locale, ITypeInfo** result) noexcept {
    if (result == nullptr) return E_POINTER;
    ITypeInfo* typeInfo = nullptr;
    const HRESULT hr = LoadedOrLoad(cache, locale, typeInfo);
    *result = typeInfo;
    if (typeInfo == nullptr) return hr;
    // The cache keeps its own reference, so the caller needs another one to release.
    typeInfo->AddRef();
    return S_OK;
}

HRESULT DispatchGetIDsOfNames(TypeInfoCache& cache, LPOLESTR* names, UINT count, LCID locale, DISPID* ids) noexcept {
    ITypeInfo* typeInfo = nullptr;
    if (const HRESULT hr = LoadedOrLoad(cache, locale, typeInfo); typeInfo == nullptr) return hr;
    if (count == 0) return S_OK;
    if (names == nullptr || ids == nullptr) return E_POINTER;
    for (UINT i = 0; i < count; ++i) {
        const NameCacheEntry* entry = FindCachedName(cache, names[i]);
        // One miss, such as a name in different case, hands over the whole request, which also
        // rewrites the ids already filled in.
        if (entry == nullptr) return typeInfo->GetIDsOfNames(names, count, ids);
        ids[i] = entry->DispId;
    }
    return S_OK;
}

HRESULT DispatchInvoke(TypeInfoCache& cache, void* instance, DISPID id, LCID locale, WORD flags, DISPPARAMS* params,
                       VARIANT* result, EXCEPINFO* exception, UINT* argError, UnusableArgument unusable) noexcept {
    ITypeInfo* typeInfo = nullptr;
    if (const HRESULT hr = LoadedOrLoad(cache, locale, typeInfo); typeInfo == nullptr) return hr;
    if (params == nullptr) return E_INVALIDARG;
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
    return hr;
}

// Needs at least one argument, since cArgs - 1 would wrap at zero; DispatchInvoke checks this
// before calling.
UINT UnusableArgumentIndex(DISPID id, const DISPPARAMS& params, UnusableArgument unusable) noexcept {
    if (unusable != nullptr) {
        // Counting down visits the arguments in call order: with two, rgvarg[1] is the first
        // argument and is tested before rgvarg[0].
        for (UINT k = params.cArgs; k-- > 0;) {
            if (unusable(id, params.rgvarg[k])) return k;
        }
    }
    return params.cArgs - 1;  // rgvarg holds the arguments last first
}

// The record is overwritten without freeing strings it held, and the caller owns the new ones.
// Without an error object only scode is set.
HRESULT MemberException(HRESULT failure, EXCEPINFO* exception) noexcept {
    if (exception == nullptr) return DISP_E_EXCEPTION;
    *exception = {};
    exception->scode = failure;
    IErrorInfo* error = nullptr;
    // GetErrorInfo also takes the error object off the thread, so its details then live on only in
    // the record.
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
