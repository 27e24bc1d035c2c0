/*
 * Turns a VARIANT from a script into a complex value, or into words that say why it is none.
 * ReadOperand follows references to the VARIANT that holds the value, then picks a reader by its
 * type: object, record, text or real number. On refusal it returns only a status; DescribeOperand
 * later takes that status with the same operand and builds the message. Texts are parsed a second
 * time then to obtain the reason, so the operand must be unchanged between the two calls.
 */
#include "Operands.h"

#include <cstring>
#include <memory>
#include <new>

#include "ComplexMath_h.h"
#include "ComplexNumber.h"
#include "RecordGuid.h"
#include "Text.h"
#include "com/AutomationHandles.h"
#include "com/InterfaceTable.h"

namespace cm {

// Reads the number of the given type at data, which must point at a value of just that type,
// without VT_BYREF. Booleans, dates, Empty, Null and arrays fall to the default and are no numbers
// here.
bool NumberAt(VARTYPE type, const void* data, double& value) noexcept {
    if (data == nullptr) return false;
    switch (type) {
        case VT_I1:
            value = *static_cast<const signed char*>(data);
            return true;
        case VT_UI1:
            value = *static_cast<const unsigned char*>(data);
            return true;
        case VT_I2:
            value = *static_cast<const SHORT*>(data);
            return true;
        case VT_UI2:
            value = *static_cast<const USHORT*>(data);
            return true;
        case VT_I4:
        case VT_INT:
            value = *static_cast<const LONG*>(data);
            return true;
        case VT_UI4:
        case VT_UINT:
            value = *static_cast<const ULONG*>(data);
            return true;
        case VT_I8:
            // A double holds 53 significant bits, so larger 64-bit integers are rounded:
            // 9007199254740993 becomes 9007199254740992.
            value = static_cast<double>(*static_cast<const LONGLONG*>(data));
            return true;
        case VT_UI8:
            value = static_cast<double>(*static_cast<const ULONGLONG*>(data));
            return true;
        case VT_R4:
            value = *static_cast<const float*>(data);
            return true;
        case VT_R8:
            std::memcpy(&value, data, sizeof value);
            return true;  // every bit, NaN payloads too
        case VT_CY:
            // A CY is an integer counting ten-thousandths: a stored 12500 gives 1.25.
            return SUCCEEDED(VarR8FromCy(*static_cast<const CY*>(data), &value));
        case VT_DECIMAL:
            return SUCCEEDED(VarR8FromDec(const_cast<DECIMAL*>(static_cast<const DECIMAL*>(data)), &value));
        default:
            return false;
    }
}

namespace {

// Where a VARIANT's value lives: its own storage, or what its reference designates.
const void* ValueData(const VARIANT& operand) noexcept {
    const VARTYPE type = V_VT(&operand);
    // The reference may be null; NumberAt refuses a null address.
    if ((type & VT_BYREF) != 0) return V_BYREF(&operand);
    // A DECIMAL fills the whole VARIANT, its own type field included.
    if (type == VT_DECIMAL) return &V_DECIMAL(&operand);
    // The other values share one union, so the address of one member serves for whichever type is
    // set.
    return &V_I1(&operand);
}

bool ReadRecord(const VARIANT& operand, Complex& value) noexcept {
    IRecordInfo* description = V_RECORDINFO(&operand);
    const void* record = V_RECORD(&operand);
    GUID guid;
    // The GUID is what tells this record type from others, whose bytes must not be read as two
    // doubles.
    if (description == nullptr || record == nullptr || FAILED(description->GetGuid(&guid)) ||
        !SameGuid(guid, GUID_ComplexRecord))
        return false;
    // The left side is the core's Complex, the right one the interface's record. The copy is byte
    // for byte, so the two must keep the same layout.
    static_assert(sizeof value == sizeof(::Complex));
    std::memcpy(&value, record, sizeof value);
    return true;
}

bool ReadObject(IUnknown* object, Complex& value) noexcept {
    if (object == nullptr) return false;
    // Objects of this module are read directly; any other object that offers IComplexNumber is
    // asked through its getters.
    if (ComplexNumber::ValueOf(object, value)) return true;
    ComRef<IComplexNumber> number;
    if (FAILED(object->QueryInterface(IID_IComplexNumber, reinterpret_cast<void**>(number.Put()))) ||
        number.Get() == nullptr)
        return false;
    // Both parts are read aside first, so a failing get_Im does not leave value half written.
    Complex read;
    if (FAILED(number->get_Re(&read.Re)) || FAILED(number->get_Im(&read.Im))) return false;
    value = read;
    return true;
}

}  // namespace

// The result refers into the caller's memory and lives no longer than the operand does. After four
// steps, or at a null reference, the VARIANT returned is itself still a reference to a VARIANT,
// which the readers refuse as a wrong type.
const VARIANT& Unwrapped(const VARIANT& operand) noexcept {
    const VARIANT* current = &operand;
    // A reference to a reference is as far as any host goes; a cycle must not hang.
    for (int depth = 0; depth < 4 && V_VT(current) == (VT_VARIANT | VT_BYREF); ++depth) {
        if (V_VARIANTREF(current) == nullptr) break;
        current = V_VARIANTREF(current);
    }
    return *current;
}

bool ReadNumber(const VARIANT& operand, double& value) noexcept {
    const VARIANT& v = Unwrapped(operand);
    // With the reference bit removed, one switch serves both forms: VT_R8 by reference, 0x4005,
    // becomes 5. An array keeps its VT_ARRAY bit and so matches no number type.
    return NumberAt(static_cast<VARTYPE>(V_VT(&v) & ~VT_BYREF), ValueData(v), value);
}

// length counts characters without a terminator. With length 0 the text is never touched, so it
// may be null; the parser then gets an empty view.
OperandStatus ReadText(const OLECHAR* text, UINT length, Complex& value, TextRefusal* refusal) noexcept {
    // The form is ASCII only: any other character makes the text malformed.
    constexpr UINT Inline = 128;
    char inlineBuffer[Inline];
    std::unique_ptr<char[]> heapBuffer;
    char* narrow = inlineBuffer;
    // Up to 128 characters fit the stack buffer; only a longer text costs an allocation.
    if (length > Inline) {
        heapBuffer.reset(new (std::nothrow) char[length]);
        if (heapBuffer == nullptr) {
            // Running out of memory is answered as malformed text with an empty reason, and
            // AppendRefusal adds nothing for an empty reason.
            if (refusal != nullptr) refusal->length = 0;
            return OperandStatus::MalformedText;
        }
        narrow = heapBuffer.get();
    }
    for (UINT i = 0; i < length; ++i) {
        // Any other character stops the reader where it stands, with the reason of that place.
        narrow[i] = text[i] == 0 || text[i] > 0x7F ? '\x01' : static_cast<char>(text[i]);
    }
    return ParseComplex(std::string_view(narrow, length), value, refusal) ? OperandStatus::Read
                                                                          : OperandStatus::MalformedText;
}

// Parses the text again just for its reason, and appends nothing if the text reads well or no
// reason was given.
void AppendRefusal(Description& description, const OLECHAR* text, UINT length) noexcept {
    Complex ignored;
    TextRefusal refusal{};
    if (ReadText(text, length, ignored, &refusal) == OperandStatus::Read || refusal.length == 0) return;
    // The reason comes with a length and is closed with a null here, hence the one extra place.
    wchar_t reason[sizeof refusal.reason + 1];
    for (std::size_t i = 0; i < refusal.length; ++i) reason[i] = static_cast<unsigned char>(refusal.reason[i]);
    reason[refusal.length] = 0;
    description << L": " << reason;
}

OperandStatus ReadOperand(const VARIANT& operand, Complex& value) noexcept {
    const VARIANT& v = Unwrapped(operand);
    const VARTYPE type = V_VT(&v);
    // The common case first: a double by value.
    if (type == VT_R8) {
        value = {V_R8(&v), 0.0};
        return OperandStatus::Read;
    }
    // The whole type is matched, reference bit included, because objects and texts by reference
    // need one more step to reach the pointer, and that reference may itself be null.
    switch (type) {
        case VT_DISPATCH:
        case VT_UNKNOWN:
            return ReadObject(V_UNKNOWN(&v), value) ? OperandStatus::Read : OperandStatus::WrongType;
        case VT_DISPATCH | VT_BYREF:
        case VT_UNKNOWN | VT_BYREF:
            return V_UNKNOWNREF(&v) != nullptr && ReadObject(*V_UNKNOWNREF(&v), value) ? OperandStatus::Read
                                                                                       : OperandStatus::WrongType;
        case VT_RECORD:
        case VT_RECORD | VT_BYREF:  // the same fields
            return ReadRecord(v, value) ? OperandStatus::Read : OperandStatus::WrongType;
        case VT_BSTR: {
            const BSTR text = V_BSTR(&v);
            // SysStringLen gives 0 for a null BSTR, so a null text is handled as an empty one.
            return ReadText(text, SysStringLen(text), value);
        }
        case VT_BSTR | VT_BYREF: {
            const BSTR text = V_BSTRREF(&v) != nullptr ? *V_BSTRREF(&v) : nullptr;
            return ReadText(text, SysStringLen(text), value);
        }
        default: {
            double re;
            // Real numbers end here, a double by reference among them, and get the imaginary part
            // 0. Empty is refused, not taken as 0.
            if (!ReadNumber(v, re)) return OperandStatus::WrongType;
            value = {re, 0.0};
            return OperandStatus::Read;
        }
    }
}

// Shows at most 40 characters: a text of exactly 40 appears whole, one of 41 as its first 40
// followed by three dots.
void AppendQuoted(Description& description, const OLECHAR* text, UINT length) noexcept {
    constexpr UINT Shown = 40;
    wchar_t shown[Shown + 1];
    UINT n = 0;
    // A control character would garble a message box or a console line.
    for (; n < length && n < Shown; ++n) shown[n] = text[n] < 0x20 ? L'?' : text[n];
    shown[n] = 0;
    description << L"\"" << shown << (length > Shown ? L"...\"" : L"\"");
}

void AppendKind(Description& description, const VARIANT& operand) noexcept {
    const VARIANT& v = Unwrapped(operand);
    const VARTYPE type = V_VT(&v);
    const wchar_t* kind = nullptr;
    // Tested first, since an array's type also carries its element type: an array of Booleans
    // would match no case below and be described by a bare number.
    if ((type & VT_ARRAY) != 0) {
        kind = L"an array";
    } else {
        switch (type & ~VT_BYREF) {
            case VT_EMPTY:
                kind = L"Empty";
                break;
            case VT_NULL:
                kind = L"Null";
                break;
            case VT_BOOL:
                kind = L"a Boolean";
                break;
            case VT_DATE:
                kind = L"a Date";
                break;
            case VT_ERROR:
                kind = L"an error value or a missing argument";
                break;
            case VT_RECORD:
                kind = L"another record";
                break;
            case VT_BSTR:
                kind = L"a text";
                break;
            case VT_DISPATCH:
            case VT_UNKNOWN: {
                IUnknown* object = (type & VT_BYREF) == 0        ? V_UNKNOWN(&v)
                                   : V_UNKNOWNREF(&v) != nullptr ? *V_UNKNOWNREF(&v)
                                                                 : nullptr;
                // A null object pointer is what a script knows as Nothing.
                kind = object == nullptr ? L"Nothing" : L"another object";
                break;
            }
            default:
                break;
        }
    }
    if (kind != nullptr) {
        description << kind;
    } else {
        // The number is the full type with its reference bit: 3 for a VT_I4, 16387 for one by
        // reference.
        description << L"a value of VARIANT type " << static_cast<unsigned long>(type);
    }
}

void AppendKindAndText(Description& description, const VARIANT& operand) noexcept {
    const VARIANT& v = Unwrapped(operand);
    AppendKind(description, v);
    if (V_VT(&v) == VT_BSTR) {
        description << L", ";
        AppendQuoted(description, V_BSTR(&v), SysStringLen(V_BSTR(&v)));
    }
}

// Expects an operand that ReadOperand refused, with the status it gave. A wrong type reads like
// "operand 1 is Empty, not a ComplexNumber, ...", a malformed text is quoted and followed by the
// parser's reason. The position is printed as passed.
void DescribeOperand(Description& description, const wchar_t* method, unsigned position, const VARIANT& operand,
                     OperandStatus status) noexcept {
    description << method << L": ";
    if (status == OperandStatus::MalformedText) {
        const VARIANT& v = Unwrapped(operand);
        // Only the two BSTR types lead to MalformedText in ReadOperand, so whatever is not a BSTR
        // by value is one by reference.
        const BSTR text = V_VT(&v) == VT_BSTR ? V_BSTR(&v) : V_BSTRREF(&v) != nullptr ? *V_BSTRREF(&v) : nullptr;
        description << L"operand " << static_cast<unsigned long>(position) << L", ";
        AppendQuoted(description, text, SysStringLen(text));
        description << L", is not a complex number";
        AppendRefusal(description, text, SysStringLen(text));
        return;
    }
    description << L"operand " << static_cast<unsigned long>(position) << L" is ";
    AppendKind(description, operand);
    description << L", not a ComplexNumber, a Complex, a number or a text";
}

}  // namespace cm
