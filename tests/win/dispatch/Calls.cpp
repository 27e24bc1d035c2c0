// IDispatch on the ComplexMath object, through the DLL's exports, with the
// type library registered: type information, name lookup, every method late
// bound against the same call early bound, and the failures a late-bound
// caller can provoke.
#include <cmath>
#include <cstring>
#include <limits>
#include <string>

#include "DispatchTest.h"

using namespace dsptest;

namespace {

constexpr double Inf = std::numeric_limits<double>::infinity();
constexpr double NaN = std::numeric_limits<double>::quiet_NaN();

// Registers the type library once for the whole test program, before the first test runs, and
// removes it after the last one. A failed registration is reported from SetUp.
class Registered : public ::testing::Environment {
public:
    void SetUp() override { ASSERT_HRESULT_SUCCEEDED(registration_.Register()); }
    void TearDown() override { registration_.Unregister(); }

private:
    TypeLibRegistration registration_;
};

// The initialiser runs before main, which is how the environment is known by the time the tests
// start. GoogleTest takes ownership of the object and deletes it, so nothing here may delete it.
const auto* const registered = ::testing::AddGlobalTestEnvironment(new Registered);

// Each test gets its own object and its own reference to the record description. The description
// is read from the library file, so building record arguments does not depend on the registration.
class DispatchCalls : public ::testing::Test {
protected:
    void SetUp() override {
        math_ = cmtest::Server::Instance().Create();
        ASSERT_TRUE(math_);
        record_ = ComplexRecordInfo();
        ASSERT_TRUE(record_);
    }

    // One place for the arguments that stay the same between calls. The defaults describe a plain
    // method call whose caller wants neither the argument-error index nor an exception record;
    // both are then passed as null, which Invoke has to accept.
    HRESULT Call(DISPID id, DISPPARAMS* params, VARIANT* result, UINT* argError = nullptr,
                 WORD flags = DISPATCH_METHOD, EXCEPINFO* exception = nullptr) {
        // The second parameter of Invoke is reserved and has to be IID_NULL.
        return math_->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, flags, params, result, exception, argError);
    }

    ComPtr<IComplexMath> math_;
    ComPtr<IRecordInfo> record_;
};

// Compares bytes, not numbers: -0.0 and 0.0 differ here although == calls them equal, and a NaN
// matches a NaN of the same bits although == never does. Late and early binding therefore have to
// agree on signs of zero and NaN payloads too.
bool SameBits(const ::Complex& a, const ::Complex& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// Beside ordinary numbers, these hold both zeros, values near the top of the range, infinities,
// NaNs and the smallest denormal. The nine values give 81 pairs for each two-operand method.
const ::Complex Values[] = {
    {3, 4}, {-0.0, 2.5}, {0.0, -0.0}, {1e308, -1e308}, {Inf, NaN}, {-Inf, 1}, {5e-324, -1}, {-2, 0}, {NaN, NaN},
};

}  // namespace

TEST_F(DispatchCalls, TypeInformation) {
    // Starts at a value other than the expected 1, so the check fails if the call leaves it alone.
    UINT count = 7;
    EXPECT_EQ(math_->GetTypeInfoCount(&count), S_OK);
    EXPECT_EQ(count, 1u);

    // Any index: the interface's type information, with a reference for each caller.
    ComPtr<ITypeInfo> first, fifth;
    ASSERT_EQ(math_->GetTypeInfo(0, LOCALE_USER_DEFAULT, first.Put()), S_OK);
    ASSERT_EQ(math_->GetTypeInfo(5, LOCALE_USER_DEFAULT, fifth.Put()), S_OK);
    ASSERT_TRUE(first);
    EXPECT_EQ(first.Get(), fifth.Get());
    // AddRef returns the new count, so an AddRef and Release pair reads the count without changing
    // it. If first and fifth are the only two references, before is 3; dropping fifth leaves 1,
    // and after is 2. A difference of exactly 1 shows that the second GetTypeInfo call added a
    // reference of its own.
    const ULONG before = first->AddRef();
    first->Release();
    fifth.Reset();
    const ULONG after = first->AddRef();
    first->Release();
    EXPECT_EQ(after, before - 1);

    TYPEATTR* attributes = nullptr;
    // The attributes belong to the type information and go back through ReleaseTypeAttr on the
    // same object, not through a free function.
    ASSERT_HRESULT_SUCCEEDED(first->GetTypeAttr(&attributes));
    EXPECT_TRUE(IsEqualGUID(attributes->guid, IID_IComplexMath));
    first->ReleaseTypeAttr(attributes);

    EXPECT_EQ(math_->GetTypeInfo(0, LOCALE_USER_DEFAULT, nullptr), E_POINTER);
}

TEST_F(DispatchCalls, NamesToIds) {
    // Names[0] is the member and the names after it are its parameters. Ids runs parallel to
    // Names: a dispatch id first, then zero-based parameter positions.
    struct Case {
        std::vector<const wchar_t*> Names;
        HRESULT Expected;
        std::vector<DISPID> Ids;
    };
    // Polar asked for as theta, rho gives {11, 1, 0}: ids follow the order of the question, not of
    // the declaration. With Add and an unknown c the call fails, yet the method's own id 2 is
    // still delivered and only the second slot becomes DISPID_UNKNOWN. Ad and Addd check that
    // neither a prefix nor a longer name counts as a match.
    const Case cases[] = {
        {{L"Add"}, S_OK, {2}},
        {{L"add"}, S_OK, {2}},  // the type information ignores case
        {{L"ToComplexArray"}, S_OK, {19}},
        {{L"Divide", L"b"}, S_OK, {5, 1}},  // a parameter name
        {{L"Polar", L"theta", L"rho"}, S_OK, {11, 1, 0}},
        {{L"Nope"}, DISP_E_UNKNOWNNAME, {DISPID_UNKNOWN}},
        {{L"Add", L"c"}, DISP_E_UNKNOWNNAME, {2, DISPID_UNKNOWN}},
        {{L"Ad"}, DISP_E_UNKNOWNNAME, {DISPID_UNKNOWN}},
        {{L"Addd"}, DISP_E_UNKNOWNNAME, {DISPID_UNKNOWN}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "first name " << static_cast<const void*>(c.Names[0]));
        // The filler is none of the expected ids, so a slot that the call skips shows up in the
        // comparison below.
        std::vector<DISPID> ids(c.Names.size(), 12345);
        EXPECT_EQ(math_->GetIDsOfNames(IID_NULL, const_cast<LPOLESTR*>(c.Names.data()),
                                       static_cast<UINT>(c.Names.size()), LOCALE_USER_DEFAULT, ids.data()),
                  c.Expected);
        EXPECT_EQ(ids, c.Ids);
    }

    // A count of 0 writes nothing.
    DISPID untouched = 12345;
    // With a count of 0 neither the name array nor the id array may be touched, so a null name
    // does no harm here.
    LPOLESTR none[] = {nullptr};
    EXPECT_EQ(math_->GetIDsOfNames(IID_NULL, none, 0, LOCALE_USER_DEFAULT, &untouched), S_OK);
    EXPECT_EQ(untouched, 12345);
}

TEST_F(DispatchCalls, EveryNameAsTheTypeInformationGivesIt) {
    // A second source of ids, read from the library file without going through the object. The
    // test compares the two answers instead of repeating the numbers.
    ComPtr<ITypeInfo> info = InterfaceTypeInfo();
    ASSERT_TRUE(info);
    const wchar_t* names[] = {L"Make", L"Add",   L"Subtract", L"Multiply", L"Divide", L"Abs", L"Arg",
                              L"Norm", L"Conj",  L"Sqrt",     L"Polar",    L"Cos",    L"Cosh", L"Sin",
                              L"Sinh", L"Exp",   L"Log",      L"Log10",    L"ToComplexArray"};
    for (const wchar_t* name : names) {
        LPOLESTR n = const_cast<LPOLESTR>(name);
        // Both start at 0, which is no member's id here, but equality alone would also hold if
        // neither call wrote anything. The two S_OK checks above the comparison rule that out.
        DISPID ours = 0, theirs = 0;
        EXPECT_EQ(math_->GetIDsOfNames(IID_NULL, &n, 1, LOCALE_USER_DEFAULT, &ours), S_OK);
        EXPECT_EQ(info->GetIDsOfNames(&n, 1, &theirs), S_OK);
        EXPECT_EQ(ours, theirs) << static_cast<const void*>(name);
    }
}

// Each method late bound, records passed each way, against the early-bound call.
TEST_F(DispatchCalls, RecordMethodsMatchEarlyBinding) {
    using Binary = HRESULT (*)(IComplexMath*, ::Complex*, ::Complex*, ::Complex*);
    using Unary = HRESULT (*)(IComplexMath*, ::Complex*, ::Complex*);
    using Real = HRESULT (*)(IComplexMath*, ::Complex*, double*);
    // Each row ties a dispatch id to the early-bound call of the same method. The lambdas capture
    // nothing, which is what lets them convert to plain function pointers. A row whose id and
    // lambda disagree would compare two different methods, so change both together.
    const struct {
        DISPID Id;
        Binary Call;
    } binaries[] = {
        {2, [](IComplexMath* m, ::Complex* a, ::Complex* b, ::Complex* r) { return m->Add(a, b, r); }},
        {3, [](IComplexMath* m, ::Complex* a, ::Complex* b, ::Complex* r) { return m->Subtract(a, b, r); }},
        {4, [](IComplexMath* m, ::Complex* a, ::Complex* b, ::Complex* r) { return m->Multiply(a, b, r); }},
        {5, [](IComplexMath* m, ::Complex* a, ::Complex* b, ::Complex* r) { return m->Divide(a, b, r); }},
    };
    const struct {
        DISPID Id;
        Unary Call;
    } unaries[] = {
        {9, [](IComplexMath* m, ::Complex* a, ::Complex* r) { return m->Conj(a, r); }},
        {10, [](IComplexMath* m, ::Complex* a, ::Complex* r) { return m->Sqrt(a, r); }},
        {12, [](IComplexMath* m, ::Complex* a, ::Complex* r) { return m->Cos(a, r); }},
        {13, [](IComplexMath* m, ::Complex* a, ::Complex* r) { return m->Cosh(a, r); }},
        {14, [](IComplexMath* m, ::Complex* a, ::Complex* r) { return m->Sin(a, r); }},
        {15, [](IComplexMath* m, ::Complex* a, ::Complex* r) { return m->Sinh(a, r); }},
        {16, [](IComplexMath* m, ::Complex* a, ::Complex* r) { return m->Exp(a, r); }},
        {17, [](IComplexMath* m, ::Complex* a, ::Complex* r) { return m->Log(a, r); }},
        {18, [](IComplexMath* m, ::Complex* a, ::Complex* r) { return m->Log10(a, r); }},
    };
    // These methods deliver a double, not a record, so their late-bound results are read as VT_R8
    // further down.
    const struct {
        DISPID Id;
        Real Call;
    } reals[] = {
        {6, [](IComplexMath* m, ::Complex* a, double* r) { return m->Abs(a, r); }},
        {7, [](IComplexMath* m, ::Complex* a, double* r) { return m->Arg(a, r); }},
        {8, [](IComplexMath* m, ::Complex* a, double* r) { return m->Norm(a, r); }},
    };

    // The whole set runs once for each way of passing a record. One round makes 9 * 9 unary, 3 * 9
    // real and 4 * 81 binary late-bound calls, 432 in all.
    for (Passing passing : {Passing::Record, Passing::RecordByRef, Passing::VariantByRef}) {
        SCOPED_TRACE(PassingName(passing));
        for (const ::Complex& x : Values) {
            for (const auto& m : unaries) {
                SCOPED_TRACE(testing::Message() << "dispid " << m.Id << " a (" << x.Re << ", " << x.Im << ")");
                ::Complex a = x, early = {};
                const HRESULT expected = m.Call(math_.Get(), &a, &early);
                // The slot points at a itself, not at a copy. That is why a has to outlive the
                // call, and why the test can tell afterwards whether the method wrote to its
                // argument.
                Args args{Arg::Record(&a, record_.Get(), passing)};
                // A new Variant for each call. Its destructor clears the result, which releases
                // the record that the call allocated.
                Variant result;
                ASSERT_EQ(Call(m.Id, args.Params(), &result.V), expected);
                ::Complex late;
                ASSERT_TRUE(RecordResult(result.V, late));
                EXPECT_TRUE(SameBits(late, early));
                EXPECT_TRUE(SameBits(a, x)) << "the argument changed";
            }
            for (const auto& m : reals) {
                SCOPED_TRACE(testing::Message() << "dispid " << m.Id << " a (" << x.Re << ", " << x.Im << ")");
                ::Complex a = x;
                double early = 0;
                ASSERT_EQ(m.Call(math_.Get(), &a, &early), S_OK);
                Args args{Arg::Record(&a, record_.Get(), passing)};
                Variant result;
                ASSERT_EQ(Call(m.Id, args.Params(), &result.V), S_OK);
                // The value of a VARIANT is a union, so V_R8 means something only once the type is
                // known. The assertion stops the test before a wrong member is read.
                ASSERT_EQ(V_VT(&result.V), VT_R8);
                EXPECT_TRUE(cmtest::SameValue(V_R8(&result.V), early));
            }
            for (const ::Complex& y : Values) {
                for (const auto& m : binaries) {
                    SCOPED_TRACE(testing::Message() << "dispid " << m.Id << " a (" << x.Re << ", " << x.Im
                                                    << ") b (" << y.Re << ", " << y.Im << ")");
                    ::Complex a = x, b = y, early = {};
                    ASSERT_EQ(m.Call(math_.Get(), &a, &b, &early), S_OK);
                    // Operands are listed in source order and Args reverses them, so rgvarg[0]
                    // holds b and rgvarg[1] holds a. Subtract and Divide would expose a swap; Add
                    // and Multiply mostly would not.
                    Args args{Arg::Record(&a, record_.Get(), passing), Arg::Record(&b, record_.Get(), passing)};
                    Variant result;
                    ASSERT_EQ(Call(m.Id, args.Params(), &result.V), S_OK);
                    ::Complex late;
                    ASSERT_TRUE(RecordResult(result.V, late));
                    EXPECT_TRUE(SameBits(late, early));
                    EXPECT_TRUE(SameBits(a, x) && SameBits(b, y)) << "an argument changed";
                }
            }
        }
    }
}

TEST_F(DispatchCalls, DoubleMethodsMatchEarlyBinding) {
    // Ten values against each other make 100 pairs for each of the two methods, with both zeros,
    // both infinities and NaN in either position.
    const double reals[] = {-0.0, 0.0, 2.5, -3, 1e308, 5e-324, Inf, -Inf, NaN, 0.7853981633974483};
    // 1 is Make and 11 is Polar, the two methods that take a pair of doubles and deliver a record.
    for (DISPID id : {1, 11}) {
        for (double x : reals) {
            for (double y : reals) {
                SCOPED_TRACE(testing::Message() << "dispid " << id << " (" << x << ", " << y << ")");
                ::Complex early = {};
                ASSERT_EQ(id == 1 ? math_->Make(x, y, &early) : math_->Polar(x, y, &early), S_OK);
                Args args{Arg::Real(x), Arg::Real(y)};
                Variant result;
                ASSERT_EQ(Call(id, args.Params(), &result.V), S_OK);
                ::Complex late;
                ASSERT_TRUE(RecordResult(result.V, late));
                EXPECT_TRUE(SameBits(late, early));
            }
        }
    }
}

// Numbers of other types are coerced to double, by value or by reference.
TEST_F(DispatchCalls, NumbersAreCoerced) {
    // Cases 3 and 4 below hold pointers to these two variables, so both have to live until the
    // last call.
    double byRef = 6.25;
    VARIANT referenced;
    V_VT(&referenced) = VT_R8;
    V_R8(&referenced) = -1.5;
    VARIANT cases[5];
    for (VARIANT& v : cases) VariantInit(&v);
    V_VT(&cases[0]) = VT_I4, V_I4(&cases[0]) = -7;
    V_VT(&cases[1]) = VT_R4, V_R4(&cases[1]) = 0.5f;
    // VARIANT_TRUE is -1, and coercion to double keeps that number: the expected value is -1, not
    // 1.
    V_VT(&cases[2]) = VT_BOOL, V_BOOL(&cases[2]) = VARIANT_TRUE;
    V_VT(&cases[3]) = VT_R8 | VT_BYREF, V_R8REF(&cases[3]) = &byRef;
    V_VT(&cases[4]) = VT_VARIANT | VT_BYREF, V_VARIANTREF(&cases[4]) = &referenced;
    // In the order of cases. 0.5 has an exact float form, so widening the VT_R4 adds no rounding
    // error and an exact result can be expected.
    const double expected[] = {-7, 0.5, -1, 6.25, -1.5};
    for (int i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        // Make(re, im): rgvarg holds im first.
        VARIANT rgvarg[2] = {cases[i], cases[i]};
        DISPPARAMS params = {rgvarg, nullptr, 2, 0};
        Variant result;
        ASSERT_EQ(Call(1, &params, &result.V), S_OK);
        ::Complex late;
        ASSERT_TRUE(RecordResult(result.V, late));
        EXPECT_TRUE(cmtest::SameComplex(late, expected[i], expected[i]));
    }
}

// What script hosts do: ask for a method and a property get at once, chain
// results, and sometimes discard the result.
TEST_F(DispatchCalls, ScriptHostStyle) {
    // Make(3, 4) gives 3+4i, whose modulus is sqrt(9 + 16) = 5 exactly, so the check on Abs can
    // use plain equality.
    Args make{Arg::Real(3), Arg::Real(4)};
    Variant z;
    ASSERT_EQ(Call(1, make.Params(), &z.V, nullptr, DISPATCH_METHOD | DISPATCH_PROPERTYGET), S_OK);
    // Hands the previous result on by reference, as a script variable would be. The record still
    // belongs to z, so byRef must not be cleared.
    VARIANT byRef;
    V_VT(&byRef) = VT_VARIANT | VT_BYREF;
    V_VARIANTREF(&byRef) = &z.V;
    DISPPARAMS params = {&byRef, nullptr, 1, 0};
    Variant modulus;
    ASSERT_EQ(Call(6, &params, &modulus.V, nullptr, DISPATCH_METHOD | DISPATCH_PROPERTYGET), S_OK);
    ASSERT_EQ(V_VT(&modulus.V), VT_R8);
    EXPECT_EQ(V_R8(&modulus.V), 5.0);
    // A null result pointer has to be accepted: the method still runs and its value is dropped.
    EXPECT_EQ(Call(6, &params, nullptr), S_OK);  // result not wanted

    // Divide by named arguments, b given before a.
    ::Complex a = {1, 2}, b = {3, -4}, early;
    ASSERT_EQ(math_->Divide(&a, &b, &early), S_OK);
    // The Arg temporaries are gone after this statement, but the copied slots stay valid because
    // Passing::Record points at a and b themselves. With Passing::VariantByRef a slot would point
    // at the Target inside a dead temporary.
    VARIANT rgvarg[2] = {Arg::Record(&b, record_.Get(), Passing::Record).Slot,
                         Arg::Record(&a, record_.Get(), Passing::Record).Slot};
    // named[i] gives the parameter that rgvarg[i] fills: 1 is b and 0 is a. The correct quotient
    // is (1+2i)/(3-4i) = -0.2+0.4i, while ignoring the names and swapping the operands would give
    // -1-2i.
    DISPID named[2] = {1, 0};
    // Both counts are 2: two arguments in total, and both of them named, so no positional argument
    // is left over.
    DISPPARAMS namedParams = {rgvarg, named, 2, 2};
    Variant quotient;
    ASSERT_EQ(Call(5, &namedParams, &quotient.V), S_OK);
    ::Complex late;
    ASSERT_TRUE(RecordResult(quotient.V, late));
    EXPECT_TRUE(SameBits(late, early));
}

// Every failure leaves the result, and where it names no argument the
// argument-error index, as they were.
TEST_F(DispatchCalls, RefusedCalls) {
    ::Complex a = {1, 2};
    // Its slot is copied into many cases below. The copies share a and the record description
    // without owning either, so none of them may be cleared.
    Arg record = Arg::Record(&a, record_.Get(), Passing::Record);
    VARIANT text;
    V_VT(&text) = VT_BSTR;
    // The only allocation among these arguments. Several cases copy the pointer, so it is freed
    // once, after the loop.
    V_BSTR(&text) = SysAllocString(L"not a number");
    // VT_ERROR with DISP_E_PARAMNOTFOUND is how Automation callers mark an argument left out. Its
    // slot still counts, so the call passes the count check and fails later, with
    // DISP_E_PARAMNOTOPTIONAL.
    VARIANT missing;
    V_VT(&missing) = VT_ERROR;
    V_ERROR(&missing) = DISP_E_PARAMNOTFOUND;
    VARIANT empty;
    VariantInit(&empty);
    // Still labelled VT_RECORD, but with the data pointer gone; noDescription below loses the
    // other pointer instead. A look at the type alone would let both through.
    VARIANT nullRecord = record.Slot;
    V_RECORD(&nullRecord) = nullptr;
    VARIANT noDescription = record.Slot;
    V_RECORDINFO(&noDescription) = nullptr;
    VARIANT real = Arg::Real(2).Slot;

    // ArgError is an index into rgvarg and therefore counts from the last argument: in a call with
    // two arguments 0 means the second and 1 the first. Named[i] names the parameter for
    // Rgvarg[i], and named arguments come before positional ones.
    struct Case {
        const char* What;
        DISPID Id;
        WORD Flags;
        std::vector<VARIANT> Rgvarg;  // as Invoke sees it: last argument first
        std::vector<DISPID> Named;
        HRESULT Expected;
        UINT ArgError;  // 99: not written
    };
    // The named cases in numbers: Add has parameters 0 and 1, so name 2 is unknown and index 0 is
    // reported. With {0, 0} the repeat is at index 1. With {0} alone, rgvarg[0] claims parameter a
    // by name while rgvarg[1] is a by position, and the index reported is that of the named one,
    // 0.
    const Case cases[] = {
        {"Add with one argument", 2, DISPATCH_METHOD, {record.Slot}, {}, DISP_E_BADPARAMCOUNT, 99},
        {"Add with three", 2, DISPATCH_METHOD, {record.Slot, record.Slot, record.Slot}, {}, DISP_E_BADPARAMCOUNT, 99},
        {"Make with none", 1, DISPATCH_METHOD, {}, {}, DISP_E_BADPARAMCOUNT, 99},
        {"Abs with none", 6, DISPATCH_METHOD, {}, {}, DISP_E_BADPARAMCOUNT, 99},
        {"Add, b a text", 2, DISPATCH_METHOD, {text, record.Slot}, {}, DISP_E_TYPEMISMATCH, 0},
        {"Add, a a double", 2, DISPATCH_METHOD, {record.Slot, real}, {}, DISP_E_TYPEMISMATCH, 1},
        {"Add, a empty", 2, DISPATCH_METHOD, {record.Slot, empty}, {}, DISP_E_TYPEMISMATCH, 1},
        {"Add, a without its record", 2, DISPATCH_METHOD, {record.Slot, nullRecord}, {}, DISP_E_TYPEMISMATCH, 1},
        {"Add, b without description", 2, DISPATCH_METHOD, {noDescription, record.Slot}, {}, DISP_E_TYPEMISMATCH, 0},
        {"Make, re a text", 1, DISPATCH_METHOD, {real, text}, {}, DISP_E_TYPEMISMATCH, 1},
        {"Make, im a record", 1, DISPATCH_METHOD, {record.Slot, real}, {}, DISP_E_TYPEMISMATCH, 0},
        {"Make, im missing", 1, DISPATCH_METHOD, {missing, real}, {}, DISP_E_PARAMNOTOPTIONAL, 0},
        {"Conj, a missing", 9, DISPATCH_METHOD, {missing}, {}, DISP_E_PARAMNOTOPTIONAL, 0},
        {"Add, named parameter 2", 2, DISPATCH_METHOD, {record.Slot, record.Slot}, {2}, DISP_E_PARAMNOTFOUND, 0},
        {"Add, a named twice", 2, DISPATCH_METHOD, {record.Slot, record.Slot}, {0, 0}, DISP_E_PARAMNOTFOUND, 1},
        {"Add, named a clashes with positional", 2, DISPATCH_METHOD, {record.Slot, record.Slot}, {0},
         DISP_E_PARAMNOTFOUND, 0},
        {"Add, property put", 2, DISPATCH_PROPERTYPUT, {record.Slot, record.Slot}, {DISPID_PROPERTYPUT},
         DISP_E_MEMBERNOTFOUND, 99},
        {"Add, property get only", 2, DISPATCH_PROPERTYGET, {record.Slot, record.Slot}, {}, DISP_E_MEMBERNOTFOUND,
         99},
        {"unknown member", 77, DISPATCH_METHOD, {record.Slot}, {}, DISP_E_MEMBERNOTFOUND, 99},
        {"ToComplexArray with none", 19, DISPATCH_METHOD, {}, {}, DISP_E_BADPARAMCOUNT, 99},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        // The call works on copies, so comparing them with the case afterwards shows whether
        // Invoke converted or changed an argument in place.
        std::vector<VARIANT> rgvarg = c.Rgvarg;
        std::vector<DISPID> named = c.Named;
        DISPPARAMS params = {rgvarg.empty() ? nullptr : rgvarg.data(), named.empty() ? nullptr : named.data(),
                             static_cast<UINT>(rgvarg.size()), static_cast<UINT>(named.size())};
        // A recognisable value in place of an empty VARIANT: a refused call that clears or fills
        // the result is caught by the two checks below.
        VARIANT result;
        V_VT(&result) = VT_I4;
        V_I4(&result) = 4321;
        // 99 is beyond the end of each argument list used here, so it cannot be mistaken for a
        // reported index.
        UINT argError = 99;
        EXPECT_EQ(Call(c.Id, &params, &result, &argError, c.Flags), c.Expected);
        EXPECT_EQ(argError, c.ArgError);
        EXPECT_EQ(V_VT(&result), VT_I4);
        EXPECT_EQ(V_I4(&result), 4321);
        EXPECT_EQ(std::memcmp(rgvarg.data(), c.Rgvarg.data(), rgvarg.size() * sizeof(VARIANT)), 0);
    }
    // The byte comparison in the loop covers only the pointer, so the characters behind it are
    // checked here before the string is freed.
    EXPECT_STREQ(V_BSTR(&text), L"not a number");
    VariantClear(&text);

    // A null DISPPARAMS is refused even though the dispatch id is a valid one.
    EXPECT_EQ(Call(2, nullptr, nullptr), E_INVALIDARG);
}

// Log fails when a trap that the caller unmasked fires while it computes; a
// late-bound caller gets that failure as an exception record.
TEST_F(DispatchCalls, FailingMethodBecomesAnException) {
    ::Complex z = {2, 3};
    Args args{Arg::Record(&z, record_.Get(), Passing::Record)};
    // The same call succeeds while the traps are masked, so the failure below comes from the
    // changed controls and not from the arguments. Work that is done only on a first call is over
    // by then as well.
    Variant warm;
    ASSERT_EQ(Call(17, args.Params(), &warm.V), S_OK);

    // Inexact unmasked on both units, nothing pending; no floating-point work
    // of the test's own until the caller's controls are back.
    unsigned short control, trapping;
    unsigned mxcsr, trappingMxcsr;
    __asm__ volatile("fnstcw %0" : "=m"(control));
    __asm__ volatile("stmxcsr %0" : "=m"(mxcsr));
    // Bit 5 of the x87 control word masks the inexact trap, so clearing it unmasks: 0x037F would
    // become 0x035F. The other masks stay as the caller had them.
    trapping = static_cast<unsigned short>(control & ~0x20);
    // In MXCSR the inexact mask is bit 12, and the low six bits are the sticky exception flags.
    // 0x1FA0, with an old inexact flag set, becomes 0x0F80: trap unmasked, nothing pending.
    trappingMxcsr = (mxcsr & ~0x1000u) & ~0x3Fu;
    VARIANT result;
    V_VT(&result) = VT_I4;
    V_I4(&result) = 4321;
    // Zeroed so that each string the call does not fill stays null, which SysFreeString accepts at
    // the end.
    EXCEPINFO exception = {};
    UINT argError = 99;
    // fnclex has to come before fldcw. An inexact flag left from earlier work would otherwise
    // become a pending exception on unmasking and fire at the next x87 instruction, outside the
    // method under test.
    __asm__ volatile("fnclex\n\tfldcw %0\n\tldmxcsr %1" : : "m"(trapping), "m"(trappingMxcsr));
    // The logarithm of 2+3i has no exact double form, so computing it raises the inexact condition
    // that is now unmasked.
    const HRESULT hr = Call(17, args.Params(), &result, &argError, DISPATCH_METHOD, &exception);
    unsigned short controlAfter;
    unsigned mxcsrAfter;
    // The controls are read before they are restored, and checked only afterwards, because the
    // checks may do floating-point work themselves.
    __asm__ volatile("fnstcw %0" : "=m"(controlAfter));
    __asm__ volatile("stmxcsr %0" : "=m"(mxcsrAfter));
    // The caller's own controls with the sticky flags cleared, so the flags raised by the failed
    // call are not carried into the rest of the test.
    const unsigned quiet = mxcsr & ~0x3Fu;
    __asm__ volatile("fnclex\n\tfldcw %0\n\tldmxcsr %1" : : "m"(control), "m"(quiet));

    EXPECT_EQ(hr, DISP_E_EXCEPTION);
    EXPECT_EQ(exception.scode, E_FAIL);
    EXPECT_STREQ(exception.bstrSource, L"ComplexMath.ComplexMath");
    ASSERT_NE(exception.bstrDescription, nullptr);
    // The method's own description, in the record and in the thread's error object.
    EXPECT_EQ(std::wstring(exception.bstrDescription).rfind(L"Log: a floating-point exception was raised", 0), 0u);
    ComPtr<IErrorInfo> error;
    // GetErrorInfo hands the object over and empties the thread's slot, so this test leaves no
    // error behind for the next one.
    ASSERT_EQ(GetErrorInfo(0, error.Put()), S_OK);
    BSTR description = nullptr;
    error->GetDescription(&description);
    EXPECT_STREQ(description, exception.bstrDescription);
    SysFreeString(description);
    EXPECT_EQ(V_VT(&result), VT_I4);
    EXPECT_EQ(argError, 99u);
    EXPECT_EQ(controlAfter, trapping) << "the caller's controls changed";
    // The sticky flags are left out of the comparison: the computation may set them, and only the
    // masks and modes have to come back unchanged.
    EXPECT_EQ(mxcsrAfter & ~0x3Fu, trappingMxcsr);
    // Strings in an EXCEPINFO belong to the caller once Invoke returns, so all three are freed
    // here, the help file even when it is null.
    SysFreeString(exception.bstrSource);
    SysFreeString(exception.bstrDescription);
    SysFreeString(exception.bstrHelpFile);
}

// ToComplexArray has no record parameter: the platform's type information
// converts it itself, and a failure comes back as the exception record.
TEST_F(DispatchCalls, ToComplexArrayThroughTheTypeInformation) {
    SAFEARRAY* array = SafeArrayCreateVector(VT_R8, 0, 4);
    ASSERT_NE(array, nullptr);
    double* data = nullptr;
    ASSERT_HRESULT_SUCCEEDED(SafeArrayAccessData(array, reinterpret_cast<void**>(&data)));
    // The negative zero, the infinity and the NaN show whether both routes treat special values
    // alike, since the results are compared as bytes.
    const double values[] = {1, -0.0, Inf, NaN};
    std::memcpy(data, values, sizeof values);
    SafeArrayUnaccessData(array);
    // From here on input owns the array and destroys it on each way out of the test, the early
    // return included.
    Variant input;
    V_VT(&input.V) = VT_ARRAY | VT_R8;
    V_ARRAY(&input.V) = array;

    Variant early;
    // Nothing is assumed about whether this succeeds. The early-bound outcome sets the standard,
    // and the late-bound call is held to the matching branch below.
    const HRESULT expected = math_->ToComplexArray(input.V, &early.V);

    DISPPARAMS params = {&input.V, nullptr, 1, 0};
    Variant late;
    EXCEPINFO exception = {};
    const HRESULT hr = Call(19, &params, &late.V, nullptr, DISPATCH_METHOD, &exception);
    // Late binding does not return the method's own code: Invoke returns DISP_E_EXCEPTION and the
    // code moves to scode, where it has to equal what the early-bound call returned.
    if (FAILED(expected)) {
        EXPECT_EQ(hr, DISP_E_EXCEPTION);
        EXPECT_EQ(exception.scode, expected);
        SysFreeString(exception.bstrSource);
        SysFreeString(exception.bstrDescription);
        SysFreeString(exception.bstrHelpFile);
        return;
    }
    ASSERT_EQ(hr, S_OK);
    ASSERT_EQ(V_VT(&late.V), V_VT(&early.V));
    ASSERT_TRUE(V_VT(&late.V) & VT_ARRAY);
    SAFEARRAY* got = V_ARRAY(&late.V);
    SAFEARRAY* want = V_ARRAY(&early.V);
    // Dimensions, element count and element size are compared first. The byte comparison takes its
    // length from got, so want must be just as large or the read would run past its end.
    ASSERT_EQ(got->cDims, 1);
    ASSERT_EQ(got->rgsabound[0].cElements, want->rgsabound[0].cElements);
    ASSERT_EQ(got->cbElements, want->cbElements);
    EXPECT_EQ(std::memcmp(got->pvData, want->pvData, got->cbElements * got->rgsabound[0].cElements), 0);
}
