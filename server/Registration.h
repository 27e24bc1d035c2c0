// Self-registration: each class's registry script through the platform's
// registry-script registrar, its component categories, then the type library.
//
// Exports: DllRegisterServer, DllUnregisterServer, and DllInstall for
// per-user registration (regsvr32 /n /i:user, regsvr32 /u /n /i:user).
#pragma once

#include <windows.h>

#include <oaidl.h>

#include "module/Module.h"

namespace cm {

// The platform's registry-script registrar, by its public class and interface
// ids. Only positions 3, 11 and 12 are called; the slots between keep the
// vtable layout and are never used.
inline constexpr CLSID CLSID_ScriptRegistrar = {
    0x44EC053A, 0x400F, 0x11D0, {0x9D, 0xCD, 0x00, 0xA0, 0xC9, 0x03, 0x91, 0xD3}};
inline constexpr IID IID_IScriptRegistrar = {
    0x44EC053B, 0x400F, 0x11D0, {0x9D, 0xCD, 0x00, 0xA0, 0xC9, 0x03, 0x91, 0xD3}};

struct IScriptRegistrar : public IUnknown {
    virtual HRESULT STDMETHODCALLTYPE AddReplacement(LPCOLESTR key, LPCOLESTR value) = 0;  // 3
    virtual HRESULT STDMETHODCALLTYPE Unused4() = 0;
    virtual HRESULT STDMETHODCALLTYPE Unused5() = 0;
    virtual HRESULT STDMETHODCALLTYPE Unused6() = 0;
    virtual HRESULT STDMETHODCALLTYPE Unused7() = 0;
    virtual HRESULT STDMETHODCALLTYPE Unused8() = 0;
    virtual HRESULT STDMETHODCALLTYPE Unused9() = 0;
    virtual HRESULT STDMETHODCALLTYPE Unused10() = 0;
    // The script is read from resource (type, id) of the module file.
    virtual HRESULT STDMETHODCALLTYPE ResourceRegister(LPCOLESTR moduleFile, UINT id, LPCOLESTR type) = 0;    // 11
    virtual HRESULT STDMETHODCALLTYPE ResourceUnregister(LPCOLESTR moduleFile, UINT id, LPCOLESTR type) = 0;  // 12
};

// The resource type of the registry scripts, and the key under which the
// scripts see the module's path (%MODULE%).
inline constexpr wchar_t RegistryScriptType[] = L"REGISTRY";
inline constexpr wchar_t ModuleReplacementKey[] = L"MODULE";

// Where registration writes: the machine's classes (HKEY_CLASSES_ROOT) or
// the current user's (HKEY_CURRENT_USER\Software\Classes).
enum class RegistrationScope { Machine, User };

// The ComplexMath row's registration routine: runs registry script 101.
HRESULT RegisterComplexMathClass(BOOL doRegister) noexcept;
// The Calculator row's: runs registry script 102.
HRESULT RegisterCalculatorClass(BOOL doRegister) noexcept;

// Fails at the first failing row, leaving later rows and the type library
// unregistered.
HRESULT RegisterAll(RegistrationScope scope = RegistrationScope::Machine) noexcept;
// Removes what it can and always succeeds. A class that the other registry
// view still registers with an existing server file loses only this view's
// class key, and the type library only this system kind's entry.
HRESULT UnregisterAll(RegistrationScope scope = RegistrationScope::Machine) noexcept;

HRESULT RunRegistryScript(WORD id, BOOL doRegister) noexcept;
HRESULT UpdateClassCategories(const CLSID* clsid, const CategoryEntry* table, BOOL doRegister) noexcept;

// The module's own type library, or failing that the fallback file beside it
// (the module path with TypeLibSuffix). On success the caller owns both.
HRESULT LoadServerTypeLib(ITypeLib** typeLib, BSTR* path) noexcept;
HRESULT RegisterServerTypeLib() noexcept;
HRESULT UnregisterServerTypeLib() noexcept;
// The type library's registration for this module's system kind only, for
// when the other bitness's stays.
HRESULT UnregisterServerTypeLibKind() noexcept;

}  // namespace cm
