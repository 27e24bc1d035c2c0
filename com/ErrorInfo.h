// The thread's error object, as Basic-style clients and script hosts read it
// after a failing call (ISupportErrorInfo answers S_OK for the interface).
#pragma once

#include <windows.h>

#include <cstddef>

namespace cm {

// Sets the thread's error object (description, source = the class's ProgID,
// the interface's IID) and returns failure unchanged, so a method can
// `return ReportError(...)`. If the error object cannot be made, the thread's
// error object is cleared instead: never a stale description.
HRESULT ReportError(HRESULT failure, REFIID iid, const wchar_t* progId, const wchar_t* description) noexcept;

// Leaves no error object behind: for successful calls that could meet a stale one.
void ClearError() noexcept;

// A description put together on the stack, for failure paths: no allocation,
// and a text too long for the buffer is cut, never overrun.
class Description {
public:
    Description() noexcept { text_[0] = 0; }
    Description(const Description&) = delete;
    Description& operator=(const Description&) = delete;

    Description& operator<<(const wchar_t* text) noexcept;
    Description& operator<<(unsigned long long value) noexcept;  // decimal
    Description& operator<<(long long value) noexcept;           // decimal
    Description& operator<<(unsigned long value) noexcept { return *this << static_cast<unsigned long long>(value); }
    Description& operator<<(unsigned value) noexcept { return *this << static_cast<unsigned long long>(value); }
    Description& operator<<(long value) noexcept { return *this << static_cast<long long>(value); }
    Description& operator<<(int value) noexcept { return *this << static_cast<long long>(value); }
    // "0x" and digits, at least `digits` of them.
    Description& Hex(unsigned long value, int digits = 8) noexcept;
    // The system's text for a result code, then the code: "Out of memory. (0x8007000E)".
    Description& Code(HRESULT code) noexcept;

    const wchar_t* Text() const noexcept { return text_; }

private:
    static constexpr std::size_t Capacity = 384;
    void Put(wchar_t c) noexcept;
    wchar_t text_[Capacity];
    std::size_t length_ = 0;
};

}  // namespace cm
