// Invoke with DISPPARAMS whose counts and arrays disagree, or that count more
// arguments than the member takes, as a buggy caller sends them: refused for
// every member of every class, those the platform's type information
// converts included, with nothing written. The
// arrays that are there end at a no-access page, so that a read of an element
// the counts claim but the caller does not own faults.
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "DispatchTest.h"
#include "Guarded.h"

using namespace dsptest;

namespace {

// One argument (the number 2) and one named-argument id (0), each ending
// right before a no-access page: a read past either faults at once.
class GuardedArguments {
public:
    GuardedArguments() {
        if (!Valid()) return;
        VariantInit(Argument());
        V_VT(Argument()) = VT_R8;
        V_R8(Argument()) = 2;
        *Name() = 0;
    }
    bool Valid() const { return argument_.Valid() && name_.Valid(); }
    VARIANT* Argument() const { return static_cast<VARIANT*>(argument_.Data()); }
    DISPID* Name() const { return static_cast<DISPID*>(name_.Data()); }

private:
    cmtest::Guarded argument_{sizeof(VARIANT)}, name_{sizeof(DISPID)};
};

TEST(DispatchParameters, DisagreeingCountsAreRefused) {
    cmtest::FailOnFaults();
    ComPtr<IComplexMath> math = cmtest::Server::Instance().Create();
    ASSERT_TRUE(math);
    const GuardedArguments guarded;
    ASSERT_TRUE(guarded.Valid());
    VARIANT* const rgvarg = guarded.Argument();
    DISPID* const named = guarded.Name();

    const struct {
        const char* What;
        DISPPARAMS Params;
    } cases[] = {
        {"arguments without an array", {nullptr, nullptr, 2, 0}},
        {"one argument without an array", {nullptr, nullptr, 1, 0}},
        {"a named argument without its id array", {rgvarg, nullptr, 1, 1}},
        {"more named arguments than arguments", {rgvarg, named, 1, 2}},
        {"named arguments and no arguments", {nullptr, named, 0, 1}},
    };
    // Every member, an id no member has, and the default member.
    for (DISPID id = 0; id <= 20; ++id) {
        for (const auto& c : cases) {
            SCOPED_TRACE(testing::Message() << c.What << ", dispatch id " << id);
            DISPPARAMS params = c.Params;
            VARIANT result;
            V_VT(&result) = VT_I4;
            V_I4(&result) = 4321;
            EXCEPINFO exception;
            std::memset(&exception, 0x5A, sizeof exception);
            const EXCEPINFO exceptionBefore = exception;
            UINT argError = 99;
            EXPECT_EQ(math->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, &params, &result, &exception,
                                   &argError),
                      E_INVALIDARG);
            EXPECT_EQ(V_VT(&result), VT_I4);
            EXPECT_EQ(V_I4(&result), 4321);
            EXPECT_EQ(argError, 99u);
            EXPECT_EQ(std::memcmp(&exception, &exceptionBefore, sizeof exception), 0);
            EXPECT_EQ(std::memcmp(&params, &c.Params, sizeof params), 0);
            EXPECT_EQ(V_VT(rgvarg), VT_R8);
            EXPECT_EQ(*named, 0);
        }
    }
    // The same arrays with counts that agree still reach the member.
    DISPPARAMS agreeing = {rgvarg, nullptr, 1, 0};
    Variant result;
    EXPECT_EQ(math->Invoke(19, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, &agreeing, &result.V, nullptr, nullptr),
              DISP_E_EXCEPTION)
        << "ToComplexArray of a double fails inside the method";
}

// Every class of the DLL, each made as a client makes it.
struct Class {
    const char* Name;
    const wchar_t* Source;  // the ProgID its error objects name
    ComPtr<IDispatch> Object;
};

std::vector<Class> EveryClass() {
    std::vector<Class> classes;
    Class math{"ComplexMath", L"ComplexMath.ComplexMath", {}};
    ComPtr<IComplexMath> complexMath = cmtest::Server::Instance().Create();
    if (complexMath) complexMath->QueryInterface(IID_IDispatch, math.Object.PutVoid());
    classes.push_back(std::move(math));

    Class calculator{"Calculator", L"ComplexMath.Calculator", {}};
    ComPtr<IClassFactory> factory;
    if (SUCCEEDED(cmtest::Server::Instance().GetClassObject(&CLSID_Calculator, &IID_IClassFactory, factory.PutVoid())))
        factory->CreateInstance(nullptr, IID_IDispatch, calculator.Object.PutVoid());
    Class number{"ComplexNumber", L"ComplexMath.Calculator", {}};
    ComPtr<ICalculator> typed;
    if (calculator.Object && SUCCEEDED(calculator.Object->QueryInterface(IID_ICalculator, typed.PutVoid())))
        typed->Make(1, 2, number.Object.Put());
    classes.push_back(std::move(calculator));
    classes.push_back(std::move(number));
    return classes;
}

// The functions that the class's type information describes: dispatch id
// and the DISPATCH_ flags that call it.
std::vector<std::pair<DISPID, WORD>> Members(IDispatch* object) {
    std::vector<std::pair<DISPID, WORD>> ids;
    ComPtr<ITypeInfo> info;
    TYPEATTR* attributes = nullptr;
    if (FAILED(object->GetTypeInfo(0, LOCALE_USER_DEFAULT, info.Put())) || FAILED(info->GetTypeAttr(&attributes)))
        return ids;
    for (UINT i = 0; i < attributes->cFuncs; ++i) {
        FUNCDESC* function = nullptr;
        if (FAILED(info->GetFuncDesc(i, &function))) continue;
        ids.emplace_back(function->memid, static_cast<WORD>(function->invkind));
        info->ReleaseFuncDesc(function);
    }
    info->ReleaseTypeAttr(attributes);
    return ids;
}

std::wstring ErrorSource() {
    ComPtr<IErrorInfo> error;
    BSTR source = nullptr;
    if (GetErrorInfo(0, error.Put()) != S_OK || !error || FAILED(error->GetSource(&source))) return L"<none>";
    std::wstring text(source, SysStringLen(source));
    SysFreeString(source);
    return text;
}

// The forms a buggy caller sends, to every member of every class (the
// platform's route and each class's own direct one alike), to the default
// member and to an id none has: refused with the class's error object and
// nothing written; an id that no function the flags call has is answered
// as unknown.
TEST(DispatchParameters, EveryClassRefusesTheSameForms) {
    cmtest::FailOnFaults();
    const GuardedArguments guarded;
    ASSERT_TRUE(guarded.Valid());
    VARIANT* const rgvarg = guarded.Argument();
    DISPID* const named = guarded.Name();

    const struct {
        const char* What;
        DISPPARAMS Params;
        HRESULT Expected;  // from a member that the id names
    } cases[] = {
        {"two arguments without an array", {nullptr, nullptr, 2, 0}, E_INVALIDARG},
        {"three arguments without an array", {nullptr, nullptr, 3, 0}, E_INVALIDARG},
        {"one argument without an array", {nullptr, nullptr, 1, 0}, E_INVALIDARG},
        {"a named argument without its id array", {rgvarg, nullptr, 1, 1}, E_INVALIDARG},
        {"more named arguments than arguments", {rgvarg, named, 1, 2}, E_INVALIDARG},
        {"named arguments and no arguments", {nullptr, named, 0, 1}, E_INVALIDARG},
        {"0x7fffffff arguments", {rgvarg, nullptr, 0x7FFFFFFF, 0}, DISP_E_BADPARAMCOUNT},
        {"0x7fffffff arguments, one named", {rgvarg, named, 0x7FFFFFFF, 1}, DISP_E_BADPARAMCOUNT},
    };
    for (Class& c : EveryClass()) {
        ASSERT_TRUE(c.Object) << c.Name;
        const std::vector<std::pair<DISPID, WORD>> members = Members(c.Object.Get());
        ASSERT_FALSE(members.empty()) << c.Name;
        std::vector<DISPID> ids = {DISPID_VALUE, 77};
        for (const auto& member : members) ids.push_back(member.first);
        for (const DISPID id : ids) {
            for (const auto& form : cases) {
                for (WORD flags : {WORD{DISPATCH_METHOD}, WORD{DISPATCH_METHOD | DISPATCH_PROPERTYGET}}) {
                    SCOPED_TRACE(testing::Message()
                                 << c.Name << ", " << form.What << ", dispatch id " << id << ", flags " << flags);
                    bool called = false;  // a function of the id that the flags call
                    for (const auto& member : members)
                        called = called || (member.first == id && (member.second & flags));
                    const HRESULT expected =
                        called || form.Expected == E_INVALIDARG ? form.Expected : DISP_E_MEMBERNOTFOUND;
                    DISPPARAMS params = form.Params;
                    VARIANT result;
                    V_VT(&result) = VT_I4;
                    V_I4(&result) = 4321;
                    EXCEPINFO exception;
                    std::memset(&exception, 0x5A, sizeof exception);
                    const EXCEPINFO exceptionBefore = exception;
                    UINT argError = 99;
                    SetErrorInfo(0, nullptr);
                    const HRESULT hr = c.Object->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, flags, &params, &result,
                                                        &exception, &argError);
                    EXPECT_EQ(V_VT(&result), VT_I4);
                    EXPECT_EQ(V_I4(&result), 4321);
                    EXPECT_EQ(argError, 99u);
                    if (expected == DISP_E_BADPARAMCOUNT && std::string(c.Name) == "Calculator" && id > 0 &&
                        id < 0x1000) {
                        // The Calculator describes a wrong count as script hosts show it: an
                        // exception whose EXCEPINFO keeps the code.
                        EXPECT_EQ(hr, DISP_E_EXCEPTION);
                        EXPECT_EQ(exception.scode, DISP_E_BADPARAMCOUNT);
                        EXPECT_STREQ(exception.bstrSource, L"ComplexMath.Calculator");
                        EXPECT_NE(SysStringLen(exception.bstrDescription), 0u);
                        SysFreeString(exception.bstrSource);
                        SysFreeString(exception.bstrDescription);
                        SysFreeString(exception.bstrHelpFile);
                        SetErrorInfo(0, nullptr);
                    } else {
                        EXPECT_EQ(hr, expected);
                        EXPECT_EQ(ErrorSource(), c.Source);
                        SetErrorInfo(0, nullptr);
                        EXPECT_EQ(std::memcmp(&exception, &exceptionBefore, sizeof exception), 0);
                    }
                    EXPECT_EQ(std::memcmp(&params, &form.Params, sizeof params), 0);
                    EXPECT_EQ(V_VT(rgvarg), VT_R8);
                    EXPECT_EQ(*named, 0);
                }
            }
        }
    }
}

}  // namespace
