// The Calculator through the DLL's exports, early-bound and through IDispatch:
// every member against IComplexMath's result for the same values, the
// operand kinds, the refusals with their error objects and EXCEPINFO, the
// text form, and the array conversion.
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <vector>

#include "CalculatorTest.h"
#include "FloatingPoint.h"

using namespace calctest;
using dsptest::Arg;
using dsptest::Args;
using dsptest::Variant;

namespace {

constexpr double Inf = std::numeric_limits<double>::infinity();
constexpr double NaN = std::numeric_limits<double>::quiet_NaN();

class Registered : public ::testing::Environment {
public:
    // A fatal failure here keeps GoogleTest from running the tests at all.
    void SetUp() override { ASSERT_HRESULT_SUCCEEDED(registration_.Register()); }
    void TearDown() override { registration_.Unregister(); }

private:
    dsptest::TypeLibRegistration registration_;
};

// The variable exists for its initializer, which adds the environment before main runs the tests.
// GoogleTest owns the object from then on, so nothing here deletes it.
const auto* const registered = ::testing::AddGlobalTestEnvironment(new Registered);

// Chosen for the edges of double arithmetic: signed zeros, infinities, NaN, the smallest subnormal
// 5e-324, and 1e308, whose sum with itself overflows. Ten values give 100 ordered pairs for a
// member that takes two.
const ::Complex Values[] = {
    {3, 4},    {-0.0, 2.5},  {0.0, -0.0}, {1e308, -1e308}, {Inf, NaN},
    {-Inf, 1}, {5e-324, -1}, {-2, 0},     {NaN, NaN},      {0.5, -1e-300},
};

// Comparing bytes tells -0.0 from 0.0 and lets a NaN equal an identical NaN; operator== would do
// the opposite in both cases. It relies on Complex being two doubles with no padding.
bool SameBits(const ::Complex& a, const ::Complex& b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}

// A member of both interfaces, applied to one or two operands.
struct Member {
    const char* Name;
    // Used for the late-bound call, while the two functions below make the direct ones.
    DISPID Id;
    int Operands;  // 1 or 2; 0: two doubles (Make, Polar)
    // Tells which of the two outputs at the end of each signature is filled: the double if true,
    // otherwise the complex value or object.
    bool RealResult;
    // One signature fits every member: two operands, then a complex result and a real one. Each
    // macro below ignores the parameters its kind has no use for, so the test can call all members
    // alike.
    std::function<HRESULT(IComplexMath*, ::Complex*, ::Complex*, ::Complex*, double*)> Reference;
    std::function<HRESULT(ICalculator*, VARIANT, VARIANT, IDispatch**, double*)> Early;
};

// The one name becomes the label and the method called on both interfaces, so a table entry cannot
// compare two different members. The id is given separately and has to match by hand.
#define UNARY(name, id)                                                                                    \
    Member {                                                                                               \
#name, id, 1, false,                                                                               \
            [](IComplexMath * m, ::Complex * a, ::Complex*, ::Complex * r,                                 \
               double*) { return m->name(a, r); }, [](ICalculator * c, VARIANT a, VARIANT, IDispatch * *r, \
                                                      double*) { return c->name(a, r); }                   \
    }
// The result goes through the double, and the object pointer is left as it was.
#define REAL(name, id)                                                                                    \
    Member {                                                                                              \
#name, id, 1, true,                                                                               \
            [](IComplexMath * m, ::Complex * a, ::Complex*, ::Complex*,                                   \
               double* d) { return m->name(a, d); }, [](ICalculator * c, VARIANT a, VARIANT, IDispatch**, \
                                                        double* d) { return c->name(a, d); }              \
    }
#define BINARY(name, id)                                                                                        \
    Member {                                                                                                    \
#name, id, 2, false,                                                                                    \
            [](IComplexMath * m, ::Complex * a, ::Complex * b, ::Complex * r,                                   \
               double*) { return m->name(a, b, r); }, [](ICalculator * c, VARIANT a, VARIANT b, IDispatch * *r, \
                                                         double*) { return c->name(a, b, r); }                  \
    }
// Takes the real parts of the two test values as the two doubles and ignores the imaginary parts.
// The Calculator side reads V_R8 without checking the type, so the test must pass VT_R8 operands
// for these members.
#define DOUBLES(name, id)                                                                                            \
    Member {                                                                                                         \
#name, id, 0, false,                                                                                         \
            [](IComplexMath * m, ::Complex * a, ::Complex * b, ::Complex * r,                                        \
               double*) { return m->name(a->Re, b->Re, r); },                                                        \
                                                           [](ICalculator * c, VARIANT a, VARIANT b, IDispatch * *r, \
                                                              double*) { return c->name(V_R8(&a), V_R8(&b), r); }    \
    }

// Ids 19 and 20, ToComplexArray and Parse, are absent because an array or a text does not fit the
// operand shapes above. They have tests of their own.
const Member Members[] = {
    DOUBLES(Make, 1), BINARY(Add, 2), BINARY(Subtract, 3), BINARY(Multiply, 4), BINARY(Divide, 5),  REAL(Abs, 6),
    REAL(Arg, 7),     REAL(Norm, 8),  UNARY(Conj, 9),      UNARY(Sqrt, 10),     DOUBLES(Polar, 11), UNARY(Cos, 12),
    UNARY(Cosh, 13),  UNARY(Sin, 14), UNARY(Sinh, 15),     UNARY(Exp, 16),      UNARY(Log, 17),     UNARY(Log10, 18),
};

VARIANT Real(double value) {
    VARIANT v;
    VariantInit(&v);
    V_VT(&v) = VT_R8;
    V_R8(&v) = value;
    return v;
}

// Lends the pointer without AddRef. The VARIANT must not be cleared, and the owner of the object
// has to outlive it.
VARIANT Object(IDispatch* object) {
    VARIANT v;
    VariantInit(&v);
    V_VT(&v) = VT_DISPATCH;
    V_DISPATCH(&v) = object;
    return v;
}

// A ComplexNumber of another implementation (another server, or a proxy):
// read through its interface.
class ForeignNumber final : public IComplexNumber {
public:
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** result) override {
        // One pointer serves all three interfaces, because they form a single inheritance chain.
        if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IDispatch) || IsEqualIID(iid, IID_IComplexNumber)) {
            *result = this;
            AddRef();
            return S_OK;
        }
        *result = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++refs_; }
    // Never deletes, as the test holds the object on the stack. The count is compared with 1 at
    // the end to find a reference not given back.
    ULONG STDMETHODCALLTYPE Release() override { return --refs_; }
    HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
    // The IDispatch members all refuse, so the value can be had only through the IComplexNumber
    // getters.
    HRESULT STDMETHODCALLTYPE Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override {
        return E_NOTIMPL;
    }
    // 2 and 7.5 are repeated in the expected value of the case that uses this object; change them
    // together.
    HRESULT STDMETHODCALLTYPE get_Re(double* re) override {
        *re = 2;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_Im(double* im) override {
        *im = 7.5;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_Text(BSTR* text) override {
        *text = SysAllocString(L"2+7.5i");
        return S_OK;
    }
    ULONG refs_ = 1;
};

class CalculatorCalls : public ::testing::Test {
protected:
    void SetUp() override {
        calc_ = CreateCalculator();
        ASSERT_TRUE(calc_);
        // The IComplexMath object supplies the reference results, so the tests hold no table of
        // expected numbers for the shared members.
        math_ = cmtest::Server::Instance().Create();
        ASSERT_TRUE(math_);
        // Needed by the VT_RECORD operands, which carry a record description next to the data
        // pointer.
        record_ = dsptest::ComplexRecordInfo();
        ASSERT_TRUE(record_);
    }

    ComPtr<IDispatch> Make(::Complex z) {
        ComPtr<IDispatch> value;
        // EXPECT and not ASSERT, because ASSERT returns from the function without a value and this
        // one has to return an object. If Make fails, the caller gets what the pointer held, and
        // the failure is already recorded.
        EXPECT_EQ(calc_->Make(z.Re, z.Im, value.Put()), S_OK);
        return value;
    }

    // Passes the arguments straight to Invoke, so params must list them last first.
    HRESULT Call(DISPID id, DISPPARAMS* params, VARIANT* result, EXCEPINFO* exception = nullptr,
                 UINT* argError = nullptr) {
        return calc_->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, params, result, exception, argError);
    }

    ComPtr<ICalculator> calc_;
    ComPtr<IComplexMath> math_;
    ComPtr<IRecordInfo> record_;
};

}  // namespace

TEST_F(CalculatorCalls, EveryMemberMatchesIComplexMathEarlyAndLateBound) {
    for (const Member& member : Members) {
        for (const ::Complex& x : Values) {
            // A one-operand member gets a list holding only x, so the inner loop runs once and y
            // equals x. The other members, those taking doubles included, run over every pair.
            // With 12 and 6 such members, that makes 12 * 10 + 6 * 100 = 720 combinations.
            for (const ::Complex& y : member.Operands == 1
                                          ? std::vector<::Complex>{x}
                                          : std::vector<::Complex>(std::begin(Values), std::end(Values))) {
                SCOPED_TRACE(testing::Message()
                             << member.Name << " (" << x.Re << ", " << x.Im << ") (" << y.Re << ", " << y.Im << ")");
                ::Complex a = x, b = y, expected = {};
                double expectedReal = 0;
                // Works on the copies a and b, since the signature takes pointers to non-const
                // values and the table must not change.
                ASSERT_EQ(member.Reference(math_.Get(), &a, &b, &expected, &expectedReal), S_OK);

                // Early-bound, the operands as ComplexNumbers (doubles for Make and Polar).
                ComPtr<IDispatch> left = Make(x), right = Make(y);
                // For the double-taking members only the real part goes in, matching what the
                // reference call takes from a and b.
                const VARIANT first = member.Operands == 0 ? Real(x.Re) : Object(left.Get());
                const VARIANT second = member.Operands == 0 ? Real(y.Re) : Object(right.Get());
                ComPtr<IDispatch> early;
                double earlyReal = 0;
                ASSERT_EQ(member.Early(calc_.Get(), first, second, early.Put(), &earlyReal), S_OK);

                // Late-bound, the same operands.
                VARIANT slots[2] = {second, first};  // last first
                const UINT count = member.Operands == 1 ? 1 : 2;
                // The array is in reverse order, so a single operand is the second slot and two
                // operands start at the first. For Subtract, rgvarg[0] is y and rgvarg[1] is x,
                // giving x - y; a swapped order would show up there.
                DISPPARAMS params = {count == 1 ? &slots[1] : slots, nullptr, count, 0};
                Variant late;
                ASSERT_EQ(Call(member.Id, &params, &late.V), S_OK);

                if (member.RealResult) {
                    EXPECT_TRUE(cmtest::SameValue(earlyReal, expectedReal)) << earlyReal << " vs " << expectedReal;
                    ASSERT_EQ(V_VT(&late.V), VT_R8);
                    EXPECT_TRUE(cmtest::SameValue(V_R8(&late.V), expectedReal));
                } else {
                    ::Complex parts;
                    ASSERT_TRUE(PartsOf(early.Get(), parts));
                    // Compared bit for bit, so the sign of a zero or the bits of a NaN must come
                    // through the object unchanged.
                    EXPECT_TRUE(SameBits(parts, expected)) << parts.Re << ", " << parts.Im;
                    ASSERT_EQ(V_VT(&late.V), VT_DISPATCH);
                    // Overwrites the early-bound parts, which have already been checked.
                    ASSERT_TRUE(PartsOf(V_DISPATCH(&late.V), parts));
                    EXPECT_TRUE(SameBits(parts, expected)) << parts.Re << ", " << parts.Im;
                }
            }
        }
    }
}

TEST_F(CalculatorCalls, EveryOperandKindGivesTheSameValue) {
    ::Complex record = {3, -4};
    ComPtr<IDispatch> number = Make({3, -4});
    // The two spellings differ on purpose, one with spaces and i, the other without spaces and
    // with j. Both stand for (3, -4).
    BSTR text = SysAllocString(L"3 - 4i");
    BSTR textRef = SysAllocString(L"3-4j");
    // The by-reference cases point at these locals, so they have to live until the last call.
    double r8 = 3;
    LONG i4 = 3;
    IDispatch* numberRef = number.Get();
    struct Case {
        const char* Name;
        VARIANT Operand;
        ::Complex Expected;
    };
    // The type is set after the value because a DECIMAL covers the whole VARIANT, the type field
    // included. VarDecFromR8 writes over that field, and a type set earlier could be lost.
    auto make = [](VARTYPE type, auto assign) {
        VARIANT v;
        VariantInit(&v);
        assign(v);
        V_VT(&v) = type;
        return v;
    };
    ForeignNumber foreign;
    // Each expected value is exact, as the results are compared bit for bit. Currency is an
    // integer scaled by 10000, so 12345 means 1.2345. The VT_I8 case is -2^53, the end of the
    // range in which a double holds every integer.
    std::vector<Case> cases = {
        {"VT_R8", make(VT_R8, [](VARIANT& v) { V_R8(&v) = 3; }), {3, 0}},
        {"another IComplexNumber", make(VT_DISPATCH, [&](VARIANT& v) { V_DISPATCH(&v) = &foreign; }), {2, 7.5}},
        {"VT_R4", make(VT_R4, [](VARIANT& v) { V_R4(&v) = -2.5f; }), {-2.5, 0}},
        {"VT_I2", make(VT_I2, [](VARIANT& v) { V_I2(&v) = -7; }), {-7, 0}},
        {"VT_I4", make(VT_I4, [](VARIANT& v) { V_I4(&v) = 100000; }), {100000, 0}},
        {"VT_UI1", make(VT_UI1, [](VARIANT& v) { V_UI1(&v) = 255; }), {255, 0}},
        {"VT_I8", make(VT_I8, [](VARIANT& v) { V_I8(&v) = -(1LL << 53); }), {-9007199254740992.0, 0}},
        {"VT_CY", make(VT_CY, [](VARIANT& v) { V_CY(&v).int64 = 12345; }), {1.2345, 0}},
        {"VT_DECIMAL", make(VT_DECIMAL, [](VARIANT& v) { VarDecFromR8(0.25, &V_DECIMAL(&v)); }), {0.25, 0}},
        {"VT_BSTR", make(VT_BSTR, [&](VARIANT& v) { V_BSTR(&v) = text; }), {3, -4}},
        {"VT_BSTR|VT_BYREF", make(VT_BSTR | VT_BYREF, [&](VARIANT& v) { V_BSTRREF(&v) = &textRef; }), {3, -4}},
        {"VT_R8|VT_BYREF", make(VT_R8 | VT_BYREF, [&](VARIANT& v) { V_R8REF(&v) = &r8; }), {3, 0}},
        {"VT_I4|VT_BYREF", make(VT_I4 | VT_BYREF, [&](VARIANT& v) { V_I4REF(&v) = &i4; }), {3, 0}},
        {"VT_DISPATCH", make(VT_DISPATCH, [&](VARIANT& v) { V_DISPATCH(&v) = number.Get(); }), {3, -4}},
        {"VT_DISPATCH|VT_BYREF",
         make(VT_DISPATCH | VT_BYREF, [&](VARIANT& v) { V_DISPATCHREF(&v) = &numberRef; }),
         {3, -4}},
        {"VT_RECORD",
         make(VT_RECORD,
              [&](VARIANT& v) {
                  V_RECORD(&v) = &record;
                  V_RECORDINFO(&v) = record_.Get();
              }),
         {3, -4}},
        {"VT_RECORD|VT_BYREF",
         make(VT_RECORD | VT_BYREF,
              [&](VARIANT& v) {
                  // A record by reference uses the same two fields as one by value; only the type
                  // flag differs.
                  V_RECORD(&v) = &record;
                  V_RECORDINFO(&v) = record_.Get();
              }),
         {3, -4}},
    };
    // Each kind also as a script passes a variable: VT_VARIANT | VT_BYREF.
    const size_t direct = cases.size();
    // The targets are copied to a vector of fixed size because cases grows in the loop below.
    // Growth can move its elements, and pointers into it would then dangle.
    std::vector<VARIANT> targets(direct);
    for (size_t i = 0; i < direct; ++i) targets[i] = cases[i].Operand;
    // Stops at the original count, since the loop appends to cases. The 17 direct kinds become 34
    // cases.
    for (size_t i = 0; i < direct; ++i) {
        VARIANT v;
        V_VT(&v) = VT_VARIANT | VT_BYREF;
        V_VARIANTREF(&v) = &targets[i];
        cases.push_back({cases[i].Name, v, cases[i].Expected});
    }
    for (size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(testing::Message() << c.Name << (i >= direct ? " in VT_VARIANT|VT_BYREF" : ""));
        ComPtr<IDispatch> sum;
        // Adding 0.0 converts the operand without changing its value. It would turn a part of -0.0
        // into 0.0, but no expected value here has one.
        ASSERT_EQ(calc_->Add(c.Operand, Real(0.0), sum.Put()), S_OK);
        ::Complex parts;
        ASSERT_TRUE(PartsOf(sum.Get(), parts));
        EXPECT_TRUE(SameBits(parts, c.Expected)) << parts.Re << ", " << parts.Im;

        // Late-bound, in either position.
        VARIANT slots[2] = {c.Operand, Real(-0.0)};
        // The operand is in slots[0] and so is the second one, whereas the early-bound call passed
        // it first. For VT_R8 this computes -0.0 + 3, which is again exactly 3.
        DISPPARAMS params = {slots, nullptr, 2, 0};
        Variant late;
        ASSERT_EQ(Call(2, &params, &late.V), S_OK);
        ASSERT_EQ(V_VT(&late.V), VT_DISPATCH);
        ASSERT_TRUE(PartsOf(V_DISPATCH(&late.V), parts));
        EXPECT_TRUE(SameBits(parts, c.Expected)) << parts.Re << ", " << parts.Im;
    }
    SysFreeString(text);
    SysFreeString(textRef);
    // Every use of the foreign object, direct, by reference and late-bound, must have given its
    // reference back.
    EXPECT_EQ(foreign.refs_, 1u);
}

TEST_F(CalculatorCalls, RefusedOperandsDescribeThemselves) {
    // An object with IDispatch that is expected not to count as a ComplexNumber, for the "another
    // object" case.
    ComPtr<IDispatch> otherObject;
    ASSERT_HRESULT_SUCCEEDED(math_->QueryInterface(IID_IDispatch, otherObject.PutVoid()));
    SAFEARRAY* array = SafeArrayCreateVector(VT_VARIANT, 0, 2);
    BSTR malformed = SysAllocString(L"3+");
    BSTR empty = SysAllocString(L"");
    // U+0131 is the dotless i, which looks much like the imaginary unit but is a different
    // character and must be refused.
    BSTR foreign = SysAllocString(L"3+4\x0131");
    struct Case {
        VARIANT Operand;
        const wchar_t* Expected;  // part of the description
    };
    auto make = [](VARTYPE type, auto assign) {
        VARIANT v;
        VariantInit(&v);
        assign(v);
        V_VT(&v) = type;
        return v;
    };
    // The order matters only for the first entry, which is used again after the loop as the
    // refused first operand. A VT_ERROR holding DISP_E_PARAMNOTFOUND is how Automation marks an
    // argument the caller left out.
    const Case cases[] = {
        {make(VT_EMPTY, [](VARIANT&) {}), L"operand 2 is Empty, not a ComplexNumber, a Complex, a number or a text"},
        {make(VT_NULL, [](VARIANT&) {}), L"operand 2 is Null"},
        {make(VT_BOOL, [](VARIANT& v) { V_BOOL(&v) = VARIANT_TRUE; }), L"operand 2 is a Boolean"},
        {make(VT_DATE, [](VARIANT& v) { V_DATE(&v) = 1; }), L"operand 2 is a Date"},
        {make(VT_ERROR, [](VARIANT& v) { V_ERROR(&v) = DISP_E_PARAMNOTFOUND; }), L"a missing argument"},
        {make(VT_DISPATCH, [&](VARIANT& v) { V_DISPATCH(&v) = otherObject.Get(); }), L"operand 2 is another object"},
        {make(VT_DISPATCH, [](VARIANT& v) { V_DISPATCH(&v) = nullptr; }), L"operand 2 is Nothing"},
        {make(VT_ARRAY | VT_VARIANT, [&](VARIANT& v) { V_ARRAY(&v) = array; }), L"operand 2 is an array"},
        {make(VT_BSTR, [&](VARIANT& v) { V_BSTR(&v) = malformed; }),
         L"operand 2, \"3+\", is not a complex number: a number followed by i or j was expected after \"+\""},
        {make(VT_BSTR, [&](VARIANT& v) { V_BSTR(&v) = empty; }), L"operand 2, \"\", is not"},
        {make(VT_BSTR, [&](VARIANT& v) { V_BSTR(&v) = nullptr; }), L"operand 2, \"\", is not"},
        {make(VT_BSTR, [&](VARIANT& v) { V_BSTR(&v) = foreign; }), L"is not a complex number: "},
    };
    // A valid first operand, so that the refusal can only be about the second.
    ComPtr<IDispatch> one = Make({1, 0});
    for (const Case& c : cases) {
        SCOPED_TRACE(Narrow(c.Expected));
        // Early-bound: the code, the error object, the result untouched; a
        // foreign error object left by an earlier call is replaced.
        SetForeignError();
        // A made-up address that serves only to be compared. It is kept in a raw pointer because
        // nothing may release or dereference it.
        IDispatch* untouched = reinterpret_cast<IDispatch*>(0x1234);
        EXPECT_EQ(calc_->Divide(Object(one.Get()), c.Operand, &untouched), DISP_E_TYPEMISMATCH);
        EXPECT_EQ(untouched, reinterpret_cast<IDispatch*>(0x1234));
        const ThreadError error = TakeError();
        // Fatal, since the checks below mean nothing without an error object.
        ASSERT_TRUE(error.Present);
        EXPECT_EQ(error.Source, L"ComplexMath.Calculator");
        EXPECT_TRUE(IsEqualGUID(error.Iid, IID_ICalculator));
        // The description must begin with the member's name, while the case's own text may stand
        // anywhere after it.
        EXPECT_EQ(error.Description.rfind(L"Calculator.Divide: ", 0), 0u) << Narrow(error.Description);
        EXPECT_NE(error.Description.find(c.Expected), std::wstring::npos) << Narrow(error.Description);

        // Late-bound: the same text in EXCEPINFO, and the argument's index.
        // An array is an operand there: the late-bound result is an array.
        if ((V_VT(&c.Operand) & VT_ARRAY) != 0) continue;
        // Set again because TakeError has just cleared the thread's error object.
        SetForeignError();
        // Last first: the refused operand, second in the call, is rgvarg[0].
        VARIANT slots[2] = {c.Operand, Object(one.Get())};
        DISPPARAMS params = {slots, nullptr, 2, 0};
        Variant late;
        EXCEPINFO exception = {};
        // An index neither argument has, so a 0 afterwards shows that the call wrote it.
        UINT argError = 99;
        EXPECT_EQ(Call(5, &params, &late.V, &exception, &argError), DISP_E_EXCEPTION);
        // The returned code says only that there is an exception; the refusal itself is in scode
        // and equals the early-bound code.
        EXPECT_EQ(exception.scode, DISP_E_TYPEMISMATCH);
        EXPECT_EQ(argError, 0u);  // rgvarg[0]: the second operand
        // The strings may be null, and std::wstring cannot be built from a null pointer.
        EXPECT_EQ(std::wstring(exception.bstrDescription ? exception.bstrDescription : L""), error.Description);
        EXPECT_EQ(std::wstring(exception.bstrSource ? exception.bstrSource : L""), L"ComplexMath.Calculator");
        EXPECT_EQ(V_VT(&late.V), VT_EMPTY);
        // The caller of Invoke owns the strings in EXCEPINFO. SysFreeString accepts null, so the
        // unused ones need no test.
        SysFreeString(exception.bstrDescription);
        SysFreeString(exception.bstrSource);
        SysFreeString(exception.bstrHelpFile);
        // Drops whatever error object the late-bound call left before the next case begins.
        TakeError();
    }
    // The first operand refused: its index, and the description says so.
    VARIANT slots[2] = {Object(one.Get()), cases[0].Operand};
    // The Empty operand is now in slots[1], so argError must be 1 while the text says operand 1.
    // In the loop above, index 0 went with operand 2: the index counts from the end and the text
    // from the start.
    DISPPARAMS params = {slots, nullptr, 2, 0};
    Variant late;
    EXCEPINFO exception = {};
    UINT argError = 99;
    EXPECT_EQ(Call(2, &params, &late.V, &exception, &argError), DISP_E_EXCEPTION);
    EXPECT_EQ(argError, 1u);
    ASSERT_NE(exception.bstrDescription, nullptr);
    EXPECT_EQ(std::wstring(exception.bstrDescription).rfind(L"Calculator.Add: operand 1 is Empty", 0), 0u);
    SysFreeString(exception.bstrDescription);
    SysFreeString(exception.bstrSource);
    SysFreeString(exception.bstrHelpFile);

    // Left until here because the cases borrowed the array and the strings.
    SafeArrayDestroy(array);
    SysFreeString(malformed);
    SysFreeString(empty);
    SysFreeString(foreign);
}

TEST_F(CalculatorCalls, SuccessLeavesNoErrorObject) {
    ComPtr<IDispatch> value;
    double modulus = 0;
    // Planted before each call, because without a stale error an empty slot afterwards would prove
    // nothing.
    SetForeignError();
    ASSERT_EQ(calc_->Make(3, 4, value.Put()), S_OK);
    EXPECT_FALSE(TakeError().Present);
    SetForeignError();
    ASSERT_EQ(calc_->Abs(Object(value.Get()), &modulus), S_OK);
    // The square root of 9 + 16 is exactly 5, so plain equality will do.
    EXPECT_EQ(modulus, 5.0);
    EXPECT_FALSE(TakeError().Present);
    SetForeignError();
    BSTR text = SysAllocString(L"i");
    ASSERT_EQ(calc_->Parse(text, value.Put()), S_OK);
    SysFreeString(text);
    EXPECT_FALSE(TakeError().Present);
}

TEST_F(CalculatorCalls, NullResultPointers) {
    EXPECT_EQ(calc_->Make(1, 2, nullptr), E_POINTER);
    // A null result pointer is described by an error object as well as by the code.
    EXPECT_TRUE(TakeError().Present);
    EXPECT_EQ(calc_->Abs(Real(1), nullptr), E_POINTER);
    EXPECT_EQ(calc_->Add(Real(1), Real(2), nullptr), E_POINTER);
    // The number 1 is also the wrong kind of argument, for which the answer would be
    // DISP_E_TYPEMISMATCH. E_POINTER here means that the result pointer is judged first.
    EXPECT_EQ(calc_->ToComplexArray(Real(1), nullptr), E_POINTER);
    ComPtr<IDispatch> value = Make({1, 2});
    ComPtr<IComplexNumber> number;
    ASSERT_HRESULT_SUCCEEDED(value->QueryInterface(IID_IComplexNumber, number.PutVoid()));
    EXPECT_EQ(number->get_Re(nullptr), E_POINTER);
    EXPECT_EQ(number->get_Text(nullptr), E_POINTER);
    // Clears what the failing calls left on the thread.
    TakeError();
}

TEST_F(CalculatorCalls, TextAndParse) {
    struct Case {
        ::Complex Value;
        const wchar_t* Text;
    };
    // The text leaves out a zero part and a coefficient of 1, so (4, 0) is "4" and (0, 1) is "i".
    // A positive exponent keeps its plus sign, as in 1e+300.
    const Case cases[] = {
        {{3, 4}, L"3+4i"}, {{3, -4}, L"3-4i"}, {{0, 1}, L"i"}, {{4, 0}, L"4"}, {{-2.5e-7, 1e300}, L"-2.5e-7+1e+300i"}};
    for (const Case& c : cases) {
        ComPtr<IDispatch> value = Make(c.Value);
        EXPECT_EQ(TextOf(value.Get()), c.Text);
        // The default member, late-bound, is the text.
        DISPPARAMS none = {nullptr, nullptr, 0, 0};
        Variant late;
        ASSERT_EQ(value->Invoke(DISPID_VALUE, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_PROPERTYGET, &none, &late.V,
                                nullptr, nullptr),
                  S_OK);
        ASSERT_EQ(V_VT(&late.V), VT_BSTR);
        EXPECT_EQ(std::wstring(V_BSTR(&late.V)), c.Text);
    }
    // Parse(z.Text) gives back every bit, special values included.
    const ::Complex roundTrip[] = {{-0.0, 0.0},   {0.0, -0.0}, {Inf, -Inf}, {NaN, 1}, {5e-324, -1.7976931348623157e308},
                                   {0.1, 1.0 / 3}};
    // 0.1 and 1/3 have no exact binary form, so they come back only if the text carries enough
    // digits. The pair 5e-324 and -1.7976931348623157e308 covers the smallest and the largest
    // magnitude.
    for (const ::Complex& z : roundTrip) {
        ComPtr<IDispatch> value = Make(z), back;
        BSTR text = nullptr;
        ComPtr<IComplexNumber> number;
        ASSERT_HRESULT_SUCCEEDED(value->QueryInterface(IID_IComplexNumber, number.PutVoid()));
        ASSERT_EQ(number->get_Text(&text), S_OK);
        // Copies the text into the trace, so the string can be freed while the trace is still in
        // force.
        SCOPED_TRACE(Narrow(std::wstring(text)));
        ASSERT_EQ(calc_->Parse(text, back.Put()), S_OK);
        SysFreeString(text);
        ::Complex parts;
        ASSERT_TRUE(PartsOf(back.Get(), parts));
        EXPECT_TRUE(cmtest::SameValue(parts.Re, z.Re) && cmtest::SameValue(parts.Im, z.Im))
            << parts.Re << ", " << parts.Im;
    }
    BSTR bad = SysAllocString(L"3++4i");
    // Starts as null and has to be null after the refusal as well.
    IDispatch* untouched = nullptr;
    EXPECT_EQ(calc_->Parse(bad, &untouched), DISP_E_TYPEMISMATCH);
    EXPECT_EQ(untouched, nullptr);
    SysFreeString(bad);
    const ThreadError error = TakeError();
    EXPECT_EQ(error.Description.rfind(L"Calculator.Parse: \"3++4i\" is not a complex number", 0), 0u)
        << Narrow(error.Description);

    // Late-bound (the type information makes this call): the same text, the
    // argument's index, and the result left empty.
    VARIANT arg;
    V_VT(&arg) = VT_BSTR;
    // This string belongs to arg and is freed by the VariantClear at the end of the test.
    V_BSTR(&arg) = SysAllocString(L"3++4i");
    DISPPARAMS params = {&arg, nullptr, 1, 0};
    Variant late;
    EXCEPINFO exception = {};
    UINT argError = 99;
    // 20 is the dispatch id of Parse.
    EXPECT_EQ(Call(20, &params, &late.V, &exception, &argError), DISP_E_EXCEPTION);
    EXPECT_EQ(exception.scode, DISP_E_TYPEMISMATCH);
    EXPECT_EQ(argError, 0u);
    EXPECT_EQ(V_VT(&late.V), VT_EMPTY);
    // Compared with the description saved from the early-bound call, so both ways of calling must
    // word the refusal alike.
    EXPECT_EQ(std::wstring(exception.bstrDescription ? exception.bstrDescription : L""), error.Description);
    SysFreeString(exception.bstrDescription);
    SysFreeString(exception.bstrSource);
    SysFreeString(exception.bstrHelpFile);
    VariantClear(&arg);
}

TEST_F(CalculatorCalls, ReadOnlyParts) {
    ComPtr<IDispatch> value = Make({1, 2});
    VARIANT v = Real(5);
    DISPID put = DISPID_PROPERTYPUT;
    // A property put passes the new value as an argument named DISPID_PROPERTYPUT, hence the one
    // named argument. The call is well formed, so the refusal is about the member and not about
    // the arguments.
    DISPPARAMS params = {&v, &put, 1, 1};
    EXPECT_EQ(value->Invoke(1, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_PROPERTYPUT, &params, nullptr, nullptr, nullptr),
              DISP_E_MEMBERNOTFOUND);
    ::Complex parts;
    ASSERT_TRUE(PartsOf(value.Get(), parts));
    // Still the 1 it was made with, not the 5 of the attempted put.
    EXPECT_EQ(parts.Re, 1.0);
}

TEST_F(CalculatorCalls, StableNamesAndIds) {
    // The position gives the id: names[0] is member 1 and names[19] is member 20. Clients may have
    // the ids compiled in, so an entry must not be moved to suit a renumbered interface.
    const wchar_t* names[] = {L"Make", L"Add",   L"Subtract",       L"Multiply", L"Divide", L"Abs", L"Arg",  L"Norm",
                              L"Conj", L"Sqrt",  L"Polar",          L"Cos",      L"Cosh",   L"Sin", L"Sinh", L"Exp",
                              L"Log",  L"Log10", L"ToComplexArray", L"Parse"};
    for (DISPID id = 1; id <= 20; ++id) {
        LPOLESTR name = const_cast<LPOLESTR>(names[id - 1]);
        DISPID found = 0;
        EXPECT_EQ(calc_->GetIDsOfNames(IID_NULL, &name, 1, LOCALE_USER_DEFAULT, &found), S_OK);
        EXPECT_EQ(found, id) << Narrow(names[id - 1]);
    }
    ComPtr<IDispatch> value = Make({1, 2});
    const wchar_t* parts[] = {L"Re", L"Im", L"Text"};
    // Text has DISPID_VALUE, which makes it the default member, the one a script reads when it
    // uses the object as a plain value.
    const DISPID ids[] = {1, 2, DISPID_VALUE};
    for (int i = 0; i < 3; ++i) {
        LPOLESTR name = const_cast<LPOLESTR>(parts[i]);
        DISPID found = 0;
        EXPECT_EQ(value->GetIDsOfNames(IID_NULL, &name, 1, LOCALE_USER_DEFAULT, &found), S_OK);
        EXPECT_EQ(found, ids[i]);
    }
}

// The members the Calculator calls itself when late-bound answer as the
// platform's type information does when it makes the same call.
TEST_F(CalculatorCalls, DirectCallsAnswerAsTheTypeInformationDoes) {
    ComPtr<ITypeInfo> info;
    // This type information makes the second call of each pair below, as the standard to compare
    // with.
    ASSERT_EQ(calc_->GetTypeInfo(0, LOCALE_USER_DEFAULT, info.Put()), S_OK);
    ComPtr<IDispatch> value = Make({3, -4});
    BSTR text = SysAllocString(L"1+2i");
    BSTR malformed = SysAllocString(L"1+2");
    VARIANT truth;
    V_VT(&truth) = VT_BOOL;
    V_BOOL(&truth) = VARIANT_TRUE;
    VARIANT textOperand, malformedOperand;
    V_VT(&textOperand) = VT_BSTR;
    V_BSTR(&textOperand) = text;
    V_VT(&malformedOperand) = VT_BSTR;
    V_BSTR(&malformedOperand) = malformed;
    struct Case {
        DISPID Id;
        std::vector<VARIANT> Args;  // last first, as rgvarg
    };
    // Five calls succeed and three are refused: Divide for its first operand, Sqrt for its text
    // and Multiply for its second operand. The first entry is Add("1+2i", 3-4i), which gives 4-2i,
    // and the second is Subtract(3-4i, 2), which gives 1-4i.
    const Case cases[] = {
        {2, {Object(value.Get()), textOperand}},
        {3, {Real(2), Object(value.Get())}},
        {6, {textOperand}},
        {17, {Real(-1)}},
        {18, {Object(value.Get())}},
        {5, {Real(1), truth}},
        {10, {malformedOperand}},
        {4, {truth, Object(value.Get())}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "member " << c.Id << ", " << c.Args.size() << " arguments");
        // A copy, because DISPPARAMS needs a pointer to non-const arguments. Both calls read the
        // same array.
        std::vector<VARIANT> args = c.Args;
        DISPPARAMS params = {args.data(), nullptr, static_cast<UINT>(args.size()), 0};
        Variant direct, platform;
        EXCEPINFO directException = {}, platformException = {};
        const HRESULT directHr = Call(c.Id, &params, &direct.V, &directException);
        // The instance is passed as an untyped pointer, and the type information calls through its
        // method table. The cast makes sure it points to ICalculator, the interface being
        // described.
        const HRESULT platformHr = info->Invoke(static_cast<ICalculator*>(calc_.Get()), c.Id, DISPATCH_METHOD, &params,
                                                &platform.V, &platformException, nullptr);
        EXPECT_EQ(directHr, platformHr);
        // A failed call leaves the result empty (the platform alone types it as an object).
        EXPECT_EQ(V_VT(&direct.V), SUCCEEDED(directHr) ? V_VT(&platform.V) : VARTYPE{VT_EMPTY});
        // The result is examined by its type, as members here return either an object or a double.
        // Objects are compared by their parts, since each call makes its own.
        if (SUCCEEDED(directHr) && V_VT(&direct.V) == VT_DISPATCH) {
            ::Complex a, b;
            ASSERT_TRUE(PartsOf(V_DISPATCH(&direct.V), a));
            ASSERT_TRUE(PartsOf(V_DISPATCH(&platform.V), b));
            EXPECT_TRUE(SameBits(a, b));
        } else if (SUCCEEDED(directHr) && V_VT(&direct.V) == VT_R8) {
            EXPECT_TRUE(cmtest::SameValue(V_R8(&direct.V), V_R8(&platform.V)));
        }
        EXPECT_EQ(directException.scode, platformException.scode);
        // Treats a missing string as an empty one, so two calls that both give none compare equal.
        auto text = [](BSTR b) { return std::wstring(b != nullptr ? b : L""); };
        EXPECT_EQ(text(directException.bstrDescription), text(platformException.bstrDescription));
        EXPECT_EQ(text(directException.bstrSource), text(platformException.bstrSource));
        // Each call filled an EXCEPINFO of its own, so both sets of strings are freed.
        for (EXCEPINFO* e : {&directException, &platformException}) {
            SysFreeString(e->bstrDescription);
            SysFreeString(e->bstrSource);
            SysFreeString(e->bstrHelpFile);
        }
        TakeError();
    }
    SysFreeString(text);
    SysFreeString(malformed);
}

// Log is guarded as IComplexMath's is: a trap the caller unmasked gives
// E_FAIL, no result, a description, and the caller's state as it was.
__attribute__((noinline)) static HRESULT LogUnderTraps(ICalculator* calc, IDispatch** result, fptest::State& before,
                                                       fptest::State& after) {
    const fptest::State original = fptest::Read();
    // The logarithm of 2 is irrational, so computing it has to round and raises the inexact
    // condition that is unmasked here.
    fptest::Load(fptest::With(original, fptest::Inexact, fptest::Inexact, 0, 0));
    // Read back after loading, so the comparison starts from the state the processor really has,
    // not from the one asked for.
    before = fptest::Read();
    // No test macro runs while the trap is unmasked, since ordinary floating-point work could set
    // it off. The outcome is kept and judged by the caller.
    const HRESULT hr = calc->Log(Real(2), result);
    after = fptest::Read();
    // Done before returning, so the caller's checks do not run with the trap still unmasked.
    fptest::Load(fptest::Quiet(original));
    return hr;
}

TEST_F(CalculatorCalls, LogUnderAnUnmaskedTrap) {
    IDispatch* untouched = nullptr;
    fptest::State before, after;
    EXPECT_EQ(LogUnderTraps(calc_.Get(), &untouched, before, after), E_FAIL);
    // The pointer was null before the call, so this shows that no object was handed out along with
    // E_FAIL.
    EXPECT_EQ(untouched, nullptr);
    // The guard may change the floating-point state while it works but has to put it back, even
    // when the calculation fails.
    EXPECT_TRUE(before == after);
    const ThreadError error = TakeError();
    EXPECT_EQ(error.Description.rfind(L"Calculator.Log: ", 0), 0u) << Narrow(error.Description);
    EXPECT_EQ(error.Source, L"ComplexMath.Calculator");
}

// A wrong argument count never reaches the member: the Calculator describes
// it as an exception whose EXCEPINFO keeps DISP_E_BADPARAMCOUNT, where the
// type information alone answers the bare code, which script hosts show as
// their own generic message.
TEST_F(CalculatorCalls, WrongArgumentCountsAreDescribed) {
    // Add is tried one below and one above its count of 2. Format accepts a range, so 4 is the
    // first count too many. The wording follows the number: "none was", "1 was", "2 were".
    const struct {
        DISPID Id;
        UINT Count;
        const wchar_t* Expected;
    } cases[] = {
        {2, 1, L"Calculator.Add takes 2 operands (a, b); 1 was given"},
        {2, 3, L"Calculator.Add takes 2 operands (a, b); 3 were given"},
        {10, 0, L"Calculator.Sqrt takes 1 operand (a); none was given"},
        {1, 1, L"Calculator.Make takes 2 numbers (re, im); 1 was given"},
        {20, 2, L"Calculator.Parse takes 1 text (text); 2 were given"},
        {38, 1, L"Calculator.LogBase takes 2 operands (z, base); 1 was given"},
        {47, 4, L"Calculator.Format takes 1 to 3 arguments (z, digits, suffix); 4 were given"},
    };
    for (const auto& c : cases) {
        // Every argument is the number 1, even for Parse, which wants a text. The expected answer
        // is still about the count, so the count must be judged before the types.
        std::vector<VARIANT> args(c.Count, Real(1));
        DISPPARAMS params = {args.data(), nullptr, c.Count, 0};
        Variant result;
        EXCEPINFO exception = {};
        EXPECT_EQ(Call(c.Id, &params, &result.V, &exception), DISP_E_EXCEPTION) << c.Id;
        // The count error stays in scode, where a caller can still tell it from a refused operand.
        EXPECT_EQ(exception.scode, DISP_E_BADPARAMCOUNT) << c.Id;
        EXPECT_EQ(std::wstring(exception.bstrDescription != nullptr ? exception.bstrDescription : L""), c.Expected);
        EXPECT_EQ(V_VT(&result.V), VT_EMPTY);
        SysFreeString(exception.bstrDescription);
        SysFreeString(exception.bstrSource);
        SysFreeString(exception.bstrHelpFile);
        // Leaves no error object behind for the next case or test.
        TakeError();
    }
}
