// The process-wide holder of IComplexMath's type information: loaded from the
// registered library on first use, with a cache of the function names that
// answers GetIDsOfNames without a platform call, and the call plans that let
// Invoke convert record arguments where the platform's type information
// cannot.
//
// Publication: TypeInfo is stored (release) only after everything else in the
// holder is complete, and read with acquire loads; once it is set nothing in
// the holder changes until tear-down, so readers need no lock.
#pragma once

#include <oaidl.h>
#include <windows.h>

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

// How one parameter crosses Invoke when the call is converted here.
enum class ParamKind : unsigned char {
    Double,   // [in] double, or [out, retval] double*
    Record,   // [in] Complex*, or [out, retval] Complex*
    Variant,  // [in] VARIANT, or [out, retval] VARIANT*
};

// One vtable member as the type information describes it, reduced to what a
// converted call needs.
struct MemberPlan {
    static constexpr unsigned MaxInputs = 4;

    DISPID MemberId;
    INVOKEKIND InvokeKind;
    CALLCONV CallConv;
    SHORT VtableOffset;  // bytes into the interface's function table
    bool Convertible;    // every parameter is of a kind above, none optional
    // Set, never cleared, once the platform's Invoke has refused the member:
    // the refusal depends on the member's signature alone, and asking again
    // costs more than the converted call. The holder's only field written
    // after publication; a relaxed flag, since either value gives the same answer.
    mutable bool PlatformRefuses;
    bool HasResult;  // the last parameter is [out, retval]
    ParamKind Result;
    unsigned char InputCount;
    ParamKind Inputs[MaxInputs];
};

struct TypeInfoCache {
    const IID* InterfaceId;
    const GUID* LibraryIdRef;
    USHORT MajorVersion;
    USHORT MinorVersion;
    ITypeInfo* TypeInfo;  // ITypeInfo2 when offered; one reference; null while unloaded
    NameCacheEntry* NameCache;
    LONG NameCount;
    // For converting calls with records (InvokeRecords.cpp); null when they
    // could not be built, and then such calls answer E_NOTIMPL.
    MemberPlan* Members;
    LONG MemberCount;
    IRecordInfo* ComplexRecord;  // the description of the record Complex
    const wchar_t* ErrorSource;  // the ProgID that the class's error objects name
};

// The holder of IComplexMath, shared by every dispatch call in the process.
extern TypeInfoCache ComplexMathTypeInfo;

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

// Builds Members and ComplexRecord from the vtable view of the interface.
void BuildMemberPlans(TypeInfoCache& cache, ITypeInfo* typeInfo) noexcept;
void ReleaseMemberPlans(TypeInfoCache& cache) noexcept;

// Whether the platform's Invoke refused this member before, and noting it.
bool PlatformRefuses(const TypeInfoCache& cache, DISPID id) noexcept;
void NotePlatformRefuses(const TypeInfoCache& cache, DISPID id) noexcept;

// A late-bound call converted from the member's description and made through
// the instance's function table, answering as the platform's Invoke does.
HRESULT InvokeFromDescription(const TypeInfoCache& cache, IUnknown* instance, DISPID id, WORD flags, DISPPARAMS* params,
                              VARIANT* result, EXCEPINFO* exception, UINT* argError) noexcept;

// A method that failed inside a late-bound call: its error object (or, lacking
// one, the record's description or the system's text for its code) fills the
// caller's exception record, if any, and stays the thread's. Frees what the
// record held. Returns DISP_E_EXCEPTION.
HRESULT PassException(EXCEPINFO& record, EXCEPINFO* exception, DISPID id) noexcept;
void ClearException(EXCEPINFO& exception) noexcept;

}  // namespace cm
