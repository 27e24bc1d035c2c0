/*
 * Supplies the two class objects through which COM clients get instances: one hands out interfaces
 * of an object embedded in itself, the other calls a creation routine on each request. Both start
 * on the heap with a count of zero, and the QueryInterface made for the first caller takes the
 * first reference. Later references feed the module's lock, which each class counts in its own
 * way.
 */
#include "ClassObject.h"

#include <new>

#include "module/Module.h"
#include "scripting/Calculator.h"

namespace cm {

namespace {

const InterfaceTableEntry FactoryInterfaceTable[] = {
    {&IID_IClassFactory, 0, OffsetEntry},
    {nullptr, 0, nullptr},
};

}  // namespace

HRESULT ClassFactory::QueryInterface(REFIID iid, void** result) noexcept {
    return LookupInterface(this, FactoryInterfaceTable, iid, result);
}

// No tally is kept here, so a caller must pair each TRUE with a FALSE.
HRESULT ClassFactory::LockServer(BOOL lock) noexcept {
    if (lock) {
        Lock();
    } else {
        Unlock();
    }
    return S_OK;
}

HRESULT ClassFactory::CheckCreateInstance(IUnknown* outer, void** result) noexcept {
    if (result == nullptr) return E_POINTER;
    *result = nullptr;
    if (outer != nullptr) return CLASS_E_NOAGGREGATION;
    return S_OK;
}

SharedObjectFactory::SharedObjectFactory() noexcept {
    InitializeCriticalSection(&CacheLock);
}

HRESULT SharedObjectFactory::CreateClassObject(REFIID iid, void** result) noexcept {
    auto* factory = new (std::nothrow) SharedObjectFactory;
    if (factory == nullptr) return E_OUTOFMEMORY;
    // The first reference, 0 -> 1, does not lock the module.
    const HRESULT hr = factory->QueryInterface(iid, result);
    // The count is still 0, so Release would take it to -1, match neither branch and leak the
    // factory.
    if (hr != S_OK) {
        factory->Destroy();
        delete factory;
        return hr;
    }
    return S_OK;
}

ULONG SharedObjectFactory::AddRef() noexcept {
    EnterCriticalSection(&CacheLock);
    const LONG count = InterlockedIncrement(&RefCount);
    // Going from 1 to 2 locks, while 2 to 3 adds nothing.
    if (count == 2) Lock();
    LeaveCriticalSection(&CacheLock);
    return static_cast<ULONG>(count);
}

ULONG SharedObjectFactory::Release() noexcept {
    EnterCriticalSection(&CacheLock);
    const LONG count = InterlockedDecrement(&RefCount);
    // Left before the count is acted on, because Destroy deletes this critical section.
    LeaveCriticalSection(&CacheLock);
    if (count == 0) {
        Destroy();
        delete this;
    } else if (count == 1) {
        Unlock();
    }
    return static_cast<ULONG>(count);
}

HRESULT SharedObjectFactory::CreateInstance(IUnknown* outer, REFIID iid, void** result) noexcept {
    if (const HRESULT hr = CheckCreateInstance(outer, result); hr != S_OK) return hr;
    return Object.QueryInterface(iid, result);
}

void SharedObjectFactory::Destroy() noexcept {
    // An AddRef/Release pair made while this runs must not destroy again.
    RefCount = 1;
    // Cuts off remote clients while the embedded object still exists, since its storage goes with
    // the factory.
    CoDisconnectObject(Object.Identity(), 0);
    DeleteCriticalSection(&CacheLock);
}

HRESULT InstanceFactory::CreateCalculatorClassObject(REFIID iid, void** result) noexcept {
    auto* factory = new (std::nothrow) InstanceFactory(Calculator::CreateInstance);
    if (factory == nullptr) return E_OUTOFMEMORY;
    const HRESULT hr = factory->QueryInterface(iid, result);
    if (hr != S_OK) {
        delete factory;
        return hr;
    }
    return S_OK;
}

ULONG InstanceFactory::AddRef() noexcept {
    const LONG count = __atomic_add_fetch(&RefCount, 1, __ATOMIC_ACQ_REL);
    if (count > 1) Lock();
    return static_cast<ULONG>(count);
}

ULONG InstanceFactory::Release() noexcept {
    // Acquire-release order makes other threads' earlier use of the factory visible before the
    // last one deletes it.
    const LONG count = __atomic_sub_fetch(&RefCount, 1, __ATOMIC_ACQ_REL);
    // Three references hold two locks: 3 to 2 and 2 to 1 each give one back, 1 to 0 none.
    if (count == 0) {
        delete this;
    } else {
        Unlock();
    }
    return static_cast<ULONG>(count);
}

HRESULT InstanceFactory::CreateInstance(IUnknown* outer, REFIID iid, void** result) noexcept {
    if (const HRESULT hr = CheckCreateInstance(outer, result); hr != S_OK) return hr;
    return Create(iid, result);
}

}  // namespace cm
