/*
 * Publishes or clears the calling thread's COM error object, and builds the description texts for
 * it in a fixed buffer. Every character of a Description goes through Put, which alone keeps the
 * length limit and the terminating zero; the text, decimal, hexadecimal and result-code writers
 * are layered on it.
 */
#include "ErrorInfo.h"

#include <oaidl.h>
#include <oleauto.h>

#include "AutomationHandles.h"

namespace cm {

HRESULT ReportError(HRESULT failure, REFIID iid, const wchar_t* progId, const wchar_t* description) noexcept {
    ComRef<ICreateErrorInfo> create;
    ComRef<IErrorInfo> info;
    // Each step runs only if the one before succeeded, so create is not used before it holds an
    // object. The two ComRefs drop this function's references on either outcome.
    if (SUCCEEDED(CreateErrorInfo(create.Put())) && SUCCEEDED(create->SetGUID(iid)) &&
        SUCCEEDED(create->SetSource(const_cast<LPOLESTR>(progId))) &&
        SUCCEEDED(create->SetDescription(const_cast<LPOLESTR>(description))) &&
        SUCCEEDED(create->QueryInterface(IID_IErrorInfo, reinterpret_cast<void**>(info.Put())))) {
        SetErrorInfo(0, info.Get());
    } else {
        SetErrorInfo(0, nullptr);
    }
    return failure;
}

void ClearError() noexcept {
    SetErrorInfo(0, nullptr);
}

void Description::Put(wchar_t c) noexcept {
    // Keeps one place for the terminator: of 384 characters, 383 can be text, and further ones are
    // dropped.
    if (length_ + 1 >= Capacity) return;
    text_[length_++] = c;
    text_[length_] = 0;
}

Description& Description::operator<<(const wchar_t* text) noexcept {
    if (text == nullptr) return *this;
    while (*text != 0 && length_ + 1 < Capacity) Put(*text++);
    return *this;
}

Description& Description::operator<<(unsigned long long value) noexcept {
    wchar_t digits[24];
    int n = 0;
    // Digits come out lowest first and are then written backwards: 507 is stored as 7, 0, 5. The
    // loop runs at least once, so 0 prints as "0". The largest 64-bit value has 20 digits, which
    // fit in 24.
    do {
        digits[n++] = static_cast<wchar_t>(L'0' + value % 10);
        value /= 10;
    } while (value != 0);
    while (n > 0) Put(digits[--n]);
    return *this;
}

Description& Description::operator<<(long long value) noexcept {
    if (value >= 0) return *this << static_cast<unsigned long long>(value);
    // The magnitude is taken in unsigned arithmetic, because negating the smallest long long would
    // overflow.
    Put(L'-');
    return *this << (0ull - static_cast<unsigned long long>(value));
}

Description& Description::Hex(unsigned long value, int digits) noexcept {
    *this << L"0x";
    // Starts from all eight digits and drops leading zeros down to the minimum: with digits 4, 8
    // gives 0x0008 and 0x12345 keeps its five.
    int n = 8;
    while (n > digits && ((value >> ((n - 1) * 4)) & 0xF) == 0) --n;
    for (int i = n - 1; i >= 0; --i) Put(L"0123456789ABCDEF"[(value >> (i * 4)) & 0xF]);
    return *this;
}

namespace {

// The Automation codes a description may pass on, for a system that has no
// text of its own for them (Wine has none).
constexpr struct {
    HRESULT Code;
    const wchar_t* Text;
} KnownCodes[] = {
    {DISP_E_ARRAYISLOCKED, L"The array is locked."},
    {DISP_E_BADPARAMCOUNT, L"Invalid number of parameters."},
    {DISP_E_BADVARTYPE, L"Bad variable type."},
    {DISP_E_MEMBERNOTFOUND, L"Member not found."},
    {DISP_E_OVERFLOW, L"Out of present range."},
    {DISP_E_PARAMNOTFOUND, L"Parameter not found."},
    {DISP_E_PARAMNOTOPTIONAL, L"Parameter not optional."},
    {DISP_E_TYPEMISMATCH, L"Type mismatch."},
    {DISP_E_UNKNOWNNAME, L"Unknown name."},
    {DISP_E_BADINDEX, L"Invalid index."},
    {DISP_E_NONAMEDARGS, L"Does not support named arguments."},
    {DISP_E_EXCEPTION, L"Exception occurred."},
    {TYPE_E_LIBNOTREGISTERED, L"Library not registered."},
    {TYPE_E_CANTLOADLIBRARY, L"Error loading type library/DLL."},
    {TYPE_E_ELEMENTNOTFOUND, L"Element not found."},
    {TYPE_E_TYPEMISMATCH, L"Type mismatch."},
    {E_OUTOFMEMORY, L"Out of memory."},
    {E_INVALIDARG, L"The parameter is incorrect."},
    {E_POINTER, L"Invalid pointer."},
    {E_FAIL, L"Unspecified error."},
    {E_NOTIMPL, L"Not implemented."},
};

}  // namespace

Description& Description::Code(HRESULT code) noexcept {
    wchar_t text[256];
    // No insert arguments are passed, so placeholders in the system's text must be left as they
    // are. A length of 0 means no text was obtained, and the table below is tried.
    DWORD length = FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                                  static_cast<DWORD>(code), 0, text, sizeof text / sizeof text[0], nullptr);
    while (length > 0 && (text[length - 1] == L'\r' || text[length - 1] == L'\n' || text[length - 1] == L' ')) --length;
    for (DWORD i = 0; i < length; ++i) Put(text[i]);
    for (const auto& known : KnownCodes) {
        if (length == 0 && known.Code == code) {
            *this << known.Text;
            // Marks that a text was written: it ends the matching and brings in the space before
            // the parenthesis. A code with no text from either source yields only the
            // parenthesised number.
            length = 1;
        }
    }
    if (length > 0) Put(L' ');
    *this << L"(";
    Hex(static_cast<unsigned long>(code));
    return *this << L")";
}

}  // namespace cm
