// reg_probe: the client-side half of the registration tests, one separate
// process per question, so that what it sees is what any client would see.
//
//   reg_probe call DLL register|unregister|install|uninstall [COMMANDLINE]
//       loads DLL, calls the export, prints its HRESULT as 0xXXXXXXXX
//   reg_probe create clsid|progid [EXPECTED-DLL]
//       creates ComplexMath through the registration, uses it, prints the
//       file the object's code came from and checks it against EXPECTED-DLL
//   reg_probe clsid-of PROGID
//       prints the HRESULT of looking PROGID up; fails unless found
//   reg_probe registrar
//       prints the HRESULT of creating the platform's registry-script registrar
//   reg_probe ids TLB
//       prints the class id, interface id, library id, the library's version,
//       flags and help string, then the Calculator's class id and the ids of
//       its two interfaces, one per line: what registration writes
//   reg_probe dump
//       prints what registration may touch under HKLM and HKCU
//       \Software\Classes in this program's registry view, one key or value
//       per line, each line headed by its tree (machine, user)
#include <windows.h>

#include <objbase.h>

#include <cstdio>
#include <cstring>
#include <cwchar>
#include <string>

#include "ComplexMath_h.h"
#include "server/Registration.h"

namespace {

int Usage() {
    std::fprintf(stderr, "usage: see the head of Probe.cpp\n");
    return 2;
}

void PrintHr(HRESULT hr) {
    std::printf("0x%08lX\n", static_cast<unsigned long>(hr));
}

std::string Utf8(const wchar_t* text, int length = -1) {
    const int n = WideCharToMultiByte(CP_UTF8, 0, text, length, nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<std::size_t>(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text, length, out.data(), n, nullptr, nullptr);
    if (length < 0 && !out.empty()) out.pop_back();
    return out;
}

int Call(const wchar_t* dll, const wchar_t* what, const wchar_t* commandLine) {
    HMODULE module = LoadLibraryW(dll);
    if (module == nullptr) {
        std::fprintf(stderr, "cannot load %s: %lu\n", Utf8(dll).c_str(), GetLastError());
        return 2;
    }
    using Plain = HRESULT(WINAPI*)();
    using Install = HRESULT(WINAPI*)(BOOL, LPCWSTR);
    HRESULT hr = E_UNEXPECTED;
    if (std::wcscmp(what, L"register") == 0 || std::wcscmp(what, L"unregister") == 0) {
        auto entry = reinterpret_cast<Plain>(reinterpret_cast<void*>(
            GetProcAddress(module, what[0] == L'r' ? "DllRegisterServer" : "DllUnregisterServer")));
        if (entry == nullptr) return 2;
        hr = entry();
    } else if (std::wcscmp(what, L"install") == 0 || std::wcscmp(what, L"uninstall") == 0) {
        auto entry = reinterpret_cast<Install>(reinterpret_cast<void*>(GetProcAddress(module, "DllInstall")));
        if (entry == nullptr) return 2;
        hr = entry(what[0] == L'i', commandLine);
    } else {
        return Usage();
    }
    PrintHr(hr);
    return 0;
}

int Create(const wchar_t* how, const wchar_t* expected) {
    CLSID clsid = CLSID_ComplexMath;
    if (std::wcscmp(how, L"progid") == 0) {
        const HRESULT hr = CLSIDFromProgID(L"ComplexMath.ComplexMath", &clsid);
        if (FAILED(hr)) {
            std::printf("CLSIDFromProgID failed: ");
            PrintHr(hr);
            return 1;
        }
        CLSID versioned{};
        if (FAILED(CLSIDFromProgID(L"ComplexMath.ComplexMath.1", &versioned)) ||
            std::memcmp(&versioned, &clsid, sizeof clsid) != 0 ||
            std::memcmp(&clsid, &CLSID_ComplexMath, sizeof clsid) != 0) {
            std::printf("the ProgIDs do not map to the class\n");
            return 1;
        }
    } else if (std::wcscmp(how, L"clsid") != 0) {
        return Usage();
    }
    IComplexMath* math = nullptr;
    const HRESULT hr =
        CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IComplexMath, reinterpret_cast<void**>(&math));
    if (FAILED(hr)) {
        std::printf("CoCreateInstance failed: ");
        PrintHr(hr);
        return 1;
    }
    Complex a{3, 4}, b{1, -2}, product{};
    const HRESULT called = math->Multiply(&a, &b, &product);

    // The code behind the object's first vtable slot lives in the server's file.
    void* code = (*reinterpret_cast<void***>(math))[0];
    HMODULE owner = nullptr;
    wchar_t file[1024] = L"";
    GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                       static_cast<LPCWSTR>(code), &owner);
    GetModuleFileNameW(owner, file, 1024);
    math->Release();

    std::printf("%s\n", Utf8(file).c_str());
    if (called != S_OK || product.Re != 11 || product.Im != -2) {
        std::printf("Multiply gave (%g, %g), 0x%08lX\n", product.Re, product.Im, static_cast<unsigned long>(called));
        return 1;
    }
    if (expected != nullptr && lstrcmpiW(file, expected) != 0) {
        std::printf("expected the object from %s\n", Utf8(expected).c_str());
        return 1;
    }
    return 0;
}

int ClassOf(const wchar_t* progId) {
    CLSID clsid;
    const HRESULT hr = CLSIDFromProgID(progId, &clsid);
    PrintHr(hr);
    return hr == S_OK ? 0 : 1;
}

int Registrar() {
    IUnknown* registrar = nullptr;
    const HRESULT hr = CoCreateInstance(cm::CLSID_ScriptRegistrar, nullptr, CLSCTX_INPROC_SERVER,
                                        cm::IID_IScriptRegistrar, reinterpret_cast<void**>(&registrar));
    if (registrar != nullptr) registrar->Release();
    PrintHr(hr);
    return 0;
}

int Ids(const wchar_t* typeLibFile) {
    ITypeLib* library = nullptr;
    if (FAILED(LoadTypeLibEx(typeLibFile, REGKIND_NONE, &library))) return 2;
    TLIBATTR* attributes = nullptr;
    BSTR help = nullptr;
    library->GetLibAttr(&attributes);
    library->GetDocumentation(-1, nullptr, &help, nullptr, nullptr);
    wchar_t text[40];
    for (const GUID* id : {&CLSID_ComplexMath, &IID_IComplexMath, &LIBID_ComplexMathLib}) {
        StringFromGUID2(*id, text, 40);
        std::printf("%s\n", Utf8(text).c_str());
    }
    std::printf("%u.%u\n%u\n%s\n", attributes->wMajorVerNum, attributes->wMinorVerNum, attributes->wLibFlags,
                help != nullptr ? Utf8(help).c_str() : "");
    for (const GUID* id : {&CLSID_Calculator, &IID_ICalculator, &IID_IComplexNumber}) {
        StringFromGUID2(*id, text, 40);
        std::printf("%s\n", Utf8(text).c_str());
    }
    SysFreeString(help);
    library->ReleaseTLibAttr(attributes);
    library->Release();
    return 0;
}

std::string Escaped(const wchar_t* text, std::size_t length) {
    std::string out;
    for (char c : Utf8(text, static_cast<int>(length))) {
        if (c == '\n') {
            out += "\\n";
        } else if (c == '\r') {
            out += "\\r";
        } else {
            out += c;
        }
    }
    return out;
}

void DumpKey(HKEY key, const char* tree, const std::wstring& path) {
    std::printf("%s K %s\n", tree, Utf8(path.c_str()).c_str());
    for (DWORD i = 0;; ++i) {
        wchar_t name[16384];
        DWORD nameLength = 16384, type = 0, size = 0;
        LONG e = RegEnumValueW(key, i, name, &nameLength, nullptr, &type, nullptr, &size);
        if (e != ERROR_SUCCESS) break;
        std::string data(size + 2, '\0');
        nameLength = 16384;
        DWORD dataSize = size;
        RegEnumValueW(key, i, name, &nameLength, nullptr, &type, reinterpret_cast<BYTE*>(data.data()), &dataSize);
        std::string shown;
        if (type == REG_SZ || type == REG_EXPAND_SZ) {
            std::size_t chars = dataSize / sizeof(wchar_t);
            const auto* text = reinterpret_cast<const wchar_t*>(data.data());
            while (chars > 0 && text[chars - 1] == L'\0') --chars;
            shown = (type == REG_SZ ? "sz:" : "expand:") + Escaped(text, chars);
        } else if (type == REG_DWORD) {
            DWORD value;
            std::memcpy(&value, data.data(), sizeof value);
            shown = "dword:" + std::to_string(value);
        } else {
            char hex[4];
            shown = "type" + std::to_string(type) + ":";
            for (DWORD b = 0; b < dataSize; ++b) {
                std::snprintf(hex, sizeof hex, "%02x", static_cast<unsigned char>(data[b]));
                shown += hex;
            }
        }
        std::printf("%s V %s\\[%s] = %s\n", tree, Utf8(path.c_str()).c_str(),
                    Utf8(name, static_cast<int>(nameLength)).c_str(), shown.c_str());
    }
    for (DWORD i = 0;; ++i) {
        wchar_t name[256];
        DWORD nameLength = 256;
        if (RegEnumKeyExW(key, i, name, &nameLength, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
        HKEY child;
        if (RegOpenKeyExW(key, name, 0, KEY_READ, &child) != ERROR_SUCCESS) continue;
        DumpKey(child, tree, path.empty() ? name : path + L"\\" + name);
        RegCloseKey(child);
    }
}

std::wstring GuidText(const GUID& guid) {
    wchar_t text[40];
    StringFromGUID2(guid, text, 40);
    return text;
}

// The names of key's subkeys, one line each.
void DumpNames(HKEY key, const char* tree, const std::wstring& path) {
    for (DWORD i = 0;; ++i) {
        wchar_t name[256];
        DWORD nameLength = 256;
        if (RegEnumKeyExW(key, i, name, &nameLength, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
        std::printf("%s K %s\n", tree, Utf8((path.empty() ? name : path + L"\\" + name).c_str()).c_str());
    }
}

// Every line starts with its tree, machine or user. The keys that
// registration writes, whole, and the names of all keys at the top and in
// CLSID, Interface and TypeLib, so that a stray key shows too; a full dump of
// the machine's classes takes Wine some twenty seconds. The view is this
// program's own: only a client of a bitness sees that bitness's view as it
// is (a 64-bit program asking for the 32-bit view under Wine is shown the
// redirected keys only, without the ones both views share).
int Dump() {
    const struct {
        const char* Name;
        HKEY Base;
    } trees[] = {
        {"machine", HKEY_LOCAL_MACHINE},
        {"user", HKEY_CURRENT_USER},
    };
    const std::wstring ours[] = {
        L"ComplexMath.ComplexMath",
        L"ComplexMath.ComplexMath.1",
        L"CLSID\\" + GuidText(CLSID_ComplexMath),
        L"Interface\\" + GuidText(IID_IComplexMath),
        L"TypeLib\\" + GuidText(LIBID_ComplexMathLib),
        L"ComplexMath.Calculator",
        L"ComplexMath.Calculator.1",
        L"CLSID\\" + GuidText(CLSID_Calculator),
        L"Interface\\" + GuidText(IID_ICalculator),
        L"Interface\\" + GuidText(IID_IComplexNumber),
    };
    for (const auto& tree : trees) {
        HKEY classes;
        const LONG e = RegOpenKeyExW(tree.Base, L"Software\\Classes", 0, KEY_READ, &classes);
        if (e == ERROR_FILE_NOT_FOUND) continue;
        if (e != ERROR_SUCCESS) return 2;
        DumpNames(classes, tree.Name, L"");
        for (const wchar_t* container : {L"CLSID", L"Interface", L"TypeLib"}) {
            HKEY key;
            if (RegOpenKeyExW(classes, container, 0, KEY_READ, &key) != ERROR_SUCCESS) continue;
            DumpNames(key, tree.Name, container);
            RegCloseKey(key);
        }
        for (const auto& path : ours) {
            HKEY key;
            if (RegOpenKeyExW(classes, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) continue;
            DumpKey(key, tree.Name, path);
            RegCloseKey(key);
        }
        RegCloseKey(classes);
    }
    return 0;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc < 2) return Usage();
    static char output[1 << 20];  // a dump is tens of thousands of lines: one write, not one per line
    std::setvbuf(stdout, output, _IOFBF, sizeof output);
    CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    int rc = 2;
    const std::wstring command = argv[1];
    if (command == L"call" && argc >= 4) {
        rc = Call(argv[2], argv[3], argc >= 5 ? argv[4] : nullptr);
    } else if (command == L"create" && argc >= 3) {
        rc = Create(argv[2], argc >= 4 ? argv[3] : nullptr);
    } else if (command == L"clsid-of" && argc >= 3) {
        rc = ClassOf(argv[2]);
    } else if (command == L"registrar") {
        rc = Registrar();
    } else if (command == L"ids" && argc >= 3) {
        rc = Ids(argv[2]);
    } else if (command == L"dump") {
        rc = Dump();
    } else {
        rc = Usage();
    }
    std::fflush(stdout);
    CoUninitialize();
    return rc;
}
