// The two registry views of a 64-bit system. A class has a key of its own in
// each bitness's view; its ProgIDs, its interfaces and its type library's key
// are one set that the two registrations share. Unregistering one bitness
// must leave that set in place while the other still serves the class.
#pragma once

#include <windows.h>

#include <oaidl.h>

#include "Registration.h"

namespace cm {

// Whether the other bitness's view of scope's classes registers clsid with an
// in-process server file that exists and is not module (a hive with a single
// view, such as Wine's user classes, shows this module's own entry there).
// False on a system without a second view.
bool OtherViewServes(RegistrationScope scope, const CLSID& clsid, const wchar_t* module) noexcept;

// Removes the class key of clsid from this process's view of scope's classes
// when its in-process server is module; a key naming another file belongs to
// the other bitness (in a hive with a single view) and stays.
HRESULT RemoveOwnClassKey(RegistrationScope scope, const CLSID& clsid, const wchar_t* module) noexcept;

// Removes the registration of library for its own system kind only, keeps
// the rest of its key and points its help directory at the file of a system
// kind that is still registered.
HRESULT RemoveTypeLibKind(RegistrationScope scope, const TLIBATTR& library) noexcept;

}  // namespace cm
