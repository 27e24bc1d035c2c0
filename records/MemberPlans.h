// IComplexMath's late-bound calls with records, which the platform's type
// information cannot convert (E_NOTIMPL under Wine): a plan per member, built
// from the vtable view of the interface when its holder loads, and the calls
// converted from it.
#pragma once

#include <windows.h>

#include <oaidl.h>

#include "com/TypeInfoCache.h"

namespace cm {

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

// The holder of IComplexMath, shared by every dispatch call in the process.
extern TypeInfoCache ComplexMathTypeInfo;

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

// The conversion that ComplexMathTypeInfo names: the functions above.
extern const ConvertedCalls RecordConversion;

}  // namespace cm
