// What the dispatch tests share: the type library registered for the test's
// lifetime, the record description, and arguments built the three ways a
// record reaches Invoke.
#pragma once

#include <windows.h>
#include <oaidl.h>
#include <oleauto.h>

#include <initializer_list>
#include <string>
#include <vector>

#include "RecordGuid.h"
#include "Server.h"

namespace dsptest {

using cmtest::ComPtr;

// bin/ComplexMath.tlb, registered while the object lives. Tests that use it
// hold the ctest resource lock "registry"; the prefix is left unregistered.
class TypeLibRegistration {
public:
    TypeLibRegistration() = default;
    TypeLibRegistration(const TypeLibRegistration&) = delete;
    TypeLibRegistration& operator=(const TypeLibRegistration&) = delete;
    ~TypeLibRegistration() { Unregister(); }

    HRESULT Register() {
        const std::wstring path = cmtest::BesideProgram(L"ComplexMath.tlb");
        ComPtr<ITypeLib> library;
        HRESULT hr = LoadTypeLibEx(path.c_str(), REGKIND_NONE, library.Put());
        if (FAILED(hr)) return hr;
        TLIBATTR* attributes = nullptr;
        hr = library->GetLibAttr(&attributes);
        if (FAILED(hr)) return hr;
        attr_ = *attributes;
        library->ReleaseTLibAttr(attributes);
        hr = RegisterTypeLib(library.Get(), const_cast<LPOLESTR>(path.c_str()), nullptr);
        registered_ = SUCCEEDED(hr);
        return hr;
    }
    void Unregister() {
        if (!registered_) return;
        UnRegisterTypeLib(attr_.guid, attr_.wMajorVerNum, attr_.wMinorVerNum, attr_.lcid, attr_.syskind);
        registered_ = false;
    }

private:
    TLIBATTR attr_ = {};
    bool registered_ = false;
};

// The record description of Complex, from the library file (no registration needed).
inline ComPtr<IRecordInfo> ComplexRecordInfo() {
    ComPtr<ITypeLib> library;
    ComPtr<ITypeInfo> record;
    ComPtr<IRecordInfo> info;
    if (FAILED(LoadTypeLibEx(cmtest::BesideProgram(L"ComplexMath.tlb").c_str(), REGKIND_NONE, library.Put())) ||
        FAILED(library->GetTypeInfoOfGuid(GUID_ComplexRecord, record.Put())))
        return info;
    GetRecordInfoFromTypeInfo(record.Get(), info.Put());
    return info;
}

// The IComplexMath type information straight from the library file.
inline ComPtr<ITypeInfo> InterfaceTypeInfo() {
    ComPtr<ITypeLib> library;
    ComPtr<ITypeInfo> info;
    if (SUCCEEDED(LoadTypeLibEx(cmtest::BesideProgram(L"ComplexMath.tlb").c_str(), REGKIND_NONE, library.Put())))
        library->GetTypeInfoOfGuid(IID_IComplexMath, info.Put());
    return info;
}

// A VARIANT that clears itself.
struct Variant {
    VARIANT V;
    Variant() { VariantInit(&V); }
    Variant(const Variant&) = delete;
    Variant& operator=(const Variant&) = delete;
    ~Variant() { VariantClear(&V); }
};

// How a record argument reaches Invoke.
enum class Passing { Record, RecordByRef, VariantByRef };

inline const char* PassingName(Passing p) {
    return p == Passing::Record ? "VT_RECORD" : p == Passing::RecordByRef ? "VT_RECORD|VT_BYREF" : "VT_VARIANT|VT_BYREF";
}

// One argument slot: the VARIANT that goes into rgvarg and, for a variable
// passed by reference, the VARIANT it points to. Owns nothing: the record
// and its description belong to the test.
struct Arg {
    VARIANT Slot;
    VARIANT Target;

    static Arg Real(double value) {
        Arg a;
        V_VT(&a.Slot) = VT_R8;
        V_R8(&a.Slot) = value;
        return a;
    }
    static Arg Record(::Complex* value, IRecordInfo* info, Passing passing) {
        Arg a;
        VARIANT& record = passing == Passing::VariantByRef ? a.Target : a.Slot;
        V_VT(&record) = passing == Passing::RecordByRef ? VT_RECORD | VT_BYREF : VT_RECORD;
        V_RECORD(&record) = value;
        V_RECORDINFO(&record) = info;
        if (passing == Passing::VariantByRef) {
            V_VT(&a.Slot) = VT_VARIANT | VT_BYREF;
            V_VARIANTREF(&a.Slot) = &a.Target;
        }
        return a;
    }

private:
    Arg() {
        VariantInit(&Slot);
        VariantInit(&Target);
    }
};

// rgvarg for positional arguments given in source order; Slot pointers to a
// Target are fixed up once the array has its final address.
class Args {
public:
    explicit Args(std::initializer_list<Arg> args) : args_(args) {
        for (Arg& a : args_) {
            if (V_VT(&a.Slot) == (VT_VARIANT | VT_BYREF)) V_VARIANTREF(&a.Slot) = &a.Target;
        }
        for (auto it = args_.rbegin(); it != args_.rend(); ++it) slots_.push_back(it->Slot);
        params_ = {slots_.empty() ? nullptr : slots_.data(), nullptr, static_cast<UINT>(slots_.size()), 0};
    }
    Args(const Args&) = delete;
    Args& operator=(const Args&) = delete;
    DISPPARAMS* Params() { return &params_; }

private:
    std::vector<Arg> args_;
    std::vector<VARIANT> slots_;
    DISPPARAMS params_;
};

// The record a VT_RECORD result holds, after checking it is a Complex.
inline ::testing::AssertionResult RecordResult(const VARIANT& result, ::Complex& value) {
    if (V_VT(&result) != VT_RECORD) return ::testing::AssertionFailure() << "result vt " << V_VT(&result);
    if (V_RECORD(&result) == nullptr || V_RECORDINFO(&result) == nullptr)
        return ::testing::AssertionFailure() << "empty record result";
    GUID guid;
    if (FAILED(V_RECORDINFO(&result)->GetGuid(&guid)) || !IsEqualGUID(guid, GUID_ComplexRecord))
        return ::testing::AssertionFailure() << "the result's record is not Complex";
    value = *static_cast<const ::Complex*>(V_RECORD(&result));
    return ::testing::AssertionSuccess();
}

}  // namespace dsptest
