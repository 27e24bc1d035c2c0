// Late-bound calls that the platform's type information refuses to convert:
// Wine's ITypeInfo::Invoke answers E_NOTIMPL for every member with a Complex
// parameter or result. The call is converted here the way Windows' type
// information converts it, from the vtable description of the member, and
// made with DispCallFunc through the same function-table slot.
//
// The plans are built once, with the name cache, and published with the
// holder's TypeInfo, so a converted call takes no lock and asks the type
// information nothing.
#include <cstring>
#include <new>

#include "ComplexMathObject.h"
#include "MemberPlans.h"
#include "RecordGuid.h"
#include "com/AutomationHandles.h"
#include "com/ErrorInfo.h"
#include "com/TypeInfoDispatch.h"

namespace cm {

namespace {

// True only for a record with the GUID and size of Complex whose IRecordInfo is at hand. The first
// match stores that description in the cache, later ones reuse it, and ReleaseMemberPlans gives it
// up.
bool IsComplexRecord(ITypeInfo* owner, HREFTYPE reference, TypeInfoCache& cache) noexcept {
    ITypeInfo* record = nullptr;
    if (FAILED(owner->GetRefTypeInfo(reference, &record))) return false;
    bool match = false;
    TYPEATTR* attributes = nullptr;
    if (SUCCEEDED(record->GetTypeAttr(&attributes))) {
        // The size has to agree because ToComplex copies sizeof(::Complex) bytes out of a caller's
        // record.
        match = attributes->typekind == TKIND_RECORD && SameGuid(attributes->guid, GUID_ComplexRecord) &&
                attributes->cbSizeInstance == sizeof(::Complex);
        record->ReleaseTypeAttr(attributes);
    }
    // After a failure the field is set back to null, so the next member that uses the record tries
    // again.
    if (match && cache.ComplexRecord == nullptr && FAILED(GetRecordInfoFromTypeInfo(record, &cache.ComplexRecord)))
        cache.ComplexRecord = nullptr;
    record->Release();
    return match && cache.ComplexRecord != nullptr;
}

// [in] double, [in] Complex*, [in] VARIANT; or, behind a pointer, the result.
bool Classify(const TYPEDESC& type, bool behindPointer, ITypeInfo* owner, TypeInfoCache& cache,
              ParamKind& kind) noexcept {
    // For a result one pointer level is taken off first: a double* result classifies as Double and
    // a Complex* result as Record, the same kinds as the inputs double and Complex*.
    const TYPEDESC* t = &type;
    if (behindPointer) {
        if (t->vt != VT_PTR || t->lptdesc == nullptr) return false;
        t = t->lptdesc;
    }
    switch (t->vt) {
        case VT_R8:
            kind = ParamKind::Double;
            return true;
        case VT_VARIANT:
            kind = ParamKind::Variant;
            return true;
        case VT_PTR:
            // A record travels by pointer also when it is an input.
            if (behindPointer || t->lptdesc == nullptr || t->lptdesc->vt != VT_USERDEFINED) return false;
            kind = ParamKind::Record;
            return IsComplexRecord(owner, t->lptdesc->hreftype, cache);
        case VT_USERDEFINED:
            // A record passed by value as an input is refused, since the call code hands records
            // over only as pointers.
            if (!behindPointer) return false;
            kind = ParamKind::Record;
            return IsComplexRecord(owner, t->hreftype, cache);
        default:
            return false;
    }
}

// The identifying fields are filled before the first check, and Convertible is set last. A member
// that fails a check is therefore still found by its id, and the caller hears that the call cannot
// be converted, not that the member does not exist.
void PlanMember(const FUNCDESC& function, ITypeInfo* owner, TypeInfoCache& cache, MemberPlan& plan) noexcept {
    plan = {};
    plan.MemberId = function.memid;
    plan.InvokeKind = function.invkind;
    plan.CallConv = function.callconv;
    plan.VtableOffset = function.oVft;
    // Other kinds of function have no function-table slot to call through.
    if (function.funckind != FUNC_PUREVIRTUAL && function.funckind != FUNC_VIRTUAL) return;
    // Without an HRESULT there would be no failure code to read after the call, and optional
    // parameters would need values that the plan does not hold.
    if (function.elemdescFunc.tdesc.vt != VT_HRESULT || function.cParamsOpt != 0) return;
    SHORT inputs = function.cParams;
    // The last parameter, if marked as the return value, is taken out of the inputs. Add describes
    // three parameters and gets two inputs and a Record result; Abs describes two and gets one
    // input and a Double result.
    if (inputs > 0 && (function.lprgelemdescParam[inputs - 1].paramdesc.wParamFlags & PARAMFLAG_FRETVAL)) {
        --inputs;
        if (!Classify(function.lprgelemdescParam[inputs].tdesc, true, owner, cache, plan.Result)) return;
        plan.HasResult = true;
    }
    // This must come before the loop, which writes into the fixed array plan.Inputs.
    if (inputs > static_cast<SHORT>(MemberPlan::MaxInputs)) return;
    for (SHORT i = 0; i < inputs; ++i) {
        const ELEMDESC& param = function.lprgelemdescParam[i];
        const USHORT flags = param.paramdesc.wParamFlags;
        if (flags & (PARAMFLAG_FOUT | PARAMFLAG_FRETVAL | PARAMFLAG_FOPT | PARAMFLAG_FHASDEFAULT)) return;
        if (!Classify(param.tdesc, false, owner, cache, plan.Inputs[i])) return;
    }
    plan.InputCount = static_cast<unsigned char>(inputs);
    plan.Convertible = true;
}

// The function-table view: a dual interface's dispatch description omits the
// result parameters and the offsets that a call needs.
ITypeInfo* VtableView(ITypeInfo* typeInfo) noexcept {
    // The view returned is a reference that the caller must release, whichever branch it comes
    // from; null means there is no usable view.
    TYPEATTR* attributes = nullptr;
    if (FAILED(typeInfo->GetTypeAttr(&attributes))) return nullptr;
    const TYPEKIND kind = attributes->typekind;
    const bool dual = (attributes->wTypeFlags & TYPEFLAG_FDUAL) != 0;
    typeInfo->ReleaseTypeAttr(attributes);
    if (kind == TKIND_INTERFACE) {
        // The same object goes back to the caller, so it needs a reference of its own to match the
        // caller's Release.
        typeInfo->AddRef();
        return typeInfo;
    }
    if (kind != TKIND_DISPATCH || !dual) return nullptr;
    HREFTYPE reference = 0;
    ITypeInfo* view = nullptr;
    // Index -1 asks the dispatch half of a dual interface for its function-table half.
    if (FAILED(typeInfo->GetRefTypeOfImplType(static_cast<UINT>(-1), &reference)) ||
        FAILED(typeInfo->GetRefTypeInfo(reference, &view)))
        return nullptr;
    return view;
}

// The known flag tells an id that exists but not for these flags from an id that no member has.
// The search goes on past a mismatch because the get and put of a property share one id.
const MemberPlan* FindMember(const TypeInfoCache& cache, DISPID id, WORD flags, bool& known) noexcept {
    known = false;
    for (LONG i = 0; i < cache.MemberCount; ++i) {
        const MemberPlan& plan = cache.Members[i];
        if (plan.MemberId != id) continue;
        known = true;
        // The INVOKEKIND and DISPATCH_ flag values coincide: a method has kind 1, so flags 3
        // (method or property get) match it through 1 & 3.
        if (plan.InvokeKind & flags) return &plan;
    }
    return nullptr;
}

// A variable that a script host passes by reference.
const VARIANT* Dereferenced(const VARIANT* arg) noexcept {
    // One level only is followed. The reference itself may be null, which the caller checks for.
    if (V_VT(arg) == (VT_VARIANT | VT_BYREF)) return V_VARIANTREF(arg);
    return arg;
}

bool IsMissing(const VARIANT* arg) noexcept {
    // Automation marks an omitted argument this way: a VT_ERROR variant that carries
    // DISP_E_PARAMNOTFOUND.
    return V_VT(arg) == VT_ERROR && V_ERROR(arg) == DISP_E_PARAMNOTFOUND;
}

HRESULT ToDouble(const VARIANT* arg, double& value) noexcept {
    // The conversion goes into a local so that the caller's argument keeps its type. A VT_R8
    // variant owns nothing, so it needs no VariantClear.
    VARIANT coerced;
    VariantInit(&coerced);
    const HRESULT hr = VariantChangeType(&coerced, const_cast<VARIANT*>(arg), 0, VT_R8);
    // Overflow keeps its own code and every other failure becomes a type mismatch;
    // InvokeFromDescription chooses its wording by that code.
    if (FAILED(hr)) return hr == DISP_E_OVERFLOW ? hr : DISP_E_TYPEMISMATCH;
    value = V_R8(&coerced);
    return S_OK;
}

// VT_RECORD or VT_RECORD | VT_BYREF (the same fields), of the record Complex.
// The holder's own description needs no call to be recognised.
HRESULT ToComplex(const TypeInfoCache& cache, const VARIANT* arg, ::Complex& value) noexcept {
    // Only the by-reference bit is masked off, so an array of records still fails the comparison.
    if ((V_VT(arg) & ~VT_BYREF) != VT_RECORD) return DISP_E_TYPEMISMATCH;
    IRecordInfo* description = V_RECORDINFO(arg);
    const void* record = V_RECORD(arg);
    GUID guid;
    // A record described by another IRecordInfo object is accepted when its GUID matches, as when
    // a client loaded the type library itself.
    if (description == nullptr || record == nullptr ||
        (description != cache.ComplexRecord &&
         (FAILED(description->GetGuid(&guid)) || !SameGuid(guid, GUID_ComplexRecord))))
        return DISP_E_TYPEMISMATCH;
    // The method gets a pointer to this copy, so nothing it writes there reaches the caller's
    // record.
    std::memcpy(&value, record, sizeof value);
    return S_OK;
}

// "Invoke of Add: " or, for an id no member has, the id.
Description& InvokeOf(Description& text, DISPID id) noexcept {
    if (const wchar_t* name = MemberName(id)) return text << L"Invoke of " << name << L": ";
    return text << L"Invoke of the member with dispatch id " << id << L": ";
}

// Argument p (from 0, in source order) by position and, where known, name.
Description& ArgumentOf(Description& text, DISPID id, unsigned p) noexcept {
    // The text counts from 1 while p counts from 0: for Add, p = 1 reads "argument 2 (b)".
    text << L"argument " << p + 1;
    if (const wchar_t* name = ParameterName(id, p)) text << L" (" << name << L")";
    return text;
}

[[gnu::noinline, gnu::cold]] HRESULT CallFailure(HRESULT failure, const Description& text) noexcept {
    return ComplexMathError(failure, text.Text());
}

}  // namespace

namespace {

// One converted argument, with the storage DispCallFunc reads it from.
struct Argument {
    // For a record, Passed holds the address of Record in this same Argument, so a filled Argument
    // must not be copied or moved before the call.
    VARIANTARG Passed;  // what DispCallFunc pushes
    ::Complex Record;   // the copy a record argument points to
};

// The method of the plan called through the instance's function table with
// the converted arguments, as DispCallFunc would call it, for the shapes of
// IComplexMath's record members; false for any other shape.
bool CallDirectly(const MemberPlan& plan, IUnknown* instance, VARIANTARG* const* passed, HRESULT& called) noexcept {
    // The return value says whether the call was made, and the method's own HRESULT goes to
    // called. On false nothing has been called, and the caller falls back to DispCallFunc.
    if (plan.CallConv != CC_STDCALL || !plan.HasResult) return false;
    // The first word of the instance points to its function table, and VtableOffset counts bytes:
    // offset 56 in a 64-bit build is slot 7, the first after the seven of IDispatch. The instance
    // must therefore be the interface pointer that the plan describes.
    void* const method = (*reinterpret_cast<void* const* const*>(instance))[plan.VtableOffset / sizeof(void*)];
    // The result pointer follows the inputs, so it is passed[2] for two inputs and passed[1] for
    // one.
    const auto record = [passed](UINT p) { return static_cast<::Complex*>(V_BYREF(passed[p])); };
    const ParamKind* in = plan.Inputs;
    // Add, Subtract, Multiply and Divide. The casts here and below are unchecked, so each
    // signature must match the shape tested just before it.
    if (plan.Result == ParamKind::Record && plan.InputCount == 2 && in[0] == ParamKind::Record &&
        in[1] == ParamKind::Record) {
        using Method = HRESULT(STDMETHODCALLTYPE*)(IUnknown*, ::Complex*, ::Complex*, ::Complex*);
        called = reinterpret_cast<Method>(method)(instance, record(0), record(1), record(2));
        return true;
    }
    if (plan.Result == ParamKind::Record && plan.InputCount == 1 && in[0] == ParamKind::Record) {
        using Method = HRESULT(STDMETHODCALLTYPE*)(IUnknown*, ::Complex*, ::Complex*);
        called = reinterpret_cast<Method>(method)(instance, record(0), record(1));
        return true;
    }
    // Abs, Arg and Norm.
    if (plan.Result == ParamKind::Double && plan.InputCount == 1 && in[0] == ParamKind::Record) {
        using Method = HRESULT(STDMETHODCALLTYPE*)(IUnknown*, ::Complex*, double*);
        called = reinterpret_cast<Method>(method)(instance, record(0), static_cast<double*>(V_BYREF(passed[1])));
        return true;
    }
    // Make and Polar. The doubles go by value, read straight from the converted variants.
    if (plan.Result == ParamKind::Record && plan.InputCount == 2 && in[0] == ParamKind::Double &&
        in[1] == ParamKind::Double) {
        using Method = HRESULT(STDMETHODCALLTYPE*)(IUnknown*, double, double, ::Complex*);
        called = reinterpret_cast<Method>(method)(instance, V_R8(passed[0]), V_R8(passed[1]), record(2));
        return true;
    }
    // ToComplexArray ends here, since its input is a VARIANT.
    return false;
}

}  // namespace

// Nothing is reported on failure. The cache then has no plans, and InvokeFromDescription answers
// E_NOTIMPL.
void BuildMemberPlans(TypeInfoCache& cache, ITypeInfo* typeInfo) noexcept {
    ITypeInfo* view = VtableView(typeInfo);
    if (view == nullptr) return;
    TYPEATTR* attributes = nullptr;
    if (SUCCEEDED(view->GetTypeAttr(&attributes))) {
        const LONG count = attributes->cFuncs;
        // The function is noexcept, so a failed allocation has to come back as null instead of
        // throwing.
        MemberPlan* members = count > 0 ? new (std::nothrow) MemberPlan[count]() : nullptr;
        if (members != nullptr) {
            for (LONG i = 0; i < count; ++i) {
                FUNCDESC* function = nullptr;
                if (FAILED(view->GetFuncDesc(static_cast<UINT>(i), &function))) {
                    members[i] = {};
                    // An entry without a description stays in the array under an id that no member
                    // uses, so a search passes over it.
                    members[i].MemberId = DISPID_UNKNOWN;
                    continue;
                }
                PlanMember(*function, view, cache, members[i]);
                // PlanMember has copied what it needs, so no plan points into the FUNCDESC.
                view->ReleaseFuncDesc(function);
            }
            // The cache receives the array only after every entry is filled.
            cache.Members = members;
            cache.MemberCount = count;
        }
        view->ReleaseTypeAttr(attributes);
    }
    view->Release();
}

// The fields are reset, so a second call does nothing. No converted call may be running, because
// InvokeFromDescription keeps a pointer into the array without a lock.
void ReleaseMemberPlans(TypeInfoCache& cache) noexcept {
    delete[] cache.Members;
    cache.Members = nullptr;
    cache.MemberCount = 0;
    if (cache.ComplexRecord != nullptr) {
        cache.ComplexRecord->Release();
        cache.ComplexRecord = nullptr;
    }
}

bool PlatformRefuses(const TypeInfoCache& cache, DISPID id) noexcept {
    for (LONG i = 0; i < cache.MemberCount; ++i) {
        const MemberPlan& plan = cache.Members[i];
        // The flag protects no other data, so relaxed order is enough.
        if (plan.MemberId == id) return __atomic_load_n(&plan.PlatformRefuses, __ATOMIC_RELAXED);
    }
    return false;
}

void NotePlatformRefuses(const TypeInfoCache& cache, DISPID id) noexcept {
    for (LONG i = 0; i < cache.MemberCount; ++i) {
        const MemberPlan& plan = cache.Members[i];
        // Only convertible members are marked, because for the others InvokeFromDescription has
        // nothing better to offer. Threads that arrive together store the same value.
        if (plan.MemberId == id && plan.Convertible) __atomic_store_n(&plan.PlatformRefuses, true, __ATOMIC_RELAXED);
    }
}

// The steps run in a fixed order: find the plan, check the counts, match arguments to parameters,
// convert them, call, and only then write the caller's result. A failure in any step leaves result
// untouched.
HRESULT InvokeFromDescription(const TypeInfoCache& cache, IUnknown* instance, DISPID id, WORD flags, DISPPARAMS* params,
                              VARIANT* result, EXCEPINFO* exception, UINT* argError) noexcept {
    Description text;
    if (params == nullptr) return CallFailure(E_INVALIDARG, InvokeOf(text, id) << L"the DISPPARAMS pointer is null");
    bool known = false;
    const MemberPlan* plan = FindMember(cache, id, flags, known);
    if (plan == nullptr) {
        // With plans present, an id that is not found really does not exist. With none, nothing
        // can be said about the id, so the answer is E_NOTIMPL.
        if (known || cache.Members != nullptr) {
            InvokeOf(text, id) << (known ? L"the member cannot be called as asked (flags " : L"no such member (flags ");
            text.Hex(flags, 4) << L")";
            return CallFailure(DISP_E_MEMBERNOTFOUND, text);
        }
        return CallFailure(E_NOTIMPL, InvokeOf(text, id) << L"the call cannot be converted");
    }
    if (!plan->Convertible) return CallFailure(E_NOTIMPL, InvokeOf(text, id) << L"the call cannot be converted");

    const UINT count = params->cArgs;
    const UINT named = params->cNamedArgs;
    // Requiring named <= count also keeps the unsigned subtraction for positional from wrapping.
    if ((count > 0 && params->rgvarg == nullptr) || named > count ||
        (named > 0 && params->rgdispidNamedArgs == nullptr))
        return CallFailure(E_INVALIDARG, InvokeOf(text, id) << L"the counts and arrays of DISPPARAMS disagree");
    // An exact match is required. It also bounds count by MaxInputs, the size of the arrays below.
    if (count != plan->InputCount) {
        InvokeOf(text, id) << count << (count == 1 ? L" argument given, " : L" arguments given, ")
                           << static_cast<unsigned>(plan->InputCount) << L" expected";
        return CallFailure(DISP_E_BADPARAMCOUNT, text);
    }

    // Positional arguments arrive last first; named ones lead rgvarg and
    // name their parameter by its position.
    const UINT positional = count - named;
    // source[p] is the rgvarg index for parameter p, or -1 while unfilled. Divide(x, y) arrives as
    // {y, x}, which gives source {1, 0}. With b named, positional is 1, source starts as {1, -1},
    // and the named argument sets source[1] to 0.
    int source[MemberPlan::MaxInputs];
    for (UINT p = 0; p < plan->InputCount; ++p) source[p] = p < positional ? static_cast<int>(count - 1 - p) : -1;
    for (UINT j = 0; j < named; ++j) {
        const DISPID target = params->rgdispidNamedArgs[j];
        // A parameter already filled, by position or by an earlier name, is refused, as is a
        // negative id such as DISPID_PROPERTYPUT.
        if (target < 0 || static_cast<UINT>(target) >= plan->InputCount || source[target] >= 0) {
            if (argError != nullptr) *argError = j;
            InvokeOf(text, id) << L"named argument " << j + 1 << L" names parameter " << target
                               << L", which is not a parameter left to fill";
            return CallFailure(DISP_E_PARAMNOTFOUND, text);
        }
        // Each named argument fills a different free slot and the counts are equal, so no -1 is
        // left when the loop ends.
        source[target] = static_cast<int>(j);
    }

    // The extra element in each array is for the result pointer.
    Argument arguments[MemberPlan::MaxInputs + 1];
    VARTYPE types[MemberPlan::MaxInputs + 1];
    VARIANTARG* passed[MemberPlan::MaxInputs + 1];
    for (UINT p = 0; p < plan->InputCount; ++p) {
        const UINT index = static_cast<UINT>(source[p]);
        Argument& argument = arguments[p];
        VariantInit(&argument.Passed);
        HRESULT hr = S_OK;
        // A VARIANT parameter gets the argument as it came, references
        // included; by value, still owned by the caller.
        const VARIANT* arg =
            plan->Inputs[p] == ParamKind::Variant ? &params->rgvarg[index] : Dereferenced(&params->rgvarg[index]);
        if (arg == nullptr) {
            // The argument was a VARIANT reference holding a null pointer.
            hr = DISP_E_TYPEMISMATCH;
        } else if (plan->Inputs[p] == ParamKind::Variant) {
            // This branch comes before the test for a missing argument, so a VARIANT parameter
            // receives even the marker for an omitted one.
            argument.Passed = *arg;
        } else if (IsMissing(arg)) {
            hr = DISP_E_PARAMNOTOPTIONAL;
        } else if (plan->Inputs[p] == ParamKind::Double) {
            V_VT(&argument.Passed) = VT_R8;
            hr = ToDouble(arg, V_R8(&argument.Passed));
        } else {
            hr = ToComplex(cache, arg, argument.Record);
            // With VT_BYREF set, DispCallFunc passes the pointer itself, so a record needs no
            // record type here.
            V_VT(&argument.Passed) = VT_BYREF | VT_UI1;
            V_BYREF(&argument.Passed) = &argument.Record;
        }
        if (FAILED(hr)) {
            // The caller gets the index in rgvarg, not the parameter's position: a bad first
            // operand of Divide(x, y) reports 1.
            if (argError != nullptr) *argError = index;
            ArgumentOf(InvokeOf(text, id), id, p)
                << (hr == DISP_E_PARAMNOTOPTIONAL          ? L" is missing"
                    : hr == DISP_E_OVERFLOW                ? L" is beyond the range of a double"
                    : plan->Inputs[p] == ParamKind::Double ? L" cannot be read as a number"
                                                           : L" is not a Complex record");
            return CallFailure(hr, text);
        }
        // VT_VARIANT makes DispCallFunc pass the whole VARIANT by value, where the argument's own
        // type would pass only its content.
        types[p] = plan->Inputs[p] == ParamKind::Variant ? VARTYPE(VT_VARIANT) : V_VT(&argument.Passed);
        passed[p] = &argument.Passed;
    }

    // The result parameter points at storage of our own until the call succeeds.
    double realResult = 0;
    ::Complex recordResult = {};
    VARIANT variantResult;
    // It must be a valid empty variant before the call, because the paths below clear it even if
    // the method never wrote to it.
    VariantInit(&variantResult);
    UINT total = plan->InputCount;
    if (plan->HasResult) {
        Argument& out = arguments[total];
        V_VT(&out.Passed) = VT_BYREF | VT_UI1;
        V_BYREF(&out.Passed) = plan->Result == ParamKind::Double   ? static_cast<void*>(&realResult)
                               : plan->Result == ParamKind::Record ? static_cast<void*>(&recordResult)
                                                                   : static_cast<void*>(&variantResult);
        types[total] = V_VT(&out.Passed);
        passed[total] = &out.Passed;
        ++total;
    }

    // A failing method's error object is then its own, and a success leaves none.
    ClearError();
    // Here called is what the method returned, and hr is whether DispCallFunc could make the call
    // at all.
    HRESULT called = S_OK;
    HRESULT hr = S_OK;
    if (!CallDirectly(*plan, instance, passed, called)) {
        VARIANT returned;
        VariantInit(&returned);
        // VT_ERROR as the return type stores the method's HRESULT where V_ERROR reads it.
        hr = DispCallFunc(instance, static_cast<ULONG_PTR>(plan->VtableOffset), plan->CallConv, VT_ERROR, total, types,
                          passed, &returned);
        if (FAILED(hr)) {
            InvokeOf(text, id) << L"the call could not be made: ";
            text.Code(hr);
            return CallFailure(hr, text);
        }
        called = V_ERROR(&returned);
    }
    if (FAILED(called)) {
        // A method may have filled the variant before it failed, and nobody else would free its
        // content.
        VariantClear(&variantResult);
        EXCEPINFO record = {};
        record.scode = called;
        return PassException(cache, record, exception, id);
    }
    if (result == nullptr || !plan->HasResult) {
        // The method succeeded but its result is not wanted. Only a variant can own memory, such
        // as an array; the other two results are plain values.
        VariantClear(&variantResult);
        return S_OK;
    }
    switch (plan->Result) {
        case ParamKind::Double:
            // The caller's variant is initialised, not cleared: whatever it held before is
            // overwritten without being released.
            VariantInit(result);
            V_VT(result) = VT_R8;
            V_R8(result) = realResult;
            break;
        case ParamKind::Record: {
            void* copy = nullptr;
            // The record on the stack ends with this call, so the caller gets an allocated copy.
            // The caller's variant is written only after the copy has succeeded.
            hr = cache.ComplexRecord->RecordCreateCopy(&recordResult, &copy);
            if (FAILED(hr) || copy == nullptr) {
                InvokeOf(text, id) << L"the result record cannot be copied: ";
                text.Code(FAILED(hr) ? hr : E_OUTOFMEMORY);
                return CallFailure(FAILED(hr) ? hr : E_OUTOFMEMORY, text);
            }
            VariantInit(result);
            V_VT(result) = VT_RECORD;
            V_RECORD(result) = copy;
            V_RECORDINFO(result) = cache.ComplexRecord;
            // VariantClear on the caller's variant releases the description along with the record,
            // so the variant needs its own reference.
            cache.ComplexRecord->AddRef();
            break;
        }
        case ParamKind::Variant:
            *result = variantResult;  // ownership passes to the caller
            break;
    }
    // Any success code of the method, S_FALSE included, reaches the caller as S_OK.
    return S_OK;
}

}  // namespace cm
