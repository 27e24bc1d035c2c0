// The Calculator under Wine, against IComplexMath in the same run:
//  1. Add of two ComplexNumber values, early-bound, late-bound (made by the
//     object's own Invoke) and through the platform's ITypeInfo::Invoke,
//     against IComplexMath::Add early-bound and late-bound (records, converted
//     by the server). Goal: late-bound Calculator.Add no slower than
//     late-bound IComplexMath::Add;
//  2. making and freeing one value (Calculator.Make and the last Release);
//  3. Add with a number and a text operand, for scale.
// Ratios are against early-bound IComplexMath::Add.
//
// Registers ComplexMathLib from bin/ComplexMath.tlb for the run and
// unregisters it at the end: do not run it beside tests that register.
//
// Usage: tools/run-win-bench <tree> calculator [--x87=53]
#include <windows.h>

#include <oaidl.h>
#include <oleauto.h>

#include <cstdio>
#include <string>

#include "ComplexMath_h.h"
#include "Harness.h"
#include "RecordGuid.h"

namespace {

VARIANT Object(IDispatch* object) {
    VARIANT v;
    VariantInit(&v);
    V_VT(&v) = VT_DISPATCH;
    V_DISPATCH(&v) = object;
    return v;
}

// One late-bound call as a client makes it, freeing the result.
inline HRESULT Late(IDispatch* dispatch, DISPID id, DISPPARAMS& params) {
    VARIANT result;
    VariantInit(&result);
    const HRESULT hr =
        dispatch->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, &params, &result, nullptr, nullptr);
    bench::Keep(result);
    VariantClear(&result);
    return hr;
}

}  // namespace

int main(int argc, char** argv) {
    bench::PrecisionFromArguments(argc, argv);
    CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    const std::wstring tlb = bench::Beside(L"ComplexMath.tlb");
    ITypeLib* library = nullptr;
    if (FAILED(LoadTypeLibEx(tlb.c_str(), REGKIND_NONE, &library)) ||
        FAILED(RegisterTypeLib(library, const_cast<LPOLESTR>(tlb.c_str()), nullptr))) {
        std::printf("cannot register %ls\n", tlb.c_str());
        return 1;
    }
    TLIBATTR* attributes = nullptr;
    library->GetLibAttr(&attributes);
    const TLIBATTR libraryAttributes = *attributes;
    library->ReleaseTLibAttr(attributes);
    ITypeInfo* recordType = nullptr;
    IRecordInfo* record = nullptr;
    library->GetTypeInfoOfGuid(GUID_ComplexRecord, &recordType);
    GetRecordInfoFromTypeInfo(recordType, &record);

    IComplexMath* math = bench::CreateObject();
    ICalculator* calc = bench::CreateFromDll<ICalculator>(CLSID_Calculator, IID_ICalculator);
    if (math == nullptr || calc == nullptr || record == nullptr) {
        std::printf("cannot create the objects\n");
        return 1;
    }
    std::printf("%d-bit; ns per call, ratio against early-bound IComplexMath::Add\n\n",
                static_cast<int>(sizeof(void*) * 8));

    ::Complex a = {1.5, -2.25}, b = {0.75, 3.0};
    const long n = 200000;
    const double baseline = bench::NsPerOp(
        [&](long count) {
            ::Complex r;
            for (long i = 0; i < count; ++i) math->Add(&a, &b, &r), bench::Keep(r);
        },
        n * 10);
    bench::Row("IComplexMath::Add early-bound", baseline, baseline);

    VARIANT records[2];
    for (VARIANT& v : records) {
        VariantInit(&v);
        V_VT(&v) = VT_RECORD;
        V_RECORDINFO(&v) = record;
    }
    V_RECORD(&records[0]) = &b;
    V_RECORD(&records[1]) = &a;
    DISPPARAMS recordParams = {records, nullptr, 2, 0};
    const double lateMath = bench::NsPerOp(
        [&](long count) {
            for (long i = 0; i < count; ++i) Late(math, 2, recordParams);
        },
        n);
    bench::Row("IComplexMath::Add late-bound", lateMath, baseline);
    // What every late-bound record result costs beside the call: the
    // platform's copy of the record into the result and the caller's clear.
    const double recordResult = bench::NsPerOp(
        [&](long count) {
            for (long i = 0; i < count; ++i) {
                VARIANT v;
                VariantInit(&v);
                void* copy = nullptr;
                record->RecordCreateCopy(&a, &copy);
                V_VT(&v) = VT_RECORD;
                V_RECORD(&v) = copy;
                V_RECORDINFO(&v) = record;
                record->AddRef();
                VariantClear(&v);
            }
        },
        n);
    bench::Row("  of which the record result alone", recordResult, baseline);

    IDispatch *x = nullptr, *y = nullptr;
    calc->Make(a.Re, a.Im, &x);
    calc->Make(b.Re, b.Im, &y);
    const VARIANT left = Object(x), right = Object(y);
    const double early = bench::NsPerOp(
        [&](long count) {
            for (long i = 0; i < count; ++i) {
                IDispatch* r = nullptr;
                calc->Add(left, right, &r);
                r->Release();
            }
        },
        n * 5);
    bench::Row("Calculator.Add early-bound", early, baseline);

    VARIANT objects[2] = {right, left};
    DISPPARAMS objectParams = {objects, nullptr, 2, 0};
    const double late = bench::NsPerOp(
        [&](long count) {
            for (long i = 0; i < count; ++i) Late(calc, 2, objectParams);
        },
        n);
    bench::Row("Calculator.Add late-bound", late, baseline);

    ITypeInfo* info = nullptr;
    if (SUCCEEDED(calc->GetTypeInfo(0, LOCALE_USER_DEFAULT, &info))) {
        const double platform = bench::NsPerOp(
            [&](long count) {
                for (long i = 0; i < count; ++i) {
                    VARIANT r;
                    VariantInit(&r);
                    info->Invoke(calc, 2, DISPATCH_METHOD, &objectParams, &r, nullptr, nullptr);
                    VariantClear(&r);
                }
            },
            n);
        bench::Row("Calculator.Add by ITypeInfo::Invoke", platform, baseline);
        info->Release();
    }

    const double make = bench::NsPerOp(
        [&](long count) {
            for (long i = 0; i < count; ++i) {
                IDispatch* r = nullptr;
                calc->Make(1, 2, &r);
                r->Release();
            }
        },
        n * 5);
    bench::Row("ComplexNumber made and freed", make, baseline);

    VARIANT mixed[2];
    VariantInit(&mixed[0]);
    V_VT(&mixed[0]) = VT_BSTR;
    V_BSTR(&mixed[0]) = SysAllocString(L"0.75+3i");
    VariantInit(&mixed[1]);
    V_VT(&mixed[1]) = VT_R8;
    V_R8(&mixed[1]) = 1.5;
    DISPPARAMS mixedParams = {mixed, nullptr, 2, 0};
    const double text = bench::NsPerOp(
        [&](long count) {
            for (long i = 0; i < count; ++i) Late(calc, 2, mixedParams);
        },
        n);
    bench::Row("Calculator.Add(number, text) late", text, baseline);

    std::printf("\nlate-bound Calculator.Add / late-bound IComplexMath::Add: %.2f\n", late / lateMath);

    VariantClear(&mixed[0]);
    x->Release();
    y->Release();
    calc->Release();
    math->Release();
    record->Release();
    recordType->Release();
    UnRegisterTypeLib(libraryAttributes.guid, libraryAttributes.wMajorVerNum, libraryAttributes.wMinorVerNum,
                      libraryAttributes.lcid, libraryAttributes.syskind);
    library->Release();
    CoUninitialize();
    return 0;
}
