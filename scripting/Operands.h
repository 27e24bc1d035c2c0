// The one conversion of a script's operand into a complex value, shared by
// every member of the Calculator: a ComplexNumber, a Complex record, a number
// of any numeric VARIANT type (imaginary part +0) or a text, each by value or
// by reference (a script passes a variable as VT_VARIANT | VT_BYREF).
#pragma once

#include <windows.h>

#include <oaidl.h>

#include "Complex.h"
#include "Text.h"
#include "com/ErrorInfo.h"

namespace cm {

enum class OperandStatus {
    Read,
    WrongType,      // none of the kinds above
    MalformedText,  // a text, but not one that ParseComplex reads
};

OperandStatus ReadOperand(const VARIANT& operand, Complex& value) noexcept;

// A number of a numeric VARIANT type (integers, floating point, currency,
// decimal), by value or by reference; false for anything else, texts included.
bool ReadNumber(const VARIANT& operand, double& value) noexcept;

// The value of a numeric VARIANT type stored at data (a VARIANT's own storage,
// what its reference designates, or an array's element); false for other types.
bool NumberAt(VARTYPE type, const void* data, double& value) noexcept;

// The text form of a complex value, in 16-bit characters; on a refusal the
// reason goes to *refusal when given.
OperandStatus ReadText(const OLECHAR* text, UINT length, Complex& value, TextRefusal* refusal = nullptr) noexcept;

// ": " and why ReadText refuses the text (nothing for a text it reads).
void AppendRefusal(Description& description, const OLECHAR* text, UINT length) noexcept;

// The VARIANT that VT_VARIANT | VT_BYREF wrappers designate; the operand
// itself otherwise (and for a null reference).
const VARIANT& Unwrapped(const VARIANT& operand) noexcept;

// A text as the caller gave it, quoted, cut after a few dozen characters.
void AppendQuoted(Description& description, const OLECHAR* text, UINT length) noexcept;

// What kind of value a VARIANT holds, as a script writer names it.
void AppendKind(Description& description, const VARIANT& operand) noexcept;

// The same, and for a text the text itself, quoted: a text, "abc".
void AppendKindAndText(Description& description, const VARIANT& operand) noexcept;

// The description of an operand ReadOperand did not read: the method's name
// (such as L"Calculator.Add"), the operand's position from 1 and why.
void DescribeOperand(Description& description, const wchar_t* method, unsigned position, const VARIANT& operand,
                     OperandStatus status) noexcept;

}  // namespace cm
