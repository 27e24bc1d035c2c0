// The path arithmetic of self-registration, apart from any COM call so that
// tests can feed it any path. Every routine that writes checks its buffer
// first: a path that does not fit is refused, never cut.
#pragma once

#include <windows.h>

#include <cstddef>

namespace cm {

// A module file name in ANSI and wide form is at most this long with its null.
inline constexpr std::size_t PathCapacity = MAX_PATH;

// The type library's fallback file: the module path with this suffix.
inline constexpr char TypeLibSuffix[] = ".tlb";

using CharNextRoutine = LPSTR(WINAPI*)(LPCSTR);
using FileNameRoutineA = DWORD(WINAPI*)(HMODULE, LPSTR, DWORD);
using FileNameRoutineW = DWORD(WINAPI*)(HMODULE, LPWSTR, DWORD);

// The wide form of an ANSI path (system code page).
HRESULT WidenPath(const char* path, wchar_t (&wide)[PathCapacity]) noexcept;

// The module's file name, in ANSI and in its wide form. Fails with
// ERROR_FILENAME_EXCED_RANGE when the name fills the buffer (the loader then
// hands out a cut name), and with ERROR_NO_UNICODE_TRANSLATION when the ANSI
// name is not the real one (a character outside the system code page comes
// out as '?'): registering either would name a file that does not exist.
HRESULT ModulePath(HMODULE module, char (&ansi)[PathCapacity], wchar_t (&wide)[PathCapacity],
                   FileNameRoutineA fileNameA = GetModuleFileNameA,
                   FileNameRoutineW fileNameW = GetModuleFileNameW) noexcept;

// The last '.' of an ANSI path, walking whole characters with next so that a
// trail byte of a double-byte character is never taken for one; the
// terminating null when there is no '.'.
char* FindLastDot(char* path, CharNextRoutine next = CharNextA) noexcept;

// Replaces everything from the last '.' on with suffix, or appends it when
// there is no '.'. A result that would not fit capacity (with its null)
// fails with ERROR_FILENAME_EXCED_RANGE and leaves path as it was.
HRESULT ReplaceExtension(char* path, std::size_t capacity, const char* suffix,
                         CharNextRoutine next = CharNextA) noexcept;

// The help directory of a file: its path up to and including the last '\',
// '/' or ':'; empty when there is none. Refuses a path longer than capacity
// allows, leaving dir untouched.
HRESULT HelpDirectory(const wchar_t* path, wchar_t* dir, std::size_t capacity) noexcept;

// The registry script's quoting: every apostrophe written twice. A result
// that would not fit capacity (with its null) fails with
// ERROR_FILENAME_EXCED_RANGE and writes nothing; twice the path's length
// plus one always fits.
HRESULT DoubleApostrophes(const wchar_t* path, wchar_t* out, std::size_t capacity) noexcept;

}  // namespace cm
