// The one check of a caller's SAFEARRAY descriptor before its elements are
// read as the type its VARIANT label claims: every member that takes an
// array uses it, so that a descriptor made for other elements (strings,
// interfaces, records relabelled as numbers) or one whose counts cannot be
// true is refused the same way everywhere.
#pragma once

#include <windows.h>

#include <oaidl.h>

#include "ErrorInfo.h"

namespace cm {

// The size of an element of a type the members read; 0 for the others.
ULONG ArrayElementSize(VARTYPE type) noexcept;

// False, with the reason appended to text, when the locked descriptor cannot
// be an array of `label` elements (one ArrayElementSize accepts), with one to
// `dimensions` dimensions, that the caller's memory holds: more dimensions, an element size
// other than the type's, features or a stored VARTYPE that say the elements
// are something else, bounds whose last index overflows, a byte size beyond
// the address space. The data pointer is not checked: an empty array may
// have none.
bool ReadableArray(const SAFEARRAY& array, VARTYPE label, Description& text, USHORT dimensions = 1) noexcept;

}  // namespace cm
