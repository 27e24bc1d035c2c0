// The thread's error object after IComplexMath's calls: every failure, early
// or late bound, replaces whatever was there with a description of its own
// (the method and what was wrong), the ProgID as source and IComplexMath's
// IID, its HRESULT unchanged; late-bound failures of a method carry the same
// text in the exception record; the successful calls that pass through the
// platform leave no error object behind.
#include <cstring>
#include <functional>
#include <string>

#include "DispatchTest.h"

using namespace dsptest;

namespace {

// An error object of someone else's, as an earlier failing call leaves it.
void SetForeignError() {
    ComPtr<ICreateErrorInfo> create;
    ComPtr<IErrorInfo> info;
    ASSERT_EQ(CreateErrorInfo(create.Put()), S_OK);
    // The IID, source and description all differ from what the object under test reports. If a
    // call leaves this object in place, Ours rejects it at the IID already.
    create->SetGUID(IID_IUnknown);
    create->SetSource(const_cast<LPOLESTR>(L"Foreign.Object"));
    create->SetDescription(const_cast<LPOLESTR>(L"a stale description"));
    // The same object seen through its reading interface, which is the one SetErrorInfo accepts.
    // The thread keeps its own reference, so both local pointers can go out of scope.
    ASSERT_EQ(create->QueryInterface(IID_IErrorInfo, info.PutVoid()), S_OK);
    ASSERT_EQ(SetErrorInfo(0, info.Get()), S_OK);
}

// A copy of the error in plain values. Present stays false when the thread had no error object,
// and the other fields are then empty.
struct ErrorObject {
    bool Present = false;
    GUID Guid = {};
    std::wstring Source, Description;
};

// Takes the thread's error object, as a client does.
ErrorObject TakeError() {
    ErrorObject error;
    ComPtr<IErrorInfo> info;
    // GetErrorInfo removes the object from the thread, so a second call in a row finds none. With
    // nothing there it returns S_FALSE, which FAILED would not catch; hence the comparison with
    // S_OK.
    if (GetErrorInfo(0, info.Put()) != S_OK || !info) return error;
    error.Present = true;
    info->GetGUID(&error.Guid);
    BSTR text = nullptr;
    if (SUCCEEDED(info->GetSource(&text)) && text != nullptr) error.Source = text;
    SysFreeString(text);
    // Set back to null because the old string has been freed. If GetDescription failed without
    // writing, the second SysFreeString would otherwise free the source again.
    text = nullptr;
    if (SUCCEEDED(info->GetDescription(&text)) && text != nullptr) error.Description = text;
    SysFreeString(text);
    return error;
}

::testing::AssertionResult Ours(const ErrorObject& error, const wchar_t* fragment) {
    // The checks run from presence to IID, source and text, and the first mismatch decides the
    // message. Presence comes first because the other fields mean nothing without an object.
    if (!error.Present) return ::testing::AssertionFailure() << "no error object";
    // Narrowed one character at a time, which keeps ASCII text readable. It is used only in
    // messages; the comparison below works on the wide text.
    const std::string description(error.Description.begin(), error.Description.end());
    if (!IsEqualGUID(error.Guid, IID_IComplexMath)) return ::testing::AssertionFailure() << "another IID";
    if (error.Source != L"ComplexMath.ComplexMath")
        return ::testing::AssertionFailure() << "source " << std::string(error.Source.begin(), error.Source.end());
    // The fragment may stand anywhere in the description, so a case can give only the part that is
    // fixed and leave out what follows it.
    if (error.Description.find(fragment) == std::wstring::npos) {
        const std::wstring f(fragment);
        return ::testing::AssertionFailure()
               << "description \"" << description << "\" lacks \"" << std::string(f.begin(), f.end()) << '"';
    }
    return ::testing::AssertionSuccess() << description;
}

class ErrorObjects : public ::testing::Test {
protected:
    void SetUp() override {
        math_ = cmtest::Server::Instance().Create();
        ASSERT_TRUE(math_);
        record_ = ComplexRecordInfo();
        ASSERT_TRUE(record_);
    }
    // Late-bound calls here are method calls and pass no argument-error index. Without a result or
    // exception record those pointers are null too, so the thread's error object is the only
    // description left.
    HRESULT Invoke(DISPID id, DISPPARAMS* params, VARIANT* result = nullptr, EXCEPINFO* exception = nullptr) {
        return math_->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, params, result, exception, nullptr);
    }

    ComPtr<IComplexMath> math_;
    ComPtr<IRecordInfo> record_;
};

// A one-dimensional array of `type` held as if it held doubles.
struct Relabelled {
    VARIANT V;
    // Only the VARIANT's label changes; the array keeps its own element type and dimensions. That
    // lets an array of strings or of two dimensions get past a check of the VARTYPE alone. The
    // wrapper takes ownership of the array.
    explicit Relabelled(SAFEARRAY* array) {
        V_VT(&V) = VT_ARRAY | VT_R8;
        V_ARRAY(&V) = array;
    }
    // Destroys through the array, which knows its real elements, so the strings in a VT_BSTR array
    // are released correctly whatever the label says. One wrapper must own one array, or it would
    // be destroyed twice.
    ~Relabelled() { SafeArrayDestroy(V_ARRAY(&V)); }
};

TEST_F(ErrorObjects, EveryFailureDescribesItself) {
    ::Complex a = {1, 2}, r = {};
    VARIANT integer;
    // VT_I4 has the value 3, which is the 0x0003 that the expected description quotes.
    V_VT(&integer) = VT_I4;
    V_I4(&integer) = 7;
    SAFEARRAYBOUND square[2] = {{2, 0}, {2, 0}};
    Relabelled twoDimensions(SafeArrayCreate(VT_R8, 2, square));
    // A BSTR element is a pointer. In a 64-bit build it is 8 bytes, as long as a double, so the
    // size gives nothing away and the description speaks of strings. In a 32-bit build it is 4
    // bytes and the description names the size instead.
    Relabelled strings(SafeArrayCreateVector(VT_BSTR, 0, 4));
    Relabelled doubles(SafeArrayCreateVector(VT_R8, 0, 4));
    SAFEARRAY* locked = SafeArrayCreateVector(VT_R8, 0, 2);
    // A locked array cannot be destroyed, so clearing a VARIANT that holds it fails with
    // DISP_E_ARRAYISLOCKED. This brings about the case where the output cannot be cleared.
    SafeArrayLock(locked);
    // A plain VARIANT and not a Variant: the array is released by hand at the end of the test, and
    // a second clear would free it again.
    VARIANT lockedOutput;
    V_VT(&lockedOutput) = VT_ARRAY | VT_R8;
    V_ARRAY(&lockedOutput) = locked;
    Variant output;
    LPOLESTR unknownName = const_cast<LPOLESTR>(L"Nope");
    DISPID dispid = 0;

    Arg record = Arg::Record(&a, record_.Get(), Passing::Record);
    VARIANT text;
    V_VT(&text) = VT_BSTR;
    V_BSTR(&text) = SysAllocString(L"3+4i");
    // Written in rgvarg order, last argument first. textB is b then a, so the text at index 0 is
    // reported as argument 2 (b); textRe is im then re, so the text at index 1 is argument 1 (re).
    // Descriptions count from 1 in source order.
    std::vector<VARIANT> one = {record.Slot}, textB = {text, record.Slot}, textRe = {Arg::Real(1).Slot, text},
                         two = {integer, integer};
    // noArray claims one argument but has no array behind it. The others keep pointers into the
    // vectors above, which therefore must not grow or go away before the loop is done.
    DISPPARAMS noArray = {nullptr, nullptr, 1, 0}, oneArgument = {one.data(), nullptr, 1, 0},
               textAsB = {textB.data(), nullptr, 2, 0}, textAsRe = {textRe.data(), nullptr, 2, 0},
               twoInputs = {two.data(), nullptr, 2, 0};

    // The calls are stored now and run later in the loop. They capture the locals by reference, so
    // each variable they use has to keep its value until then.
    const struct {
        const char* What;
        std::function<HRESULT()> Call;
        HRESULT Expected;
        const wchar_t* Fragment;
    } cases[] = {
        {"Add, a null", [&] { return math_->Add(nullptr, &a, &r); }, E_POINTER,
         L"Add: the pointer to operand a is null"},
        {"Divide, b null", [&] { return math_->Divide(&a, nullptr, &r); }, E_POINTER,
         L"Divide: the pointer to operand b is null"},
        {"Sqrt, result null", [&] { return math_->Sqrt(&a, nullptr); }, E_POINTER, L"Sqrt: the result pointer is null"},
        {"Abs, result null", [&] { return math_->Abs(&a, nullptr); }, E_POINTER, L"Abs: the result pointer is null"},
        {"Make, result null", [&] { return math_->Make(1, 2, nullptr); }, E_POINTER,
         L"Make: the result pointer is null"},
        {"Log, a null", [&] { return math_->Log(nullptr, &r); }, E_POINTER, L"Log: the pointer to operand a is null"},
        {"ToComplexArray, result null", [&] { return math_->ToComplexArray(doubles.V, nullptr); }, E_POINTER,
         L"ToComplexArray: the result pointer is null"},
        {"ToComplexArray of an integer", [&] { return math_->ToComplexArray(integer, &output.V); }, E_INVALIDARG,
         L"ToComplexArray: the input is not an array of doubles held by value: its VARTYPE is 0x0003"},
        {"ToComplexArray of two dimensions", [&] { return math_->ToComplexArray(twoDimensions.V, &output.V); },
         E_INVALIDARG, L"ToComplexArray: the input array has 2 dimensions"},
        {"ToComplexArray of strings", [&] { return math_->ToComplexArray(strings.V, &output.V); }, E_INVALIDARG,
         sizeof(void*) == 8 ? L"ToComplexArray: the input array holds strings"
                            : L"ToComplexArray: the input array's elements are 4 bytes long"},
        {"ToComplexArray into a locked array", [&] { return math_->ToComplexArray(doubles.V, &lockedOutput); },
         DISP_E_ARRAYISLOCKED, L"ToComplexArray: the output VARIANT cannot be cleared"},
        {"GetTypeInfoCount, null", [&] { return math_->GetTypeInfoCount(nullptr); }, E_POINTER,
         L"GetTypeInfoCount: the count pointer is null"},
        {"GetTypeInfo, null", [&] { return math_->GetTypeInfo(0, LOCALE_USER_DEFAULT, nullptr); }, E_POINTER,
         L"GetTypeInfo: the result pointer is null"},
        {"GetIDsOfNames, unknown name",
         [&] { return math_->GetIDsOfNames(IID_NULL, &unknownName, 1, LOCALE_USER_DEFAULT, &dispid); },
         DISP_E_UNKNOWNNAME, L"GetIDsOfNames: IComplexMath has no member named 'Nope'"},
        {"Invoke, no argument array", [&] { return Invoke(2, &noArray); }, E_INVALIDARG,
         L"Invoke: DISPPARAMS counts arguments but has no argument array"},
        {"Invoke of Add, one argument", [&] { return Invoke(2, &oneArgument); }, DISP_E_BADPARAMCOUNT,
         L"Invoke of Add: 1 argument given, 2 expected"},
        {"Invoke of Add, b a text", [&] { return Invoke(2, &textAsB); }, DISP_E_TYPEMISMATCH,
         L"Invoke of Add: argument 2 (b) is not a Complex record"},
        {"Invoke of Make, re a text", [&] { return Invoke(1, &textAsRe); }, DISP_E_TYPEMISMATCH,
         L"Invoke of Make: argument 1 (re) cannot be read as a number"},
        {"Invoke of an unknown member", [&] { return Invoke(77, &oneArgument); }, DISP_E_MEMBERNOTFOUND,
         L"Invoke of the member with dispatch id 77: "},
        {"Invoke of ToComplexArray, two arguments", [&] { return Invoke(19, &twoInputs); }, DISP_E_BADPARAMCOUNT,
         L"Invoke of ToComplexArray: "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.What);
        // Planted anew for each case, because TakeError empties the slot. A failure that set no
        // error of its own would be found out by the stale description.
        SetForeignError();
        EXPECT_EQ(c.Call(), c.Expected);
        // Read straight after the call, before other COM work on this thread can replace or clear
        // the error object.
        EXPECT_TRUE(Ours(TakeError(), c.Fragment));
    }
    // The lock has to go first: SafeArrayDestroy refuses a locked array and would leave it
    // allocated.
    SafeArrayUnlock(locked);
    SafeArrayDestroy(locked);
    VariantClear(&text);
}

// ToComplexArray fails inside the platform's Invoke: the caller's exception
// record and the thread's error object carry the method's own description.
TEST_F(ErrorObjects, LateBoundFailureCarriesTheMethodsDescription) {
    VARIANT integer;
    V_VT(&integer) = VT_I4;
    V_I4(&integer) = 7;
    DISPPARAMS params = {&integer, nullptr, 1, 0};
    // Ends before the part of the description that names the VARTYPE, so the check does not depend
    // on how that is worded.
    const wchar_t* const expected = L"ToComplexArray: the input is not an array of doubles held by value";

    SetForeignError();
    Variant result;
    EXCEPINFO exception = {};
    EXPECT_EQ(Invoke(19, &params, &result.V, &exception), DISP_E_EXCEPTION);
    EXPECT_EQ(exception.scode, E_INVALIDARG);
    // An EXCEPINFO carries its error in either wCode or scode. With scode filled, wCode has to be
    // 0.
    EXPECT_EQ(exception.wCode, 0);
    EXPECT_STREQ(exception.bstrSource, L"ComplexMath.ComplexMath");
    // Must hold before the comparison further down, which builds on this pointer as a string and
    // cannot take null.
    ASSERT_NE(exception.bstrDescription, nullptr);
    // Taken after Invoke has filled the record, which shows that filling it did not use up the
    // thread's error object. The two texts then have to be equal in full, not just share the
    // expected fragment.
    const ErrorObject error = TakeError();
    EXPECT_TRUE(Ours(error, expected));
    EXPECT_EQ(error.Description, exception.bstrDescription);
    SysFreeString(exception.bstrSource);
    SysFreeString(exception.bstrDescription);
    SysFreeString(exception.bstrHelpFile);

    // Without an exception record the error object still tells.
    SetForeignError();
    // Neither a result nor an exception record is passed. The return code stays DISP_E_EXCEPTION,
    // so the description can be had only from the error object.
    EXPECT_EQ(Invoke(19, &params), DISP_E_EXCEPTION);
    EXPECT_TRUE(Ours(TakeError(), expected));
}

TEST_F(ErrorObjects, SuccessesThroughThePlatformLeaveNone) {
    ::Complex a = {1, 2};
    SAFEARRAY* array = SafeArrayCreateVector(VT_R8, 0, 4);
    // A plain VARIANT that lends the array to two of the calls below. The array is destroyed once,
    // at the end of the test.
    VARIANT doubles;
    V_VT(&doubles) = VT_ARRAY | VT_R8;
    V_ARRAY(&doubles) = array;
    // Both operands point at the same record a, which is fine because Add only reads them. Args
    // has to outlive the loop, since the stored call uses its DISPPARAMS.
    Args add{Arg::Record(&a, record_.Get(), Passing::Record), Arg::Record(&a, record_.Get(), Passing::Record)};
    DISPPARAMS convert = {&doubles, nullptr, 1, 0};
    LPOLESTR lowerCase = const_cast<LPOLESTR>(L"add");
    DISPID dispid = 0;

    // Each call that has an output keeps it inside the lambda, so it is cleared before the error
    // object is looked at. What releasing the result does to the thread's error is thus part of
    // the check.
    const struct {
        const char* What;
        std::function<HRESULT()> Call;
    } cases[] = {
        {"ToComplexArray",
         [&] {
             Variant output;
             return math_->ToComplexArray(doubles, &output.V);
         }},
        {"Invoke of Add, converted here",
         [&] {
             Variant result;
             return Invoke(2, add.Params(), &result.V);
         }},
        {"Invoke of ToComplexArray, by the platform",
         [&] {
             Variant result;
             return Invoke(19, &convert, &result.V);
         }},
        {"GetTypeInfo",
         [&] {
             ComPtr<ITypeInfo> info;
             return math_->GetTypeInfo(0, LOCALE_USER_DEFAULT, info.Put());
         }},
        {"GetIDsOfNames through the type information",
         [&] { return math_->GetIDsOfNames(IID_NULL, &lowerCase, 1, LOCALE_USER_DEFAULT, &dispid); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.What);
        // With a stale error in place, a success that merely sets none would leave it behind and
        // fail the check. The slot has to be empty afterwards.
        SetForeignError();
        EXPECT_EQ(c.Call(), S_OK);
        EXPECT_FALSE(TakeError().Present);
    }
    SafeArrayDestroy(array);
}

}  // namespace
