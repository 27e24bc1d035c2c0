/*
 * Loads the DLL found beside the running program and reaches it through two exports, so its class
 * needs no registration. Instance makes the one Server on first use and aborts if either export is
 * missing, which lets the other methods call the stored pointers unchecked. The x87 helpers work
 * on the calling thread's control word.
 */
#include "Server.h"

namespace cmtest {

void SetX87Precision(int bits) {
    unsigned short cw;
    __asm__ volatile("fnstcw %0" : "=m"(cw));
    // Only bits 8 and 9 change, so rounding and exception masks stay: 0x37F with 53 becomes 0x27F.
    cw = static_cast<unsigned short>((cw & ~0x300) | (bits == 24 ? 0x000 : bits == 53 ? 0x200 : 0x300));
    __asm__ volatile("fldcw %0" : : "m"(cw));
}

unsigned short X87ControlWord() {
    unsigned short cw;
    __asm__ volatile("fnstcw %0" : "=m"(cw));
    return cw;
}

std::wstring BesideProgram(const wchar_t* name) {
    wchar_t path[MAX_PATH];
    const DWORD n = GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring dir(path, n);
    dir.resize(dir.find_last_of(L"\\/") + 1);
    return dir + name;
}

Server::Server() {
    module_ = LoadLibraryW(BesideProgram(L"ComplexMath.dll").c_str());
    if (module_ == nullptr) return;
    getClassObject_ = reinterpret_cast<GetClassObjectFn>(
        reinterpret_cast<void*>(GetProcAddress(module_, "DllGetClassObject")));
    canUnloadNow_ = reinterpret_cast<CanUnloadNowFn>(
        reinterpret_cast<void*>(GetProcAddress(module_, "DllCanUnloadNow")));
}

Server& Server::Instance() {
    static Server* server = [] {
        auto* s = new Server;
        if (s->getClassObject_ == nullptr || s->canUnloadNow_ == nullptr) {
            ADD_FAILURE() << "ComplexMath.dll or its exports not found";
            std::abort();
        }
        return s;
    }();
    return *server;
}

ComPtr<IComplexMath> Server::Create() const {
    ComPtr<IClassFactory> factory;
    ComPtr<IComplexMath> object;
    // On failure the caller gets an empty pointer and must test it.
    if (FAILED(GetClassObject(&CLSID_ComplexMath, &IID_IClassFactory, factory.PutVoid()))) return object;
    factory->CreateInstance(nullptr, IID_IComplexMath, object.PutVoid());
    return object;
}

}  // namespace cmtest
