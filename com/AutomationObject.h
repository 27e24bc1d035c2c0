// What the Calculator and the ComplexNumber have in common: a heap object
// with one dual interface (Primary, at the object's start) and
// ISupportErrorInfo behind it, an atomic reference count, and the type
// information of its own holder. Each live object holds one count of the
// server's lock, so the DLL stays loaded under it.
//
// Derived supplies InterfaceTable and Invoke, and befriends this class so
// that Release can destroy it through its own destructor and operator delete.
#pragma once

#include <windows.h>

#include <oaidl.h>

#include "InterfaceTable.h"
#include "TypeInfoCache.h"
#include "TypeInfoDispatch.h"
#include "module/Module.h"

namespace cm {

template <class Derived, class Primary, const IID& PrimaryIid, TypeInfoCache& TypeInfo>
class AutomationObject : public Primary, public ISupportErrorInfo {
public:
    static constexpr DWORD_PTR PrimaryOffset = 0;
    static constexpr DWORD_PTR ErrorInfoOffset = sizeof(void*);

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** result) noexcept override {
        return LookupInterface(static_cast<Derived*>(this), Derived::InterfaceTable, iid, result);
    }

    ULONG STDMETHODCALLTYPE AddRef() noexcept override {
        return static_cast<ULONG>(__atomic_add_fetch(&RefCount, 1, __ATOMIC_RELAXED));
    }

    ULONG STDMETHODCALLTYPE Release() noexcept override {
        // Release order: every use of the object by this thread happens before
        // the thread that deletes it sees the count reach 0.
        const LONG count = __atomic_sub_fetch(&RefCount, 1, __ATOMIC_ACQ_REL);
        if (count == 0) delete static_cast<Derived*>(this);
        return static_cast<ULONG>(count);
    }

    HRESULT STDMETHODCALLTYPE InterfaceSupportsErrorInfo(REFIID iid) noexcept override {
        return SameGuid(iid, PrimaryIid) ? S_OK : S_FALSE;
    }

    HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) noexcept override {
        return DispatchGetTypeInfoCount(TypeInfo, count);
    }

    HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID locale, ITypeInfo** result) noexcept override {
        return DispatchGetTypeInfo(TypeInfo, locale, result);
    }

    HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR* names, UINT count, LCID locale,
                                            DISPID* ids) noexcept override {
        return DispatchGetIDsOfNames(TypeInfo, names, count, locale, ids);
    }

protected:
    AutomationObject() noexcept { Derived::CountLive(1); }
    ~AutomationObject() { Derived::CountLive(-1); }

    // Each live object holds one count of the server's lock; a class that
    // counts its objects another way declares its own.
    static void CountLive(LONG change) noexcept {
        if (change > 0) {
            Lock();
        } else {
            Unlock();
        }
    }

    AutomationObject(const AutomationObject&) = delete;
    AutomationObject& operator=(const AutomationObject&) = delete;

private:
    LONG RefCount = 1;
};

}  // namespace cm
