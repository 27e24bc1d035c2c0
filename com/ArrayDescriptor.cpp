/*
 * Decides whether a SAFEARRAY descriptor can be read as elements of a claimed VARTYPE, and words
 * the refusal if it cannot. One table ties each accepted type to its byte size and its names; both
 * public functions look types up there, so a type without a row has size 0 and is refused.
 * ReadableArray stops at the first test that fails, so the text receives a single reason. The
 * table row found at its start supplies the size and the wording for the tests after it.
 */
#include "ArrayDescriptor.h"

#include <cstdint>

namespace cm {

namespace {

struct ElementType {
    VARTYPE Type;
    ULONG Size;
    const wchar_t* Name;  // plural, as the refusals name the elements
    const wchar_t* Label;
};

// The sizes of VARIANT and BSTR elements follow the build: 16 and 4 bytes in 32-bit code, 24 and 8
// in 64-bit code.
constexpr ElementType ElementTypes[] = {
    {VT_R8, 8, L"doubles", L"VT_R8"},
    {VT_VARIANT, sizeof(VARIANT), L"VARIANTs", L"VT_VARIANT"},
    {VT_I1, 1, L"8-bit integers", L"VT_I1"},
    {VT_UI1, 1, L"8-bit unsigned integers", L"VT_UI1"},
    {VT_I2, 2, L"16-bit integers", L"VT_I2"},
    {VT_UI2, 2, L"16-bit unsigned integers", L"VT_UI2"},
    {VT_I4, 4, L"32-bit integers", L"VT_I4"},
    {VT_UI4, 4, L"32-bit unsigned integers", L"VT_UI4"},
    {VT_INT, 4, L"integers", L"VT_INT"},
    {VT_UINT, 4, L"unsigned integers", L"VT_UINT"},
    {VT_R4, 4, L"4-byte reals", L"VT_R4"},
    {VT_I8, 8, L"64-bit integers", L"VT_I8"},
    {VT_UI8, 8, L"64-bit unsigned integers", L"VT_UI8"},
    {VT_CY, 8, L"currency amounts", L"VT_CY"},
    {VT_DECIMAL, sizeof(DECIMAL), L"decimals", L"VT_DECIMAL"},
    {VT_BSTR, sizeof(BSTR), L"texts", L"VT_BSTR"},
};

const ElementType* FindElementType(VARTYPE type) noexcept {
    for (const ElementType& element : ElementTypes) {
        if (element.Type == type) return &element;
    }
    return nullptr;
}

// Feature flags that say the elements are something other than numbers.
constexpr struct {
    USHORT Flag;
    const wchar_t* Holds;
} ForeignElements[] = {
    {FADF_BSTR, L"strings"},     {FADF_UNKNOWN, L"interfaces"}, {FADF_DISPATCH, L"dispatch interfaces"},
    {FADF_VARIANT, L"VARIANTs"}, {FADF_RECORD, L"records"},     {FADF_HAVEIID, L"interfaces of a given IID"},
};

}  // namespace

ULONG ArrayElementSize(VARTYPE type) noexcept {
    const ElementType* element = FindElementType(type);
    return element != nullptr ? element->Size : 0;
}

bool ReadableArray(const SAFEARRAY& array, VARTYPE label, Description& text, USHORT dimensions) noexcept {
    const ElementType* element = FindElementType(label);
    if (element == nullptr) {
        text << L"the input array's elements (VARTYPE ";
        text.Hex(label, 4) << L") are not numbers";
        return false;
    }
    // Element 0 is the one the data pointer designates, whatever the lower
    // bound. Elements of another size would be read outside the caller's data.
    if (array.cDims == 0 || array.cDims > dimensions) {
        text << L"the input array has " << array.cDims << L" dimensions; ";
        if (dimensions == 1) {
            text << L"one is needed";
        } else {
            text << L"one to " << dimensions << L" are needed";
        }
        return false;
    }
    if (array.cbElements != element->Size) {
        text << L"the input array's elements are " << array.cbElements << L" bytes long, not " << element->Size
             << L"-byte " << element->Name;
        return false;
    }
    // Strings, interfaces and the like relabelled as numbers of their size
    // would hand out their pointers' bits; records relabelled as VARIANTs
    // would be read as pointers.
    for (const auto& foreign : ForeignElements) {
        // The two exceptions are arrays whose flag agrees with their label. In 64-bit code a BSTR
        // array labelled VT_R8 passes the size test, 8 bytes against 8, and is stopped here by
        // FADF_BSTR.
        if ((array.fFeatures & foreign.Flag) == 0 || (foreign.Flag == FADF_VARIANT && label == VT_VARIANT) ||
            (foreign.Flag == FADF_BSTR && label == VT_BSTR))
            continue;
        text << L"the input array holds " << foreign.Holds << L" (features ";
        text.Hex(array.fFeatures, 4) << L"), not " << element->Name;
        return false;
    }
    // Catches types of equal size that no feature flag tells apart, such as a VT_I4 array labelled
    // VT_R4. The match is exact, so VT_I4 stored under a VT_INT label is refused too. An array
    // without a recorded type skips this test.
    if (array.fFeatures & FADF_HAVEVARTYPE) {
        VARTYPE stored = VT_EMPTY;
        const HRESULT hr = SafeArrayGetVartype(const_cast<SAFEARRAY*>(&array), &stored);
        if (FAILED(hr) || stored != label) {
            text << L"the input array was made for elements of VARTYPE ";
            text.Hex(stored, 4) << L", not " << element->Name << L" (" << element->Label << L")";
            return false;
        }
    }
    unsigned long long total = 1;
    for (USHORT d = 0; d < array.cDims; ++d) {
        const ULONG count = array.rgsabound[d].cElements;
        const LONG lowerBound = array.rgsabound[d].lLbound;
        // Computed in 64 bits, since the sum may not fit a LONG. A lower bound of 2147483647
        // passes with one element and fails with two; a dimension without elements has no last
        // index to check.
        if (count != 0 && static_cast<long long>(lowerBound) + count - 1 > 0x7FFFFFFFll) {
            text << L"the input array's bounds overflow: lower bound " << lowerBound << L" and " << count
                 << L" elements put its last index beyond 2147483647";
            return false;
        }
        // Each factor is below 2^32, and the product is checked before it could pass 2^64.
        total = total > SIZE_MAX ? total : total * count;
    }
    // Dividing the limit keeps the test itself from overflowing, as total times the size could. In
    // 32-bit code, 8-byte elements pass up to 536870911 of them.
    if (total > SIZE_MAX / element->Size) {
        text << L"the input array's " << total << L" " << element->Name << L" do not fit the address space";
        return false;
    }
    return true;
}

}  // namespace cm
