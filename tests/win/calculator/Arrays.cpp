// Calculator.ToComplexArray: script arrays in, an array of ComplexNumber
// objects out; a refused element leaves nothing made.
#include <string>
#include <vector>

#include "CalculatorTest.h"

using namespace calctest;
using dsptest::Variant;

namespace {

// An object that answers as a JScript array does: "length" and the members
// "0", "1", ... by GetIDsOfNames and a property get.
class ScriptArray final : public IDispatch {
public:
    // The VARIANTs are copied as plain structs, so strings and objects inside them stay the test's
    // to free, and they must outlive this object.
    explicit ScriptArray(std::vector<VARIANT> items) : items_(std::move(items)) {}
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** result) override {
        if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IDispatch)) {
            *result = this;
            AddRef();
            return S_OK;
        }
        *result = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++refs_; }
    // Reaching zero deletes nothing, because the tests keep these objects on the stack. The count
    // starts at 1 for the test itself, so a converter that balances its calls brings it back to 1.
    ULONG STDMETHODCALLTYPE Release() override { return --refs_; }
    HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override {
        *count = 0;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR* names, UINT, LCID, DISPID* ids) override {
        const std::wstring name = names[0];
        // Must come before the number parsing, since std::stoul throws on a name without leading
        // digits. The id 1000 stays clear of the element ids as long as a test array has no more
        // than 1000 items.
        if (name == L"length") {
            *ids = 1000;
            return S_OK;
        }
        size_t used = 0;
        const unsigned long index = std::stoul(name, &used);
        // A name counts as an index only if all of it was digits: "1x" parses as 1 but uses one
        // character of two. A VT_EMPTY item plays a hole in the array, whose name is unknown just
        // as one past the end is.
        if (used != name.size() || index >= items_.size() || V_VT(&items_[index]) == VT_EMPTY) {
            *ids = DISPID_UNKNOWN;
            return DISP_E_UNKNOWNNAME;
        }
        *ids = static_cast<DISPID>(index);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Invoke(DISPID id, REFIID, LCID, WORD flags, DISPPARAMS*, VARIANT* result, EXCEPINFO*,
                                     UINT*) override {
        // An exact comparison, so a get combined with DISPATCH_METHOD is refused too.
        if (flags != DISPATCH_PROPERTYGET) return DISP_E_MEMBERNOTFOUND;
        VariantInit(result);
        if (id == 1000) {
            V_VT(result) = VT_I4;
            V_I4(result) = static_cast<LONG>(items_.size());
            return S_OK;
        }
        // VariantCopy duplicates strings and adds a reference to objects, so the caller clears its
        // own copy and items_ stays intact.
        return VariantCopy(result, &items_[static_cast<size_t>(id)]);
    }
    // Public so that a test can check that the conversion gave back what it took.
    ULONG refs_ = 1;

private:
    std::vector<VARIANT> items_;
};

VARIANT I4(LONG v) {
    VARIANT x;
    VariantInit(&x);
    V_VT(&x) = VT_I4;
    V_I4(&x) = v;
    return x;
}

VARIANT R8(double v) {
    VARIANT x;
    VariantInit(&x);
    V_VT(&x) = VT_R8;
    V_R8(&x) = v;
    return x;
}

// The parts of every element of a result array, after checking its shape.
::testing::AssertionResult Elements(const VARIANT& result, std::vector<::Complex>& parts) {
    if (V_VT(&result) != (VT_ARRAY | VT_VARIANT)) return ::testing::AssertionFailure() << "vt " << V_VT(&result);
    SAFEARRAY* array = V_ARRAY(&result);
    // Reading rgsabound[0] relies on the dimension test before it having passed.
    if (SafeArrayGetDim(array) != 1 || array->rgsabound[0].lLbound != 0)
        return ::testing::AssertionFailure() << "not one dimension from 0";
    for (LONG i = 0; i < static_cast<LONG>(array->rgsabound[0].cElements); ++i) {
        // SafeArrayGetElement copies the element out, with a reference of its own for an object,
        // so each round starts with a fresh Variant.
        Variant element;
        SafeArrayGetElement(array, &i, &element.V);
        if (V_VT(&element.V) != VT_DISPATCH) return ::testing::AssertionFailure() << "element vt " << V_VT(&element.V);
        ::Complex z;
        if (auto ok = PartsOf(V_DISPATCH(&element.V), z); !ok) return ok;
        // Parts are appended and never cleared here, so a caller that reuses its vector empties it
        // first. After a failure the vector holds the elements read up to then.
        parts.push_back(z);
    }
    return ::testing::AssertionSuccess();
}

class CalculatorArrays : public ::testing::Test {
protected:
    void SetUp() override {
        calc_ = CreateCalculator();
        ASSERT_TRUE(calc_);
    }
    ComPtr<ICalculator> calc_;
};

bool Same(const std::vector<::Complex>& got, const std::vector<::Complex>& expected) {
    // Checked first because the loop indexes expected by the size of got.
    if (got.size() != expected.size()) return false;
    for (size_t i = 0; i < got.size(); ++i) {
        if (!cmtest::SameValue(got[i].Re, expected[i].Re) || !cmtest::SameValue(got[i].Im, expected[i].Im))
            return false;
    }
    return true;
}

}  // namespace

TEST_F(CalculatorArrays, VBScriptArraysAnyLowerBoundAndByReference) {
    // As VBScript makes them: VARIANT elements of mixed numeric types; the
    // odd last number has no partner and is not used.
    SAFEARRAYBOUND bound = {5, 1};
    // The bound {5, 1} means five elements from index 1, so the valid indices are 1 to 5 and item
    // i goes to i + 1.
    SAFEARRAY* array = SafeArrayCreate(VT_VARIANT, 1, &bound);
    const VARIANT items[] = {I4(1), R8(-2.5), R8(-0.0), I4(4), R8(9)};
    for (LONG i = 0; i < 5; ++i) {
        LONG index = i + 1;
        SafeArrayPutElement(array, &index, const_cast<VARIANT*>(&items[i]));
    }
    // Five numbers make two pairs, (1, -2.5) and (-0.0, 4); the 9 is left over.
    const std::vector<::Complex> expected = {{1, -2.5}, {-0.0, 4}};

    // The three forms below all lead to the one SAFEARRAY and none of them owns it, so it is
    // destroyed once, at the end of the test.
    VARIANT byValue;
    V_VT(&byValue) = VT_ARRAY | VT_VARIANT;
    V_ARRAY(&byValue) = array;
    VARIANT byRef;
    V_VT(&byRef) = VT_ARRAY | VT_VARIANT | VT_BYREF;
    V_ARRAYREF(&byRef) = &array;
    VARIANT variable;
    V_VT(&variable) = VT_VARIANT | VT_BYREF;
    V_VARIANTREF(&variable) = &byValue;
    for (const VARIANT* values : {&byValue, &byRef, &variable}) {
        Variant result;
        ASSERT_EQ(calc_->ToComplexArray(*values, &result.V), S_OK);
        std::vector<::Complex> parts;
        ASSERT_TRUE(Elements(result.V, parts));
        EXPECT_TRUE(Same(parts, expected));
    }
    // Typed arrays too, as a Basic-style client declares them.
    SAFEARRAY* doubles = SafeArrayCreateVector(VT_R8, 0, 2);
    LONG at = 0;
    double re = 7, im = -8;
    // For a VT_R8 array SafeArrayPutElement takes a pointer to the double itself, not to a
    // VARIANT.
    SafeArrayPutElement(doubles, &at, &re);
    at = 1;
    SafeArrayPutElement(doubles, &at, &im);
    VARIANT typed;
    V_VT(&typed) = VT_ARRAY | VT_R8;
    V_ARRAY(&typed) = doubles;
    Variant result;
    ASSERT_EQ(calc_->ToComplexArray(typed, &result.V), S_OK);
    std::vector<::Complex> parts;
    ASSERT_TRUE(Elements(result.V, parts));
    EXPECT_TRUE(Same(parts, {{7, -8}}));
    SafeArrayDestroy(doubles);

    // Late-bound, the array as the result of the call.
    VARIANT slot = byValue;
    DISPPARAMS params = {&slot, nullptr, 1, 0};
    Variant late;
    // 19 is the dispatch id of ToComplexArray.
    ASSERT_EQ(calc_->Invoke(19, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, &params, &late.V, nullptr, nullptr),
              S_OK);
    parts.clear();
    ASSERT_TRUE(Elements(late.V, parts));
    EXPECT_TRUE(Same(parts, expected));
    // Only now, since the late-bound argument still pointed at this array.
    SafeArrayDestroy(array);
}

TEST_F(CalculatorArrays, ScriptArrayObjects) {
    ScriptArray numbers({I4(3), R8(4), R8(-1), I4(0)});
    VARIANT values;
    V_VT(&values) = VT_DISPATCH;
    // The pointer is lent without AddRef, so values must not be cleared.
    V_DISPATCH(&values) = &numbers;
    Variant result;
    ASSERT_EQ(calc_->ToComplexArray(values, &result.V), S_OK);
    std::vector<::Complex> parts;
    ASSERT_TRUE(Elements(result.V, parts));
    EXPECT_TRUE(Same(parts, {{3, 4}, {-1, 0}}));
    // Back at the test's own reference: the conversion kept no hold on the script array.
    EXPECT_EQ(numbers.refs_, 1u);

    // No elements is a valid input, which gives an array of length zero and not a refusal.
    ScriptArray empty({});
    V_DISPATCH(&values) = &empty;
    Variant none;
    ASSERT_EQ(calc_->ToComplexArray(values, &none.V), S_OK);
    parts.clear();
    ASSERT_TRUE(Elements(none.V, parts));
    EXPECT_TRUE(parts.empty());
}

TEST_F(CalculatorArrays, RefusalsMakeNothing) {
    BSTR text = SysAllocString(L"3");
    VARIANT textItem;
    V_VT(&textItem) = VT_BSTR;
    V_BSTR(&textItem) = text;
    VARIANT emptyItem;
    VariantInit(&emptyItem);
    // The text sits at index 2 and, below, the hole at index 1; the expected messages name those
    // indices.
    ScriptArray withText({I4(1), I4(2), textItem, I4(4)});
    ScriptArray withHole({I4(1), emptyItem, I4(3), I4(4)});
    SAFEARRAYBOUND bounds[2] = {{2, 0}, {2, 0}};
    SAFEARRAY* square = SafeArrayCreate(VT_VARIANT, 2, bounds);
    SAFEARRAYBOUND bound = {3, -1};
    // SafeArrayCreate zeroes the elements, so all three are VT_EMPTY. The bound {3, -1} makes the
    // first index -1, and the message must use the array's own index, not position 0.
    SAFEARRAY* withEmpty = SafeArrayCreate(VT_VARIANT, 1, &bound);
    // An array of bytes presented as one of doubles, and an array of texts.
    SAFEARRAY* narrow = SafeArrayCreateVector(VT_UI1, 0, 4);
    SAFEARRAY* texts = SafeArrayCreateVector(VT_BSTR, 0, 2);
    struct Case {
        VARIANT Values;
        const wchar_t* Expected;
    };
    auto make = [](VARTYPE type, auto assign) {
        VARIANT v;
        VariantInit(&v);
        assign(v);
        V_VT(&v) = type;
        return v;
    };
    // The array narrow is labelled VT_R8 but holds four single bytes; taken as four doubles it
    // would be read for 32 bytes where there are 4. The refusal has to come from the array's real
    // element type, not from the label in the VARIANT.
    const Case cases[] = {
        {make(VT_DISPATCH, [&](VARIANT& v) { V_DISPATCH(&v) = &withText; }), L"element 2 is a text, not a number"},
        {make(VT_DISPATCH, [&](VARIANT& v) { V_DISPATCH(&v) = &withHole; }), L"element 1 is missing, not a number"},
        {make(VT_ARRAY | VT_VARIANT, [&](VARIANT& v) { V_ARRAY(&v) = withEmpty; }),
         L"element -1 is Empty, not a number"},
        {make(VT_ARRAY | VT_VARIANT, [&](VARIANT& v) { V_ARRAY(&v) = square; }),
         L"the argument is an array, not a one-dimensional"},
        {make(VT_ARRAY | VT_R8, [&](VARIANT& v) { V_ARRAY(&v) = narrow; }), L"the argument is an array, not"},
        {make(VT_ARRAY | VT_BSTR, [&](VARIANT& v) { V_ARRAY(&v) = texts; }), L"the argument is an array, not"},
        {make(VT_R8, [](VARIANT& v) { V_R8(&v) = 1; }), L"the argument is a value of VARIANT type 5, not"},
        {make(VT_BSTR, [&](VARIANT& v) { V_BSTR(&v) = text; }), L"the argument is a text, not"},
        {make(VT_DISPATCH, [](VARIANT& v) { V_DISPATCH(&v) = nullptr; }), L"the argument is Nothing"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Narrow(c.Expected));
        VARIANT result;
        // A recognisable value, so that the checks after the call show a refusal leaves the
        // caller's result alone.
        V_VT(&result) = VT_I4;
        V_I4(&result) = 77;
        EXPECT_EQ(calc_->ToComplexArray(c.Values, &result), DISP_E_TYPEMISMATCH);
        EXPECT_EQ(V_VT(&result), VT_I4);
        EXPECT_EQ(V_I4(&result), 77);
        // Taking the error also clears it, so the next case cannot pass on this one's description.
        const ThreadError error = TakeError();
        // With a start position of 0, rfind can match only at the beginning, which makes this a
        // prefix test.
        EXPECT_EQ(error.Description.rfind(L"Calculator.ToComplexArray: ", 0), 0u) << Narrow(error.Description);
        EXPECT_NE(error.Description.find(c.Expected), std::wstring::npos) << Narrow(error.Description);
    }
    // The cases only borrowed the arrays and the text, so each is released once, after the last
    // call.
    SafeArrayDestroy(square);
    SafeArrayDestroy(withEmpty);
    SafeArrayDestroy(narrow);
    SafeArrayDestroy(texts);
    SysFreeString(text);
}
