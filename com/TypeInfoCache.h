// The process-wide holder of one interface's type information, one per
// class: loaded from the registered library on first use, with a cache of
// the function names that answers GetIDsOfNames without a platform call and
// each function's argument counts. A class whose members take records adds
// its call plans through BuildPlans (records/MemberPlans.h).
//
// Publication: TypeInfo is stored (release) only after everything else in the
// holder is complete, and read with acquire loads; once it is set nothing in
// the holder changes until tear-down, so readers need no lock.
#pragma once

#include <windows.h>

#include <oaidl.h>

namespace cm {

// One function of the interface: its name for GetIDsOfNames, and the
// numbers of positional arguments a caller may pass it.
struct NameCacheEntry {
    BSTR Name;     // owned; null: the entry takes part in no lookup
    ULONG Length;  // of Name, in 16-bit characters
    DISPID DispId;
    WORD InvokeKind;  // INVOKEKIND: the bits of the DISPATCH_ flags that call it
    SHORT FewestArguments;
    SHORT MostArguments;  // -1: any number
};

struct MemberPlan;
struct TypeInfoCache;

// What a class with records adds to its holder: plans built under the load
// lock before publication and released at tear-down, and the late-bound
// calls converted from them for the members the platform refuses.
struct ConvertedCalls {
    void (*BuildPlans)(TypeInfoCache& cache, ITypeInfo* typeInfo) noexcept;
    void (*ReleasePlans)(TypeInfoCache& cache) noexcept;
    // Whether the platform's Invoke refused the member before, and noting it.
    bool (*PlatformRefuses)(const TypeInfoCache& cache, DISPID id) noexcept;
    void (*NotePlatformRefuses)(const TypeInfoCache& cache, DISPID id) noexcept;
    HRESULT (*Invoke)
    (const TypeInfoCache& cache, IUnknown* instance, DISPID id, WORD flags, DISPPARAMS* params, VARIANT* result,
     EXCEPINFO* exception, UINT* argError) noexcept;
};

struct TypeInfoCache {
    const IID* InterfaceId;
    const GUID* LibraryIdRef;
    USHORT MajorVersion;
    USHORT MinorVersion;
    const wchar_t* InterfaceName;  // as the error objects' descriptions name it
    const wchar_t* ErrorSource;    // the ProgID that the class's error objects name
    // Calls the platform's Invoke cannot convert, made by the class itself;
    // null for a class whose members the platform converts (no records).
    const struct ConvertedCalls* Conversion = nullptr;
    ITypeInfo* TypeInfo = nullptr;  // ITypeInfo2 when offered; one reference; null while unloaded
    NameCacheEntry* NameCache = nullptr;
    LONG NameCount = 0;
    // For converting calls with records; null when they could not be built,
    // and then such calls answer E_NOTIMPL.
    MemberPlan* Members = nullptr;
    LONG MemberCount = 0;
    IRecordInfo* ComplexRecord = nullptr;  // the description of the record Complex
};

inline ITypeInfo* LoadedTypeInfo(const TypeInfoCache& cache) noexcept {
    return __atomic_load_n(&cache.TypeInfo, __ATOMIC_ACQUIRE);
}

// The cached entry of a name spelled exactly as in the library; null if none.
const NameCacheEntry* FindCachedName(const TypeInfoCache& cache, const OLECHAR* name) noexcept;

// The loaded type information, loading it first if need be; typeInfo stays
// null while it cannot be loaded, and the result then says why.
HRESULT LoadedOrLoad(TypeInfoCache& cache, LCID locale, ITypeInfo*& typeInfo) noexcept;

// Loads the type information and builds the caches, double-checked under the
// module's TypeInfoLock. Callers decide by LoadedTypeInfo, not by the result.
HRESULT LoadTypeInfo(TypeInfoCache& cache, LCID locale) noexcept;
void BuildNameCache(TypeInfoCache& cache, ITypeInfo* typeInfo) noexcept;
// The exit routine: data is the holder's address. Takes no lock.
void ReleaseTypeInfo(DWORD_PTR data) noexcept;

}  // namespace cm
