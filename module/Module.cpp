/*
 * Holds the DLL's process-wide state and drives its life. StartModule must run before anything
 * else here, since it creates the locks and resets the lock count, and StopModule undoes it.
 * Between the two, FindClassObject creates class objects on first demand and caches them in the
 * class table, while the lock count and the per-thread counts together tell whether the module is
 * in use. A row whose ClassId is null ends each walk of the table.
 */
#include "Module.h"

#include <new>

#include "ThreadSlots.h"

namespace cm {

ServerModule Module;
GUID LibraryId;

HRESULT StartModule(ClassTableRow* table, HINSTANCE instance) noexcept {
    Module.ClassTable = table;
    Module.LockCount = 0;
    Module.ModuleHandle = instance;
    Module.TypeLibModule = instance;
    Module.ExitRoutines = nullptr;
    InitializeCriticalSection(&Module.TypeInfoLock);
    InitializeCriticalSection(&Module.ClassTableLock);
    StartThreadSlots();
    // Hooks run last, so one that adds an exit routine finds its lock already made.
    for (ClassTableRow* row = table; row->ClassId != nullptr; ++row) row->StartStopHook(true);
    return S_OK;
}

HRESULT StopModule() noexcept {
    for (ClassTableRow* row = Module.ClassTable; row->ClassId != nullptr; ++row) {
        if (row->ClassObject != nullptr) row->ClassObject->Release();
        row->ClassObject = nullptr;
        row->StartStopHook(false);
    }
    DeleteCriticalSection(&Module.TypeInfoLock);
    DeleteCriticalSection(&Module.ClassTableLock);
    // Most recent first; the locks are gone, so a routine must not take them.
    ExitRoutineNode* node = Module.ExitRoutines;
    Module.ExitRoutines = nullptr;
    while (node != nullptr) {
        node->Routine(node->Data);
        ExitRoutineNode* next = node->Next;
        delete node;
        node = next;
    }
    // Comes last because the releases and exit routines above may still free objects counted in
    // the slots.
    StopThreadSlots();
    return S_OK;
}

HRESULT FindClassObject(const CLSID* clsid, const IID* iid, void** result) noexcept {
    if (result == nullptr) return E_POINTER;
    if (clsid == nullptr || iid == nullptr) return E_POINTER;  // nothing written
    *result = nullptr;
    HRESULT hr = S_OK;
    for (ClassTableRow* row = Module.ClassTable; row->ClassId != nullptr; ++row) {
        if (row->CreateClassObject == nullptr || !IsEqualGUID(*row->ClassId, *clsid)) continue;
        // Tested once without the lock and again under it; published with
        // release so that a reader that sees the pointer sees the object.
        IUnknown* cached = __atomic_load_n(&row->ClassObject, __ATOMIC_ACQUIRE);
        if (cached == nullptr) {
            EnterCriticalSection(&Module.ClassTableLock);
            cached = __atomic_load_n(&row->ClassObject, __ATOMIC_ACQUIRE);
            if (cached == nullptr) {
                void* created = nullptr;
                // The row keeps this one reference; callers get their own from QueryInterface
                // below.
                hr = row->CreateClassObject(IID_IUnknown, &created);
                cached = static_cast<IUnknown*>(created);
                __atomic_store_n(&row->ClassObject, cached, __ATOMIC_RELEASE);
            }
            LeaveCriticalSection(&Module.ClassTableLock);
        }
        if (cached != nullptr) hr = cached->QueryInterface(*iid, result);
        break;
    }
    // S_OK without a result means that no usable row matched; a failed creation or query keeps its
    // own code.
    if (*result == nullptr && hr == S_OK) hr = CLASS_E_CLASSNOTAVAILABLE;
    return hr;
}

HRESULT AddExitRoutine(ExitRoutine routine, DWORD_PTR data) noexcept {
    auto* node = new (std::nothrow) ExitRoutineNode{routine, data, nullptr};
    if (node == nullptr) return E_OUTOFMEMORY;
    EnterCriticalSection(&Module.TypeInfoLock);
    node->Next = Module.ExitRoutines;
    Module.ExitRoutines = node;
    LeaveCriticalSection(&Module.TypeInfoLock);
    return S_OK;
}

bool ModuleInUse() noexcept {
    // Only the sum counts: an object made on one thread and freed on another leaves 1 in one slot
    // and -1 in the other, which add up to 0.
    return __atomic_load_n(&Module.LockCount, __ATOMIC_ACQUIRE) + ThreadSlotsLive() != 0;
}

LONG Lock() noexcept {
    return InterlockedIncrement(&Module.LockCount);
}

LONG Unlock() noexcept {
    return InterlockedDecrement(&Module.LockCount);
}

}  // namespace cm
