// The type-information holder of every class: load on first use (double-
// checked under the module's TypeInfoLock), the name cache with each
// function's argument counts, release at tear-down.
#include "TypeInfoCache.h"

#include <new>

#include "module/Module.h"

namespace cm {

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
        NameCacheEntry& entry = cache.NameCache[i];
        entry.DispId = function->memid;
        entry.InvokeKind = static_cast<WORD>(function->invkind);
        // The result and the locale are not the caller's to pass.
        SHORT given = function->cParams;
        for (SHORT p = 0; p < function->cParams; ++p) {
            if (function->lprgelemdescParam[p].paramdesc.wParamFlags & (PARAMFLAG_FRETVAL | PARAMFLAG_FLCID)) --given;
        }
        const SHORT optional = function->cParamsOpt > 0 ? function->cParamsOpt : 0;
        entry.FewestArguments = static_cast<SHORT>(given > optional ? given - optional : 0);
        entry.MostArguments = function->cParamsOpt < 0 ? SHORT{-1} : given;
        BSTR name = nullptr;
        if (SUCCEEDED(typeInfo->GetDocumentation(function->memid, &name, nullptr, nullptr, nullptr)) &&
            name != nullptr) {
            entry.Name = name;
            entry.Length = SysStringLen(name);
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
                if (cache.Conversion != nullptr) cache.Conversion->BuildPlans(cache, keep);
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
    if (cache.Conversion != nullptr) cache.Conversion->ReleasePlans(cache);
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

}  // namespace cm
