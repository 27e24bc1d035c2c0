// Self-registration. The registry scripts are resources of this module; the
// platform's registrar reads them from the module file and substitutes the
// module's path for %MODULE%. The type library is bound into the module too,
// with a .tlb file beside it as the fallback.
//
// Per-user registration (DllInstall "user") runs the same steps with
// HKEY_CLASSES_ROOT mapped onto HKEY_CURRENT_USER\Software\Classes for this
// process. That mapping is process-wide, so per-user registration is a mode
// of the whole process while it runs: it is meant for registration tools,
// not for hosts that use the registry on other threads meanwhile.
#include "Registration.h"

#include <comcat.h>

#include "RegistrationPaths.h"
#include "RegistrationViews.h"

namespace cm {

namespace {

// Set only for the duration of a per-user DllInstall.
RegistrationScope ActiveScope = RegistrationScope::Machine;

// HKEY_CLASSES_ROOT mapped onto the user's classes key for this object's
// lifetime when the active scope is the user's; nothing otherwise. Created
// after any component the step needs, whose class registration lives in the
// machine's classes.
class ClassesRootMapping {
public:
    ClassesRootMapping() noexcept {
        if (ActiveScope != RegistrationScope::User) return;
        HKEY classes = nullptr;
        LONG error = RegCreateKeyExW(HKEY_CURRENT_USER, L"Software\\Classes", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                                     &classes, nullptr);
        if (error == ERROR_SUCCESS) {
            error = RegOverridePredefKey(HKEY_CLASSES_ROOT, classes);
            RegCloseKey(classes);  // the mapping keeps its own reference
        }
        Result = HRESULT_FROM_WIN32(error);
        Mapped = error == ERROR_SUCCESS;
    }
    ~ClassesRootMapping() {
        if (Mapped) RegOverridePredefKey(HKEY_CLASSES_ROOT, nullptr);
    }
    ClassesRootMapping(const ClassesRootMapping&) = delete;
    ClassesRootMapping& operator=(const ClassesRootMapping&) = delete;

    HRESULT Result = S_OK;

private:
    bool Mapped = false;
};

class ScopeSwitch {
public:
    explicit ScopeSwitch(RegistrationScope scope) noexcept : Previous(ActiveScope) { ActiveScope = scope; }
    ~ScopeSwitch() { ActiveScope = Previous; }
    ScopeSwitch(const ScopeSwitch&) = delete;
    ScopeSwitch& operator=(const ScopeSwitch&) = delete;

private:
    RegistrationScope Previous;
};

bool IsSelected(const ClassTableRow& row) noexcept {
    return row.DescriptionRoutine == nullptr || row.DescriptionRoutine() == nullptr;
}

// The Automation runtime's routines that the import library may lack, or
// that older systems lack: taken by name at run time.
using TypeLibRemover = HRESULT(WINAPI*)(const GUID* library, WORD major, WORD minor, LCID locale, SYSKIND kind);
using TypeLibRecorder = HRESULT(WINAPI*)(ITypeLib* library, OLECHAR* path, OLECHAR* helpDirectory);

template <typename Routine>
Routine AutomationRoutine(HMODULE runtime, const char* name) noexcept {
    return reinterpret_cast<Routine>(reinterpret_cast<void*>(GetProcAddress(runtime, name)));
}

constexpr char AutomationRuntime[] = "oleaut32.dll";

}  // namespace

HRESULT RegisterComplexMathClass(BOOL doRegister) noexcept {
    return RunRegistryScript(101, doRegister);
}

HRESULT RegisterCalculatorClass(BOOL doRegister) noexcept {
    return RunRegistryScript(102, doRegister);
}

HRESULT RegisterAll(RegistrationScope scope) noexcept {
    ScopeSwitch inScope(scope);
    for (const ClassTableRow* row = Module.ClassTable; row->ClassId != nullptr; ++row) {
        if (!IsSelected(*row)) continue;
        HRESULT hr = row->RegistrationRoutine(TRUE);
        if (FAILED(hr)) return hr;
        hr = UpdateClassCategories(row->ClassId, row->CategoryRoutine(), TRUE);
        if (FAILED(hr)) return hr;
    }
    return RegisterServerTypeLib();
}

HRESULT UnregisterAll(RegistrationScope scope) noexcept {
    ScopeSwitch inScope(scope);
    char ansiPath[PathCapacity];
    wchar_t path[PathCapacity];
    const bool located = SUCCEEDED(ModulePath(Module.ModuleHandle, ansiPath, path));
    bool otherRemains = false;
    for (const ClassTableRow* row = Module.ClassTable; row->ClassId != nullptr; ++row) {
        if (!IsSelected(*row)) continue;
        // While the other bitness still serves the class, the ProgIDs, the
        // interfaces and the type library's key are its registration too:
        // only this bitness's class key goes.
        if (located && OtherViewServes(scope, *row->ClassId, path)) {
            otherRemains = true;
            RemoveOwnClassKey(scope, *row->ClassId, path);
            continue;
        }
        row->RegistrationRoutine(FALSE);
        UpdateClassCategories(row->ClassId, row->CategoryRoutine(), FALSE);
    }
    if (otherRemains) {
        UnregisterServerTypeLibKind();
    } else {
        UnregisterServerTypeLib();
    }
    return S_OK;
}

HRESULT RunRegistryScript(WORD id, BOOL doRegister) noexcept {
    IScriptRegistrar* registrar = nullptr;
    HRESULT hr = CoCreateInstance(CLSID_ScriptRegistrar, nullptr, CLSCTX_INPROC_SERVER, IID_IScriptRegistrar,
                                  reinterpret_cast<void**>(&registrar));
    if (FAILED(hr)) return hr;

    char ansiPath[PathCapacity];
    wchar_t path[PathCapacity];
    // The script quotes its strings with apostrophes, so the value it sees has
    // each one written twice; the registrar itself opens the plain path.
    wchar_t quoted[2 * PathCapacity - 1];
    hr = ModulePath(Module.ModuleHandle, ansiPath, path);
    if (SUCCEEDED(hr)) hr = DoubleApostrophes(path, quoted, sizeof quoted / sizeof quoted[0]);
    if (SUCCEEDED(hr)) {
        registrar->AddReplacement(ModuleReplacementKey, quoted);
        ClassesRootMapping mapping;
        hr = mapping.Result;
        if (SUCCEEDED(hr)) {
            hr = doRegister ? registrar->ResourceRegister(path, id, RegistryScriptType)
                            : registrar->ResourceUnregister(path, id, RegistryScriptType);
        }
    }
    registrar->Release();
    return hr;
}

HRESULT UpdateClassCategories(const CLSID* clsid, const CategoryEntry* table, BOOL doRegister) noexcept {
    if (table == nullptr) return S_OK;
    ICatRegister* manager = nullptr;
    // Without the manager the class goes unregistered in its categories only.
    if (FAILED(CoCreateInstance(CLSID_StdComponentCategoriesMgr, nullptr, CLSCTX_INPROC_SERVER, IID_ICatRegister,
                                reinterpret_cast<void**>(&manager)))) {
        return S_OK;
    }
    HRESULT result = S_OK;
    {
        ClassesRootMapping mapping;
        if (FAILED(mapping.Result) && doRegister) result = mapping.Result;
        for (const CategoryEntry* entry = table; SUCCEEDED(mapping.Result) && entry->Kind != 0; ++entry) {
            CATID category = *entry->CategoryId;
            if (!doRegister) {
                if (entry->Kind == 1) {
                    manager->UnRegisterClassImplCategories(*clsid, 1, &category);
                } else {
                    manager->UnRegisterClassReqCategories(*clsid, 1, &category);
                }
                continue;
            }
            result = entry->Kind == 1 ? manager->RegisterClassImplCategories(*clsid, 1, &category)
                                      : manager->RegisterClassReqCategories(*clsid, 1, &category);
            if (FAILED(result)) break;
        }
    }
    manager->Release();
    return result;
}

HRESULT LoadServerTypeLib(ITypeLib** typeLib, BSTR* path) noexcept {
    *typeLib = nullptr;
    *path = nullptr;
    char ansiPath[PathCapacity];
    wchar_t widePath[PathCapacity];
    HRESULT hr = ModulePath(Module.TypeLibModule, ansiPath, widePath);
    if (FAILED(hr)) return hr;

    hr = LoadTypeLib(widePath, typeLib);
    if (FAILED(hr)) {
        const HRESULT fallback = ReplaceExtension(ansiPath, PathCapacity, TypeLibSuffix);
        if (FAILED(fallback)) return fallback;
        const HRESULT widened = WidenPath(ansiPath, widePath);
        if (FAILED(widened)) return widened;
        hr = LoadTypeLib(widePath, typeLib);
        if (FAILED(hr)) {
            *typeLib = nullptr;
            return hr;
        }
    }
    *path = SysAllocString(widePath);
    if (*path == nullptr) {
        (*typeLib)->Release();
        *typeLib = nullptr;
        return E_OUTOFMEMORY;
    }
    return hr;
}

HRESULT RegisterServerTypeLib() noexcept {
    ITypeLib* library = nullptr;
    BSTR path = nullptr;
    HRESULT hr = LoadServerTypeLib(&library, &path);
    if (SUCCEEDED(hr)) {
        wchar_t helpDirectory[PathCapacity];
        hr = HelpDirectory(path, helpDirectory, PathCapacity);
        if (SUCCEEDED(hr)) {
            // For the user, the runtime's per-user routine where it has one;
            // under the mapping, the plain routine writes the user's classes
            // as well on systems without it.
            TypeLibRecorder record = nullptr;
            HMODULE runtime = nullptr;
            if (ActiveScope == RegistrationScope::User) {
                runtime = LoadLibraryA(AutomationRuntime);
                if (runtime != nullptr) record = AutomationRoutine<TypeLibRecorder>(runtime, "RegisterTypeLibForUser");
            }
            ClassesRootMapping mapping;
            hr = mapping.Result;
            if (SUCCEEDED(hr)) {
                hr = record != nullptr ? record(library, path, helpDirectory)
                                       : RegisterTypeLib(library, path, helpDirectory);
            }
            if (runtime != nullptr) FreeLibrary(runtime);
        }
    }
    if (library != nullptr) library->Release();
    SysFreeString(path);
    return hr;
}

HRESULT UnregisterServerTypeLib() noexcept {
    ITypeLib* library = nullptr;
    BSTR path = nullptr;
    const HRESULT hr = LoadServerTypeLib(&library, &path);
    TLIBATTR* attributes = nullptr;
    if (SUCCEEDED(hr) && SUCCEEDED(library->GetLibAttr(&attributes))) {
        HMODULE runtime = LoadLibraryA(AutomationRuntime);
        if (runtime != nullptr) {
            const char* name =
                ActiveScope == RegistrationScope::User ? "UnRegisterTypeLibForUser" : "UnRegisterTypeLib";
            auto remove = AutomationRoutine<TypeLibRemover>(runtime, name);
            if (remove == nullptr && ActiveScope == RegistrationScope::User) {
                remove = AutomationRoutine<TypeLibRemover>(runtime, "UnRegisterTypeLib");
            }
            if (remove != nullptr) {
                ClassesRootMapping mapping;
                if (SUCCEEDED(mapping.Result)) {
                    remove(&attributes->guid, attributes->wMajorVerNum, attributes->wMinorVerNum, attributes->lcid,
                           attributes->syskind);
                }
            }
            FreeLibrary(runtime);
        }
        library->ReleaseTLibAttr(attributes);
    }
    if (library != nullptr) library->Release();
    SysFreeString(path);
    return hr;
}

HRESULT UnregisterServerTypeLibKind() noexcept {
    ITypeLib* library = nullptr;
    BSTR path = nullptr;
    HRESULT hr = LoadServerTypeLib(&library, &path);
    TLIBATTR* attributes = nullptr;
    if (SUCCEEDED(hr)) hr = library->GetLibAttr(&attributes);
    if (SUCCEEDED(hr)) {
        hr = RemoveTypeLibKind(ActiveScope, *attributes);
        library->ReleaseTLibAttr(attributes);
    }
    if (library != nullptr) library->Release();
    SysFreeString(path);
    return hr;
}

}  // namespace cm

extern "C" {

HRESULT WINAPI DllRegisterServer() {
    return cm::RegisterAll();
}

HRESULT WINAPI DllUnregisterServer() {
    return cm::UnregisterAll();
}

// regsvr32 /n /i:user registers for the current user only; /u /n /i:user
// removes that again. Without a command line it registers for the machine,
// like DllRegisterServer.
HRESULT WINAPI DllInstall(BOOL install, LPCWSTR commandLine) {
    cm::RegistrationScope scope;
    if (commandLine == nullptr || commandLine[0] == L'\0') {
        scope = cm::RegistrationScope::Machine;
    } else if (lstrcmpiW(commandLine, L"user") == 0) {
        scope = cm::RegistrationScope::User;
    } else {
        return E_INVALIDARG;
    }
    return install ? cm::RegisterAll(scope) : cm::UnregisterAll(scope);
}

}  // extern "C"
