// The class object of ComplexMath: it embeds the one ComplexMath object, so
// every CreateInstance hands out that same object.
//
// Counting: the class table's reference does not lock the module; the
// second reference locks it once, however many follow; falling back to one
// unlocks it. The DLL may unload while only the table holds the class object.
#pragma once

#include <windows.h>

#include "records/ComplexMathObject.h"

namespace cm {

// What both class objects answer alike: IClassFactory (and IUnknown) as the
// only interfaces, and LockServer as a count of the module's lock. No data.
class ClassFactory : public IClassFactory {
public:
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** result) noexcept override;
    HRESULT STDMETHODCALLTYPE LockServer(BOOL lock) noexcept override;

protected:
    ClassFactory() noexcept = default;
    ~ClassFactory() = default;

    // CreateInstance's checks before it makes or hands out anything: S_OK
    // when it may go on, with *result cleared.
    static HRESULT CheckCreateInstance(IUnknown* outer, void** result) noexcept;
};

class SharedObjectFactory final : public ClassFactory {
public:
    // The ComplexMath row's class-table routine.
    static HRESULT CreateClassObject(REFIID iid, void** result) noexcept;

    ULONG STDMETHODCALLTYPE AddRef() noexcept override;
    ULONG STDMETHODCALLTYPE Release() noexcept override;
    HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* outer, REFIID iid, void** result) noexcept override;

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
class InstanceFactory final : public ClassFactory {
public:
    using InstanceRoutine = HRESULT (*)(REFIID iid, void** result);

    // The Calculator row's class-table routine.
    static HRESULT CreateCalculatorClassObject(REFIID iid, void** result) noexcept;

    ULONG STDMETHODCALLTYPE AddRef() noexcept override;
    ULONG STDMETHODCALLTYPE Release() noexcept override;
    HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* outer, REFIID iid, void** result) noexcept override;

private:
    explicit InstanceFactory(InstanceRoutine create) noexcept : Create(create) {}

    LONG RefCount = 0;
    const InstanceRoutine Create;
};

}  // namespace cm
