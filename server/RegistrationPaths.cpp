/*
 * Works out the path strings that registration needs: the module's name in two forms, the same
 * path with another suffix, its directory and its quoted form. Results go into buffers the caller
 * owns, and failures come back as an HRESULT. No state is shared. The system routines that read
 * names and step through characters come in as parameters, so a caller can substitute them.
 */
#include "RegistrationPaths.h"

namespace cm {

namespace {

const HRESULT PathTooLong = HRESULT_FROM_WIN32(ERROR_FILENAME_EXCED_RANGE);

HRESULT LastError() noexcept {
    const DWORD error = GetLastError();
    // HRESULT_FROM_WIN32(ERROR_SUCCESS) is S_OK, so without E_FAIL a failed call that set no error
    // would pass for a success.
    return error != ERROR_SUCCESS ? HRESULT_FROM_WIN32(error) : E_FAIL;
}

}  // namespace

HRESULT WidenPath(const char* path, wchar_t (&wide)[PathCapacity]) noexcept {
    const int length = lstrlenA(path);
    if (static_cast<std::size_t>(length) >= PathCapacity) return PathTooLong;
    // The ANSI length plus one always holds the wide form.
    if (MultiByteToWideChar(CP_ACP, 0, path, -1, wide, length + 1) == 0) return LastError();
    return S_OK;
}

HRESULT ModulePath(HMODULE module, char (&ansi)[PathCapacity], wchar_t (&wide)[PathCapacity],
                   FileNameRoutineA fileNameA, FileNameRoutineW fileNameW) noexcept {
    // Clears any older error, which LastError would otherwise report if fileNameA failed without
    // setting one.
    SetLastError(ERROR_SUCCESS);
    const DWORD length = fileNameA(module, ansi, PathCapacity);
    if (length == 0) return LastError();
    if (length >= PathCapacity) return PathTooLong;  // cut to fit, and not always null-terminated
    const HRESULT hr = WidenPath(ansi, wide);
    if (FAILED(hr)) return hr;

    wchar_t real[PathCapacity];
    const DWORD realLength = fileNameW(module, real, PathCapacity);
    if (realLength == 0) return LastError();
    if (realLength >= PathCapacity) return PathTooLong;
    if (lstrcmpW(real, wide) != 0) return HRESULT_FROM_WIN32(ERROR_NO_UNICODE_TRANSLATION);
    return S_OK;
}

char* FindLastDot(char* path, CharNextRoutine next) noexcept {
    char* dot = nullptr;
    char* p = path;
    while (*p != '\0') {
        if (*p == '.') dot = p;
        char* following = next(p);
        if (following <= p) break;  // a lead byte before the null: no character left
        p = following;
    }
    while (*p != '\0') ++p;  // the terminating null, even after a cut-off double-byte character
    return dot != nullptr ? dot : p;
}

HRESULT ReplaceExtension(char* path, std::size_t capacity, const char* suffix, CharNextRoutine next) noexcept {
    char* dot = FindLastDot(path, next);
    // For "C:\a.dll" and ".tlb" the dot is at index 4, so 4 + 4 + 1 = 9 characters are needed.
    const std::size_t needed = static_cast<std::size_t>(dot - path) + static_cast<std::size_t>(lstrlenA(suffix)) + 1;
    if (needed > capacity) return PathTooLong;
    lstrcpyA(dot, suffix);
    return S_OK;
}

HRESULT HelpDirectory(const wchar_t* path, wchar_t* dir, std::size_t capacity) noexcept {
    const std::size_t length = static_cast<std::size_t>(lstrlenW(path));
    if (length + 1 > capacity) return PathTooLong;
    // For "C:\x\a.dll" end finishes at 5, which gives "C:\x\".
    std::size_t end = 0;  // just after the last separator
    for (std::size_t i = 0; i < length; ++i) {
        if (path[i] == L'\\' || path[i] == L'/' || path[i] == L':') end = i + 1;
    }
    for (std::size_t i = 0; i < end; ++i) dir[i] = path[i];
    dir[end] = L'\0';
    return S_OK;
}

HRESULT DoubleApostrophes(const wchar_t* path, wchar_t* out, std::size_t capacity) noexcept {
    // Starts at 1 for the null: "a'b" needs 1 + 1 + 2 + 1 = 5.
    std::size_t needed = 1;
    for (const wchar_t* p = path; *p != L'\0'; ++p) needed += *p == L'\'' ? 2 : 1;
    if (needed > capacity) return PathTooLong;
    wchar_t* q = out;
    for (const wchar_t* p = path; *p != L'\0'; ++p) {
        *q++ = *p;
        if (*p == L'\'') *q++ = L'\'';
    }
    *q = L'\0';
    return S_OK;
}

}  // namespace cm
