/*
 * Finds out whether the other registry view still has a working server for a class, and deletes
 * what one registration put there: a class key, or a type library's entry for one system kind. The
 * helpers build key paths in fixed buffers and read the file that a key's default value names;
 * that file decides whether a class key counts or may go, and which help directory remains. Keys
 * that turn out to be absent count as success, so a removal can be repeated.
 */
#include "RegistrationViews.h"

#include "RegistrationPaths.h"

namespace cm {

namespace {

HKEY ScopeRoot(RegistrationScope scope) noexcept {
    return scope == RegistrationScope::User ? HKEY_CURRENT_USER : HKEY_LOCAL_MACHINE;
}

// A registry path or value; longer ones are taken as absent, not cut.
constexpr DWORD TextCapacity = 1024;

// Owns one open key and closes it on every return path. Copying is disabled because two owners
// would close the same handle twice.
struct KeyHandle {
    HKEY Key = nullptr;
    KeyHandle() = default;
    KeyHandle(const KeyHandle&) = delete;
    KeyHandle& operator=(const KeyHandle&) = delete;
    ~KeyHandle() {
        if (Key != nullptr) RegCloseKey(Key);
    }
};

// Appends text to out (capacity characters with the null); false when it
// does not fit.
bool Append(wchar_t* out, DWORD capacity, const wchar_t* text) noexcept {
    DWORD length = static_cast<DWORD>(lstrlenW(out));
    for (; *text != L'\0'; ++text, ++length) {
        // Keeps the last place for the null. After a false return out may lack its null, so
        // callers give the buffer up.
        if (length + 1 >= capacity) return false;
        out[length] = *text;
    }
    out[length] = L'\0';
    return true;
}

// Lower-case hexadecimal without leading zeros: how type-library keys spell
// versions and locale ids.
bool AppendHex(wchar_t* out, DWORD capacity, DWORD value) noexcept {
    wchar_t digits[9];
    int n = 0;
    // The digits come out lowest first and are reversed below: 0x409 yields 9, 0, 4 and then
    // "409". The do loop runs once even for 0, which gives "0". Eight digits and the null fill the
    // nine places at most.
    do {
        digits[n++] = L"0123456789abcdef"[value & 0xF];
        value >>= 4;
    } while (value != 0);
    wchar_t text[9];
    for (int i = 0; i < n; ++i) text[i] = digits[n - 1 - i];
    text[n] = L'\0';
    return Append(out, capacity, text);
}

bool AppendGuid(wchar_t* out, DWORD capacity, const GUID& id) noexcept {
    wchar_t text[40];
    return StringFromGUID2(id, text, 40) != 0 && Append(out, capacity, text);
}

// The class key's path under scope's root, with suffix appended.
bool ClassKeyPath(const CLSID& clsid, const wchar_t* suffix, wchar_t (&path)[TextCapacity]) noexcept {
    // Append starts from the current end of the string, so the buffer must hold an empty string
    // first.
    path[0] = L'\0';
    return Append(path, TextCapacity, L"Software\\Classes\\CLSID\\") && AppendGuid(path, TextCapacity, clsid) &&
           Append(path, TextCapacity, suffix);
}

// The file that a key's default value names: expanded, unquoted. False when
// the key or its value is missing, not text, or too long.
bool ReadFileValue(HKEY root, const wchar_t* subkey, REGSAM view, wchar_t (&file)[TextCapacity]) noexcept {
    KeyHandle key;
    if (RegOpenKeyExW(root, subkey, 0, KEY_QUERY_VALUE | view, &key.Key) != ERROR_SUCCESS) return false;
    wchar_t text[TextCapacity];
    // Holds back one character, because registry text may be stored without its null. At most 2046
    // bytes arrive, so the null written below lands at index 1023 or earlier.
    DWORD type = 0, size = sizeof text - sizeof(wchar_t);
    if (RegQueryValueExW(key.Key, nullptr, nullptr, &type, reinterpret_cast<BYTE*>(text), &size) != ERROR_SUCCESS ||
        (type != REG_SZ && type != REG_EXPAND_SZ)) {
        return false;
    }
    text[size / sizeof(wchar_t)] = L'\0';
    const wchar_t* source = text;
    wchar_t expanded[TextCapacity];
    if (type == REG_EXPAND_SZ) {
        const DWORD n = ExpandEnvironmentStringsW(text, expanded, TextCapacity);
        // When the buffer is too small, the call returns the size it would need, which is more
        // than TextCapacity.
        if (n == 0 || n > TextCapacity) return false;
        source = expanded;
    }
    // The opening and closing quotes are dropped independently of each other, so a path with just
    // one of them is still read.
    if (*source == L'"') ++source;
    file[0] = L'\0';
    if (!Append(file, TextCapacity, source)) return false;
    const int length = lstrlenW(file);
    if (length > 0 && file[length - 1] == L'"') file[length - 1] = L'\0';
    return file[0] != L'\0';
}

// The other bitness's view, or 0 where there is none.
REGSAM OtherView() noexcept {
#ifdef _WIN64
    return KEY_WOW64_32KEY;
#else
    BOOL wow64 = FALSE;
    // A 32-bit system has no second view. A failed query is treated the same way, and
    // OtherViewServes then answers false.
    if (!IsWow64Process(GetCurrentProcess(), &wow64) || !wow64) return 0;
    return KEY_WOW64_64KEY;
#endif
}

bool FileExists(const wchar_t* file) noexcept {
#ifndef _WIN64
    // A 64-bit server's path names the real system folder, which a 32-bit
    // process is otherwise shown redirected.
    void* redirection = nullptr;
    const bool undone = Wow64DisableWow64FsRedirection(&redirection) != FALSE;
#endif
    const DWORD attributes = GetFileAttributesW(file);
#ifndef _WIN64
    // The redirection setting belongs to the thread, so it is put back right after the one query
    // that needs it, and only if the call above really changed it.
    if (undone) Wow64RevertWow64FsRedirection(redirection);
#endif
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

// A key that is already gone is what a removal wants, so "not found" becomes S_OK.
HRESULT FromError(LONG error) noexcept {
    return error == ERROR_SUCCESS || error == ERROR_FILE_NOT_FOUND ? S_OK : HRESULT_FROM_WIN32(error);
}

// The subkey name under a type library's locale key; null for a kind without one, which
// RemoveTypeLibKind refuses.
const wchar_t* SystemKindName(SYSKIND kind) noexcept {
    switch (kind) {
        case SYS_WIN16:
            return L"win16";
        case SYS_WIN32:
            return L"win32";
        case SYS_MAC:
            return L"mac";
        case SYS_WIN64:
            return L"win64";
    }
    return nullptr;
}

}  // namespace

bool OtherViewServes(RegistrationScope scope, const CLSID& clsid, const wchar_t* module) noexcept {
    const REGSAM view = OtherView();
    if (view == 0) return false;
    wchar_t path[TextCapacity];
    wchar_t file[TextCapacity];
    if (!ClassKeyPath(clsid, L"\\InprocServer32", path) || !ReadFileValue(ScopeRoot(scope), path, view, file)) {
        return false;
    }
    return lstrcmpiW(file, module) != 0 && FileExists(file);
}

HRESULT RemoveOwnClassKey(RegistrationScope scope, const CLSID& clsid, const wchar_t* module) noexcept {
    wchar_t path[TextCapacity];
    wchar_t file[TextCapacity];
    // View 0 leaves the choice to the system, which gives this process its own view. No readable
    // entry, or one for another file, means there is nothing of ours to delete, and that is a
    // success.
    if (!ClassKeyPath(clsid, L"\\InprocServer32", path) || !ReadFileValue(ScopeRoot(scope), path, 0, file) ||
        lstrcmpiW(file, module) != 0) {
        return S_OK;
    }
    wchar_t classes[TextCapacity];
    wchar_t name[40];
    if (!ClassKeyPath(clsid, L"", classes) || StringFromGUID2(clsid, name, 40) == 0) return E_UNEXPECTED;
    // The full path is 61 characters and the braced id 38, so the null goes to index 61 - 38 - 1 =
    // 22, over the backslash before the id. What remains is "Software\Classes\CLSID".
    // RegDeleteTreeW needs this parent and the name in order to delete the class key itself along
    // with its contents.
    classes[lstrlenW(classes) - lstrlenW(name) - 1] = L'\0';  // the CLSID container
    KeyHandle container;
    LONG error = RegOpenKeyExW(ScopeRoot(scope), classes, 0, KEY_ALL_ACCESS, &container.Key);
    if (error != ERROR_SUCCESS) return FromError(error);
    return FromError(RegDeleteTreeW(container.Key, name));
}

HRESULT RemoveTypeLibKind(RegistrationScope scope, const TLIBATTR& library) noexcept {
    const wchar_t* kind = SystemKindName(library.syskind);
    if (kind == nullptr) return E_INVALIDARG;
    wchar_t path[TextCapacity] = L"";
    wchar_t locale[16] = L"";
    // Both version parts are hexadecimal: version 1.10 becomes "1.a". The locale is a subkey of
    // that, "0" for neutral and "409" for 0x409.
    if (!Append(path, TextCapacity, L"Software\\Classes\\TypeLib\\") || !AppendGuid(path, TextCapacity, library.guid) ||
        !Append(path, TextCapacity, L"\\") || !AppendHex(path, TextCapacity, library.wMajorVerNum) ||
        !Append(path, TextCapacity, L".") || !AppendHex(path, TextCapacity, library.wMinorVerNum) ||
        !AppendHex(locale, 16, library.lcid)) {
        return E_UNEXPECTED;
    }
    KeyHandle version;
    LONG error = RegOpenKeyExW(ScopeRoot(scope), path, 0, KEY_ALL_ACCESS, &version.Key);
    if (error != ERROR_SUCCESS) return FromError(error);
    KeyHandle kinds;
    error = RegOpenKeyExW(version.Key, locale, 0, KEY_ALL_ACCESS, &kinds.Key);
    if (error != ERROR_SUCCESS) return FromError(error);
    error = RegDeleteTreeW(kinds.Key, kind);
    if (error != ERROR_SUCCESS && error != ERROR_FILE_NOT_FOUND) return HRESULT_FROM_WIN32(error);

    // The help directory was the last registration's: make it the remaining one's.
    wchar_t remaining[256];
    DWORD length = 256;
    // Index 0 is enough: any kind still listed after the deletion can supply the help directory.
    if (RegEnumKeyExW(kinds.Key, 0, remaining, &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) {
        // The handle is closed before its key is deleted, and cleared so that the destructor does
        // not close it again. RegDeleteKeyW refuses a key that has subkeys, so even after a failed
        // enumeration no other kind is lost with the locale.
        RegCloseKey(kinds.Key);
        kinds.Key = nullptr;
        return FromError(RegDeleteKeyW(version.Key, locale));
    }
    wchar_t file[TextCapacity];
    wchar_t directory[PathCapacity];
    // The kind itself is already removed, so an unreadable or overlong path just leaves HELPDIR as
    // it was.
    if (!ReadFileValue(kinds.Key, remaining, 0, file) || FAILED(HelpDirectory(file, directory, PathCapacity))) {
        return S_OK;
    }
    KeyHandle help;
    error = RegCreateKeyExW(version.Key, L"HELPDIR", 0, nullptr, 0, KEY_SET_VALUE, nullptr, &help.Key, nullptr);
    if (error != ERROR_SUCCESS) return HRESULT_FROM_WIN32(error);
    // The size is in bytes and includes the null: "C:\x\" has 5 characters and is stored as 12
    // bytes.
    return HRESULT_FROM_WIN32(RegSetValueExW(help.Key, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(directory),
                                             static_cast<DWORD>((lstrlenW(directory) + 1) * sizeof(wchar_t))));
}

}  // namespace cm
