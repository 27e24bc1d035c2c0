/*
 * Turns an array argument, either a SAFEARRAY or a script's array object, into one flat run of
 * VARIANTs with a shape beside it. Read picks the route: SAFEARRAY elements are copied bit for bit
 * and still belong to the array, while script elements are fetched one property at a time and
 * belong to ArrayElements, which owned_ records for the destructor. Elements lie in memory order,
 * first index fastest, and the shape's index texts and CreateResultArray follow the same order.
 */
#include "ArrayOperands.h"

#include <cstring>
#include <new>
#include <utility>

#include "Operands.h"
#include "com/ArrayDescriptor.h"
#include "com/AutomationHandles.h"

namespace cm {

// The product of the counts, so 2 by 3 gives 6; one empty dimension, or no dimension, gives 0.
ULONG ArrayShape::Count() const noexcept {
    ULONG count = Dimensions == 0 ? 0 : 1;
    for (USHORT d = 0; d < Dimensions; ++d) count *= Bounds[d].cElements;
    return count;
}

// Lower bounds are ignored: 0 to 2 matches 1 to 3. But 2 by 3 does not match 3 by 2, though both
// hold 6 elements.
bool ArrayShape::SameCountsAs(const ArrayShape& other) const noexcept {
    if (Dimensions != other.Dimensions) return false;
    for (USHORT d = 0; d < Dimensions; ++d) {
        if (Bounds[d].cElements != other.Bounds[d].cElements) return false;
    }
    return true;
}

void ArrayShape::Describe(Description& text) const noexcept {
    if (Dimensions == 1) {
        text << Bounds[0].cElements << (Bounds[0].cElements == 1 ? L" element" : L" elements") << L" from index "
             << Bounds[0].lLbound;
        return;
    }
    text << Bounds[0].cElements << L" by " << Bounds[1].cElements << L" elements from (" << Bounds[0].lLbound << L", "
         << Bounds[1].lLbound << L")";
}

// Turns a zero-based position in memory order into the caller's own index. For 2 by 3 elements
// from (1, 1), position 3 gives 3 % 2 = 1 and 3 / 2 = 1, so (2, 2). The bounds are widened first
// so that a large one cannot overflow.
void ArrayShape::DescribeIndex(Description& text, ULONG position) const noexcept {
    if (Dimensions == 1) {
        text << static_cast<long long>(Bounds[0].lLbound) + position;
        return;
    }
    // Memory order: the first index runs fastest.
    const ULONG rows = Bounds[0].cElements == 0 ? 1 : Bounds[0].cElements;
    text << L"(" << static_cast<long long>(Bounds[0].lLbound) + position % rows << L", "
         << static_cast<long long>(Bounds[1].lLbound) + position / rows << L")";
}

ArrayElements::ArrayElements(ArrayElements&& other) noexcept
    : shape_(other.shape_), elements_(std::move(other.elements_)), owned_(other.owned_) {
    // Both lines matter: the source must keep no elements and no ownership, or two destructors
    // would clear the same VARIANTs.
    other.elements_.clear();
    other.owned_ = false;
}

ArrayElements::~ArrayElements() {
    // Elements viewed from a SAFEARRAY share its strings and objects, so clearing them here would
    // free what the array still holds. For the same reason that array must outlive the views.
    if (owned_) {
        for (VARIANT& element : elements_) VariantClear(&element);
    }
}

ArrayRead ArrayElements::Read(const VARIANT& argument, USHORT dimensions, Description& why) noexcept {
    const VARIANT& value = Unwrapped(argument);
    const VARTYPE type = V_VT(&value);
    try {
        if ((type & VT_ARRAY) != 0) {
            // A by-reference array is a pointer to a SAFEARRAY pointer. A null at either level
            // becomes a null array, which ReadSafeArray refuses with a text.
            SAFEARRAY* array = (type & VT_BYREF) != 0 ? (V_ARRAYREF(&value) != nullptr ? *V_ARRAYREF(&value) : nullptr)
                                                      : V_ARRAY(&value);
            return ReadSafeArray(array, static_cast<VARTYPE>(type & VT_TYPEMASK), dimensions, why);
        }
        IDispatch* object = type == VT_DISPATCH ? V_DISPATCH(&value)
                            : type == (VT_DISPATCH | VT_BYREF) && V_DISPATCHREF(&value) != nullptr
                                ? *V_DISPATCHREF(&value)
                                : nullptr;
        // Plain values and null objects end here with nothing written to why: they are not arrays,
        // which is no error.
        if (object == nullptr) return ArrayRead::NotAnArray;
        return ReadScriptArray(object, why);
    } catch (...) {  // the vector's bad_alloc or length_error: nothing else throws
        return ArrayRead::OutOfMemory;
    }
}

ArrayRead ArrayElements::ReadSafeArray(SAFEARRAY* array, VARTYPE type, USHORT dimensions, Description& why) {
    if (array == nullptr) {
        why << L"the array is missing (a null SAFEARRAY)";
        return ArrayRead::Refused;
    }
    ArrayData data(array);
    if (FAILED(data.Result())) {
        why << L"the array cannot be read: ";
        why.Code(data.Result());
        return ArrayRead::Refused;
    }
    if (!ReadableArray(*array, type, why, dimensions)) return ArrayRead::Refused;
    // The descriptor keeps the bounds last dimension first.
    shape_.Dimensions = array->cDims;
    // For an array declared (1 To 2, 1 To 3), rgsabound holds the 3 first and the 2 second; the
    // shape holds 2, then 3.
    for (USHORT d = 0; d < array->cDims; ++d) shape_.Bounds[d] = array->rgsabound[array->cDims - 1 - d];
    const ULONG count = shape_.Count();
    const auto* bytes = static_cast<const BYTE*>(data.Data());
    if (count != 0 && bytes == nullptr) {
        why << L"the array has no data";
        return ArrayRead::Refused;
    }
    elements_.resize(count);  // may throw: Read catches
    const ULONG size = array->cbElements;
    for (ULONG i = 0; i < count; ++i) {
        const BYTE* element = bytes + static_cast<size_t>(i) * size;
        VARIANT& view = elements_[i];
        if (type == VT_VARIANT) {
            // A bitwise copy, not VariantCopy: no string is duplicated and no reference added, so
            // owned_ must not be set on this route.
            std::memcpy(&view, element, sizeof view);
        } else if (type == VT_DECIMAL) {
            std::memcpy(&V_DECIMAL(&view), element, sizeof(DECIMAL));
            V_VT(&view) = VT_DECIMAL;  // after the copy: the decimal's first field holds the type
        } else {
            V_VT(&view) = type;
            // The members of the VARIANT's value union share one address, so copying cbElements
            // bytes there fills whichever member the type selects, such as 8 bytes for VT_R8.
            std::memcpy(&V_UI1(&view), element, size);
        }
    }
    return ArrayRead::Read;
}

namespace {

// A property of a script's object, by name.
HRESULT GetProperty(IDispatch* object, const wchar_t* name, VARIANT& value) noexcept {
    DISPID id = DISPID_UNKNOWN;
    LPOLESTR names[] = {const_cast<LPOLESTR>(name)};
    HRESULT hr = object->GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, &id);
    if (FAILED(hr)) return hr;
    DISPPARAMS none = {nullptr, nullptr, 0, 0};
    return object->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_PROPERTYGET, &none, &value, nullptr, nullptr);
}

}  // namespace

ArrayRead ArrayElements::ReadScriptArray(IDispatch* object, Description& why) {
    double length = 0;
    {
        VARIANT value;
        VariantInit(&value);
        // A numeric length is what marks an object as an array; without one it is reported as
        // NotAnArray and not refused.
        const bool hasLength = SUCCEEDED(GetProperty(object, L"length", value)) && ReadNumber(value, length);
        VariantClear(&value);
        if (!hasLength) return ArrayRead::NotAnArray;
    }
    // The negated range test also catches NaN, and it runs first so that the cast to long is
    // defined. The second test refuses fractions: 2.5 becomes 2, which differs.
    if (!(length >= 0 && length <= 0x7FFFFFFF) || length != static_cast<double>(static_cast<long>(length))) {
        why << L"the script's array has the length " << static_cast<long long>(length);
        return ArrayRead::Refused;
    }
    const ULONG count = static_cast<ULONG>(length);
    shape_.Dimensions = 1;
    shape_.Bounds[0] = {count, 0};
    owned_ = true;
    // With all the room reserved, push_back below never reallocates, so it cannot throw and leak a
    // value just fetched.
    elements_.reserve(count);  // may throw: Read catches
    for (ULONG i = 0; i < count; ++i) {
        // The largest index, 2147483646, has 10 digits, so 12 characters leave room for the
        // terminator. Digits come out last first and are then swapped: 120 is written as 021 and
        // reversed. The do loop makes index 0 the name "0".
        wchar_t name[12];
        int n = 0;
        unsigned long rest = i;
        do {
            name[n++] = static_cast<wchar_t>(L'0' + rest % 10);
            rest /= 10;
        } while (rest != 0);
        for (int k = 0; k < n / 2; ++k) std::swap(name[k], name[n - 1 - k]);
        name[n] = 0;
        VARIANT value;
        VariantInit(&value);
        // A sparse array such as [1,,3] has no property "1". The marker that IsHole recognizes
        // takes its place, so later elements keep their positions.
        if (FAILED(GetProperty(object, name, value))) {
            VariantClear(&value);
            V_VT(&value) = VT_ERROR;
            V_ERROR(&value) = DISP_E_MEMBERNOTFOUND;
        }
        elements_.push_back(value);
    }
    return ArrayRead::Read;
}

// The error code matters too: an omitted argument is also VT_ERROR, but with DISP_E_PARAMNOTFOUND,
// and is not a hole.
bool IsHole(const VARIANT& element) noexcept {
    return V_VT(&element) == VT_ERROR && V_ERROR(&element) == DISP_E_MEMBERNOTFOUND;
}

SAFEARRAY* CreateResultArray(const ArrayShape& shape) noexcept {
    // SafeArrayCreate takes the bounds first dimension first, as the shape keeps them, so nothing
    // is reversed here. The new elements start as VT_EMPTY; a null return means the creation
    // failed, otherwise the caller owns the array.
    SAFEARRAYBOUND bounds[2] = {shape.Bounds[0], shape.Bounds[1]};
    return SafeArrayCreate(VT_VARIANT, shape.Dimensions, bounds);
}

}  // namespace cm
