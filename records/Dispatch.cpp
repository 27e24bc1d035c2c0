// Late binding of IComplexMath: its holder, whose conversion makes the record
// calls the platform's type information cannot, and the IDispatch operations,
// each a forward to the one dispatch module (com/TypeInfoDispatch.h).
#include "ComplexMathObject.h"
#include "MemberPlans.h"
#include "com/TypeInfoCache.h"
#include "com/TypeInfoDispatch.h"

namespace cm {

TypeInfoCache ComplexMathTypeInfo = {
    .InterfaceId = &IID_IComplexMath,
    .LibraryIdRef = &LIBID_ComplexMathLib,
    .MajorVersion = 1,
    .MinorVersion = 0,
    .InterfaceName = L"IComplexMath",
    .ErrorSource = ComplexMathProgId,
    .Conversion = &RecordConversion,
};

const ConvertedCalls RecordConversion = {
    BuildMemberPlans, ReleaseMemberPlans, PlatformRefuses, NotePlatformRefuses, InvokeFromDescription,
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

HRESULT ComplexMathObject::Invoke(DISPID id, REFIID, LCID locale, WORD flags, DISPPARAMS* params, VARIANT* result,
                                  EXCEPINFO* exception, UINT* argError) noexcept {
    return DispatchInvoke(ComplexMathTypeInfo, static_cast<IComplexMath*>(this), id, locale, flags, params, result,
                          exception, argError);
}

}  // namespace cm
