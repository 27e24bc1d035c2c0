// The server module: the one process-wide record through which the DLL
// meets the platform (class table, lock count, locks, exit routines).
#pragma once

#include <windows.h>

namespace cm {

// One row of a class's component-category table; Kind 0 ends the table,
// 1 marks an implemented category, anything else a required one.
struct CategoryEntry {
    LONG Kind;
    const GUID* CategoryId;
};

struct ClassTableRow {
    const CLSID* ClassId;  // null in the end row
    HRESULT (*RegistrationRoutine)(BOOL doRegister);
    HRESULT (*CreateClassObject)(REFIID iid, void** result);  // null: never found
    IUnknown* ClassObject;                                    // the cached class object, holding one reference
    const wchar_t* (*DescriptionRoutine)();                   // a row that returns a text is not registered
    const CategoryEntry* (*CategoryRoutine)();
    void (*StartStopHook)(bool starting);
};

using ExitRoutine = void (*)(DWORD_PTR data);

struct ExitRoutineNode {
    ExitRoutine Routine;
    DWORD_PTR Data;
    ExitRoutineNode* Next;  // the node added before this one
};

struct ServerModule {
    HINSTANCE ModuleHandle;
    HINSTANCE TypeLibModule;
    ClassTableRow* ClassTable;
    volatile LONG LockCount;
    CRITICAL_SECTION TypeInfoLock;    // guards ExitRoutines and loading type information
    CRITICAL_SECTION ClassTableLock;  // guards creating class objects
    ExitRoutineNode* ExitRoutines;
};

extern ServerModule Module;
extern GUID LibraryId;
extern ClassTableRow ClassTable[];

HRESULT StartModule(ClassTableRow* table, HINSTANCE instance) noexcept;
HRESULT StopModule() noexcept;
HRESULT FindClassObject(const CLSID* clsid, const IID* iid, void** result) noexcept;
HRESULT AddExitRoutine(ExitRoutine routine, DWORD_PTR data) noexcept;
// Whether any object or lock holds the module: the lock count and the
// objects counted per thread (ThreadSlots.h).
bool ModuleInUse() noexcept;
LONG Lock() noexcept;
LONG Unlock() noexcept;

}  // namespace cm
