/*
 * Publishes a failure's details as the thread's COM error object and composes message text in a
 * fixed buffer. The stream operators, Hex and Code append through Put, which alone enforces the
 * length limit, so an overlong message is cut short rather than refused.
 */
#include "ErrorInfo.h"

#include <oaidl.h>
#include <oleauto.h>

#include "AutomationHandles.h"

namespace cm {

HRESULT ReportError(HRESULT failure, REFIID iid, const wchar_t* progId, const wchar_t* description) noexcept {
    ComRef<ICreateErrorInfo> create;
    ComRef<IErrorInfo> info;
    // Each step runs only if the one before it succeeded, so create is not used until
    // CreateErrorInfo has filled it.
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
    // One place stays reserved for the terminator; once the buffer is full, further characters are
    // dropped silently.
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
    // The body runs at least once, so zero yields one digit; digits are gathered lowest first and
    // written out in reverse.
    do {
        digits[n++] = static_cast<wchar_t>(L'0' + value % 10);
        value /= 10;
    } while (value != 0);
    while (n > 0) Put(digits[--n]);
    return *this;
}

Description& Description::operator<<(long long value) noexcept {
    if (value >= 0) return *this << static_cast<unsigned long long>(value);
    Put(L'-');
    // Subtracting in unsigned arithmetic gives the right magnitude even for the lowest long long,
    // whose signed negation would overflow.
    return *this << (0ull - static_cast<unsigned long long>(value));
}

// digits is a minimum, not a limit: with 4, the value 0x5 gives 0x0005 and 0x12345 stays whole.
Description& Description::Hex(unsigned long value, int digits) noexcept {
    *this << L"0x";
    int n = 8;
    while (n > digits && ((value >> ((n - 1) * 4)) & 0xF) == 0) --n;
    for (int i = n - 1; i >= 0; --i) Put(L"0123456789ABCDEF"[(value >> (i * 4)) & 0xF]);
    return *this;
}

Description& Description::Code(HRESULT code) noexcept {
    wchar_t text[256];
    DWORD length = FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                                  static_cast<DWORD>(code), 0, text, sizeof text / sizeof text[0], nullptr);
    while (length > 0 && (text[length - 1] == L'\r' || text[length - 1] == L'\n' || text[length - 1] == L' ')) --length;
    for (DWORD i = 0; i < length; ++i) Put(text[i]);
    // Without a system text for the code, length is 0 and just the number in parentheses is
    // written.
    if (length > 0) Put(L' ');
    *this << L"(";
    Hex(static_cast<unsigned long>(code));
    return *this << L")";
}

}  // namespace cm
