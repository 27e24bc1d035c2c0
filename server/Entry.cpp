// The loader entry, the exports, and this server's class table.
#include <windows.h>

#include "ClassObject.h"
#include "ComplexMath_h.h"
#include "Registration.h"
#include "module/Module.h"
#include "module/ThreadSlots.h"

namespace cm {

// The compiler may assume a reference's address is never null; hide its origin.
template <typename T>
T* Laundered(T* p) noexcept {
    __asm__("" : "+r"(p));
    return p;
}

namespace {

const CategoryEntry* NoCategories() {
    return nullptr;
}
void NoHook(bool) {}

}  // namespace

ClassTableRow ClassTable[] = {
    {&CLSID_ComplexMath, RegisterComplexMathClass, SharedObjectFactory::CreateClassObject, nullptr, nullptr,
     NoCategories, NoHook},
    {&CLSID_Calculator, RegisterCalculatorClass, InstanceFactory::CreateCalculatorClassObject, nullptr, nullptr,
     NoCategories, NoHook},
    {nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr},
};

}  // namespace cm

extern "C" {

BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
    if (reason == DLL_PROCESS_ATTACH) {
        cm::StartModule(cm::ClassTable, instance);
        cm::LibraryId = LIBID_ComplexMathLib;
    } else if (reason == DLL_THREAD_DETACH) {
        cm::LeaveThreadSlot();  // the ending thread's pooled memory
    } else if (reason == DLL_PROCESS_DETACH) {
        cm::StopModule();
    }
    return TRUE;
}

HRESULT WINAPI DllCanUnloadNow() {
    return cm::ModuleInUse() ? S_FALSE : S_OK;
}

// Declared by the platform headers with references; taken here as the
// pointers they are, so that a null class id or interface id is refused.
HRESULT WINAPI DllGetClassObject(REFCLSID clsid, REFIID iid, void** result) {
    return cm::FindClassObject(cm::Laundered(&clsid), cm::Laundered(&iid), result);
}

}  // extern "C"
