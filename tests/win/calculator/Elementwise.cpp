// The Calculator's members over arrays as a spreadsheet or a C++ client
// hands them over: a range's 2-D Value with lower bounds 1, typed arrays of
// numbers and texts, early-bound calls of the members whose result is a
// VARIANT, Sum and Product early-bound ([vararg]) and late-bound, and the
// one descriptor check on hostile arrays.
#include <string>
#include <vector>

#include "CalculatorTest.h"

using namespace calctest;
using dsptest::Variant;

namespace {

// Fixture for calls by both routes: calc_ takes the early-bound ones and dispatch_ is the
// IDispatch of the same object. Operands are plain VARIANTs from the helpers below, and array
// results are flattened by Texts, so that a whole result compares with one list of strings.
class CalculatorElementwise : public ::testing::Test {
protected:
    void SetUp() override {
        calc_ = CreateCalculator();
        ASSERT_TRUE(calc_);
        ASSERT_EQ(calc_->QueryInterface(IID_IDispatch, dispatch_.PutVoid()), S_OK);
    }
    // A late-bound call with positional arguments in the caller's order.
    HRESULT Call(DISPID id, std::vector<VARIANT> args, VARIANT* result, EXCEPINFO* exception = nullptr) {
        // Invoke wants the last argument first, so {range, 1, "-1"} goes in as "-1", 1, range. The
        // VARIANTs are copied bit by bit and not cleared here; arrays and strings in them still
        // belong to the caller.
        std::vector<VARIANT> reversed(args.rbegin(), args.rend());
        DISPPARAMS params = {reversed.data(), nullptr, static_cast<UINT>(reversed.size()), 0};
        return dispatch_->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, &params, result, exception,
                                 nullptr);
    }
    ComPtr<ICalculator> calc_;
    ComPtr<IDispatch> dispatch_;
};

// Lends the array to a VARIANT without copying it. The caller still destroys the array, so the
// VARIANT must not be cleared as well.
VARIANT Array(SAFEARRAY* array) {
    VARIANT v;
    // The tag comes from the array's own element type, so label and descriptor agree: an array of
    // doubles gets VT_ARRAY | VT_R8.
    V_VT(&v) = static_cast<VARTYPE>(VT_ARRAY | [&] {
        VARTYPE type = VT_EMPTY;
        SafeArrayGetVartype(array, &type);
        return type;
    }());
    V_ARRAY(&v) = array;
    return v;
}

// Allocates a BSTR that belongs to whoever holds the returned VARIANT.
VARIANT Text(const wchar_t* text) {
    VARIANT v;
    V_VT(&v) = VT_BSTR;
    V_BSTR(&v) = SysAllocString(text);
    return v;
}

VARIANT Number(double x) {
    VARIANT v;
    V_VT(&v) = VT_R8;
    V_R8(&v) = x;
    return v;
}

// The texts of a result array's elements in memory order ("(empty)" for Empty).
std::vector<std::wstring> Texts(const VARIANT& result) {
    std::vector<std::wstring> texts;
    if ((V_VT(&result) & VT_ARRAY) == 0) return texts;
    SAFEARRAY* array = V_ARRAY(&result);
    // The elements are read as VARIANTs although only VT_ARRAY was tested, so an array result
    // passed here must be VT_ARRAY | VT_VARIANT.
    VARIANT* elements = nullptr;
    if (FAILED(SafeArrayAccessData(array, reinterpret_cast<void**>(&elements)))) return texts;
    ULONG count = 1;
    // The extents of all dimensions multiply to the element count, 3 * 2 = 6 for Range, and one
    // flat loop then covers an array of any rank.
    for (UINT d = 0; d < array->cDims; ++d) count *= array->rgsabound[d].cElements;
    for (ULONG i = 0; i < count; ++i) {
        const VARIANT& e = elements[i];
        // Tested before the general conversion, which would turn Empty into an empty string and
        // hide that the cell was blank.
        if (V_VT(&e) == VT_EMPTY) {
            texts.push_back(L"(empty)");
        } else if (V_VT(&e) == VT_DISPATCH) {
            texts.push_back(TextOf(V_DISPATCH(&e)));
        } else if (V_VT(&e) == VT_BSTR) {
            texts.push_back(V_BSTR(&e));
        } else if (V_VT(&e) == VT_BOOL) {
            // VariantChangeType with no flags would give -1 and 0 here instead of words.
            texts.push_back(V_BOOL(&e) ? L"true" : L"false");
        } else {
            Variant text;
            VariantChangeType(&text.V, const_cast<VARIANT*>(&e), 0, VT_BSTR);
            texts.push_back(V_BSTR(&text.V) != nullptr ? V_BSTR(&text.V) : L"?");
        }
    }
    SafeArrayUnaccessData(array);
    return texts;
}

// A range's Value: 3 rows by 2 columns from (1, 1), VARIANTs, one blank cell.
SAFEARRAY* Range() {
    // Each bound is a count followed by a lower bound: rows 1 to 3, then columns 1 to 2.
    SAFEARRAYBOUND bounds[2] = {{3, 1}, {2, 1}};
    SAFEARRAY* array = SafeArrayCreate(VT_VARIANT, 2, bounds);
    const wchar_t* cells[3][2] = {{L"3+4i", L"1"}, {L"-4", nullptr}, {L"2j", L"(0,-9)"}};
    for (LONG row = 1; row <= 3; ++row) {
        for (LONG column = 1; column <= 2; ++column) {
            // Indices follow the order of the bounds, row first, and start at 1, whereas the C++
            // table starts at 0.
            LONG index[2] = {row, column};
            Variant cell;
            if (cells[row - 1][column - 1] != nullptr) cell.V = Text(cells[row - 1][column - 1]);
            // The array stores its own copy of the VARIANT and its string, so cell stays separate
            // from it.
            SafeArrayPutElement(array, index, &cell.V);
        }
    }
    return array;
}

}  // namespace

TEST_F(CalculatorElementwise, ARangesValueKeepsItsShapeAndBounds) {
    SAFEARRAY* range = Range();
    Variant result;
    ASSERT_EQ(Call(10, {Array(range)}, &result.V), S_OK);  // Sqrt
    ASSERT_EQ(V_VT(&result.V), VT_ARRAY | VT_VARIANT);
    SAFEARRAY* out = V_ARRAY(&result.V);
    ASSERT_EQ(SafeArrayGetDim(out), 2u);
    LONG lower = 0, upper = 0;
    // SafeArray dimensions count from 1 and the leftmost comes first: dimension 1 is the rows,
    // dimension 2 the columns.
    SafeArrayGetLBound(out, 1, &lower);
    SafeArrayGetUBound(out, 1, &upper);
    EXPECT_EQ(lower, 1);
    EXPECT_EQ(upper, 3);
    SafeArrayGetLBound(out, 2, &lower);
    SafeArrayGetUBound(out, 2, &upper);
    EXPECT_EQ(lower, 1);
    EXPECT_EQ(upper, 2);
    // Memory order, the first index fastest: (1,1), (2,1), (3,1), (1,2), (2,2), (3,2).
    const std::vector<std::wstring> expected = {L"2+i", L"2i",      L"1+i",
                                                L"1",   L"(empty)", L"2.1213203435596424-2.1213203435596424i"};
    // The roots by hand: 3+4i gives 2+i, -4 gives 2i, 2j gives 1+i, 1 gives 1, and -9i gives
    // 3/sqrt(2) times 1-i. The blank cell stays Empty and keeps its place.
    EXPECT_EQ(Texts(result.V), expected);
    // Element (3,2) sits at (2-1)*3 + (3-1) = 5 in memory, the last one, so reading by index must
    // agree with the flat list.
    LONG index[2] = {3, 2};
    Variant element;
    ASSERT_EQ(SafeArrayGetElement(out, index, &element.V), S_OK);
    EXPECT_EQ(TextOf(V_DISPATCH(&element.V)), L"2.1213203435596424-2.1213203435596424i");
    SafeArrayDestroy(range);
}

TEST_F(CalculatorElementwise, TypedArraysAndBroadcasting) {
    // Three elements with indices -1, 0 and 1; the unusual lower bound shows whether the result
    // takes it over.
    SAFEARRAYBOUND bound = {3, -1};
    SAFEARRAY* numbers = SafeArrayCreate(VT_R8, 1, &bound);
    SAFEARRAY* texts = SafeArrayCreate(VT_BSTR, 1, &bound);
    const double values[] = {1, -2, 0.5};
    const wchar_t* words[] = {L"i", L"3-j", L"(1,1)"};
    for (LONG i = 0; i < 3; ++i) {
        LONG index = i - 1;
        SafeArrayPutElement(numbers, &index, const_cast<double*>(&values[i]));
        BSTR word = SysAllocString(words[i]);
        // For VT_BSTR the BSTR itself is passed, not its address as for the doubles above. The
        // array copies the string, so word is freed right after.
        SafeArrayPutElement(texts, &index, word);
        SysFreeString(word);
    }
    Variant sum, scaled, formatted;
    ASSERT_EQ(Call(2, {Array(numbers), Array(texts)}, &sum.V), S_OK);  // Add
    // Element by element: 1 + i, -2 + (3-j) = 1-i, and 0.5 + (1+i) = 1.5+i.
    EXPECT_EQ(Texts(sum.V), (std::vector<std::wstring>{L"1+i", L"1-i", L"1.5+i"}));
    EXPECT_EQ(V_ARRAY(&sum.V)->rgsabound[0].lLbound, -1);
    ASSERT_EQ(Call(4, {Number(2), Array(texts)}, &scaled.V), S_OK);  // Multiply: one value, every element
    EXPECT_EQ(Texts(scaled.V), (std::vector<std::wstring>{L"2i", L"6-2i", L"2+2i"}));
    VARIANT digits = Number(2), suffix = Text(L"j");
    ASSERT_EQ(calc_->Format(Array(texts), digits, suffix, &formatted.V), S_OK);  // early-bound
    // The operands are the same texts, but the imaginary unit is now written j, which shows that
    // the suffix arrived.
    EXPECT_EQ(Texts(formatted.V), (std::vector<std::wstring>{L"j", L"3-j", L"1+j"}));
    VariantClear(&suffix);
    SafeArrayDestroy(numbers);
    SafeArrayDestroy(texts);
}

TEST_F(CalculatorElementwise, EarlyBoundMembersWithVariantResults) {
    Variant one, many, truth;
    ASSERT_EQ(calc_->Sec(Number(0), &one.V), S_OK);
    // A single operand gives a single object in the VARIANT, not an array of one element.
    ASSERT_EQ(V_VT(&one.V), VT_DISPATCH);
    EXPECT_EQ(TextOf(V_DISPATCH(&one.V)), L"1");
    SAFEARRAY* range = Range();
    ASSERT_EQ(calc_->IsFinite(Array(range), &truth.V), S_OK);
    // The blank cell yields Empty, neither true nor false.
    EXPECT_EQ(Texts(truth.V), (std::vector<std::wstring>{L"true", L"true", L"true", L"true", L"(empty)", L"true"}));
    ASSERT_EQ(calc_->LogBase(Array(range), Number(10), &many.V), S_OK);
    // Position 3 in memory order is cell (1,2), the text "1", whose logarithm is 0 in base 10.
    EXPECT_EQ(Texts(many.V)[3], L"0");
    SafeArrayDestroy(range);
}

// Sum and Product late-bound with any count, and early-bound with the array
// that [vararg] makes.
TEST_F(CalculatorElementwise, SumAndProductByEveryRoute) {
    SAFEARRAY* range = Range();
    Variant direct;
    ASSERT_EQ(Call(41, {Array(range), Number(1), Text(L"-1")}, &direct.V), S_OK);
    ASSERT_EQ(V_VT(&direct.V), VT_DISPATCH);
    // Real parts 3-4+1 and then 1-1 cancel, and the imaginary parts 4+2-9 leave -3. An array
    // operand is folded into one object here instead of being mapped.
    EXPECT_EQ(TextOf(V_DISPATCH(&direct.V)), L"-3i");  // the cells 3+4i, -4, 2i, 1, -9i, the blank left out; 1, -1
    SAFEARRAYBOUND bound = {3, 0};
    SAFEARRAY* operands = SafeArrayCreate(VT_VARIANT, 1, &bound);
    const VARIANT items[] = {Number(2), Number(3), Number(4)};
    // With lower bound 0 the loop counter is the array index itself.
    for (LONG i = 0; i < 3; ++i) SafeArrayPutElement(operands, &i, const_cast<VARIANT*>(&items[i]));
    Variant early;
    ASSERT_EQ(calc_->Product(operands, &early.V), S_OK);
    EXPECT_EQ(TextOf(V_DISPATCH(&early.V)), L"24");
    Variant none;
    ASSERT_EQ(Call(42, {}, &none.V), S_OK);
    // With no operands the result is the empty product, 1.
    EXPECT_EQ(TextOf(V_DISPATCH(&none.V)), L"1");
    SafeArrayDestroy(operands);
    SafeArrayDestroy(range);
}

// The one descriptor check: arrays that cannot be what they claim are
// refused with its reason, nothing is made, the result stays empty.
TEST_F(CalculatorElementwise, HostileArraysAreRefused) {
    SAFEARRAYBOUND bounds[3] = {{2, 0}, {2, 0}, {2, 0}};
    SAFEARRAY* cube = SafeArrayCreate(VT_VARIANT, 3, bounds);
    // Only the first bound is used for one dimension, giving two strings.
    SAFEARRAY* strings = SafeArrayCreate(VT_BSTR, 1, bounds);
    const struct {
        VARIANT Operand;
        const wchar_t* Expected;
    } cases[] = {
        {Array(cube),
         L"Calculator.Sqrt: operand 1 is an array that cannot be read: the input array has 3 dimensions; "
         L"one to 2 are needed"},
        {[&] {
             // The VARIANT says doubles while the descriptor says strings. On 64-bit a BSTR
             // pointer and a double are both 8 bytes, so the size cannot tell them apart and the
             // expected text names the element type; on 32-bit the 4-byte pointers already differ
             // from 8-byte doubles.
             VARIANT v;
             V_VT(&v) = VT_ARRAY | VT_R8;  // strings labelled as doubles
             V_ARRAY(&v) = strings;
             return v;
         }(),
         sizeof(void*) == 8
             ? L"Calculator.Sqrt: operand 1 is an array that cannot be read: the input array holds strings"
             : L"Calculator.Sqrt: operand 1 is an array that cannot be read: the input array's elements "
               L"are 4 bytes long"},
    };
    for (const auto& c : cases) {
        Variant result;
        EXCEPINFO exception = {};
        EXPECT_EQ(Call(10, {c.Operand}, &result.V, &exception), DISP_E_EXCEPTION);
        // Invoke itself returns only DISP_E_EXCEPTION; the member's own error code travels in
        // scode.
        EXPECT_EQ(exception.scode, DISP_E_TYPEMISMATCH);
        const std::wstring text = exception.bstrDescription != nullptr ? exception.bstrDescription : L"";
        // rfind from position 0 finds a match only at the start, so this is a prefix test and the
        // message may go on after the expected text.
        EXPECT_EQ(text.rfind(c.Expected, 0), 0u) << Narrow(text);
        EXPECT_EQ(V_VT(&result.V), VT_EMPTY);
        // The strings in EXCEPINFO belong to the caller once Invoke returns; SysFreeString accepts
        // null for those left unset.
        SysFreeString(exception.bstrDescription);
        SysFreeString(exception.bstrSource);
        SysFreeString(exception.bstrHelpFile);
        TakeError();
    }
    SafeArrayDestroy(cube);
    SafeArrayDestroy(strings);
}
