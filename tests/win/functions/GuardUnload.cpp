// The guard's handler lives as long as the module: after the DLL is freed
// an exception anywhere in the process must not reach a handler in unmapped
// code, and a fresh load installs the guard again. This program loads the
// DLL itself and never through cmtest::Server, which keeps it for good.
#include <vector>

#include "FloatingPoint.h"
#include "Server.h"

namespace {

using GetClassObjectFn = HRESULT(WINAPI*)(const CLSID*, const IID*, void**);

constexpr DWORD kTestCode = 0xE0C0FFEE;  // error class: the guard's handler looks at it

LONG CALLBACK Absorb(EXCEPTION_POINTERS* info) {
    if (info->ExceptionRecord->ExceptionCode != kTestCode) return EXCEPTION_CONTINUE_SEARCH;
    ++*reinterpret_cast<int*>(info->ExceptionRecord->ExceptionInformation[0]);
    return EXCEPTION_CONTINUE_EXECUTION;
}

// Raises the test's exception with a handler of its own placed after every
// other one, so that any handler the DLL left behind runs first.
int RaiseAndCount() {
    int seen = 0;
    PVOID handler = AddVectoredExceptionHandler(0, Absorb);
    const ULONG_PTR argument = reinterpret_cast<ULONG_PTR>(&seen);
    RaiseException(kTestCode, 0, 1, &argument);
    RemoveVectoredExceptionHandler(handler);
    return seen;
}

// Loads the DLL, makes the guard catch one inexact trap, lets go of
// everything and frees the DLL.
void UseTheGuardOnce() {
    HMODULE module = LoadLibraryW(cmtest::BesideProgram(L"ComplexMath.dll").c_str());
    ASSERT_NE(nullptr, module);
    auto getClassObject =
        reinterpret_cast<GetClassObjectFn>(reinterpret_cast<void*>(GetProcAddress(module, "DllGetClassObject")));
    ASSERT_NE(nullptr, getClassObject);
    IClassFactory* factory = nullptr;
    IComplexMath* math = nullptr;
    ASSERT_EQ(S_OK, getClassObject(&CLSID_ComplexMath, &IID_IClassFactory, reinterpret_cast<void**>(&factory)));
    ASSERT_EQ(S_OK, factory->CreateInstance(nullptr, IID_IComplexMath, reinterpret_cast<void**>(&math)));

    const fptest::State original = fptest::Read();
    ::Complex z{2, 3}, r{7, 7};
    fptest::Load(fptest::With(original, fptest::Inexact, fptest::Inexact, 0, 0));
    const HRESULT trapped = math->Log(&z, &r);
    fptest::Load(fptest::Quiet(original));
    EXPECT_EQ(E_FAIL, trapped);
    EXPECT_TRUE(cmtest::SameComplex(r, 7, 7));
    EXPECT_EQ(1, RaiseAndCount()) << "an exception outside the guard passes on";

    math->Release();
    factory->Release();
    FreeLibrary(module);
}

TEST(GuardUnload, HandlerLeavesWithTheModule) {
    UseTheGuardOnce();
    ASSERT_EQ(nullptr, GetModuleHandleW(L"ComplexMath.dll")) << "the DLL should be unloaded";
    EXPECT_EQ(1, RaiseAndCount());
    UseTheGuardOnce();  // a fresh load guards again
    ASSERT_EQ(nullptr, GetModuleHandleW(L"ComplexMath.dll"));
    EXPECT_EQ(1, RaiseAndCount());
}

// The guard reads the first 64 thread slots in the thread block itself; with
// those taken, its slot lies beyond them and it takes the calls instead.
TEST(GuardUnload, SlotBeyondTheThreadBlock) {
    std::vector<DWORD> taken;
    for (DWORD slot = TlsAlloc(); slot != TLS_OUT_OF_INDEXES; slot = TlsAlloc()) {
        taken.push_back(slot);
        if (slot >= 64) break;
    }
    ASSERT_GE(taken.back(), 64u);
    UseTheGuardOnce();
    for (DWORD slot : taken) TlsFree(slot);
    EXPECT_EQ(1, RaiseAndCount());
}

}  // namespace
