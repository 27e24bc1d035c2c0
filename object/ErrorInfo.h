// The thread's error object, as Basic-style clients and script hosts read it
// after a failing call (ISupportErrorInfo answers S_OK for the interface).
#pragma once

#include <windows.h>

namespace cm {

// Sets the thread's error object (description, source = the class's ProgID,
// the interface's IID) and returns failure unchanged, so a method can
// `return ReportError(...)`. If the error object cannot be made, the thread's
// error object is cleared instead: never a stale description.
HRESULT ReportError(HRESULT failure, REFIID iid, const wchar_t* progId,
                    const wchar_t* description) noexcept;

// Leaves no error object behind: for successful calls that could meet a stale one.
void ClearError() noexcept;

}  // namespace cm
