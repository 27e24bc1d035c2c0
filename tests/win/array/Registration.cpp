// The state of ComplexMathLib's registration that a run converts under,
// chosen with --registration=none|module|missing-file|other-layout. The state
// is set up before the first test, checked to be the one asked for (so that
// the path under test is the one meant), and undone after the last one.
#include <cwchar>
#include <string>

#include "RecordGuid.h"
#include "Server.h"

namespace {

enum class Registration { None, Module, MissingFile, OtherLayout };

Registration Requested() {
    const wchar_t* line = GetCommandLineW();
    if (std::wcsstr(line, L"--registration=module") != nullptr) return Registration::Module;
    if (std::wcsstr(line, L"--registration=missing-file") != nullptr) return Registration::MissingFile;
    if (std::wcsstr(line, L"--registration=other-layout") != nullptr) return Registration::OtherLayout;
    return Registration::None;
}

std::wstring InterfaceKey() {
    wchar_t iid[40];
    StringFromGUID2(IID_IComplexMath, iid, 40);
    return std::wstring(L"Interface\\") + iid;
}

bool KeyExists(const std::wstring& path) {
    HKEY key;
    if (RegOpenKeyExW(HKEY_CLASSES_ROOT, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
    RegCloseKey(key);
    return true;
}

// What GetRecordInfoFromGuids answers for Complex: its code and the size.
HRESULT RegisteredRecord(ULONG* size) {
    cmtest::ComPtr<IRecordInfo> info;
    *size = 0;
    const HRESULT hr =
        GetRecordInfoFromGuids(LIBID_ComplexMathLib, 1, 0, GetUserDefaultLCID(), GUID_ComplexRecord, info.Put());
    if (SUCCEEDED(hr)) info->GetSize(size);
    return hr;
}

class RegistrationEnvironment final : public ::testing::Environment {
public:
    void SetUp() override {
        state_ = Requested();
        if (state_ == Registration::None) {
            // Relied on, not made: a leftover registration would hide the path under test.
            cmtest::ComPtr<ITypeLib> library;
            ASSERT_EQ(LoadRegTypeLib(LIBID_ComplexMathLib, 1, 0, 0, library.Put()), TYPE_E_LIBNOTREGISTERED)
                << "ComplexMathLib 1.0 is registered in this prefix; a test left it so";
            return;
        }
        const std::wstring dll = cmtest::BesideProgram(L"ComplexMath.dll");
        const std::wstring file =
            state_ == Registration::OtherLayout ? cmtest::BesideProgram(L"ComplexMathOtherLayout.tlb") : dll;
        ASSERT_EQ(LoadTypeLibEx(file.c_str(), REGKIND_NONE, library_.Put()), S_OK);
        TLIBATTR* attributes = nullptr;
        ASSERT_EQ(library_->GetLibAttr(&attributes), S_OK);
        locale_ = attributes->lcid;
        system_ = attributes->syskind;
        library_->ReleaseTLibAttr(attributes);
        file_ = file;

        std::wstring registeredPath =
            state_ == Registration::MissingFile ? cmtest::BesideProgram(L"gone\\ComplexMath.dll") : file;
        registered_ = true;  // undone at the end even if only partly done
        ASSERT_EQ(RegisterTypeLib(library_.Get(), registeredPath.data(), nullptr), S_OK);

        ULONG size = 0;
        const HRESULT found = RegisteredRecord(&size);
        switch (state_) {
            case Registration::Module:
                ASSERT_EQ(found, S_OK);
                ASSERT_EQ(size, 16u);
                break;
            case Registration::MissingFile:
                ASSERT_TRUE(FAILED(found)) << "found a record at a file that does not exist";
                ASSERT_NE(found, TYPE_E_LIBNOTREGISTERED);
                break;
            case Registration::OtherLayout:
                ASSERT_EQ(found, S_OK);
                ASSERT_EQ(size, 24u);
                break;
            case Registration::None:
                break;
        }
    }

    void TearDown() override {
        if (registered_) {
            // The platform unregisters by reading the registered file (it fails
            // and removes nothing when that is gone): point it at one that exists.
            if (state_ == Registration::MissingFile) {
                EXPECT_EQ(RegisterTypeLib(library_.Get(), file_.data(), nullptr), S_OK);
            }
            EXPECT_EQ(UnRegisterTypeLib(LIBID_ComplexMathLib, 1, 0, locale_, system_), S_OK);
        }
        library_.Reset();
        // The prefix is left as a run finds it: nothing of ComplexMathLib registered.
        cmtest::ComPtr<ITypeLib> library;
        EXPECT_EQ(LoadRegTypeLib(LIBID_ComplexMathLib, 1, 0, 0, library.Put()), TYPE_E_LIBNOTREGISTERED);
        EXPECT_FALSE(KeyExists(InterfaceKey())) << "IComplexMath's interface key is left behind";
    }

private:
    Registration state_ = Registration::None;
    cmtest::ComPtr<ITypeLib> library_;
    std::wstring file_;
    bool registered_ = false;
    LCID locale_ = 0;
    SYSKIND system_ = SYS_WIN32;
};

::testing::Environment* const environment = ::testing::AddGlobalTestEnvironment(new RegistrationEnvironment);

}  // namespace
