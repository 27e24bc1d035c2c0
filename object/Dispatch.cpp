// Late binding: the four IDispatch operations of IComplexMath, answered by the
// type information of the registered library, which one holder loads on first
// use and keeps until the module is torn down.
//
// After the first successful load no operation here takes a lock: the holder
// is read through an acquire load of TypeInfo, stored last with release.
#include <new>

#include "ComplexMathObject.h"
#include "TypeInfoCache.h"
#include "server/Module.h"

namespace cm {

TypeInfoCache ComplexMathTypeInfo = {
    &IID_IComplexMath, &LIBID_ComplexMathLib, 1, 0, nullptr, nullptr, 0, nullptr, 0, nullptr,
};

// A name spelled as in the library: lengths first, characters only for equal
// lengths; exact and case-sensitive. The last entry wins. Length and
// characters are counted inline: under Wine a call to lstrlenW or memcmp costs
// more than the whole scan. A null name has length 0, as lstrlenW gives it.
const NameCacheEntry* FindCachedName(const TypeInfoCache& cache, const OLECHAR* name) noexcept {
    ULONG length = 0;
    if (name != nullptr) {
        while (name[length] != 0) ++length;
    }
    for (LONG i = cache.NameCount - 1; i >= 0; --i) {
        const NameCacheEntry& entry = cache.NameCache[i];
        if (entry.Length != length || entry.Name == nullptr) continue;
        ULONG k = 0;
        while (k < length && entry.Name[k] == name[k]) ++k;
        if (k == length) return &entry;
    }
    return nullptr;
}

void BuildNameCache(TypeInfoCache& cache, ITypeInfo* typeInfo) noexcept {
    TYPEATTR* attributes = nullptr;
    if (FAILED(typeInfo->GetTypeAttr(&attributes))) return;
    const LONG count = attributes->cFuncs;
    if (count > 0) {
        cache.NameCache = new (std::nothrow) NameCacheEntry[count]();
        cache.NameCount = cache.NameCache != nullptr ? count : 0;
    }
    for (LONG i = 0; i < cache.NameCount; ++i) {
        FUNCDESC* function = nullptr;
        if (FAILED(typeInfo->GetFuncDesc(static_cast<UINT>(i), &function))) continue;
        BSTR name = nullptr;
        if (SUCCEEDED(typeInfo->GetDocumentation(function->memid, &name, nullptr, nullptr, nullptr)) &&
            name != nullptr) {
            cache.NameCache[i] = {name, SysStringLen(name), function->memid};
            name = nullptr;
        }
        typeInfo->ReleaseFuncDesc(function);
        SysFreeString(name);
    }
    typeInfo->ReleaseTypeAttr(attributes);
}

HRESULT LoadTypeInfo(TypeInfoCache& cache, LCID locale) noexcept {
    if (LoadedTypeInfo(cache) != nullptr) return S_OK;
    HRESULT hr = E_FAIL;
    bool stored = false;
    EnterCriticalSection(&Module.TypeInfoLock);
    if (LoadedTypeInfo(cache) == nullptr) {
        ITypeLib* library = nullptr;
        hr = LoadRegTypeLib(*cache.LibraryIdRef, cache.MajorVersion, cache.MinorVersion, locale, &library);
        if (SUCCEEDED(hr)) {
            ITypeInfo* information = nullptr;
            hr = library->GetTypeInfoOfGuid(*cache.InterfaceId, &information);
            if (SUCCEEDED(hr)) {
                // The holder's own reference rides on the pointer it keeps.
                ITypeInfo* keep = information;
                keep->AddRef();
                ITypeInfo2* extended = nullptr;
                if (SUCCEEDED(information->QueryInterface(IID_ITypeInfo2, reinterpret_cast<void**>(&extended))) &&
                    extended != nullptr) {
                    extended->AddRef();
                    keep->Release();
                    keep = extended;
                }
                BuildNameCache(cache, keep);
                BuildMemberPlans(cache, keep);
                __atomic_store_n(&cache.TypeInfo, keep, __ATOMIC_RELEASE);
                stored = true;
                if (extended != nullptr) extended->Release();
                information->Release();
            }
            library->Release();
        }
    }
    LeaveCriticalSection(&Module.TypeInfoLock);
    // AddExitRoutine takes TypeInfoLock itself. Its failure only means the
    // holder is not released at tear-down.
    if (stored) AddExitRoutine(ReleaseTypeInfo, reinterpret_cast<DWORD_PTR>(&cache));
    return hr;
}

void ReleaseTypeInfo(DWORD_PTR data) noexcept {
    auto& cache = *reinterpret_cast<TypeInfoCache*>(data);
    if (cache.TypeInfo != nullptr) {
        cache.TypeInfo->Release();
        cache.TypeInfo = nullptr;
    }
    ReleaseMemberPlans(cache);
    if (cache.NameCache != nullptr) {
        for (LONG i = 0; i < cache.NameCount; ++i) SysFreeString(cache.NameCache[i].Name);
        delete[] cache.NameCache;
        cache.NameCache = nullptr;
    }
    cache.NameCount = 0;
}

// The loaded type information, loading it first if need be; typeInfo stays
// null while it cannot be loaded, and the load's result says why.
HRESULT LoadedOrLoad(TypeInfoCache& cache, LCID locale, ITypeInfo*& typeInfo) noexcept {
    typeInfo = LoadedTypeInfo(cache);
    if (typeInfo != nullptr) return S_OK;
    const HRESULT hr = LoadTypeInfo(cache, locale);
    typeInfo = LoadedTypeInfo(cache);
    return typeInfo != nullptr ? S_OK : hr;
}

HRESULT ComplexMathObject::GetTypeInfoCount(UINT* count) noexcept {
    if (count == nullptr) return E_POINTER;
    *count = 1;
    return S_OK;
}

// Every index names the interface's type information.
HRESULT ComplexMathObject::GetTypeInfo(UINT, LCID locale, ITypeInfo** result) noexcept {
    if (result == nullptr) return E_POINTER;
    TypeInfoCache& cache = ComplexMathTypeInfo;
    ITypeInfo* typeInfo = nullptr;
    const HRESULT hr = LoadedOrLoad(cache, locale, typeInfo);
    *result = typeInfo;
    if (typeInfo == nullptr) return hr;
    typeInfo->AddRef();
    return S_OK;
}

// Each name is looked up in the cache; a name it lacks sends the whole request
// to the type information, after which later names are still taken from the
// cache. Parameter names are not cached.
HRESULT ComplexMathObject::GetIDsOfNames(REFIID, LPOLESTR* names, UINT count, LCID locale, DISPID* ids) noexcept {
    TypeInfoCache& cache = ComplexMathTypeInfo;
    ITypeInfo* typeInfo = nullptr;
    if (const HRESULT hr = LoadedOrLoad(cache, locale, typeInfo); typeInfo == nullptr) return hr;
    if (count > 0 && (names == nullptr || ids == nullptr)) return E_POINTER;
    HRESULT hr = S_OK;
    for (UINT i = 0; i < count; ++i) {
        if (const NameCacheEntry* entry = FindCachedName(cache, names[i])) {
            ids[i] = entry->DispId;
            continue;
        }
        hr = typeInfo->GetIDsOfNames(names, count, ids);
        if (FAILED(hr)) return hr;
    }
    return hr;
}

// The type information makes the call; where it cannot convert a record
// (E_NOTIMPL, as under Wine), the call is converted here from the same
// description, and that member's later calls are converted here at once. A
// runtime that converts records never reaches the fallback.
HRESULT ComplexMathObject::Invoke(DISPID id, REFIID, LCID locale, WORD flags, DISPPARAMS* params, VARIANT* result,
                                  EXCEPINFO* exception, UINT* argError) noexcept {
    TypeInfoCache& cache = ComplexMathTypeInfo;
    ITypeInfo* typeInfo = nullptr;
    if (const HRESULT hr = LoadedOrLoad(cache, locale, typeInfo); typeInfo == nullptr) return hr;
    if (params == nullptr) return E_INVALIDARG;
    IComplexMath* instance = this;
    if (!PlatformRefuses(cache, id)) {
        const HRESULT hr = typeInfo->Invoke(instance, id, flags, params, result, exception, argError);
        if (hr != E_NOTIMPL) return hr;
        NotePlatformRefuses(cache, id);
    }
    return InvokeFromDescription(cache, instance, id, flags, params, result, exception, argError);
}

}  // namespace cm
