// The class object of ComplexMath: it embeds the one ComplexMath object, so
// every CreateInstance hands out that same object.
//
// Counting: the class table's reference does not lock the module; the
// second reference locks it once, however many follow; falling back to one
// unlocks it. The DLL may unload while only the table holds the class object.
#pragma once

#include <windows.h>

#include "object/ComplexMathObject.h"

namespace cm {

class SharedObjectFactory final : public IClassFactory {
public:
    static const InterfaceTableEntry InterfaceTable[];

    // The ComplexMath row's class-table routine.
    static HRESULT CreateClassObject(REFIID iid, void** result) noexcept;

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** result) noexcept override;
    ULONG STDMETHODCALLTYPE AddRef() noexcept override;
    ULONG STDMETHODCALLTYPE Release() noexcept override;
    HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* outer, REFIID iid, void** result) noexcept override;
    HRESULT STDMETHODCALLTYPE LockServer(BOOL lock) noexcept override;

private:
    SharedObjectFactory() noexcept;
    void Destroy() noexcept;

    volatile LONG RefCount = 0;
    ComplexMathObject Object;
    CRITICAL_SECTION CacheLock;  // makes each change of RefCount and what follows it one step
};

// The class object of a class whose every CreateInstance makes a new object
// (the Calculator). Lock-free: the class table's reference, the first, does
// not lock the module; every later reference locks it once while held.
class InstanceFactory final : public IClassFactory {
public:
    using InstanceRoutine = HRESULT (*)(REFIID iid, void** result);
    static const InterfaceTableEntry InterfaceTable[];

    // The Calculator row's class-table routine.
    static HRESULT CreateCalculatorClassObject(REFIID iid, void** result) noexcept;

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** result) noexcept override;
    ULONG STDMETHODCALLTYPE AddRef() noexcept override;
    ULONG STDMETHODCALLTYPE Release() noexcept override;
    HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* outer, REFIID iid, void** result) noexcept override;
    HRESULT STDMETHODCALLTYPE LockServer(BOOL lock) noexcept override;

private:
    explicit InstanceFactory(InstanceRoutine create) noexcept : Create(create) {}

    LONG RefCount = 0;
    const InstanceRoutine Create;
};

}  // namespace cm
