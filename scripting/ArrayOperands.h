// The one reader of a script's array argument, for every Calculator member
// that takes one: a SAFEARRAY of one or two dimensions (VBScript's and VBA's
// arrays, a spreadsheet range's Value with its lower bounds 1) of VARIANTs,
// numbers or texts, checked by the one descriptor check (ReadableArray), or
// a JScript array (an object with a length and the members "0", "1", ...).
// The elements come out as VARIANTs in the array's memory order, which is
// also the order of an array of the same shape made for the result.
#pragma once

#include <windows.h>

#include <oaidl.h>

#include <vector>

#include "com/ErrorInfo.h"

namespace cm {

// The dimensions in the caller's order (the first index first), as
// SafeArrayCreate takes them.
struct ArrayShape {
    USHORT Dimensions = 0;
    SAFEARRAYBOUND Bounds[2] = {};

    ULONG Count() const noexcept;
    bool SameCountsAs(const ArrayShape& other) const noexcept;
    // "2 by 3 elements from (1, 1)", "4 elements from index 0": as a refusal names a shape.
    void Describe(Description& text) const noexcept;
    // "(2, 3)" or "4": the indices of the element at a position in memory order.
    void DescribeIndex(Description& text, ULONG position) const noexcept;
};

enum class ArrayRead {
    Read,
    NotAnArray,   // neither a SAFEARRAY nor a script's array: an ordinary operand
    Refused,      // an array whose descriptor or elements cannot be read; the reason in the description
    OutOfMemory,  // its elements do not fit into memory
};

// The elements of one array argument, read once, before anything is computed.
class ArrayElements {
public:
    ArrayElements() = default;
    ArrayElements(const ArrayElements&) = delete;
    ArrayElements& operator=(const ArrayElements&) = delete;
    ArrayElements(ArrayElements&& other) noexcept;
    ~ArrayElements();

    // Reads argument as an array of at most `dimensions` dimensions. A refusal
    // appends its reason ("the input array has 3 dimensions; ...") to why.
    ArrayRead Read(const VARIANT& argument, USHORT dimensions, Description& why) noexcept;

    const ArrayShape& Shape() const noexcept { return shape_; }
    ULONG Count() const noexcept { return static_cast<ULONG>(elements_.size()); }
    // An element: a VARIANT as the array holds it or a view of a typed element.
    const VARIANT& operator[](ULONG i) const noexcept { return elements_[i]; }

private:
    ArrayRead ReadSafeArray(SAFEARRAY* array, VARTYPE type, USHORT dimensions, Description& why);
    ArrayRead ReadScriptArray(IDispatch* object, Description& why);

    ArrayShape shape_;
    std::vector<VARIANT> elements_;  // views: nothing here is owned, except what owned_ says
    bool owned_ = false;             // a script array's elements, copied out of it, are freed here
};

// A script array's missing element (a hole of a sparse JScript array), as
// ArrayElements gives it: an error value of its own.
bool IsHole(const VARIANT& element) noexcept;

// An array of VARIANTs of the given shape, each element Empty, for a result.
SAFEARRAY* CreateResultArray(const ArrayShape& shape) noexcept;

}  // namespace cm
