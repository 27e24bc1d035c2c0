// The COM runtime unloads the DLL only when nothing is held. The class is
// registered by hand, pointing at the DLL beside this
// program, and the keys are removed again afterwards.
#include <string>

#include "Server.h"

namespace {

// Path relative to HKEY_CLASSES_ROOT. SetUp creates InprocServer32 below it, and TearDown deletes
// from this key down, so both ends must use the same constant.
const wchar_t kClassKey[] = L"CLSID\\{7DBF4789-CE0F-4667-9227-13B0E64DAF70}";

class UnloadTest : public ::testing::Test {
protected:
    void SetUp() override {
        HKEY key;
        const std::wstring inproc = std::wstring(kClassKey) + L"\\InprocServer32";
        ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExW(HKEY_CLASSES_ROOT, inproc.c_str(), 0, nullptr, 0, KEY_WRITE,
                                                 nullptr, &key, nullptr));
        const std::wstring path = cmtest::BesideProgram(L"ComplexMath.dll");
        // REG_SZ data is sized in bytes and includes the terminator: a path of 10 characters is
        // written as (10 + 1) * 2 = 22 bytes.
        RegSetValueExW(key, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(path.c_str()),
                       static_cast<DWORD>((path.size() + 1) * sizeof(wchar_t)));
        // "Both" lets COM create the object directly in the caller's apartment, whichever kind it
        // is, without a proxy that would hold references of its own.
        const wchar_t model[] = L"Both";
        RegSetValueExW(key, L"ThreadingModel", 0, REG_SZ, reinterpret_cast<const BYTE*>(model), sizeof model);
        RegCloseKey(key);
    }
    void TearDown() override { RegDeleteTreeW(HKEY_CLASSES_ROOT, kClassKey); }
};

// GetModuleHandleW takes no reference on the module, so asking does not itself keep the DLL
// loaded.
bool Loaded() { return GetModuleHandleW(L"ComplexMath.dll") != nullptr; }

TEST_F(UnloadTest, UnloadedOnlyWhenNothingIsHeld) {
    ASSERT_FALSE(Loaded());
    IComplexMath* math = nullptr;
    ASSERT_EQ(S_OK, CoCreateInstance(CLSID_ComplexMath, nullptr, CLSCTX_INPROC_SERVER, IID_IComplexMath,
                                     reinterpret_cast<void**>(&math)));
    ASSERT_TRUE(Loaded());
    // A delay of 0 lets COM unload an idle DLL during this call. With the default delay it could
    // stay loaded for a while and the last check would fail.
    CoFreeUnusedLibrariesEx(0, 0);
    EXPECT_TRUE(Loaded()) << "a client holds the object";

    // Each new hold is taken before the previous one is dropped, so only one kind is left at each
    // check: object, class object, then lock.
    IClassFactory* factory = nullptr;
    ASSERT_EQ(S_OK, CoGetClassObject(CLSID_ComplexMath, CLSCTX_INPROC_SERVER, nullptr, IID_IClassFactory,
                                     reinterpret_cast<void**>(&factory)));
    math->Release();
    CoFreeUnusedLibrariesEx(0, 0);
    EXPECT_TRUE(Loaded()) << "a client holds the class object";

    factory->LockServer(TRUE);
    factory->Release();
    CoFreeUnusedLibrariesEx(0, 0);
    EXPECT_TRUE(Loaded()) << "a client locked the server";

    // Unlock through a fresh class object reference, then let go of everything.
    ASSERT_EQ(S_OK, CoGetClassObject(CLSID_ComplexMath, CLSCTX_INPROC_SERVER, nullptr, IID_IClassFactory,
                                     reinterpret_cast<void**>(&factory)));
    // This undoes the single LockServer(TRUE) above. The count of locks must return to zero before
    // the last release.
    factory->LockServer(FALSE);
    factory->Release();
    CoFreeUnusedLibrariesEx(0, 0);
    EXPECT_FALSE(Loaded()) << "nothing is held";
}

}  // namespace
